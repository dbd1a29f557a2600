#include "jpeg_scan_count.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char markerPrefix = 0xFF;
constexpr unsigned char startOfScan = 0xDA;
constexpr unsigned char endOfImage = 0xD9;

// Markers without a length: SOI, RST0 to RST7, TEM.
bool standsAlone(unsigned char marker)
{
    return marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
}

} // namespace

int jpegScanCount(QByteArrayView jpeg, int stopAfter)
{
    const auto *data = reinterpret_cast<const unsigned char *>(jpeg.data());
    const qsizetype size = jpeg.size();
    int scans = 0;
    qsizetype at = 2; // past the start marker
    while (at < size) {
        const void *prefix = std::memchr(data + at, markerPrefix, size_t(size - at));
        if (!prefix)
            break;
        qsizetype next = static_cast<const unsigned char *>(prefix) - data + 1;
        while (next < size && data[next] == markerPrefix)
            ++next; // fill bytes
        if (next >= size)
            break;
        const unsigned char marker = data[next];
        at = next + 1;
        if (marker == 0x00 || standsAlone(marker))
            continue; // a data byte 0xFF, or a marker without a segment
        if (marker == endOfImage || at + 2 > size)
            break;
        const qsizetype length = data[at] << 8 | data[at + 1];
        if (marker == startOfScan && ++scans > stopAfter)
            break;
        // The segment; a scan's entropy-coded data follows its header. Past a length field below
        // 2, libjpeg skips nothing and reads on from there (or fails, on a segment it parses), so
        // a scan hidden behind such a field still counts.
        at += std::max<qsizetype>(length, 2);
    }
    return scans;
}
