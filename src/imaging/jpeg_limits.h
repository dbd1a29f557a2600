#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// What a JPEG may declare before any memory is taken for its pixels or any time spent on its
// scans. A header costs a few bytes; the work it asks for is checked first.
namespace JpegLimits {

constexpr qint64 maxPixels = 100'000'000;
constexpr int maxSide = 30000;

// A file that repeats its scans keeps a decoder busy far beyond its size: each progressive scan
// is one more pass over the whole picture, some 10 to 25 ms for a camera's 12 to 24 megapixels.
// A camera's or an artist's JPEG has a few (a progressive one from libjpeg 10 in colour, 18 in
// CMYK), so more than this is refused before decoding, at the cost of one pass over the bytes.
constexpr int maxScans = 100;

// Whether a JPEG of this size and these bytes may be decoded; logs why not.
bool allow(int width, int height, QByteArrayView jpeg);

} // namespace JpegLimits
