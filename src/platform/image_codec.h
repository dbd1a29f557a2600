#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>
#include <optional>

// Pixel memory that one worker reuses from decode to decode. A large photo's fresh buffer costs
// more in first-touch page faults than its decode; reusing it keeps a 12 MP photo at decode speed.
class DecodeBuffer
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

// Nothing when no decoder recognises the bytes. A JPEG decodes to Format_RGB888; given a buffer,
// the image uses its memory and stays valid until the buffer's next reserve().
std::optional<DecodedImage> decode(const QByteArray &bytes, DecodeBuffer *buffer = nullptr);

// Baseline JPEG, 8-bit Y Cb Cr with 1x1 sampling (no chroma subsampling), quality 100, JFIF
// header, followed by the EXIF block when one is given. Empty on failure.
QByteArray encodeJpeg(const QImage &image, const QByteArray &exif = {});

} // namespace ImageCodec
