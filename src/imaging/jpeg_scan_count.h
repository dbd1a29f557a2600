#pragma once

#include <QByteArrayView>

// The number of scans (SOS markers) in JPEG data, found the way a decoder finds its markers:
// after the start marker, marker segments are skipped by their length (one whose length field
// says less than 2 ends with that field, as libjpeg reads it), and anywhere else (in
// entropy-coded data, or in stray bytes a decoder skips with a warning) only a 0xFF followed,
// after any 0xFF fill bytes, by a byte other than 0x00 starts a marker; restart markers stand
// alone. Counting stops at the end marker, at the end of the data, or as soon as the count
// passes `stopAfter`. It takes time in proportion to the data's size, never more.
int jpegScanCount(QByteArrayView jpeg, int stopAfter);
