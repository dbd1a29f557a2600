// A guest's visit through the real root view, offscreen, with the simulated camera at 4000 x 3000
// (and 1920 x 1080): from the tap on the start picture to the print-or-back screen. It measures how
// long the UI thread stalls (the lateness of a 1 ms timer), how closely the countdown keeps its
// rhythm while the picture workers run, and how soon "Get ready!" shows after the tap.
//
// Counters (milliseconds; the worst over the iterations unless said otherwise):
//   stall_max, stall_p99      the 1 ms timer's lateness from the tap to the next screen (p99 over
//                             every turn of every iteration)
//   stall_own_max, stall_own_p99
//                             the same less the time the UI thread itself waited for a core that
//                             another thread had. Its blocked time still counts, also its waits
//                             for Qt's raster helper thread, to which the software renderer and
//                             the preview painter hand large fills: on a busy machine that
//                             thread waits for a core too
//   stall_beside_drawing_max, stall_beside_drawing_p99
//                             the same less the time the window's frames took to draw on the
//                             UI thread meanwhile (offscreen, the software renderer draws there;
//                             on the kiosk PC a render thread draws): the kiosk's own stalls
//   frame_draw_max            the longest frame's drawing, render to swap: over 16 ms a frame
//                             would be late however free the UI thread is
//   stall_max_at              when the worst stall ended, after the tap
//   stall_max_from_get_ready  the worst stall once "Get ready!" shows (the series proper, after
//                             the capture screen is built)
//   stall_busy_max            the most time the UI thread spent on a core between two turns
//   tick_late_max             a countdown step (2, 1, the capture) after its due time: the
//                             countdown's "3" plus whole ticks, so drift adds up
//   tick_early_max            the same step before its due time (0 when none came early)
//   ticks, ticks_with_workers the steps judged, over all iterations, and how many of them came
//                             while a picture worker ran
//   countdown_start_late_max  a countdown's "3" after the wait before it ("Get ready!" and the
//                             pause, or the wait after a photo)
//   tap_to_get_ready          the tap to the state showing "Get ready!"
//   tap_to_get_ready_drawn    the tap to the first frame drawn with it
//   third_to_result, third_to_result_drawn
//                             the guest's wait behind "Processing images...": from the third
//                             photo's file to the print-or-back screen asked for, and to the
//                             first frame drawn with it (medians over the iterations)
//   processing_bound          what that wait cannot be shorter than: the third photo's
//                             processing and the strip's composition, run in this process
//                             just before the visits
//   drawn_over_bound          third_to_result_drawn / processing_bound
// The iteration time is the whole visit, tap to the next screen at rest. With FENNIC_BENCH_TRACE
// set, each visit's steps and its stalls over 8 ms go to stderr, times after the tap.

#include "camera/simulated_camera_device.h"
#include "frame_drawing_clock.h"
#include "imaging/photo_processing.h"
#include "imaging/strip_creator.h"
#include "kiosk_fixture.h"
#include "offscreen_by_default.h"
#include "quick_items.h"
#include "run_until.h"
#include "screens/camera_win_state.h"
#include "ui_stall_probe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

using namespace std::chrono_literals;

namespace {

const QSize camera12MP(4000, 3000);
const QSize camera1080p(1920, 1080);

// The same series in a fraction of the time: the picture workers run closer together.
const CaptureTimings fastTimings{.getReady = 30ms,
                                 .pause = 10ms,
                                 .firstTick = 20ms,
                                 .betweenPhotos = 30ms,
                                 .laterTick = 15ms,
                                 .flashRise = 20ms};

double ms(std::chrono::milliseconds duration)
{
    return double(duration.count());
}

// Every turn of the stall probe over one visit.
struct StallRecord
{
    void add(const StallProbe::Turn &turn)
    {
        lateness.push_back(turn.late);
        own.push_back(turn.own);
        busy.push_back(turn.busy);
        at.push_back(turn.at);
        besideDrawing.push_back(turn.besideDrawing);
    }

