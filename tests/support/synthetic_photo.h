#pragma once

#include <QByteArray>
#include <QImage>

// A camera-like picture: sky, sun, hills, a few people and sensor noise, so that it compresses
// like a photograph and not like flat test colours.
QImage syntheticPhoto(int width, int height, quint32 seed = 1);

// Encoded as a camera does: JPEG 4:2:0, quality 92; progressive when asked.
QByteArray cameraJpeg(const QImage &image, bool progressive = false);

// The same with the chroma sampled as named: "4:4:4", "4:2:2", "4:2:0", "4:4:0", "4:1:1" or
// "grey" (one component).
QByteArray cameraJpeg(const QImage &image, const char *sampling, bool progressive = false);

// A CMYK JPEG as print software writes it (Adobe YCCK, 4:4:4, quality 92) of `samples`: four
// bytes C, M, Y, K a pixel, stored inverted as Adobe does; progressive when asked.
QByteArray cmykJpeg(const QByteArray &samples, int width, int height, bool progressive = false);
