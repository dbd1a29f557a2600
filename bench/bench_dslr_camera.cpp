// The DSLR camera device against libgphoto2's virtual camera (the Nikon D750 on the virtual USB
// port, with the live view of the test build's patch), beside the webcam's path. The device is
// called directly, as the capture screen's countdown calls it; the moments inside libgphoto2 come
// from this program's own definitions of gp_camera_capture, gp_camera_capture_preview,
// gp_camera_file_get and gp_camera_file_delete, which note the time and call libgphoto2's (the
// kiosk's code is the kiosk's, untouched).
//
// BM_Shutter/<live view off|on>: `FENNIC_BENCH_SHOTS` (20) pictures of a 24 MP JPEG; medians, ms:
//   to_request        takePicture() to the capture request reaching libgphoto2 (and _max)
//   to_request_after_frame
//                     the same from the end of the live-view frame's fetch that was in flight,
//                     if one was: the kiosk's own part (the fetch is the camera's; and _max)
//   camera            libgphoto2's capture and download: the camera's own time
//   written           the download's end to the file written whole (renamed in place): the
//                     kiosk's part after the camera's
//   to_file           takePicture() to the photo's file written
//   to_caller         takePicture() to the path handed back on the UI thread
// BM_LiveViewDecode/<frame>_q<quality>: one live-view JPEG (4:2:0, quality 80 as cameras send
//   their live view, or the photos' 92) to a frame for the sink as the camera's thread makes it
//   (LiveViewFrame: TurboJPEG at the largest of 1, 1/2, 1/4, 1/8 that fits 1200 x 800), beside a
//   full decode, then QImage's smooth scale and conversion (the way before); per frame.
// BM_LiveView/<frame>_q<quality>: the camera paced at 30 frames a second (each frame's answer
//   held 33 ms) into a VideoOutput drawn offscreen for FENNIC_BENCH_LIVE_VIEW_SECONDS (5):
//   decode (ms, one frame on this thread), received_per_s, shown_over_received, dropped;
//   camera_to_drawn_p50/_p99/_max (ms: a frame's arrival from libgphoto2 to the first frame
//   drawn with it), late_frames (drawn more than one 16.7 ms display frame after their decode
//   allows); ui_stall_max and ui_stall_beside_drawing_max (the 1 ms probe; ms).
// BM_PhotoToSquare/<dslr|webcam>: a 24 MP (6000 x 4000) photo to its square: through the DSLR
//   (shutter, download, file, square) and as the webcam path gets it (Qt Multimedia hands over
//   a written file: the square from it); dslr_over_webcam compares their medians.

#include "camera/gphoto_camera_device.h"
#include "camera/gphoto_worker.h"
#include "camera/live_view_frame.h"
#include "frame_drawing_clock.h"
#include "imaging/image_codec.h"
#include "imaging/photo_processing.h"
#include "offscreen_by_default.h"
#include "run_until.h"
#include "synthetic_photo.h"
#include "ui_stall_probe.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <gphoto2/gphoto2.h>
#include <optional>
#include <qcorotask.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The moments libgphoto2 was called at, for the latest picture.
struct Moments
{
    std::atomic<Clock::rep> frameFetched{0};       // the latest live-view frame's fetch ended
    std::atomic<Clock::rep> frameBeforeCapture{0}; // the last one before the capture request
    std::atomic<Clock::rep> captureAsked{0};
    std::atomic<Clock::rep> downloaded{0};
    std::atomic<Clock::rep> deleteAsked{0};
};

Moments moments;

void note(std::atomic<Clock::rep> &moment)
{
    moment = Clock::now().time_since_epoch().count();
}

Clock::time_point at(const std::atomic<Clock::rep> &moment)
{
    return Clock::time_point(Clock::duration(moment.load()));
}

template <typename Function> Function *libgphoto2s(const char *name)
{
    static void *const library = dlopen("libgphoto2.so.6", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<Function *>(dlsym(library ? library : RTLD_NEXT, name));
}

} // namespace

