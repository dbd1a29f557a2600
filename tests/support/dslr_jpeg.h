#pragma once

#include <QByteArray>
#include <QImage>

// The image as a DSLR writes its JPEG: the Exif segment first (no JFIF header), big-endian as
// Nikon's are, with the make, the model, the orientation of the camera as it was held (1 to 8),
// the capture date and the pixel size; then the picture in 4:2:0 at quality 92. The EXIF data is
// written by libexif, the library the cameras' own tools use.
QByteArray dslrJpeg(const QImage &image, int orientation);
