#pragma once

#include <QString>
#include <vector>

// The modules of one QR symbol, row by row: `size` modules per side, dark ones true. An empty
// symbol (size 0) stands for a text that gives no symbol.
struct QrSymbol
{
    int size = 0;
    std::vector<bool> modules;

    bool isEmpty() const { return size == 0; }
    // Out-of-range coordinates are light, like the quiet zone around the symbol.
    bool isDark(int x, int y) const;
};

// The most bytes one symbol holds: version 40 at error-correction level L, in byte mode.
inline constexpr qsizetype maxQrSymbolBytes = 2953;

// Whether one symbol holds the text: it is not empty and has at most `maxQrSymbolBytes` UTF-8
// bytes. Decided without encoding, so a screen can choose what to show before it draws.
bool fitsQrSymbol(const QString &text);

// Encodes the text's UTF-8 bytes in byte mode at error-correction level L, in the smallest
// version from 1 to 40 that holds them, without raising the level where room is left, with the
// mask the encoder finds best. An empty text, or one of more than `maxQrSymbolBytes` bytes, gives
// an empty symbol; the longest texts are refused before any work is spent on them.
QrSymbol encodeQrSymbol(const QString &text);
