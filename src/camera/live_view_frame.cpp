#include "live_view_frame.h"

#include "imaging/jpeg_limits.h"

#include <QThreadStorage>
#include <turbojpeg.h>

namespace {

// One decoder per thread (each camera's), made on first use.
struct Decoder
{
    tjhandle handle = tjInitDecompress();
    ~Decoder() { tjDestroy(handle); }

    // A header that fails leaves the decoder mid-header: the next frame gets a fresh one.
    void renew()
    {
        tjDestroy(handle);
        handle = tjInitDecompress();
    }
};

Decoder &decoder()
{
    // Not thread_local: with MinGW a thread_local's destructor can run after the thread's
    // emulated TLS block is freed, and a camera's thread ends before the program. QThreadStorage
    // deletes it once the thread has ended.
    static QThreadStorage<Decoder *> decoders;
    if (!decoders.hasLocalData())
        decoders.setLocalData(new Decoder);
    return *decoders.localData();
}

} // namespace

QSize LiveViewFrame::fittedSize(QSize frameSize, QSize size)
{
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    QSize largestFitting, smallest;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        // Never enlarged; and only the scales that libjpeg-turbo's SIMD code decodes (1/1, 1/2,
        // 1/4, 1/8): the others take its plain C routines, slower than a full decode.
        if (factor.num != 1 || (factor.denom & (factor.denom - 1)) != 0)
            continue;
        const QSize scaled(TJSCALED(frameSize.width(), factor),
                           TJSCALED(frameSize.height(), factor));
        if (scaled.width() <= size.width() && scaled.height() <= size.height() &&
            scaled.width() > largestFitting.width())
            largestFitting = scaled;
        if (smallest.isEmpty() || scaled.width() < smallest.width())
            smallest = scaled;
    }
    return largestFitting.isEmpty() ? smallest : largestFitting;
}

std::optional<QVideoFrame> LiveViewFrame::decode(const QByteArray &jpeg, QSize size)
{
    Decoder &turbo = decoder();
    const auto *source = reinterpret_cast<const uchar *>(jpeg.constData());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(turbo.handle, source, ulong(jpeg.size()), &width, &height, &subsampling,
                            &colorspace) != 0) {
        turbo.renew();
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || !JpegLimits::allow(width, height, jpeg))
        return std::nullopt;
    const QSize fitted = fittedSize(QSize(width, height), size);
    if (fitted.isEmpty())
        return std::nullopt;
    // TJPF_BGRA lays the pixels out as the frame's format does, with an opaque alpha.
    QVideoFrame frame(QVideoFrameFormat(fitted, QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return std::nullopt;
    const int failed =
        tjDecompress2(turbo.handle, source, ulong(jpeg.size()), frame.bits(0), fitted.width(),
                      frame.bytesPerLine(0), fitted.height(), TJPF_BGRA, TJFLAG_LIMITSCANS);
    frame.unmap();
    // A warning (a truncated frame) still leaves a frame to show, as the photos' decoder does.
    if (failed != 0 && tjGetErrorCode(turbo.handle) == TJERR_FATAL) {
        turbo.renew();
        return std::nullopt;
    }
    return frame;
}
