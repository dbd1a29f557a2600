/*
 * Finds a JPEG's EXIF block, reads the orientation in it, turns the pixels to match and sets the
 * stored value to 1. The block handed between the functions is bare TIFF data without the "Exif"
 * header, so offsets count from its first byte. Reading goes through libexif; patching walks the
 * first directory by hand to learn where the value lies.
 */
#include "exif_orientation.h"

#include <QTransform>
#include <libexif/exif-data.h>
#include <memory>

namespace {

constexpr quint16 orientationTag = 0x0112; // 274

quint16 read16(const uchar *p, bool littleEndian)
{
    return littleEndian ? quint16(p[0] | p[1] << 8) : quint16(p[0] << 8 | p[1]);
}

quint32 read32(const uchar *p, bool littleEndian)
{
    return littleEndian ? quint32(p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24)
                        : quint32(quint32(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// Byte offset of the orientation's value in IFD0 of a TIFF block, or -1 unless the entry is
// well-formed: one SHORT, stored inline. With another count or type those bytes may be an
// offset to the values elsewhere.
qsizetype orientationValueOffset(const QByteArray &tiff)
{
    const auto *data = reinterpret_cast<const uchar *>(tiff.constData());
    const qsizetype size = tiff.size();
    if (size < 8 || !(tiff.startsWith("II*\0") || tiff.startsWith(QByteArray("MM\0*", 4))))
        return -1;
    const bool le = tiff[0] == 'I';
    const quint32 ifd = read32(data + 4, le);
    // Summed in 64 bits: an offset near 4294967295 plus 2 would wrap round in 32 bits and pass the
    // check.
    if (quint64(ifd) + 2 > quint64(size))
        return -1;
    const quint16 count = read16(data + ifd, le);
    for (quint32 i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 1 starts
        // at 8 + 2 + 12 = 22.
        const quint64 entry = ifd + 2 + quint64(i) * 12;
        if (entry + 12 > quint64(size))
            return -1;
        if (read16(data + entry, le) != orientationTag)
            continue;
        const bool inlineShort =
            read16(data + entry + 2, le) == 3 /* SHORT */ && read32(data + entry + 4, le) == 1;
        // The value follows the tag (2 bytes), type (2) and count (4), hence 8 bytes into the
        // entry.
        return inlineShort ? qsizetype(entry + 8) : -1;
    }
    return -1;
}

} // namespace

QByteArray ExifOrientation::findExifBlock(const QByteArray &jpeg)
{
    const auto *data = reinterpret_cast<const uchar *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    qsizetype pos = 2; // after SOI
    // Walk the marker segments up to the start of the scan.
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uchar marker = data[pos + 1];
        if (marker == 0xDA || marker == 0xD9) // SOS, EOI
            break;
        const qsizetype length = data[pos + 2] << 8 | data[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            break;
        // The length covers its own two bytes and the six of the header, so a length of 8 is an
        // empty block, and the TIFF data starts 10 bytes after the marker.
        if (marker == 0xE1 && length >= 8 && std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0)
            return jpeg.mid(pos + 10, length - 8);
        // The length leaves out the two marker bytes: a segment at 2 with length 16 ends at 20.
        pos += 2 + length;
    }
    return {};
}

int ExifOrientation::orientation(const QByteArray &exifBlock)
{
    if (exifBlock.isEmpty())
        return 1;
    // libexif looks for the "Exif\0\0" header itself.
    const QByteArray withHeader = QByteArray("Exif\0\0", 6) + exifBlock;
    std::unique_ptr<ExifData, decltype(&exif_data_unref)> exif(
        exif_data_new_from_data(reinterpret_cast<const uchar *>(withHeader.constData()),
                                unsigned(withHeader.size())),
        exif_data_unref);
    if (!exif)
        return 1;
    // The entry belongs to `exif` and must not be freed here.
    ExifEntry *entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

QByteArray ExifOrientation::withUprightOrientation(const QByteArray &exifBlock)
{
    QByteArray block = exifBlock;
    const qsizetype offset = orientationValueOffset(block);
    if (offset >= 0) {
        const bool le = block[0] == 'I';
        // A SHORT of 1 is 01 00 in little-endian order, 00 01 in big-endian.
        block[offset] = char(le ? 1 : 0);
        block[offset + 1] = char(le ? 0 : 1);
    }
    return block;
}

QImage ExifOrientation::applied(const QImage &image, int orientation)
{
    const auto turned = [&](qreal degrees) {
        return image.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
    };
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return turned(180);
    case 4:
        return image.mirrored(false, true);
    case 5: // transpose
        // The quarter turn moves pixel (x, y) to (height - 1 - y, x); the mirror then makes it (y,
        // x).
        return turned(90).mirrored(true, false);
    case 6:
        return turned(90);
    case 7: // transverse
        return turned(90).mirrored(false, true);
    case 8:
        return turned(270);
    default:
        return image;
    }
}
