/*
 * Derives every photo position from the strip width alone, dividing in floating point before
 * truncating or rounding.
 */
#include "strip_geometry.h"

#include <cmath>

qint64 StripGeometry::photoSideFor(qint64 stripWidth)
{
    return qint64(std::trunc(double(stripWidth) / 2.37));
}

StripGeometry StripGeometry::forWidth(qint64 stripWidth)
{
    const double w = double(stripWidth);
    StripGeometry geometry;
    // Width 1200 gives side 506, left 57, right 43 + 600 = 643, first row 48 and pitch 15 + 506 =
    // 521.
    geometry.photoSide = photoSideFor(stripWidth);
    geometry.leftX = qint64(std::trunc(w / 21));
    geometry.rightX = qint64(std::round(w / 28)) + qint64(std::round(w / 2));
    geometry.firstRowY = qint64(std::trunc(w / 25));
    geometry.rowPitch = qint64(std::trunc(w / 80)) + geometry.photoSide;
    return geometry;
}