// libgphoto2's entry points as the device calls them, noting the time.
extern "C" int gp_camera_capture(Camera *camera, CameraCaptureType type, CameraFilePath *path,
                                 GPContext *context)
{
    note(moments.captureAsked);
    moments.frameBeforeCapture = moments.frameFetched.load();
    static auto *const real = libgphoto2s<decltype(gp_camera_capture)>("gp_camera_capture");
    return real(camera, type, path, context);
}

extern "C" int gp_camera_capture_preview(Camera *camera, CameraFile *file, GPContext *context)
{
    static auto *const real =
        libgphoto2s<decltype(gp_camera_capture_preview)>("gp_camera_capture_preview");
    const int result = real(camera, file, context);
    note(moments.frameFetched);
    return result;
}

extern "C" int gp_camera_file_get(Camera *camera, const char *folder, const char *file,
                                  CameraFileType type, CameraFile *cameraFile, GPContext *context)
{
    static auto *const real = libgphoto2s<decltype(gp_camera_file_get)>("gp_camera_file_get");
    const int result = real(camera, folder, file, type, cameraFile, context);
    note(moments.downloaded);
    return result;
}

extern "C" int gp_camera_file_delete(Camera *camera, const char *folder, const char *file,
                                     GPContext *context)
{
    note(moments.deleteAsked);
    static auto *const real = libgphoto2s<decltype(gp_camera_file_delete)>("gp_camera_file_delete");
    return real(camera, folder, file, context);
}

namespace {

const QSize photoSize(6000, 4000);
const QSize previewSize(1200, 800);
constexpr qint64 stripWidth = 1200;
constexpr double displayFrame = 1000.0 / 60;

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[size_t(std::ceil(p * double(values.size()))) - 1];
}

// A live-view frame of `size` at JPEG `quality` (4:2:0): the photos' 92, or the 80 or so that
// cameras send their live view at.
QByteArray liveViewJpeg(QSize size, int quality, quint32 seed)
{
    if (quality == 92)
        return cameraJpeg(syntheticPhoto(size.width(), size.height(), seed));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(syntheticPhoto(size.width(), size.height(), seed)))
        qFatal("cannot encode a live-view frame");
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qFatal("cannot write %s", qPrintable(path));
}

// The virtual camera's card (the 24 MP photo), its live view's frames and its control file; the
// port folder holds the virtual USB port alone.
struct VirtualCamera
{
    QTemporaryDir dir;
    QByteArray photo = cameraJpeg(syntheticPhoto(photoSize.width(), photoSize.height(), 3));
    QSize liveViewSize;
    int liveViewQuality = 0;

    VirtualCamera()
    {
        QDir(dir.path()).mkpath(QStringLiteral("card/liveview"));
        QDir(dir.path()).mkpath(QStringLiteral("iolibs"));
        QDir(dir.path()).mkpath(QStringLiteral("pictures"));
        writeFile(path("card/DSC_0001.JPG"), photo);
        if (!QFile::link(QStringLiteral(GPHOTO2_VUSB "/vusb.so"), path("iolibs/vusb.so")))
            qFatal("cannot link the virtual USB port");
        qputenv("IOLIBS", path("iolibs").toLocal8Bit());
        qputenv("CAMLIBS", GPHOTO2_CAMLIBS);
        qputenv("VCAMERADIR", path("card").toLocal8Bit());
        qputenv("VCAMERA_CONTROL", path("control").toLocal8Bit());
        control({});
    }

