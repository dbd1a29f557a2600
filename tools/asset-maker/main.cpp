// Makes the kiosk's built-in pictures in assets/: the default strip frame (its photo windows
// exactly where the strip composer puts the photos), the default second frame, the default
// start picture and the result screens' background.
//
//   fennic-assets OUTPUT_FOLDER

#include "imaging/strip_geometry.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cstdio>

namespace {

const QColor rose(0xEA, 0x89, 0x8F);
const QColor deepRose(0xC8, 0x67, 0x6D);
const QColor blush(0xFF, 0xDA, 0xDB);
const QColor cream(0xFF, 0xF8, 0xF7);

// Expects an area starting at 0,0 and at least 9 pixels wide: the light centres are drawn from its
// size alone, and the random radius needs a positive bound. The same seed repeats the same number
// sequence. The painter is left without a pen and with the last glow as brush, so later steps set
// their own.
void paintBackdrop(QPainter &p, const QRect &area, quint32 seed)
{
    QLinearGradient wash(area.topLeft(), area.bottomRight());
    wash.setColorAt(0, cream);
    wash.setColorAt(0.55, blush);
    wash.setColorAt(1, QColor(0xF6, 0xC1, 0xC4));
    p.fillRect(area, wash);

    // Soft out-of-focus lights.
    QRandomGenerator random(seed);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 46; ++i) {
        const QPointF centre(random.bounded(area.width()), random.bounded(area.height()));
        // At width 1200 the bound is 133, giving radii from 20 to 152 pixels.
        const qreal radius = 20 + random.bounded(area.width() / 9);
        // Multiples of 3 turn rose: 16 of the 46 lights, the other 30 white.
        QColor light = i % 3 ? QColor(Qt::white) : rose;
        light.setAlpha(40 + random.bounded(70));
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, light);
        // Alpha reaches 0 exactly at the radius of the ellipse drawn below, so a light has no
        // visible rim.
        light.setAlpha(0);
        glow.setColorAt(1, light);
        p.setBrush(glow);
        p.drawEllipse(centre, radius, radius);
    }
}

// The text is centred both ways but not scaled, so box and pixelSize have to suit each other.
void paintCaption(QPainter &p, const QRectF &box, const QString &text, int pixelSize, QColor colour)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(pixelSize);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// The photo window: a white mat around a soft grey hole that the photo covers exactly.
void paintWindow(QPainter &p, const QRectF &hole)
{
    // The mat lies outside the hole and also serves as corner radius: a 900 pixel hole gets 22.5
    // pixels.
    const qreal mat = hole.width() * 0.025;
    p.setPen(Qt::NoPen);
    // The shadow goes first, shifted 3 right and 5 down, so the white mat leaves just its right
    // and lower edge showing.
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawRoundedRect(hole.adjusted(-mat + 3, -mat + 5, mat + 3, mat + 5), mat, mat);
    p.setBrush(Qt::white);
    p.drawRoundedRect(hole.adjusted(-mat, -mat, mat, mat), mat, mat);
    p.fillRect(hole, QColor(0xEE, 0xE6, 0xE6));
}

QImage stripFrame()
{
    const int width = 1200, height = 1800;
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Has to come first: it fills every pixel of the still uninitialised image and would cover
    // earlier painting.
    paintBackdrop(p, image.rect(), 7);

    // Window positions are taken from the shared geometry, not repeated here as numbers, so frame
    // and photos stay aligned.
    const StripGeometry g = StripGeometry::forWidth(width);
    const qreal side = qreal(g.photoSide);
    for (int row = 0; row < 3; ++row)
        for (qint64 x : {g.leftX, g.rightX})
            paintWindow(p, QRectF(qreal(x), qreal(g.rowY(row)), side, side));

    // Below the last row each column carries its own caption: the sheet is cut in two.
    const qreal captionTop = qreal(g.rowY(3));
    // The insets put the two caption centres 40 pixels above and 35 below the column's middle, 75
    // apart whatever the remaining height.
    for (qint64 x : {g.leftX, g.rightX}) {
        const QRectF column(qreal(x), captionTop, side, height - captionTop);
        paintCaption(p, column.adjusted(0, 10, 0, -90), QStringLiteral("Thanks for coming!"), 46,
                     deepRose);
        paintCaption(p, column.adjusted(0, 90, 0, -20), QStringLiteral("~ photo booth ~"), 30,
                     rose);
    }
    // A faint guide where the sheet is cut.
    p.setPen(QPen(QColor(255, 255, 255, 150), 2, Qt::DashLine));
    p.drawLine(QPointF(width / 2.0, 0), QPointF(width / 2.0, height));
    return image;
}

QImage squareFrame()
{
    const int side = 1080;
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(p, image.rect(), 11);
    // The hole is 900 by 810 and ends at y 900; the caption, centred at y 985, stays clear of the
    // mat and its shadow.
    paintWindow(p, QRectF(90, 90, side - 180, side - 270));
    paintCaption(p, QRectF(0, side - 170, side, 150), QStringLiteral("Thanks for coming!"), 56,
                 deepRose);
    return image;
}

// An empty title gives the bare backdrop and ignores the subtitle. The fixed coordinates below
// belong to the 1920 by 1080 size.
QImage screenPicture(const QString &title, const QString &subtitle, quint32 seed)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(p, image.rect(), seed);
    if (title.isEmpty())
        return image;

    // A large camera badge above the invitation.
    const QPointF centre(960, 400);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    // The disc ends at y 590, 40 pixels above the title's box.
    p.drawEllipse(centre, 190, 190);
    p.setBrush(rose);
    p.drawRoundedRect(QRectF(centre.x() - 120, centre.y() - 70, 240, 160), 28, 28);
    // Overlaps the camera body by 20 pixels so both read as one shape.
    p.drawRoundedRect(QRectF(centre.x() - 45, centre.y() - 100, 90, 50), 14, 14);
    p.setBrush(Qt::white);
    // The body spans y 330 to 490, so its middle, and the lens, sit 10 below the badge centre.
    p.drawEllipse(centre + QPointF(0, 10), 58, 58);
    p.setBrush(deepRose);
    p.drawEllipse(centre + QPointF(0, 10), 40, 40);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(110);
    font.setBold(true);
    p.setFont(font);
    p.setPen(deepRose);
    p.drawText(QRectF(0, 630, 1920, 150), Qt::AlignCenter, title);
    font.setPixelSize(48);
    font.setBold(false);
    // The painter holds its own copy of the font, so the changed one must be set again.
    p.setFont(font);
    p.setPen(QColor(0x52, 0x43, 0x44));
    p.drawText(QRectF(0, 790, 1920, 80), Qt::AlignCenter, subtitle);
    return image;
}

bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "JPG", 92))
        return true;
    std::fprintf(stderr, "fennic-assets: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must exist before any text is painted. It also removes the options Qt recognises from argc,
    // so the check below counts what remains.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fennic-assets OUTPUT_FOLDER\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // The first failed save stops the chain: later pictures are not painted, earlier ones stay on
    // disk, and the exit code is 1.
    const bool ok = save(stripFrame(), folder + QStringLiteral("default_strip.jpg")) &&
                    save(squareFrame(), folder + QStringLiteral("default_inst.jpg")) &&
                    save(screenPicture(QStringLiteral("Touch to start"),
                                       QStringLiteral("Three photos, one strip to take home"), 3),
                         folder + QStringLiteral("default_start.jpg")) &&
                    save(screenPicture({}, {}, 5), folder + QStringLiteral("background.jpg"));
    return ok ? 0 : 1;
}
