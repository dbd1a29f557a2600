#include "strip_creator.h"

#include "imaging/image_codec.h"
#include "imaging/image_error.h"
#include "imaging/photo_processing.h"
#include "imaging/strip_geometry.h"

#include <QPainter>
#include <cstring>

namespace {

// Draws the photo with its top-left corner at (x, y), clipped to the canvas. Opaque photos
// are copied row by row; others are blended by their alpha.
void drawPhoto(QImage &canvas, const QImage &photo, qint64 x, qint64 y)
{
    const QRect target = QRect(int(x), int(y), photo.width(), photo.height()) & canvas.rect();
    if (target.isEmpty())
        return;
    if (photo.hasAlphaChannel() || photo.format() != canvas.format()) {
        QPainter painter(&canvas);
        painter.drawImage(QPoint(int(x), int(y)), photo);
        return;
    }
    const int bytesPerPixel = canvas.depth() / 8;
    const int sourceLeft = target.left() - int(x), sourceTop = target.top() - int(y);
    for (int row = 0; row < target.height(); ++row) {
        std::memcpy(canvas.scanLine(target.top() + row) + target.left() * bytesPerPixel,
                    photo.constScanLine(sourceTop + row) + sourceLeft * bytesPerPixel,
                    size_t(target.width()) * bytesPerPixel);
    }
}

} // namespace

QString createPhotoStrip(const QByteArrayList &photos, const QByteArray &templateBytes,
                         const QString &stripFolder, const QString &fileName, qint64 stripWidth)
{
    // A strip is made once a visit, so its buffers last for this call only: kept by the worker
    // that made it, as a photo's are, they would hold some 20 MiB (8 MiB resident) between
    // guests, once more for each worker a strip has landed on, to save a millisecond or two of
    // page faults a visit.
    ScratchBuffer canvasBuffer, photoBuffer, jpegBuffer;
    // The canvas is the frame decoded into its buffer, drawn on in place.
    std::optional<DecodedImage> frame = ImageCodec::decode(templateBytes, &canvasBuffer);
    if (!frame)
        throw ImageError(QStringLiteral("Failed to decode the strip frame"));
    QImage canvas = std::move(frame->image);
    if (!canvas.hasAlphaChannel() && canvas.format() != QImage::Format_RGB888)
        canvas = canvas.convertToFormat(QImage::Format_RGB888);

    const StripGeometry geometry = StripGeometry::forWidth(stripWidth);
    for (int row = 0; row < photos.size(); ++row) {
        const std::optional<DecodedImage> photo = ImageCodec::decode(photos[row], &photoBuffer);
        if (!photo)
            throw ImageError(QStringLiteral("Failed to decode photo %1").arg(row + 1));
        drawPhoto(canvas, photo->image, geometry.leftX, geometry.rowY(row));
        drawPhoto(canvas, photo->image, geometry.rightX, geometry.rowY(row));
    }

    const QString path = stripFolder + QLatin1Char('/') + fileName;
    savePhoto(canvas, path, frame->exif, &jpegBuffer);
    return path;
}
