#include "image_codec.h"

#include "exif_orientation.h"
#include "jpeg_limits.h"
#include "utility/log_categories.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QThreadStorage>
#include <cstring>
#include <turbojpeg.h>

namespace {

// One TurboJPEG instance of each kind per thread, made on first use.
struct TurboHandles
{
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    ~TurboHandles()
    {
        tjDestroy(decoder);
        tjDestroy(encoder);
    }
};

TurboHandles &turbo()
{
    // Not thread_local: with MinGW the destructor of a thread_local object can run after the
    // thread's emulated TLS block is freed, so a thread that ends before the program (a camera's)
    // destroyed freed handles. QThreadStorage deletes them once the thread has ended.
    static QThreadStorage<TurboHandles *> handles;
    if (!handles.hasLocalData())
        handles.setLocalData(new TurboHandles);
    return *handles.localData();
}

// A header that fails to read leaves the decoder mid-header, and TurboJPEG does not reset it on
// the next call: the thread's next picture, however sound, would then fail as well. A fresh
// decoder after every fatal error keeps one broken file from spoiling the ones after it.
void renewDecoder()
{
    TurboHandles &handles = turbo();
    tjDestroy(handles.decoder);
    handles.decoder = tjInitDecompress();
}

bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 &&
           uchar(bytes[2]) == 0xFF;
}

// The decoder's own limit of 500 progressive scans stays as a second line.
constexpr int jpegDecodeFlags = TJFLAG_LIMITSCANS;

// CMYK samples turned into RGB in place, four bytes into one 32-bit pixel. Adobe's CMYK JPEGs
// (the common kind) store every sample inverted, so red is c * k / 255.
void cmykToRgb32(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        auto *out = reinterpret_cast<QRgb *>(line);
        for (int x = 0; x < image.width(); ++x) {
            const uchar *in = line + 4 * x;
            const int k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
    }
}

// Null when the data is broken or declares more pixels than the limits allow. A CMYK file
// becomes Format_RGB32, any other Format_RGB888.
QImage decodeJpeg(const QByteArray &bytes, ScratchBuffer *buffer)
{
    tjhandle decoder = turbo().decoder;
    const auto *source = reinterpret_cast<const uchar *>(bytes.constData());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder, source, ulong(bytes.size()), &width, &height, &subsampling,
                            &colorspace) != 0) {
        renewDecoder();
        return {};
    }
    if (!JpegLimits::allow(width, height, bytes))
        return {};

    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const TJPF pixelFormat = cmyk ? TJPF_CMYK : TJPF_RGB;
    const QImage::Format format = cmyk ? QImage::Format_RGB32 : QImage::Format_RGB888;
    const qsizetype pitch = TJPAD(qsizetype(width) * tjPixelSize[pixelFormat]);
    QImage image = buffer ? QImage(buffer->reserve(pitch * height), width, height, pitch, format)
                          : QImage(width, height, format);
    if (image.isNull())
        return {};
    if (tjDecompress2(decoder, source, ulong(bytes.size()), image.bits(), width, int(pitch), height,
                      pixelFormat, jpegDecodeFlags) != 0 &&
        tjGetErrorCode(decoder) == TJERR_FATAL) {
        qCDebug(lcImageCodec) << "JPEG decode failed:" << tjGetErrorStr2(decoder);
        renewDecoder();
        return {};
    }
    // A warning (e.g. a truncated file) still leaves a usable picture, as other viewers show it.
    if (cmyk)
        cmykToRgb32(image);
    return image;
}

std::optional<QImage> decodeOther(const QByteArray &bytes)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // JPEG goes through TurboJPEG alone, the decoder with the pixel and scan limits.
    if (reader.format() == "jpeg")
        return std::nullopt;
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// The JFIF APP0 segment's end, where an EXIF APP1 segment goes.
qsizetype afterJfifHeader(QByteArrayView jpeg)
{
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0)
        return 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    return 2;
}

} // namespace

