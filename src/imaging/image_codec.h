#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>
#include <optional>

// Memory that one worker reuses from picture to picture, for decoded pixels or encoded bytes.
// A large fresh buffer costs more in first-touch page faults than the decode or encode that
// fills it; reusing it keeps a 12 MP photo at decode speed.
class ScratchBuffer
{
public:
    uchar *reserve(qsizetype bytes);

private:
    std::unique_ptr<uchar[]> m_data;
    qsizetype m_capacity = 0;
};

struct DecodedImage
{
    QImage image;    // upright: any EXIF orientation has been applied to the pixels
    QByteArray exif; // the TIFF data of the JPEG's EXIF block, orientation set to upright; or empty
};

// Decoding with format detection and JPEG encoding: TurboJPEG for JPEG, QImageReader for the rest.
namespace ImageCodec {

// Nothing when no decoder recognises the bytes. A JPEG decodes to Format_RGB888 (a CMYK one to
// Format_RGB32); given a buffer, the image uses its memory and stays valid until the buffer's next
// reserve(). A JPEG over 100 megapixels or 30000 pixels a side, or with more than 100 scans (a
// photo has a few dozen at most), does not decode; other formats are bounded by QImageReader's
// allocation limit.
[[nodiscard]] std::optional<DecodedImage> decode(const QByteArray &bytes,
                                                 ScratchBuffer *buffer = nullptr);

// The size decode() would give, read from the header alone (EXIF orientation applied); invalid
// when no decoder recognises the bytes. The pixels may still turn out broken.
[[nodiscard]] QSize uprightSize(const QByteArray &bytes);

// Baseline JPEG, 8-bit Y Cb Cr with 1x1 sampling (no chroma subsampling), quality 100, JFIF
// header, followed by the EXIF block when one is given. Empty on failure. The bytes lie in the
// buffer and stay valid until its next use.
[[nodiscard]] QByteArrayView encodeJpeg(const QImage &image, const QByteArray &exif,
                                        ScratchBuffer &buffer);
// The same, as bytes of their own.
[[nodiscard]] QByteArray encodeJpeg(const QImage &image, const QByteArray &exif = {});

} // namespace ImageCodec
