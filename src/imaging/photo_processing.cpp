#include "photo_processing.h"

#include "imaging/exif_orientation.h"
#include "imaging/image_codec.h"
#include "imaging/image_error.h"
#include "imaging/jpeg_rows.h"
#include "imaging/strip_geometry.h"
#include "platform/durable_file.h"

#include <QFile>
#include <cstring>

namespace {

// The square sampled from a picture of sourceWidth x sourceHeight whose rows `rowAt(y)` gives
// as RGB888, y never going back.
template <typename RowAt>
QImage sampleSquare(qint64 sourceWidth, qint64 sourceHeight, qint64 side, ScratchBuffer *buffer,
                    RowAt rowAt)
{
    if (side <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        throw ImageError(QStringLiteral("Cannot resize to a photo side of %1 pixels").arg(side));

    // Scaled width: side * sourceWidth / sourceHeight, rounded half away from zero.
    const qint64 scaledWidth = (2 * side * sourceWidth + sourceHeight) / (2 * sourceHeight);
    // A sliver of a picture has no column left at this height.
    if (scaledWidth <= 0)
        throw ImageError(
            QStringLiteral("Cannot resize a photo of %1 x %2 pixels to a side of %3 pixels")
                .arg(sourceWidth)
                .arg(sourceHeight)
                .arg(side));
    const qint64 left = std::clamp<qint64>((scaledWidth - side) / 2, 0, scaledWidth - 1);
    const qint64 width = std::min(side, scaledWidth - left);

    const qsizetype pitch = (width * 3 + 3) & ~qsizetype(3);
    QImage square = buffer ? QImage(buffer->reserve(pitch * side), int(width), int(side), pitch,
                                    QImage::Format_RGB888)
                           : QImage(int(width), int(side), QImage::Format_RGB888);
    std::vector<qint64> sourceColumn(static_cast<size_t>(width));
    for (qint64 x = 0; x < width; ++x)
        sourceColumn[size_t(x)] = 3 * (((left + x) * sourceWidth) / scaledWidth);

    for (qint64 y = 0; y < side; ++y) {
        const uchar *from = rowAt(int((y * sourceHeight) / side));
        uchar *to = square.scanLine(int(y));
        for (qint64 x = 0; x < width; ++x, to += 3)
            std::memcpy(to, from + sourceColumn[size_t(x)], 3);
    }
    return square;
}

} // namespace

QImage squarePhoto(const QImage &source, qint64 side, ScratchBuffer *buffer)
{
    if (source.isNull())
        throw ImageError(QStringLiteral("Cannot resize to a photo side of %1 pixels").arg(side));
    const QImage rgb = source.format() == QImage::Format_RGB888
                           ? source
                           : source.convertToFormat(QImage::Format_RGB888);
    return sampleSquare(rgb.width(), rgb.height(), side, buffer,
                        [&rgb](int y) { return rgb.constScanLine(y); });
}

QImage squarePhoto(JpegRows &source, qint64 side, ScratchBuffer *buffer)
{
    return sampleSquare(source.width(), source.height(), side, buffer, [&source](int y) {
        const uchar *row = source.row(y);
        if (!row)
            throw ImageError(QStringLiteral("Failed to decode image"));
        return row;
    });
}

QByteArrayView savePhoto(const QImage &image, const QString &path, const QByteArray &exif,
                         ScratchBuffer *jpegBuffer)
{
    thread_local ScratchBuffer threadBuffer;
    const QByteArrayView jpeg =
        ImageCodec::encodeJpeg(image, exif, jpegBuffer ? *jpegBuffer : threadBuffer);
    if (jpeg.isEmpty())
        throw ImageError(QStringLiteral("Failed to encode %1").arg(path));
    QString error;
    if (!replaceFile(path, jpeg, false, &error))
        throw ImageError(QStringLiteral("Cannot write %1: %2").arg(path, error));
    return jpeg;
}

QByteArray processImageInBackground(const QString &imageFile, const QString &outputFolder,
                                    const QString &fileName, qint64 stripWidth)
{
    // The file, the decoded frame and the square live in this worker's own buffers, reused from
    // photo to photo: fresh memory of that size costs more in page faults than the decode.
    thread_local ScratchBuffer fileBuffer, frameBuffer, squareBuffer;
    QFile file(imageFile);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("Cannot read %1: %2").arg(imageFile, file.errorString()));
    const qsizetype size = file.size();
    char *data = reinterpret_cast<char *>(fileBuffer.reserve(size));
    if (file.read(data, size) != size)
        throw ImageError(QStringLiteral("Cannot read %1: %2").arg(imageFile, file.errorString()));
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    const QString path = outputFolder + QLatin1Char('/') + fileName;
    const qint64 side = StripGeometry::photoSideFor(stripWidth);

    // An upright camera JPEG is read row by row: only the rows the square samples are finished,
    // and no frame-sized buffer is touched. Any other picture is decoded whole.
    const QByteArray exif = ExifOrientation::findExifBlock(bytes);
    if (ExifOrientation::orientation(exif) == 1) {
        if (const std::unique_ptr<JpegRows> rows = JpegRows::open(bytes))
            return savePhoto(squarePhoto(*rows, side, &squareBuffer), path, exif).toByteArray();
    }
    const std::optional<DecodedImage> decoded = ImageCodec::decode(bytes, &frameBuffer);
    if (!decoded)
        throw ImageError(QStringLiteral("Failed to decode image"));
    return savePhoto(squarePhoto(decoded->image, side, &squareBuffer), path, decoded->exif)
        .toByteArray();
}

QByteArray processImageInBackgroundHelper(const ProcessImageData &data)
{
    return processImageInBackground(data.imageFile, data.outputFolder, data.fileName,
                                    data.stripWidth);
}
