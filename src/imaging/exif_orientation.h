#pragma once

#include <QByteArray>
#include <QImage>

// The EXIF block of a JPEG file and the orientation it records (tag 274).
namespace ExifOrientation {

// The TIFF data of the file's "Exif" APP1 segment (after the "Exif\0\0" header), or empty.
QByteArray findExifBlock(const QByteArray &jpegBytes);

// The orientation value 1 to 8 recorded in the block; 1 when there is none or it is invalid.
// libexif reads it from IFD0's first entry of the tag whose values lie within the block, of any
// whole-number type and count (the first value); it counts only when that value, read in the
// entry's own type, says the same (libexif cuts a LONG to 16 bits). That entry is the one that
// withUprightOrientation() rewrites, so a rewritten block always says 1.
int orientation(const QByteArray &exifBlock);

// The same block with the orientation entry's values set to 1 (upright) in their own type and
// byte order, every other byte kept as it was. Used once the orientation has been applied to the
// pixels, so that neither the kiosk nor a viewer turns the picture a second time. A block without
// such an entry comes back unchanged.
QByteArray withUprightOrientation(const QByteArray &exifBlock);

// The picture turned and mirrored as the orientation value asks (2 to 8; others: unchanged).
QImage applied(const QImage &image, int orientation);

} // namespace ExifOrientation
