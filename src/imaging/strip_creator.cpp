#include "strip_creator.h"

#include "imaging/image_error.h"
#include "imaging/photo_processing.h"

#include <QPainter>
#include <cstring>

namespace {

// Draws the photo with its top-left corner at (x, y), clipped to the canvas. Opaque photos
// are copied row by row; others are blended by their alpha.
void drawPhoto(QImage &canvas, const QImage &photo, qint64 x, qint64 y)
{
    // A photo 100 pixels wide at x = -10 gives a target from 0, 90 wide, and sourceLeft 10, so the
    // copy starts at the photo's eleventh column. One wholly outside the canvas draws nothing.
    const QRect target = QRect(int(x), int(y), photo.width(), photo.height()) & canvas.rect();
    if (target.isEmpty())
        return;
    // The row copy needs the same pixel layout on both sides; the painter converts where formats
    // differ, and does its own clipping.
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

StripCanvas::StripCanvas(const QByteArray &templateBytes, qint64 stripWidth)
    : m_geometry(StripGeometry::forWidth(stripWidth))
{
    // A strip is made once a visit, so its buffers last for its composition only: kept by the
    // worker that made it, as a photo's are, they would hold some 20 MiB (8 MiB resident)
    // between guests, once more for each worker a strip has landed on, to save a millisecond or
    // two of page faults a visit.
    std::optional<DecodedImage> frame = ImageCodec::decode(templateBytes, &m_canvasBuffer);
    if (!frame)
        throw ImageError(QStringLiteral("Failed to decode the strip frame"));
    m_canvas = std::move(frame->image);
    m_exif = std::move(frame->exif);
    if (!m_canvas.hasAlphaChannel() && m_canvas.format() != QImage::Format_RGB888)
        m_canvas = m_canvas.convertToFormat(QImage::Format_RGB888);
}

void StripCanvas::place(int row, const QByteArray &photo)
{
    const std::optional<DecodedImage> decoded = ImageCodec::decode(photo, &m_photoBuffer);
    if (!decoded)
        throw ImageError(QStringLiteral("Failed to decode photo %1").arg(row + 1));
    drawPhoto(m_canvas, decoded->image, m_geometry.leftX, m_geometry.rowY(row));
    drawPhoto(m_canvas, decoded->image, m_geometry.rightX, m_geometry.rowY(row));
}

QString StripCanvas::save(const QString &stripFolder, const QString &fileName)
{
    ScratchBuffer jpegBuffer;
    const QString path = stripFolder + QLatin1Char('/') + fileName;
    savePhoto(m_canvas, path, m_exif, &jpegBuffer);
    return path;
}

QString createPhotoStrip(const QByteArrayList &photos, const QByteArray &templateBytes,
                         const QString &stripFolder, const QString &fileName, qint64 stripWidth)
{
    StripCanvas canvas(templateBytes, stripWidth);
    for (int row = 0; row < photos.size(); ++row)
        canvas.place(row, photos[row]);
    return canvas.save(stripFolder, fileName);
}
