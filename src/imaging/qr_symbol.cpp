#include "qr_symbol.h"

#include <qrcodegen.hpp>

bool QrSymbol::isDark(int x, int y) const
{
    if (x < 0 || y < 0 || x >= size || y >= size)
        return false;
    return modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                   static_cast<std::size_t>(x)];
}

bool fitsQrSymbol(const QString &text)
{
    // A UTF-8 text has at least as many bytes as UTF-16 code units: a text that is too long
    // before conversion is refused without converting it.
    return !text.isEmpty() && text.size() <= maxQrSymbolBytes &&
           text.toUtf8().size() <= maxQrSymbolBytes;
}

QrSymbol encodeQrSymbol(const QString &text)
{
    if (!fitsQrSymbol(text))
        return {};
    const QByteArray utf8 = text.toUtf8();

    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const std::vector<std::uint8_t> bytes(utf8.cbegin(), utf8.cend());
    try {
        const QrCode code =
            QrCode::encodeSegments({QrSegment::makeBytes(bytes)}, QrCode::Ecc::LOW,
                                   QrCode::MIN_VERSION, QrCode::MAX_VERSION, -1, false);
        QrSymbol symbol;
        symbol.size = code.getSize();
        symbol.modules.reserve(static_cast<std::size_t>(symbol.size) *
                               static_cast<std::size_t>(symbol.size));
        for (int y = 0; y < symbol.size; ++y) {
            for (int x = 0; x < symbol.size; ++x)
                symbol.modules.push_back(code.getModule(x, y));
        }
        return symbol;
    } catch (const qrcodegen::data_too_long &) {
        // The byte limit above should keep every text within version 40; the encoder's own
        // verdict is the last word.
        return {};
    }
}