    std::vector<double> lateness;
    std::vector<double> own;           // the lateness less the time spent waiting for a core
    std::vector<double> busy;          // the UI thread's time on a core between the turns
    std::vector<double> at;            // when the late turn came
    std::vector<double> besideDrawing; // the lateness less the frames drawn meanwhile
};

// What the guest sees of the series, each with its time.
struct SeriesLog
{
    struct Step
    {
        int countdown;
        double at;
        int workersRunning;
    };

    std::optional<double> readyShown;
    std::optional<double> readyDrawn;
    std::vector<Step> countdown;
    std::vector<double> photoTaken;  // the camera's file joined the model
    std::vector<double> squareShown; // its square joined the model
    int workersRunning = 0;
    std::optional<double> resultAsked; // the print-or-back screen asked for
    std::optional<double> resultShown; // and built
    std::optional<double> resultDrawn; // the first frame drawn with it
};

struct VisitFigures
{
    double visit = 0;
    std::vector<double> stalls;
    double stallMaxAt = 0;     // after the tap
    double seriesStallMax = 0; // from "Get ready!" on
    std::vector<double> ownStalls;
    std::vector<double> stallsBesideDrawing;
    double frameDrawMax = 0; // the longest frame's drawing
    double busyMax = 0;      // the UI thread's time on a core within one stall
    double tickLateMax = -1e9;
    double tickEarlyMax = 0;
    int ticks = 0;
    int ticksWithWorkers = 0;
    double startLateMax = -1e9;
    double tapToReady = 0;
    double tapToReadyDrawn = 0;
    double thirdToResult = 0;
    double thirdToResultDrawn = 0;
};

// Compares each countdown step with its due time under `timings`.
void judgeRhythm(const SeriesLog &log, const CaptureTimings &timings, VisitFigures &figures)
{
    int series = -1;
    double three = 0;
    for (const SeriesLog::Step &step : log.countdown) {
        if (step.countdown == 3) {
            ++series;
            three = step.at;
            const std::optional<double> waitFrom =
                series == 0 ? log.readyShown
                            : std::optional<double>(log.photoTaken.at(size_t(series - 1)));
            const double wait =
                series == 0 ? ms(timings.getReady) + ms(timings.pause) : ms(timings.betweenPhotos);
            if (waitFrom)
                figures.startLateMax = std::max(figures.startLateMax, step.at - (*waitFrom + wait));
            continue;
        }
        const double tick = ms(series == 0 ? timings.firstTick : timings.laterTick);
        const double late = step.at - (three + (3 - step.countdown) * tick);
        figures.tickLateMax = std::max(figures.tickLateMax, late);
        figures.tickEarlyMax = std::max(figures.tickEarlyMax, -late);
        ++figures.ticks;
        figures.ticksWithWorkers += step.workersRunning > 0;
    }
}

void trace(const SeriesLog &log, const StallRecord &probe, double tap, double now)
{
    std::vector<std::pair<double, QString>> lines;
    if (log.readyShown)
        lines.emplace_back(*log.readyShown, QStringLiteral("\"Get ready!\""));
    for (const SeriesLog::Step &step : log.countdown)
        lines.emplace_back(step.at, QStringLiteral("countdown %1 (workers running: %2)")
                                        .arg(step.countdown)
                                        .arg(step.workersRunning));
    for (double at : log.photoTaken)
        lines.emplace_back(at, QStringLiteral("photo file in the model"));
    for (double at : log.squareShown)
        lines.emplace_back(at, QStringLiteral("square in the model"));
    if (log.resultAsked)
        lines.emplace_back(*log.resultAsked, QStringLiteral("print-or-back screen asked for"));
    if (log.resultShown)
        lines.emplace_back(*log.resultShown, QStringLiteral("print-or-back screen built"));
    if (log.resultDrawn)
        lines.emplace_back(*log.resultDrawn, QStringLiteral("print-or-back screen drawn"));
    for (size_t i = 0; i < probe.lateness.size(); ++i)
        if (probe.lateness[i] > 8 || probe.besideDrawing[i] > 4)
            lines.emplace_back(probe.at[i],
                               QStringLiteral("stall of %1 ms ends (own %2 ms, on a core %3 ms, "
                                              "beside drawing %4 ms)")
                                   .arg(probe.lateness[i], 0, 'f', 1)
                                   .arg(probe.own[i], 0, 'f', 1)
                                   .arg(probe.busy[i], 0, 'f', 1)
                                   .arg(probe.besideDrawing[i], 0, 'f', 1));
    std::sort(lines.begin(), lines.end());
    // To line the steps up with other records of the machine (the thread's kernel wait channel).
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    qInfo("tap at CLOCK_MONOTONIC %.4f s",
          double(monotonic.tv_sec) + double(monotonic.tv_nsec) / 1e9 - (now - tap) / 1e3);
    for (const auto &[at, text] : lines)
        qInfo("%9.1f  %s", at - tap, qPrintable(text));
}

// One visit: a kiosk booked for event 1234 on its start screen; the tap, the series, the
// print-or-back screen.
VisitFigures visit(std::optional<CaptureTimings> timings, QSize cameraSize)
{
    KioskFixture kiosk;
    kiosk.context->setCameraProvider(std::make_unique<SimulatedCameraProvider>(
        SimulatedCameraDevice::Options{.size = cameraSize}));
    if (!QCoro::waitFor(kiosk.context->dataModel()->downloadSettings("1234")))
        qFatal("booking 1234 failed");
    VisitClock clock;
    SeriesLog log;
    // Before the root view's own handler, which builds the next screen.
    QObject earlyWatcher;
    QObject::connect(kiosk.context->navigator(), &Navigator::navigationRequested, &earlyWatcher,
                     [&](int, QString screen) {
                         if (screen == Screen::PrintOrBackScreen && !log.resultAsked)
                             log.resultAsked = clock.now();
                     });
    QQmlApplicationEngine engine;
    kiosk.context->attachTo(&engine);
    QQuickWindow *window = showRootView(engine);
    if (!window)
        qFatal("the root view did not load or show");
    auto item = [window](const char *name) { return findItem(window->contentItem(), name); };
    auto shown = [&](const char *name) {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    };
    Navigator *navigator = kiosk.context->navigator();
    navigator->push(Screen::StartScreen); // what the booking form does
    if (!QTest::qWaitFor(
            [&] { return shown("startPicture") && !item("routeStack")->property("busy").toBool(); },
            10000))
        qFatal("the start picture did not show");

    QPointer<CameraWinState> camera;
    QObject watcher; // goes first: nothing reaches the log while the view is torn down
    FotoModel *photos = kiosk.context->fotoModel();
    // After the root view's own handler: the capture screen exists, its camera still opens.
    QObject::connect(
        navigator, &Navigator::navigationRequested, &watcher, [&](int, QString screen) {
            if (screen == Screen::PrintOrBackScreen && !log.resultShown)
                log.resultShown = clock.now();
            if (screen != Screen::FotoScreen || camera)
                return;
            camera = window->findChild<CameraWinState *>();
            if (!camera)
                qFatal("the capture screen has no camera state");
            if (timings)
                camera->setTimings(*timings);
            QObject::connect(camera, &CameraWinState::showGetReadyChanged, &watcher, [&] {
                if (camera->showGetReady() && !log.readyShown)
                    log.readyShown = clock.now();
            });
            QObject::connect(camera, &CameraWinState::countdownChanged, &watcher, [&] {
                log.countdown.push_back({camera->countdown(), clock.now(), log.workersRunning});
            });
        });
    QObject::connect(photos, &FotoModel::changed, &watcher, [&] {
        const int paths = int(photos->imagePathList().size());
        if (paths > int(log.photoTaken.size()))
            log.photoTaken.push_back(clock.now());
        if (photos->imageCount() > int(log.squareShown.size()))
            log.squareShown.push_back(clock.now());
        log.workersRunning = paths - photos->imageCount();
    });
    // The software renderer draws on this thread: the frame that first holds "Get ready!".
    QObject::connect(window, &QQuickWindow::frameSwapped, &watcher, [&] {
        if (log.readyShown && !log.readyDrawn)
            log.readyDrawn = clock.now();
        if (log.resultShown && !log.resultDrawn && shown("PrintOrBackScreen"))
            log.resultDrawn = clock.now();
    });

    StallRecord probe;
    FrameDrawingClock drawing(window, clock);
    StallProbe stallProbe(
        clock, [&probe](const StallProbe::Turn &turn) { probe.add(turn); },
        [&drawing] { return drawing.total(); });
    QQuickItem *picture = item("startPicture");
    stallProbe.start();
    const double tap = clock.now();
    QTest::mouseClick(
        window, Qt::LeftButton, {},
        picture->mapToScene(QPointF(picture->width(), picture->height()) / 2).toPoint());
    const bool arrived = runUntil(
        [&] {
            return navigator->top() == Screen::PrintOrBackScreen && shown("PrintOrBackScreen") &&
                   !item("routeStack")->property("busy").toBool();
        },
        60s);
    VisitFigures figures;
    figures.visit = clock.now() - tap;
    stallProbe.stop();
    figures.frameDrawMax = drawing.takeLongest();
    if (!arrived)
        qFatal("the series did not reach the print-or-back screen (top: %s)",
               qPrintable(navigator->top()));

    double stallMax = 0;
    for (size_t i = 0; i < probe.lateness.size(); ++i) {
        const double lateness = probe.lateness[i];
        if (lateness > stallMax) {
            stallMax = lateness;
            figures.stallMaxAt = probe.at[i] - tap;
        }
        figures.busyMax = std::max(figures.busyMax, probe.busy[i]);
        if (log.readyShown && probe.at[i] > *log.readyShown)
            figures.seriesStallMax = std::max(figures.seriesStallMax, lateness);
    }
    if (qEnvironmentVariableIsSet("FENNIC_BENCH_TRACE"))
        trace(log, probe, tap, clock.now());
    figures.stalls = std::move(probe.lateness);
    figures.ownStalls = std::move(probe.own);
    figures.stallsBesideDrawing = std::move(probe.besideDrawing);
    judgeRhythm(log, timings.value_or(CaptureTimings{}), figures);
    figures.tapToReady = log.readyShown.value_or(NAN) - tap;
    figures.tapToReadyDrawn = log.readyDrawn.value_or(NAN) - tap;
    const double third = log.photoTaken.size() == 3 ? log.photoTaken[2] : NAN;
    figures.thirdToResult = log.resultShown.value_or(NAN) - third;
    figures.thirdToResultDrawn = log.resultDrawn.value_or(NAN) - third;
    return figures;
}

// What the guest's wait after the third photo cannot be shorter than: that photo's processing
// and the strip's composition, run here one after the other on a camera picture of this size
// and the event's frame (the median of five).
double processingBound(QSize cameraSize)
{
    KioskFixture kiosk;
    DataModel *event = kiosk.context->dataModel();
    if (!QCoro::waitFor(event->downloadSettings("1234")))
        qFatal("booking 1234 failed");
    QTemporaryDir folder;
    QImage picture(cameraSize, QImage::Format_RGB32);
    SimulatedCameraDevice::paintScene(picture, 1.0);
    QImageWriter writer(folder.filePath(QStringLiteral("camera.jpg")), "jpeg");
    writer.setQuality(92); // as the simulated camera writes
    if (!writer.write(picture))
        qFatal("cannot write the camera picture");
    const qint64 width = event->templateStripWidth();
    const QByteArray frame = event->templateStripBytes().value_or(QByteArray());
    std::vector<double> runs, squares;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray square = processImageInBackground(
            folder.filePath(QStringLiteral("camera.jpg")), folder.path(), "square.jpg", width);
        squares.push_back(double(clock.nsecsElapsed()) / 1e6);
        createPhotoStrip({square, square, square}, frame, folder.path(), "strip.jpg", width);
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    std::sort(squares.begin(), squares.end());
    if (qEnvironmentVariableIsSet("FENNIC_BENCH_TRACE"))
        qInfo("processing bound %.1f ms: the photo %.1f ms, then the strip", runs[runs.size() / 2],
              squares[squares.size() / 2]);
    return runs[runs.size() / 2];
}

void BM_CaptureSeries(benchmark::State &state, std::optional<CaptureTimings> timings,
                      QSize cameraSize)
{
    const double bound = processingBound(cameraSize);
    std::vector<double> thirdToResult, thirdToResultDrawn;
    std::vector<double> stalls, ownStalls, stallsBesideDrawing;
    VisitFigures worst;
    double stallMax = -1;
    for (auto _ : state) {
        VisitFigures figures = visit(timings, cameraSize);
        thirdToResult.push_back(figures.thirdToResult);
        thirdToResultDrawn.push_back(figures.thirdToResultDrawn);
        state.SetIterationTime(figures.visit / 1000);
        const double visitStallMax =
            figures.stalls.empty()
                ? 0
                : *std::max_element(figures.stalls.begin(), figures.stalls.end());
        if (visitStallMax > stallMax) {
            stallMax = visitStallMax;
            worst.stallMaxAt = figures.stallMaxAt;
        }
        worst.seriesStallMax = std::max(worst.seriesStallMax, figures.seriesStallMax);
        worst.busyMax = std::max(worst.busyMax, figures.busyMax);
        stalls.insert(stalls.end(), figures.stalls.begin(), figures.stalls.end());
        ownStalls.insert(ownStalls.end(), figures.ownStalls.begin(), figures.ownStalls.end());
        stallsBesideDrawing.insert(stallsBesideDrawing.end(), figures.stallsBesideDrawing.begin(),
                                   figures.stallsBesideDrawing.end());
        worst.frameDrawMax = std::max(worst.frameDrawMax, figures.frameDrawMax);
        worst.tickLateMax = std::max(worst.tickLateMax, figures.tickLateMax);
        worst.tickEarlyMax = std::max(worst.tickEarlyMax, figures.tickEarlyMax);
        worst.ticks += figures.ticks;
        worst.ticksWithWorkers += figures.ticksWithWorkers;
        worst.startLateMax = std::max(worst.startLateMax, figures.startLateMax);
        worst.tapToReady = std::max(worst.tapToReady, figures.tapToReady);
        worst.tapToReadyDrawn = std::max(worst.tapToReadyDrawn, figures.tapToReadyDrawn);
    }
    const auto percentile = [](std::vector<double> &values, double p) {
        std::sort(values.begin(), values.end());
        return values.empty() ? NAN : values[size_t(std::ceil(p * double(values.size()))) - 1];
    };
    state.counters["stall_max"] = percentile(stalls, 1);
    state.counters["stall_p99"] = percentile(stalls, 0.99);
    state.counters["stall_own_max"] = percentile(ownStalls, 1);
    state.counters["stall_own_p99"] = percentile(ownStalls, 0.99);
    state.counters["stall_beside_drawing_max"] = percentile(stallsBesideDrawing, 1);
    state.counters["stall_beside_drawing_p99"] = percentile(stallsBesideDrawing, 0.99);
    state.counters["frame_draw_max"] = worst.frameDrawMax;
    state.counters["stall_max_at"] = worst.stallMaxAt;
    state.counters["stall_max_from_get_ready"] = worst.seriesStallMax;
    state.counters["stall_busy_max"] = worst.busyMax;
    state.counters["tick_late_max"] = worst.tickLateMax;
    state.counters["tick_early_max"] = worst.tickEarlyMax;
    state.counters["ticks"] = worst.ticks;
    state.counters["ticks_with_workers"] = worst.ticksWithWorkers;
    state.counters["countdown_start_late_max"] = worst.startLateMax;
    state.counters["tap_to_get_ready"] = worst.tapToReady;
    state.counters["tap_to_get_ready_drawn"] = worst.tapToReadyDrawn;
    state.counters["third_to_result"] = percentile(thirdToResult, 0.5);
    state.counters["third_to_result_drawn"] = percentile(thirdToResultDrawn, 0.5);
    state.counters["processing_bound"] = bound;
    state.counters["drawn_over_bound"] = percentile(thirdToResultDrawn, 0.5) / bound;
    state.SetLabel(QStringLiteral("camera %1x%2")
                       .arg(cameraSize.width())
                       .arg(cameraSize.height())
                       .toStdString());
}

} // namespace

// The kiosk's own timings: the countdown at 800 and 600 ms.
BENCHMARK_CAPTURE(BM_CaptureSeries, real_timings, std::nullopt, camera12MP)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureSeries, real_timings_1080p, std::nullopt, camera1080p)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureSeries, fast_timings, fastTimings, camera12MP)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureSeries, fast_timings_1080p, fastTimings, camera1080p)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
