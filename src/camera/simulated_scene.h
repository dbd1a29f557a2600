#pragma once

#include <QImage>
#include <QSize>

// The simulated camera's scene: drifting party lights over a warm backdrop and a guest who sways
// and waves, at `seconds` into the animation. Filled pixel by pixel on the calling thread, each
// shape's edge smoothed over a pixel: Qt's raster engine hands the fills of a large picture to
// Qt's global thread pool, whose threads the kiosk's own drawing waits for, and a camera's
// pictures must cost the kiosk none of its threads.
namespace SimulatedScene {

// Over the whole of `image`, a 32-bit opaque image (Format_RGB32 or Format_ARGB32).
void paint(QImage &image, double seconds);
// The same into `size` pixels laid out as QImage::Format_RGB32 (0xffRRGGBB), rows `bytesPerLine`
// apart.
void paint(uchar *pixels, qsizetype bytesPerLine, QSize size, double seconds);

} // namespace SimulatedScene
