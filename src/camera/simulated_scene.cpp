/*
 * Paints one moment of an animated scene straight into a 32-bit pixel buffer. Both paint overloads
 * end in the same routine, which first overwrites every pixel with the backdrop and then lays
 * lights, body, head, face, arm and hand over it, later shapes covering earlier ones. Each shape
 * is a function of a pixel's centre, and the canvas turns its answer into a blend with the pixel
 * below. Nothing is kept between calls: size and time alone decide the picture.
 */
#include "simulated_scene.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>

namespace {

// Red, green and blue run from 0 to 255, alpha from 0 to 1. Floats keep fractions until opaque()
// rounds them.
struct Colour
{
    float red, green, blue, alpha = 1;
};

Colour colourOf(const QColor &colour)
{
    return {float(colour.red()), float(colour.green()), float(colour.blue()),
            float(colour.alphaF())};
}

Colour mixed(const Colour &from, const Colour &to, float share)
{
    return {from.red + (to.red - from.red) * share, from.green + (to.green - from.green) * share,
            from.blue + (to.blue - from.blue) * share,
            from.alpha + (to.alpha - from.alpha) * share};
}

QRgb opaque(const Colour &colour)
{
    // Adding 0.5 before the cut to int rounds to the nearest value, as channels are not negative:
    // 254.6 becomes 255.
    return qRgb(int(colour.red + 0.5f), int(colour.green + 0.5f), int(colour.blue + 0.5f));
}

// An ellipse's signed distance, near enough for a pixel's edge: negative inside.
double ellipseDistance(QPointF p, QPointF centre, double rx, double ry)
{
    const double dx = (p.x() - centre.x()) / rx, dy = (p.y() - centre.y()) / ry;
    // Scaled by the smaller radius, so the result is exact on the outline but too small beyond the
    // longer axis: with radii 10 and 20, a point 21 above the centre gives (1.05 - 1) * 10 = 0.5,
    // not 1.
    return (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
}

double segmentDistance(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a, ap = p - a;
    // The clamp keeps the nearest point between the two ends, which gives a thick line its round
    // caps. The ends must differ, since their squared distance is the divisor.
    const double along =
        std::clamp(QPointF::dotProduct(ap, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    const QPointF off = ap - along * ab;
    return std::sqrt(QPointF::dotProduct(off, off));
}

// A view of pixels that the caller owns and must keep alive while the canvas is used.
class Canvas
{
public:
    Canvas(uchar *pixels, qsizetype bytesPerLine, QSize size)
        : m_pixels(pixels), m_bytesPerLine(bytesPerLine), m_size(size)
    {}

    // Steps in bytes, because a row may be padded beyond its width * 4 bytes.
    QRgb *row(int y) { return reinterpret_cast<QRgb *>(m_pixels + y * m_bytesPerLine); }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }

    // Blends into the pixels of `box` the colour that `shade` gives each pixel's centre, if any:
    // a shade answers its colour and its coverage there (0 outside).
    template <typename Shade> void blend(const QRectF &box, Shade shade)
    {
        // The box is widened to whole pixels and clipped to the picture, so shapes may hang over
        // its edges; a box wholly outside runs no loop.
        const int left = std::max(0, int(std::floor(box.left())));
        const int right = std::min(width(), int(std::ceil(box.right())));
        const int top = std::max(0, int(std::floor(box.top())));
        const int bottom = std::min(height(), int(std::ceil(box.bottom())));
        for (int y = top; y < bottom; ++y) {
            QRgb *line = row(y);
            for (int x = left; x < right; ++x) {
                Colour colour;
                // A shade that answers 0 may leave the colour unset: the pixel is skipped before
                // its channels are read.
                const float coverage = shade(QPointF(x + 0.5, y + 0.5), colour) * colour.alpha;
                if (coverage <= 0)
                    continue;
                const QRgb under = line[x];
                line[x] =
                    opaque(mixed({float(qRed(under)), float(qGreen(under)), float(qBlue(under))},
                                 colour, coverage));
            }
        }
    }

    // A shape of one colour, given by its signed distance in pixels: its edge is smoothed over
    // a pixel, as an antialiased painter draws it.
    template <typename Distance> void fill(const QRectF &box, QColor colour, Distance distance)
    {
        const Colour solid = colourOf(colour);
        // The box grows by a pixel because the soft edge reaches half a pixel outside the shape:
        // distance -0.5 gives full coverage, 0 gives half and 0.5 none.
        blend(box.adjusted(-1, -1, 1, 1), [&](QPointF p, Colour &out) {
            out = solid;
            return float(std::clamp(0.5 - distance(p), 0.0, 1.0));
        });
    }

private:
    uchar *m_pixels;
    qsizetype m_bytesPerLine;
    QSize m_size;
};

} // namespace

void SimulatedScene::paint(QImage &image, double seconds)
{
    paint(image.bits(), image.bytesPerLine(), image.size(), seconds);
}

void SimulatedScene::paint(uchar *pixels, qsizetype bytesPerLine, QSize size, double t)
{
    Canvas canvas(pixels, bytesPerLine, size);
    const double w = size.width(), h = size.height();

    // A warm studio backdrop whose hue drifts slowly, from the top left to the bottom right.
    const int hue = int(330 + 30 * std::sin(t * 0.2)) % 360;
    const Colour topLeft = colourOf(QColor::fromHsv(hue, 120, 240));
    // Hues must stay below 360, so the sum wraps: 330 + 40 becomes 10.
    const Colour bottomRight = colourOf(QColor::fromHsv((hue + 40) % 360, 160, 120));
    // Projects each pixel onto the diagonal: the share is 0 at the top left, 0.5 in the middle and
    // close to 1 at the bottom right.
    const double across = 1 / (w * w + h * h);
    for (int y = 0; y < canvas.height(); ++y) {
        QRgb *line = canvas.row(y);
        for (int x = 0; x < canvas.width(); ++x)
            line[x] = opaque(mixed(topLeft, bottomRight, float((x * w + y * h) * across)));
    }

    // Drifting party lights, each fading out towards its rim.
    for (int i = 0; i < 9; ++i) {
        const double phase = i * 0.7;
        const QPointF centre(w * (0.5 + 0.45 * std::sin(t * 0.3 + phase * 1.3)),
                             h * (0.5 + 0.4 * std::cos(t * 0.25 + phase)));
        // Between 0.02 and 0.08 of the height, so the division by it below never meets 0.
        const double radius = h * (0.05 + 0.03 * std::sin(t + phase));
        // Nine lights 40 degrees apart fill the colour circle, which turns by 20 degrees a second.
        const Colour core = colourOf(QColor::fromHsv((i * 40 + int(t * 20)) % 360, 90, 255, 170));
        const Colour rim{255, 255, 255, 0};
        canvas.blend(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                     [&](QPointF p, Colour &out) {
                         const QPointF off = p - centre;
                         const double from = std::sqrt(QPointF::dotProduct(off, off)) / radius;
                         if (from >= 1)
                             return 0.0f;
                         out = mixed(core, rim, float(from));
                         return 1.0f;
                     });
    }

    // The guest: shoulders, head and a waving arm, swaying a little.
    const double sway = std::sin(t * 1.1) * w * 0.02;
    const QPointF head(w * 0.5 + sway, h * 0.42);
    const double headRadius = h * 0.12;
    // Ends at about 1.15 of the height, so the lower edge is clipped away.
    const QRectF body(head.x() - h * 0.26, head.y() + headRadius * 1.1, h * 0.52, h * 0.6);
    const double corner = h * 0.12;
    canvas.fill(body, QColor(60, 40, 70), [&](QPointF p) {
        // Signed distance to a rounded rectangle. With h = 1000 the half width is 260 and the
        // corner 120: at the middle of a side qx is 120 and qy -180, giving 120 + 0 - 120 = 0.
        const double qx = std::abs(p.x() - body.center().x()) - body.width() / 2 + corner;
        const double qy = std::abs(p.y() - body.center().y()) - body.height() / 2 + corner;
        return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
               corner;
    });
    const double headWidth = headRadius * 0.85;
    canvas.fill(QRectF(head.x() - headWidth, head.y() - headRadius, 2 * headWidth, 2 * headRadius),
                QColor(240, 200, 170),
                [&](QPointF p) { return ellipseDistance(p, head, headWidth, headRadius); });
    // The hair: the upper half of an ellipse over the head.
    const QPointF crown(head.x(), head.y() - headRadius * 0.45);
    const double hairWidth = headRadius * 0.9, hairHeight = headRadius * 0.65;
    canvas.fill(QRectF(crown.x() - hairWidth, crown.y() - hairHeight, 2 * hairWidth, hairHeight),
                QColor(50, 30, 30), [&](QPointF p) {
                    // The larger of two distances is the overlap of two shapes: here the ellipse
                    // and everything above the crown's centre line.
                    return std::max(ellipseDistance(p, crown, hairWidth, hairHeight),
                                    p.y() - crown.y());
                });
    for (int side : {-1, 1}) {
        const QPointF eye(head.x() + side * headRadius * 0.32, head.y() - headRadius * 0.05);
        const double eyeWidth = headRadius * 0.09, eyeHeight = headRadius * 0.12;
        canvas.fill(QRectF(eye.x() - eyeWidth, eye.y() - eyeHeight, 2 * eyeWidth, 2 * eyeHeight),
                    QColor(40, 30, 40),
                    [&](QPointF p) { return ellipseDistance(p, eye, eyeWidth, eyeHeight); });
    }
    // The smile: the lower part of an ellipse's outline.
    const QPointF mouth(head.x(), head.y() + headRadius * 0.35);
    const double mouthWidth = headRadius * 0.4, mouthHeight = headRadius * 0.25;
    const double lip = headRadius * 0.04;
    canvas.fill(
        QRectF(mouth.x() - mouthWidth - lip, mouth.y(), 2 * (mouthWidth + lip), mouthHeight + lip),
        QColor(180, 60, 70), [&](QPointF p) {
            // The absolute value less the lip turns the filled ellipse into a band along its
            // outline; the second term keeps only what lies below the cut.
            return std::max(std::abs(ellipseDistance(p, mouth, mouthWidth, mouthHeight)) - lip,
                            mouth.y() + 0.34 * mouthHeight - p.y());
        });
    // The waving arm and its hand.
    const double wave = std::sin(t * 4) * 0.35;
    const QPointF shoulder(head.x() + h * 0.22, head.y() + headRadius * 1.5);
    // Y grows downwards, so angles around -1.2 radians point up and to the right; the wave swings
    // them between -1.55 and -0.85.
    const QPointF hand(shoulder.x() + h * 0.18 * std::cos(-1.2 + wave),
                       shoulder.y() + h * 0.18 * std::sin(-1.2 + wave) - h * 0.1);
    const double armRadius = h * 0.035;
    // The hand is above the shoulder, so the raw rectangle has a negative height; normalized()
    // puts top before bottom, as blend() needs.
    canvas.fill(
        QRectF(shoulder, hand).normalized().adjusted(-armRadius, -armRadius, armRadius, armRadius),
        QColor(60, 40, 70),
        [&](QPointF p) { return segmentDistance(p, shoulder, hand) - armRadius; });
    // Slightly wider than the arm and painted after it, so the hand covers the sleeve's round end.
    const double handRadius = h * 0.04;
    canvas.fill(
        QRectF(hand.x() - handRadius, hand.y() - handRadius, 2 * handRadius, 2 * handRadius),
        QColor(240, 200, 170),
        [&](QPointF p) { return ellipseDistance(p, hand, handRadius, handRadius); });
}
