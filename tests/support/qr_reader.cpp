/*
 * Copies the picture into a packed 8-bit grey buffer, scans it with zbar and copies each symbol's
 * data out before the zbar objects are destroyed.
 */
#include "qr_reader.h"

#include <QImage>
#include <vector>
#include <zbar.h>

QList<QByteArray> decodeQr(const QImage &picture)
{
    using namespace zbar;
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> pixels;
    pixels.reserve(std::size_t(gray.width()) * std::size_t(gray.height()));
    // QImage pads scan lines to a multiple of four bytes, while zbar expects rows without gaps: of
    // a 101 pixel row's 104 bytes only 101 are copied.
    for (int y = 0; y < gray.height(); ++y)
        pixels.insert(pixels.end(), gray.constScanLine(y), gray.constScanLine(y) + gray.width());

    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    // Every symbology is switched off first, then QR alone back on; the other order would disable
    // QR too.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(gray.width()), unsigned(gray.height()));
    // The null cleanup handler leaves the buffer to `pixels`, which must outlive the image.
    zbar_image_set_data(image, pixels.data(), pixels.size(), nullptr);
    QList<QByteArray> found;
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t *symbol = zbar_image_first_symbol(image); symbol;
             symbol = zbar_symbol_next(symbol))
            found.append(QByteArray(zbar_symbol_get_data(symbol),
                                    qsizetype(zbar_symbol_get_data_length(symbol))));
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return found;
}
