#pragma once

#include <QPoint>
#include <QtGlobal>

// Where the photos lie on a strip frame of width W (the frame's height is not used).
// Each photo is a square of side S; every row holds it twice, in a left and a right column.
struct StripGeometry
{
    qint64 photoSide = 0; // S = W / 2.37, truncated
    qint64 leftX = 0;     // W / 21, truncated
    qint64 rightX = 0;    // (W / 28, rounded) + (W / 2, rounded), halves away from zero
    qint64 firstRowY = 0; // W / 25, truncated
    qint64 rowPitch = 0;  // (W / 80, truncated) + S

    static StripGeometry forWidth(qint64 stripWidth);
    static qint64 photoSideFor(qint64 stripWidth);

    qint64 rowY(int row) const { return firstRowY + row * rowPitch; }
};
