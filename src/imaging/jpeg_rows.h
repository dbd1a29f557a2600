#pragma once

#include <QByteArray>
#include <memory>

struct jpeg_decompress_struct;

// A JPEG decoded row by row, top to bottom, into one row's memory. Rows that are not asked for
// skip the colour conversion (and, where a whole block row is skipped, the inverse DCT), so a
// picture sampled one row in six costs far less than a full decode, and no frame-sized buffer is
// touched. The rows asked for are byte for byte those of a full TurboJPEG decode to RGB (accurate
// DCT, smooth chroma upsampling).
//
// Only plain colour or grey JPEGs are read this way; others (CMYK, YCCK) are left to the full
// decoder. The same limits as the full decode apply: pixels, sides, scans.
class JpegRows
{
public:
    // Nothing when the bytes are not a JPEG this reader takes, are broken in the header, or are
    // beyond the limits.
    static std::unique_ptr<JpegRows> open(const QByteArray &jpeg);
    ~JpegRows();

    int width() const;
    int height() const;

    // Row `y` as RGB888, valid until the next call; y must not go back before the last row asked
    // for. Null once the data is broken beyond decoding (a warning, such as a file cut short,
    // still yields rows, as the full decode does).
    const uchar *row(int y);

private:
    struct Decoder;
    explicit JpegRows(std::unique_ptr<Decoder> decoder);

    std::unique_ptr<Decoder> m_decoder;
};
