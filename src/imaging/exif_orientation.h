#pragma once

#include <QByteArray>
#include <QImage>

// The EXIF block of a JPEG file and the orientation it records (tag 274).
namespace ExifOrientation {

// The TIFF data of the file's "Exif" APP1 segment (after the "Exif\0\0" header), or empty.
QByteArray findExifBlock(const QByteArray &jpegBytes);

// The orientation value 1 to 8 recorded in the block; 1 when there is none or it is invalid.
int orientation(const QByteArray &exifBlock);

// The same block with the orientation set to 1 (upright), every other byte kept as it was.
// Used once the orientation has been applied to the pixels, so that viewers do not turn the
// picture a second time. Only a well-formed entry (one SHORT, stored inline) is patched; a block
// with any other orientation entry comes back unchanged.
QByteArray withUprightOrientation(const QByteArray &exifBlock);

// The picture turned and mirrored as the orientation value asks (2 to 8; others: unchanged).
QImage applied(const QImage &image, int orientation);

} // namespace ExifOrientation
