#include "jpeg_rows.h"

#include "imaging/jpeg_limits.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <vector>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the call into the library that failed.
struct ErrorManager : jpeg_error_mgr
{
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(static_cast<ErrorManager *>(info->err)->jump, 1);
}

// Warnings (corrupt data, a file cut short) go unprinted: the rows decoded so far stay usable,
// as with the full decode.
void quiet(j_common_ptr) {}

// The decoder's own second line behind the scan count checked up front, as TurboJPEG's
// TJFLAG_LIMITSCANS draws it.
constexpr int scanLimit = 500;

void limitScans(j_common_ptr common)
{
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > scanLimit)
        jumpBack(common);
}

bool isPlainColourOrGrey(const jpeg_decompress_struct &info)
{
    return (info.jpeg_color_space == JCS_YCbCr && info.num_components == 3) ||
           (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1);
}

} // namespace

struct JpegRows::Decoder
{
    explicit Decoder(const QByteArray &jpeg) : bytes(jpeg)
    {
        info.err = jpeg_std_error(&error);
        error.error_exit = jumpBack;
        error.output_message = quiet;
        progress.progress_monitor = limitScans;
    }
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }

    // The header read and checked, decoding started; false on any failure.
    bool start()
    {
        if (setjmp(error.jump))
            return false;
        jpeg_create_decompress(&info);
        created = true;
        info.progress = &progress;
        jpeg_mem_src(&info, reinterpret_cast<const uchar *>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !isPlainColourOrGrey(info) ||
            !JpegLimits::allow(int(info.image_width), int(info.image_height), bytes))
            return false;
        // What TurboJPEG sets for a decode to RGB; the rest are the library's defaults.
        info.out_color_space = JCS_EXT_RGB;
        info.dct_method = JDCT_ISLOW;
        info.do_fancy_upsampling = TRUE;
        jpeg_start_decompress(&info);
        line.resize(size_t(info.output_width) * 3);
        return true;
    }

    const uchar *read(int y)
    {
        if (broken || y < lineRow || y >= int(info.output_height))
            return nullptr;
        if (y == lineRow)
            return line.data();
        if (setjmp(error.jump)) {
            broken = true;
            return nullptr;
        }
        if (JDIMENSION(y) > info.output_scanline)
            jpeg_skip_scanlines(&info, JDIMENSION(y) - info.output_scanline);
        JSAMPROW rows[] = {line.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            broken = true;
            return nullptr;
        }
        lineRow = y;
        return line.data();
    }

    QByteArray bytes; // the source the library reads from
    jpeg_decompress_struct info{};
    ErrorManager error{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::vector<uchar> line;
    int lineRow = -1; // the row in `line`
    bool broken = false;
};

std::unique_ptr<JpegRows> JpegRows::open(const QByteArray &jpeg)
{
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return nullptr;
    auto decoder = std::make_unique<Decoder>(jpeg);
    if (!decoder->start())
        return nullptr;
    return std::unique_ptr<JpegRows>(new JpegRows(std::move(decoder)));
}

JpegRows::JpegRows(std::unique_ptr<Decoder> decoder) : m_decoder(std::move(decoder)) {}

JpegRows::~JpegRows() = default;

int JpegRows::width() const
{
    return int(m_decoder->info.output_width);
}

int JpegRows::height() const
{
    return int(m_decoder->info.output_height);
}

const uchar *JpegRows::row(int y)
{
    return m_decoder->read(y);
}
