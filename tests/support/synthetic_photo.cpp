/*
 * Paints a landscape from back to front, adds noise, and encodes pixels through one TurboJPEG
 * helper at quality 92. Hills, clothes and noise draw from one seeded generator in a fixed order,
 * so an extra draw anywhere changes everything random after it. The camera encoders convert to RGB
 * first, while the CMYK one passes its samples on as they are.
 */
#include "synthetic_photo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <turbojpeg.h>

QImage syntheticPhoto(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    {
        // The inner block ends the painter before the noise loop writes to the scan lines
        // directly.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor(70, 120, 200));
        sky.setColorAt(0.6, QColor(250, 200, 160));
        sky.setColorAt(1, QColor(60, 110, 50));
        p.fillRect(image.rect(), sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 150));
        p.drawEllipse(QPointF(width * 0.75, height * 0.25), height * 0.08, height * 0.08);
        for (int hill = 0; hill < 4; ++hill) {
            QPainterPath path;
            path.moveTo(0, height);
            // The step is in whole pixels, so the picture must be at least 16 wide for x to
            // advance; 1920 gives steps of 120. Each hill starts a tenth of the height lower than
            // the one before and is painted over it.
            for (int x = 0; x <= width; x += width / 16)
                path.lineTo(x, height * (0.55 + 0.1 * hill) + random.bounded(height / 10));
            path.lineTo(width, height);
            p.setBrush(QColor(40 + 20 * hill, 90 + 15 * hill, 40, 230));
            p.drawPath(path);
        }
        for (int person = 0; person < 3; ++person) {
            // Sizes are given for a height of 1080: at 540 the scale is 0.5 and a body is 90 wide
            // instead of 180.
            const qreal cx = width * (0.3 + 0.2 * person), scale = height / 1080.0;
            p.setBrush(QColor::fromHsv(random.bounded(360), 160, 200));
            p.drawRoundedRect(QRectF(cx - 90 * scale, height * 0.5, 180 * scale, height * 0.5),
                              40 * scale, 40 * scale);
            p.setBrush(QColor(230, 190, 160));
            p.drawEllipse(QPointF(cx, height * 0.42), 70 * scale, 85 * scale);
        }
    }
    // Sensor noise on every sample.
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        // The noise runs from -6 to 6. Without the clamp a bright 253 + 6 would wrap round to 3, a
        // dark speck. Stopping at width * 3 leaves the line's padding alone.
        for (int i = 0; i < width * 3; ++i)
            line[i] = uchar(std::clamp(int(line[i]) + int(random.bounded(13)) - 6, 0, 255));
    }
    return image;
}

namespace {

QByteArray turboJpeg(const uchar *pixels, int width, int pitch, int height, TJPF format,
                     TJSAMP subsampling, bool progressive)
{
    tjhandle encoder = tjInitCompress();
    uchar *buffer = nullptr;
    unsigned long size = 0;
    // The null buffer makes TurboJPEG allocate the output, so it must be released with tjFree,
    // after the QByteArray has taken its copy.
    tjCompress2(encoder, pixels, width, pitch, height, format, &buffer, &size, subsampling, 92,
                progressive ? TJFLAG_PROGRESSIVE : 0);
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    tjFree(buffer);
    tjDestroy(encoder);
    return jpeg;
}

} // namespace

QByteArray cameraJpeg(const QImage &image, bool progressive)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The pitch is passed because QImage pads its lines: 101 RGB pixels are 303 bytes in a line of
    // 304.
    return turboJpeg(rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_RGB,
                     TJSAMP_420, progressive);
}

QByteArray cameraJpeg(const QImage &image, const char *sampling, bool progressive)
{
    const std::pair<const char *, TJSAMP> samplings[] = {
        {"4:4:4", TJSAMP_444}, {"4:2:2", TJSAMP_422}, {"4:2:0", TJSAMP_420},
        {"4:4:0", TJSAMP_440}, {"4:1:1", TJSAMP_411}, {"grey", TJSAMP_GRAY}};
    const auto named =
        std::find_if(std::begin(samplings), std::end(samplings),
                     [&](const auto &entry) { return qstrcmp(entry.first, sampling) == 0; });
    // Names must match exactly; an unknown one ends the process instead of encoding with a
    // default.
    if (named == std::end(samplings))
        qFatal("no chroma sampling %s", sampling);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return turboJpeg(rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_RGB,
                     named->second, progressive);
}

QByteArray cmykJpeg(const QByteArray &samples, int width, int height, bool progressive)
{
    // `samples` must hold width * 4 * height bytes without padding, 16 for a 2 x 2 picture; the
    // size is not checked here.
    return turboJpeg(reinterpret_cast<const uchar *>(samples.constData()), width, width * 4, height,
                     TJPF_CMYK, TJSAMP_444, progressive);
}