    QString path(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
    QString pictures() const { return path("pictures"); }

    void control(const QString &rules) { writeFile(path("control"), rules.toUtf8() + '\n'); }

    // Eight frames of this size, told apart by their scene.
    void useLiveViewFrames(QSize size, int quality)
    {
        if (size == liveViewSize && quality == liveViewQuality)
            return;
        liveViewSize = size;
        liveViewQuality = quality;
        for (int i = 0; i < 8; ++i)
            writeFile(path("card/liveview") + QStringLiteral("/frame-%1.jpg").arg(i),
                      liveViewJpeg(size, quality, quint32(20 + i)));
    }

    std::unique_ptr<GphotoCameraDevice> open()
    {
        GphotoCameraDevice::Options options;
        options.previewSize = previewSize;
        auto camera = std::make_unique<GphotoCameraDevice>(pictures(), options);
        bool opened = false;
        auto opening = [](GphotoCameraDevice *camera, bool *opened) -> QCoro::Task<> {
            co_await camera->initialize();
            *opened = true;
        }(camera.get(), &opened);
        if (!runUntil([&] { return opened; }, 20s))
            qFatal("the virtual camera did not open");
        return camera;
    }

    void clearPictures() const
    {
        QDir folder(pictures());
        for (const QString &name : folder.entryList(QDir::Files))
            folder.remove(name);
    }
};

VirtualCamera &virtualCamera()
{
    static VirtualCamera camera;
    return camera;
}

// One picture; its path, or empty when it failed. The event loop ends as the picture does
// (runUntil would look only every few milliseconds).
QString takePicture(GphotoCameraDevice &camera, Clock::time_point *returned = nullptr)
{
    QString path;
    bool done = false;
    QEventLoop loop;
    auto taking = [](GphotoCameraDevice &camera, QString *path, bool *done,
                     Clock::time_point *returned, QEventLoop *loop) -> QCoro::Task<> {
        try {
            *path = co_await camera.takePicture();
        } catch (const CameraError &error) {
            qWarning("picture failed: %s", qPrintable(error.description()));
        }
        if (returned)
            *returned = Clock::now();
        *done = true;
        loop->quit();
    }(camera, &path, &done, returned, &loop);
    if (!done) {
        QTimer::singleShot(30s, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        qFatal("the picture did not end");
    return path;
}

void BM_Shutter(benchmark::State &state, bool liveView)
{
    VirtualCamera &card = virtualCamera();
    card.useLiveViewFrames(QSize(1024, 680), 80);
    card.control(liveView ? QStringLiteral("stall 0x9203 33") : QString());
    const int shots = environmentNumber("FENNIC_BENCH_SHOTS", 20);
    std::vector<double> toRequest, afterFrame, camera, written, toFile, toCaller;
    for (auto _ : state) {
        auto device = card.open();
        QVideoSink sink;
        if (liveView) {
            device->setPreviewSink(&sink);
            runUntil([&] { return device->framesReceived() >= 5; }, 10s);
        }
        for (int shot = 0; shot < shots; ++shot) {
            // Live view runs between the shots as between a series' photos.
            runUntil([] { return false; }, liveView ? 150ms : 20ms);
            const Clock::time_point asked = Clock::now();
            Clock::time_point returned;
            if (takePicture(*device, &returned).isEmpty())
                qFatal("the picture failed");
            toRequest.push_back(msSince(asked, at(moments.captureAsked)));
            afterFrame.push_back(
                msSince(std::max(asked, at(moments.frameBeforeCapture)), at(moments.captureAsked)));
            camera.push_back(msSince(at(moments.captureAsked), at(moments.downloaded)));
            written.push_back(msSince(at(moments.downloaded), at(moments.deleteAsked)));
            toFile.push_back(msSince(asked, at(moments.deleteAsked)));
            toCaller.push_back(msSince(asked, returned));
            card.clearPictures();
        }
        device->setPreviewSink(nullptr);
        QCoro::waitFor(device->release());
    }
    card.control({});
    state.counters["to_request"] = median(toRequest);
    state.counters["to_request_max"] = percentile(toRequest, 1);
    state.counters["to_request_after_frame"] = median(afterFrame);
    state.counters["to_request_after_frame_max"] = percentile(afterFrame, 1);
    state.counters["camera"] = median(camera);
    state.counters["to_file"] = median(toFile);
    state.counters["camera"] = median(camera);
    state.counters["written"] = median(written);
    state.counters["to_request"] = median(toRequest);
    state.counters["to_caller"] = median(toCaller);
    state.counters["written"] = median(written);
}

// The way before: a full decode, then QImage's smooth scale and conversion, copied into a frame.
std::optional<QVideoFrame> fullDecodeThenScale(const QByteArray &jpeg, QSize size)
{
    std::optional<DecodedImage> decoded = ImageCodec::decode(jpeg);
    if (!decoded)
        return std::nullopt;
    QImage image = std::move(decoded->image);
    if (image.width() > size.width() || image.height() > size.height())
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return std::nullopt;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y),
                    size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

void BM_LiveViewDecode(benchmark::State &state, QSize frameSize, int quality, bool scaledDecode)
{
    const QByteArray jpeg = liveViewJpeg(frameSize, quality, 5);
    QSize shown;
    for (auto _ : state) {
        const std::optional<QVideoFrame> frame = scaledDecode
                                                     ? LiveViewFrame::decode(jpeg, previewSize)
                                                     : fullDecodeThenScale(jpeg, previewSize);
        if (!frame)
            qFatal("the frame did not decode");
        shown = frame->size();
    }
    state.SetLabel(QStringLiteral("%1x%2 JPEG, quality %3, of %4 KiB to %5x%6")
                       .arg(frameSize.width())
                       .arg(frameSize.height())
                       .arg(quality)
                       .arg(jpeg.size() / 1024)
                       .arg(shown.width())
                       .arg(shown.height())
                       .toStdString());
}

constexpr char videoScene[] = R"(
import QtQuick
import QtMultimedia
Window {
    width: 1200; height: 800; visible: true; color: "black"
    property alias sink: output.videoSink
    VideoOutput { id: output; anchors.fill: parent }
}
)";

void BM_LiveView(benchmark::State &state, QSize frameSize, int quality)
{
    VirtualCamera &card = virtualCamera();
    card.useLiveViewFrames(frameSize, quality);
    card.control(QStringLiteral("stall 0x9203 33"));
    const auto seconds =
        std::chrono::seconds(environmentNumber("FENNIC_BENCH_LIVE_VIEW_SECONDS", 5));
    const QByteArray oneFrame = liveViewJpeg(frameSize, quality, 20);
    // The decode's own time, to tell a frame waiting to be drawn from one being decoded.
    const Clock::time_point decodeStart = Clock::now();
    for (int i = 0; i < 10; ++i)
        (void)LiveViewFrame::decode(oneFrame, previewSize);
    const double decode = msSince(decodeStart, Clock::now()) / 10;

    std::vector<double> cameraToDrawn, stalls, stallsBesideDrawing;
    double received = 0, shown = 0, dropped = 0, late = 0, elapsed = 0;
    for (auto _ : state) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(videoScene, QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window)
            qFatal("the video window did not load: %s", qPrintable(component.errorString()));
        auto *sink = root->property("sink").value<QVideoSink *>();
        auto device = card.open();

        std::optional<qint64> waiting; // the arrival of the frame the sink holds, not yet drawn
        QObject::connect(sink, &QVideoSink::videoFrameChanged, window,
                         [&](const QVideoFrame &frame) { waiting = frame.startTime(); });
        VisitClock clock;
        FrameDrawingClock drawing(window, clock);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (!waiting)
                return;
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                Clock::now().time_since_epoch());
            const double ms = double(now.count() - *waiting) / 1000;
            cameraToDrawn.push_back(ms);
            late += ms > decode + displayFrame;
            ++shown;
            waiting.reset();
        });
        StallProbe probe(
            clock,
            [&](const StallProbe::Turn &turn) {
                stalls.push_back(turn.late);
                stallsBesideDrawing.push_back(turn.besideDrawing);
            },
            [&drawing] { return drawing.total(); });
        const quint64 receivedBefore = device->framesReceived();
        const quint64 droppedBefore = device->framesDropped();
        device->setPreviewSink(sink);
        probe.start();
        const Clock::time_point start = Clock::now();
        runUntil([] { return false; }, seconds);
        elapsed += msSince(start, Clock::now()) / 1000;
        probe.stop();
        device->setPreviewSink(nullptr);
        received += double(device->framesReceived() - receivedBefore);
        dropped += double(device->framesDropped() - droppedBefore);
        QCoro::waitFor(device->release());
    }
    card.control({});
    state.counters["decode"] = decode;
    state.counters["received_per_s"] = received / elapsed;
    state.counters["shown_over_received"] = shown / received;
    state.counters["dropped"] = dropped;
    state.counters["camera_to_drawn_p50"] = percentile(cameraToDrawn, 0.5);
    state.counters["camera_to_drawn_p99"] = percentile(cameraToDrawn, 0.99);
    state.counters["camera_to_drawn_max"] = percentile(cameraToDrawn, 1);
    state.counters["late_frames"] = late;
    state.counters["ui_stall_max"] = percentile(stalls, 1);
    state.counters["ui_stall_beside_drawing_max"] = percentile(stallsBesideDrawing, 1);
    state.SetLabel(QStringLiteral("%1x%2 frames")
                       .arg(frameSize.width())
                       .arg(frameSize.height())
                       .toStdString());
}

