#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// CRC-32 with the IEEE 802.3 polynomial (reflected 0xEDB88320), initial value and final
// exclusive-or 0xFFFFFFFF: the same value as zlib's crc32(0, data, size). Computed eight bytes
// at a time, or (on x86-64 with carry-less multiply) folded sixteen bytes at a time; on the short
// frames of a cache box zlib's per-call setup costs more than the sum.
quint32 crc32Ieee(QByteArrayView data);
