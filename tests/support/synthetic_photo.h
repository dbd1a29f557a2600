#pragma once

#include <QByteArray>
#include <QImage>

// A camera-like picture: sky, sun, hills, a few people and sensor noise, so that it compresses
// like a photograph and not like flat test colours.
QImage syntheticPhoto(int width, int height, quint32 seed = 1);

// Encoded as a camera does: JPEG 4:2:0, quality 92.
QByteArray cameraJpeg(const QImage &image);