void BM_PhotoToSquare(benchmark::State &state, bool throughTheDslr)
{
    VirtualCamera &card = virtualCamera();
    card.control({});
    std::unique_ptr<GphotoCameraDevice> device = throughTheDslr ? card.open() : nullptr;
    const QString handedOver = QDir(card.pictures()).filePath(QStringLiteral("webcam.jpg"));
    std::vector<double> runs, toFile, camera, written, toRequest;
    for (auto _ : state) {
        state.PauseTiming();
        card.clearPictures();
        if (!throughTheDslr)
            writeFile(handedOver, card.photo); // as Qt Multimedia leaves it
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const QString photo = throughTheDslr ? takePicture(*device) : handedOver;
        if (photo.isEmpty())
            qFatal("the picture failed");
        toFile.push_back(msSince(start, Clock::now()));
        if (throughTheDslr) {
            camera.push_back(msSince(at(moments.captureAsked), at(moments.downloaded)));
            written.push_back(msSince(at(moments.downloaded), at(moments.deleteAsked)));
            toRequest.push_back(msSince(start, at(moments.captureAsked)));
        }
        const QByteArray square = processImageInBackground(
            photo, card.pictures(), QStringLiteral("square.jpg"), stripWidth);
        if (square.isEmpty())
            qFatal("the photo was not squared");
        runs.push_back(msSince(start, Clock::now()));
    }
    if (device)
        QCoro::waitFor(device->release());
    state.counters["median"] = median(runs);
    state.counters["to_file"] = median(toFile);
    state.counters["camera"] = median(camera);
    state.counters["written"] = median(written);
    state.counters["to_request"] = median(toRequest);
    static double webcamMedian = NAN;
    if (!throughTheDslr)
        webcamMedian = median(runs);
    else
        state.counters["dslr_over_webcam"] = median(runs) / webcamMedian;
}

} // namespace

BENCHMARK_CAPTURE(BM_Shutter, live_view_off, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Shutter, live_view_on, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1024x680_q80_scaled, QSize(1024, 680), 80, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1024x680_q80_full_then_scale, QSize(1024, 680), 80, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1024x680_q92_scaled, QSize(1024, 680), 92, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1024x680_q92_full_then_scale, QSize(1024, 680), 92, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1920x1280_q80_scaled, QSize(1920, 1280), 80, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1920x1280_q80_full_then_scale, QSize(1920, 1280), 80, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1920x1280_q92_scaled, QSize(1920, 1280), 92, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveViewDecode, 1920x1280_q92_full_then_scale, QSize(1920, 1280), 92, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveView, 1024x680_q80, QSize(1024, 680), 80)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LiveView, 1024x680_q92, QSize(1024, 680), 92)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LiveView, 1920x1280_q80, QSize(1920, 1280), 80)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LiveView, 1920x1280_q92, QSize(1920, 1280), 92)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The webcam first: the DSLR's figure is given over it.
BENCHMARK_CAPTURE(BM_PhotoToSquare, webcam, false)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotoToSquare, dslr, true)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    virtualCamera(); // before libgphoto2 first loads its drivers
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