uchar *ScratchBuffer::reserve(qsizetype bytes)
{
    if (bytes > m_capacity) {
        m_data.reset(new uchar[size_t(bytes)]);
        m_capacity = bytes;
    }
    return m_data.get();
}

std::optional<DecodedImage> ImageCodec::decode(const QByteArray &bytes, ScratchBuffer *buffer)
{
    if (isJpeg(bytes)) {
        QImage image = decodeJpeg(bytes, buffer);
        if (image.isNull())
            return std::nullopt;
        QByteArray exif = ExifOrientation::findExifBlock(bytes);
        if (const int orientation = ExifOrientation::orientation(exif); orientation != 1) {
            image = ExifOrientation::applied(image, orientation);
            exif = ExifOrientation::withUprightOrientation(exif);
        }
        return DecodedImage{image, exif};
    }
    if (std::optional<QImage> image = decodeOther(bytes))
        return DecodedImage{*image, {}};
    return std::nullopt;
}

QSize ImageCodec::uprightSize(const QByteArray &bytes)
{
    if (isJpeg(bytes)) {
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(turbo().decoder, reinterpret_cast<const uchar *>(bytes.constData()),
                                ulong(bytes.size()), &width, &height, &subsampling,
                                &colorspace) != 0) {
            renewDecoder();
            return {};
        }
        if (width <= 0 || height <= 0) // the tables alone, no frame
            return {};
        // Orientations 5 to 8 turn the picture a quarter.
        const bool turned =
            ExifOrientation::orientation(ExifOrientation::findExifBlock(bytes)) >= 5;
        return turned ? QSize(height, width) : QSize(width, height);
    }
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    if (reader.format() == "jpeg")
        return {};
    const QSize size = reader.size();
    if (size.isEmpty())
        return {};
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)
               ? size.transposed()
               : size;
}

QByteArrayView ImageCodec::encodeJpeg(const QImage &image, const QByteArray &exif,
                                      ScratchBuffer &buffer)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    // An APP1 segment holds at most 65533 bytes after its length field.
    constexpr qsizetype exifHeaderSize = 6;
    const qsizetype segmentLength = 2 + exifHeaderSize + exif.size();
    const bool withExif = !exif.isEmpty() && segmentLength <= 65535;

    // Room for the largest possible JPEG and the EXIF segment: TurboJPEG never reallocates.
    const qsizetype capacity = qsizetype(tjBufSize(rgb.width(), rgb.height(), TJSAMP_444));
    uchar *output = buffer.reserve(capacity + (withExif ? 2 + segmentLength : 0));
    ulong size = ulong(capacity);
    if (tjCompress2(turbo().encoder, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()),
                    rgb.height(), TJPF_RGB, &output, &size, TJSAMP_444, 100,
                    TJFLAG_NOREALLOC) != 0) {
        qCWarning(lcImageCodec) << "JPEG encode failed:" << tjGetErrorStr2(turbo().encoder);
        return {};
    }
    if (!withExif)
        return QByteArrayView(output, qsizetype(size));

    // The EXIF segment goes right after the JFIF header.
    const qsizetype at = afterJfifHeader(QByteArrayView(output, qsizetype(size)));
    uchar *segment = output + at;
    std::memmove(segment + 2 + segmentLength, segment, size_t(qsizetype(size) - at));
    segment[0] = 0xFF;
    segment[1] = 0xE1;
    segment[2] = uchar(segmentLength >> 8);
    segment[3] = uchar(segmentLength & 0xFF);
    std::memcpy(segment + 4, "Exif\0\0", exifHeaderSize);
    std::memcpy(segment + 4 + exifHeaderSize, exif.constData(), size_t(exif.size()));
    return QByteArrayView(output, qsizetype(size) + 2 + segmentLength);
}

QByteArray ImageCodec::encodeJpeg(const QImage &image, const QByteArray &exif)
{
    ScratchBuffer buffer;
    return encodeJpeg(image, exif, buffer).toByteArray();
}
