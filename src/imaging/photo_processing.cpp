#include "photo_processing.h"

#include "imaging/image_codec.h"
#include "imaging/image_error.h"
#include "imaging/image_workers.h"
#include "imaging/strip_geometry.h"
#include "platform/durable_file.h"

#include <QFile>
#include <QtConcurrent>
#include <cstring>
#include <qcorofuture.h>

QImage squarePhoto(const QImage &source, qint64 side, ScratchBuffer *buffer)
{
    if (side <= 0 || source.isNull())
        throw ImageError(QStringLiteral("Cannot resize to a photo side of %1 pixels").arg(side));

    const qint64 sourceWidth = source.width(), sourceHeight = source.height();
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

    const QImage rgb = source.format() == QImage::Format_RGB888
                           ? source
                           : source.convertToFormat(QImage::Format_RGB888);
    const qsizetype pitch = (width * 3 + 3) & ~qsizetype(3);
    QImage square = buffer ? QImage(buffer->reserve(pitch * side), int(width), int(side), pitch,
                                    QImage::Format_RGB888)
                           : QImage(int(width), int(side), QImage::Format_RGB888);
    std::vector<qint64> sourceColumn(static_cast<size_t>(width));
    for (qint64 x = 0; x < width; ++x)
        sourceColumn[size_t(x)] = 3 * (((left + x) * sourceWidth) / scaledWidth);

    for (qint64 y = 0; y < side; ++y) {
        const uchar *from = rgb.constScanLine(int((y * sourceHeight) / side));
        uchar *to = square.scanLine(int(y));
        for (qint64 x = 0; x < width; ++x, to += 3)
            std::memcpy(to, from + sourceColumn[size_t(x)], 3);
    }
    return square;
}

QByteArrayView savePhoto(const QImage &image, const QString &path, const QByteArray &exif)
{
    thread_local ScratchBuffer jpegBuffer;
    const QByteArrayView jpeg = ImageCodec::encodeJpeg(image, exif, jpegBuffer);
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

    const std::optional<DecodedImage> decoded = ImageCodec::decode(bytes, &frameBuffer);
    if (!decoded)
        throw ImageError(QStringLiteral("Failed to decode image"));

    const QImage square =
        squarePhoto(decoded->image, StripGeometry::photoSideFor(stripWidth), &squareBuffer);
    return savePhoto(square, outputFolder + QLatin1Char('/') + fileName, decoded->exif)
        .toByteArray();
}

QByteArray processImageInBackgroundHelper(const ProcessImageData &data)
{
    return processImageInBackground(data.imageFile, data.outputFolder, data.fileName,
                                    data.stripWidth);
}

QCoro::Task<QByteArray> processImageInWorker(ProcessImageData data)
{
    // Named, not a temporary inside co_await: GCC 12 mishandles such temporaries' lifetimes.
    QFuture<QByteArray> job =
        QtConcurrent::run(ImageWorkers::pool(), processImageInBackgroundHelper, std::move(data));
    co_return co_await job;
}
