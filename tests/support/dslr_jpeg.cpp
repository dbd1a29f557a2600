/*
 * Builds a JPEG whose first segment is Exif, by splicing a libexif block into the output of
 * cameraJpeg(). The add helpers each put one tag into an IFD, exifSegment() serialises them, and
 * dslrJpeg() swaps the result in for the JFIF header. The picture data is copied unchanged, so the
 * orientation is only recorded, not applied to the pixels.
 */
#include "dslr_jpeg.h"

#include "synthetic_photo.h"

#include <cstdlib>
#include <cstring>
#include <libexif/exif-data.h>
#include <memory>

namespace {

constexpr ExifByteOrder order = EXIF_BYTE_ORDER_MOTOROLA;

// A new entry of the tag in the IFD, its value space taken from the data's allocator.
ExifEntry *addEntry(ExifData *data, ExifIfd ifd, ExifTag tag, ExifFormat format,
                    unsigned long components)
{
    // The entry frees its value through its own allocator, so both must come from the same one.
    ExifMem *memory = exif_mem_new_default();
    ExifEntry *entry = exif_entry_new_mem(memory);
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    entry->size = exif_format_get_size(format) * components;
    entry->data = static_cast<unsigned char *>(exif_mem_alloc(memory, entry->size));
    exif_content_add_entry(data->ifd[ifd], entry);
    // The IFD now holds its own reference, so the returned pointer stays valid only as long as the
    // data keeps the entry.
    exif_entry_unref(entry);
    exif_mem_unref(memory);
    return entry;
}

void addText(ExifData *data, ExifIfd ifd, ExifTag tag, const char *text)
{
    // The count includes the closing NUL: "NIKON D750" takes 11 bytes.
    ExifEntry *entry = addEntry(data, ifd, tag, EXIF_FORMAT_ASCII, std::strlen(text) + 1);
    std::memcpy(entry->data, text, entry->size);
}

void addShort(ExifData *data, ExifIfd ifd, ExifTag tag, int value)
{
    exif_set_short(addEntry(data, ifd, tag, EXIF_FORMAT_SHORT, 1)->data, order, ExifShort(value));
}

void addLong(ExifData *data, ExifIfd ifd, ExifTag tag, quint32 value)
{
    exif_set_long(addEntry(data, ifd, tag, EXIF_FORMAT_LONG, 1)->data, order, value);
}

// The Exif segment's content: "Exif\0\0" and the TIFF data.
QByteArray exifSegment(QSize size, int orientation)
{
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(exif_data_new(),
                                                                     &exif_data_unref);
    // Must match the order in which addShort() and addLong() write their values.
    exif_data_set_byte_order(data.get(), order);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
    addText(data.get(), EXIF_IFD_0, EXIF_TAG_MAKE, "NIKON CORPORATION");
    addText(data.get(), EXIF_IFD_0, EXIF_TAG_MODEL, "NIKON D750");
    addShort(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, orientation);
    addText(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME, "2026:06:13 18:42:07");
    addText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2026:06:13 18:42:07");
    addLong(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, quint32(size.width()));
    addLong(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, quint32(size.height()));
    unsigned char *bytes = nullptr;
    unsigned int length = 0;
    exif_data_save_data(data.get(), &bytes, &length);
    const QByteArray segment(reinterpret_cast<const char *>(bytes), qsizetype(length));
    // libexif allocated this buffer for the caller; the segment above already holds a copy.
    free(bytes);
    return segment;
}

} // namespace

QByteArray dslrJpeg(const QImage &image, int orientation)
{
    const QByteArray encoded = cameraJpeg(image);
    // The encoder's JFIF segment (APP0) after the start marker gives way to the Exif one (APP1).
    qsizetype pictureStart = 2;
    // The segment's big-endian length counts its own two bytes but not the marker: a length of 16
    // gives 2 + 2 + 16 = 20. Without an APP0, nothing is dropped.
    if (uchar(encoded[2]) == 0xFF && uchar(encoded[3]) == 0xE0)
        pictureStart += 2 + (uchar(encoded[4]) << 8 | uchar(encoded[5]));
    const QByteArray exif = exifSegment(image.size(), orientation);
    // Counts the length field too, and has to fit in 16 bits: 300 bytes of Exif give 302, written
    // as 0x01 0x2E.
    const qsizetype length = exif.size() + 2;
    return encoded.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) +
           exif + encoded.mid(pictureStart);
}
