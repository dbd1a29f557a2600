/*
 * Reads and makes test image data at the level of bytes, without decoding any picture. Where a
 * JPEG's headers are walked, the walk starts at offset 2, after the start marker, and jumps from
 * segment to segment by their declared lengths; it ends before the compressed data, where such
 * lengths no longer apply. The functions that alter a JPEG work on a copy, and return it unchanged
 * when they do not find the marker they need.
 */
#include "jpeg_structure.h"

JpegStructure JpegStructure::read(const QByteArray &jpeg)
{
    JpegStructure result;
    const auto *d = reinterpret_cast<const uchar *>(jpeg.constData());
    if (jpeg.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return result;
    // A file that breaks off or loses the marker chain before its first scan keeps valid false,
    // along with whatever was gathered until then.
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && d[pos] == 0xFF) {
        const uchar marker = d[pos + 1];
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        const int length = d[pos + 2] << 8 | d[pos + 3];
        const uchar *body = d + pos + 4;
        if (marker == 0xE0 && jpeg.mid(pos + 4, 5) == QByteArray("JFIF\0", 5))
            result.jfif = true;
        if (marker == 0xE1 && jpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6))
            result.exif = true;
        if (marker == 0xDB) {
            // One segment may hold several tables, each an id byte and 64 values: length 67 gives
            // one table, length 132 two.
            for (qsizetype t = 0; t + 65 <= length - 2; t += 65) {
                QList<int> table;
                for (int i = 0; i < 64; ++i)
                    table.append(body[t + 1 + i]); // 8-bit tables
                result.quantTables.append(table);
            }
        }
        // The frame headers; 0xC4, 0xC8 and 0xCC lie in the same range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            result.baseline = marker == 0xC0;
            result.precision = body[0];
            result.height = body[1] << 8 | body[2];
            result.width = body[3] << 8 | body[4];
            // Three bytes per component, the middle one its sampling: 0x22 is 2 by 2.
            for (int c = 0; c < body[5]; ++c)
                result.samplingFactors.append(body[6 + c * 3 + 1]);
        }
        if (marker == 0xDA) {
            result.valid = true;
            break;
        }
        pos += 2 + length;
    }
    return result;
}

// The block starts at the TIFF header, without the "Exif" prefix of a JPEG segment.
QByteArray exifWithOrientation(int orientation, bool littleEndian, int count, TiffType type)
{
    auto put16 = [&](QByteArray &b, int v) {
        if (littleEndian)
            b.append(char(v & 0xFF)).append(char(v >> 8));
        else
            b.append(char(v >> 8)).append(char(v & 0xFF));
    };
    auto put32 = [&](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(littleEndian ? (v >> (8 * i)) : (v >> (8 * (3 - i)))));
    };
    QByteArray values;
    for (int i = 0; i < count; ++i) {
        switch (type) {
        case TiffType::Byte:
        case TiffType::SByte:
            values.append(char(orientation));
            break;
        case TiffType::Short:
        case TiffType::SShort:
            put16(values, orientation);
            break;
        case TiffType::Long:
        case TiffType::SLong:
            put32(values, quint32(orientation));
            break;
        case TiffType::Rational:
            put32(values, quint32(orientation));
            put32(values, 1);
            break;
        }
    }
    // Two shorts (4 bytes) still fit in the entry, three (6 bytes) do not; a rational takes 8 and
    // never fits.
    const bool inlineValues = values.size() <= 4;

    QByteArray tiff = littleEndian ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
    put32(tiff, 8); // IFD0 offset
    put16(tiff, 1); // one entry
    put16(tiff, 0x0112);
    put16(tiff, int(type));
    put32(tiff, quint32(count));
    // Header, entry count, the one entry and the next-IFD offset: the values start at 26.
    const quint32 afterIfd0 = 8 + 2 + 12 + 4;
    // Short values sit at the front of the field in either byte order: a big-endian 6 is 00 06 00
    // 00.
    if (inlineValues)
        tiff.append(values.leftJustified(4, '\0'));
    else
        put32(tiff, afterIfd0);
    put32(tiff, 0); // no next IFD
    if (!inlineValues)
        tiff.append(values);
    return tiff;
}

QByteArray withDeclaredSize(const QByteArray &jpeg, int width, int height)
{
    QByteArray result = jpeg;
    const auto *d = reinterpret_cast<const uchar *>(jpeg.constData());
    for (qsizetype pos = 2; pos + 9 <= jpeg.size() && d[pos] == 0xFF;) {
        const uchar marker = d[pos + 1];
        // Only baseline, extended and progressive frames are altered.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // The height comes before the width, after the length and the precision byte.
            result[pos + 5] = char(height >> 8);
            result[pos + 6] = char(height & 0xFF);
            result[pos + 7] = char(width >> 8);
            result[pos + 8] = char(width & 0xFF);
            break;
        }
        pos += 2 + (d[pos + 2] << 8 | d[pos + 3]);
    }
    return result;
}

QByteArray withRepeatedLastScan(const QByteArray &jpeg, int times)
{
    // Entropy-coded data never holds 0xFF 0xDA (a data 0xFF is followed by 0x00), so the last
    // occurrence is the last scan's SOS marker; the scan runs to the EOI marker.
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.size() - 2;
    if (lastScan < 0 || !jpeg.endsWith(QByteArray("\xFF\xD9", 2)))
        return jpeg;
    // The end marker stays last and single; with `times` 3 the scan is there four times.
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(times) + jpeg.mid(end);
}
