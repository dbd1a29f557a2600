#include "exif_orientation.h"

#include <QTransform>
#include <cstring>
#include <libexif/exif-data.h>
#include <memory>
#include <optional>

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

// TIFF's field types.
enum TiffType : quint16
{
    Byte = 1,
    Ascii,
    Short,
    Long,
    Rational,
    SByte,
    Undefined,
    SShort,
    SLong,
    SRational,
    Float,
    Double
};

// The bytes of one value of the type; 0 for a type TIFF does not define.
int valueSize(quint16 type)
{
    switch (type) {
    case Byte:
    case Ascii:
    case SByte:
    case Undefined:
        return 1;
    case Short:
    case SShort:
        return 2;
    case Long:
    case SLong:
    case Float:
        return 4;
    case Rational:
    case SRational:
    case Double:
        return 8;
    default:
        return 0;
    }
}

bool isWholeNumber(quint16 type)
{
    return type == Byte || type == Short || type == Long || type == SByte || type == SShort ||
           type == SLong;
}

// The orientation entry of IFD0 in a TIFF block, as libexif picks it: the first entry of the tag
// whose values lie within the block (inline when they fit in the entry's four bytes, else at the
// offset it gives). libexif turns a whole-number type into SHORT and reads the first value; any
// other type it leaves, and then records no orientation.
struct OrientationEntry
{
    bool littleEndian = true;
    quint16 type = 0;
    quint32 count = 0;
    qsizetype valuesAt = 0; // the first value's byte offset in the block
};

std::optional<OrientationEntry> orientationEntry(const QByteArray &tiff)
{
    const auto *data = reinterpret_cast<const uchar *>(tiff.constData());
    const qsizetype size = tiff.size();
    if (size < 8 || !(tiff.startsWith("II*\0") || tiff.startsWith(QByteArray("MM\0*", 4))))
        return std::nullopt;
    const bool le = tiff[0] == 'I';
    const quint32 ifd = read32(data + 4, le);
    if (quint64(ifd) + 2 > quint64(size))
        return std::nullopt;
    const quint16 count = read16(data + ifd, le);
    for (quint32 i = 0; i < count; ++i) {
        const quint64 entry = ifd + 2 + quint64(i) * 12;
        if (entry + 12 > quint64(size))
            break; // the directory runs past the block: its whole entries are all there is
        if (read16(data + entry, le) != orientationTag)
            continue;
        const quint16 type = read16(data + entry + 2, le);
        const quint32 values = read32(data + entry + 4, le);
        const quint64 bytes = quint64(valueSize(type)) * values;
        const quint64 at = bytes > 4 ? read32(data + entry + 8, le) : entry + 8;
        if (bytes == 0 || at >= quint64(size) || bytes > quint64(size) - at)
            continue; // libexif drops such an entry and takes the next of the tag
        if (!isWholeNumber(type))
            return std::nullopt;
        return OrientationEntry{le, type, values, qsizetype(at)};
    }
    return std::nullopt;
}

// The entry's first value, signed types read as signed.
qint64 firstValue(const QByteArray &tiff, const OrientationEntry &entry)
{
    const auto *p = reinterpret_cast<const uchar *>(tiff.constData()) + entry.valuesAt;
    switch (entry.type) {
    case Byte:
        return p[0];
    case SByte:
        return qint8(p[0]);
    case Short:
        return read16(p, entry.littleEndian);
    case SShort:
        return qint16(read16(p, entry.littleEndian));
    case Long:
        return read32(p, entry.littleEndian);
    default: // SLong
        return qint32(read32(p, entry.littleEndian));
    }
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
    // Only the entry that withUprightOrientation() rewrites counts: a block, once rewritten,
    // never turns a picture again.
    const std::optional<OrientationEntry> entry = orientationEntry(exifBlock);
    if (!entry)
        return 1;
    // libexif looks for the "Exif\0\0" header itself.
    const QByteArray withHeader = QByteArray("Exif\0\0", 6) + exifBlock;
    std::unique_ptr<ExifData, decltype(&exif_data_unref)> exif(
        exif_data_new_from_data(reinterpret_cast<const uchar *>(withHeader.constData()),
                                unsigned(withHeader.size())),
        exif_data_unref);
    if (!exif)
        return 1;
    ExifEntry *read = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!read || read->format != EXIF_FORMAT_SHORT || read->components < 1 || !read->data)
        return 1;
    const int value = exif_get_short(read->data, exif_data_get_byte_order(exif.get()));
    if (value < 1 || value > 8 || firstValue(exifBlock, *entry) != value)
        return 1;
    return value;
}

QByteArray ExifOrientation::withUprightOrientation(const QByteArray &exifBlock)
{
    QByteArray block = exifBlock;
    const std::optional<OrientationEntry> entry = orientationEntry(block);
    if (!entry)
        return block;
    // Every value of the entry, in its own type and byte order, says 1.
    const int size = valueSize(entry->type);
    for (quint32 i = 0; i < entry->count; ++i) {
        char *value = block.data() + entry->valuesAt + qsizetype(i) * size;
        std::memset(value, 0, size_t(size));
        value[entry->littleEndian ? 0 : size - 1] = 1;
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
