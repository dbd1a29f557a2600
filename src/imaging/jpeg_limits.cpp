/*
 * Gates a JPEG before decoding: the declared size is tested first, and the scans are counted only
 * when it fits.
 */
#include "jpeg_limits.h"

#include "imaging/jpeg_scan_count.h"
#include "utility/log_categories.h"

bool JpegLimits::allow(int width, int height, QByteArrayView jpeg)
{
    // 12000 x 9000 keeps to the side limit but fails on its 108 million pixels.
    if (width > maxSide || height > maxSide || qint64(width) * height > maxPixels) {
        qCDebug(lcImageCodec) << "JPEG of" << width << "x" << height << "pixels refused";
        return false;
    }
    if (jpegScanCount(jpeg, maxScans) > maxScans) {
        qCInfo(lcImageCodec) << "JPEG refused: more than" << maxScans
                             << "scans, where a photo has a few dozen at most";
        return false;
    }
    return true;
}
