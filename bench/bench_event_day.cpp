// A day at an event: guest visits one after another through the kiosk's real root view,
// offscreen at the kiosk screen's 1920 x 1080, with the simulated camera at 4000 x 3000, fast
// capture timings and the reference booth service as a child process on loopback. It shows
// whether anything piles up over a day: memory, file descriptors, threads, the route stack,
// pictures in the camera's folder or the hot folder.
//
// Three kiosks run side by side in the process, one per mode, each booked for event 1234 on its
// booking form and kept for the whole day; the visits go to them in turn, so each kiosk's route
// stack lives through its share of the day as a real kiosk's does:
//   normal      PRINT on the print-or-back screen, the print-and-QR screen, BACK TO START
//   print-only  PRINT, the print-only screen, which times out at once (0 s)
//   QR-only     the QR-only screen straight after the series, BACK TO START
// A visit runs from the tap on the start picture to the start screen back at rest with its
// picture loaded; the iteration time is that span.
//
// Counters (memory in MiB, times in milliseconds):
//   rss_warmup_mib, rss_end_mib   resident memory (VmRSS) after the warm-up and after the day
//   rss_max_mib                   the most at a visit's end after the warm-up
//   rss_settled_warmup_mib, rss_settled_end_mib
//                                 the same settled (see checkpoint()) at the day's two ends
//   rss_median_first_mib, rss_median_last_mib, rss_growth_pct
//                                 the medians of settled VmRSS over the first and the last
//                                 checkpoints (up to 5 each) and the growth between them in %:
//                                 single readings swing by tens of MiB
//   rss_settled_max_mib           the most settled VmRSS at any checkpoint
//   heap_warmup_mib, heap_end_mib the C++ heap in use (garbage collected, malloc's free room left
//                                 out) after the warm-up and after the day
//   heap_kib_per_visit            its least-squares slope over the checkpoints: a leak's rate
//   fds_warmup, fds_end           open file descriptors; files_max, sockets_max the most of each
//   threads_warmup, threads_end
//   stack_at_start_max            routes on the navigator's stack at a visit's start (2: booking
//                                 form and start screen), the most over the day
//   stack_in_visit_max            the most during a visit (3: the visit's own screen on top)
//   stackview_at_start_max        the StackView's depth at a visit's start
//   temp_files_max, hot_files_max entries in the camera's picture folder and in the hot folder at
//                                 a visit's start, the most over the day (a simulated printer
//                                 takes each print as the visit ends)
//   stall_max, stall_p99          the lateness of a 1 ms timer on the UI thread during the visits
//                                 after the warm-up
//   stall_beside_drawing_max, stall_beside_drawing_p99
//                                 the same less the time the windows' frames took to draw on the
//                                 UI thread (offscreen, the software renderer draws there; on the
//                                 kiosk PC a render thread does)
//   stall_own_max, stall_own_p99  the same less the time the UI thread waited for a core that
//                                 another thread had
//   stall_warmup_max              the worst stall in the warm-up (each screen's first loading)
//   visit_mean, visit_max         the time per visit after the warm-up
//   heartbeats, heartbeats_taken  the kiosks' status beats to the booth service over the day, and
//                                 those it took (204)
//
// BM_HeartbeatBeat, run first, times one kiosk's heartbeat on its own (see there); the day runs
// with every kiosk's heartbeat on, as a kiosk does.
//
// FENNIC_SOAK_VISITS sets the number of visits (1000), rounded up so that each kiosk has as many
// after the warm-up; FENNIC_SOAK_WARMUP the warm-up (200 visits: resident memory fills until
// about then); FENNIC_SOAK_HEARTBEAT=0 runs the day without the kiosks' heartbeats, to compare;
// FENNIC_SOAK_TRACE=MS prints each stall longer than MS milliseconds with its visit and screen. A
// summary with PASS or FAIL lines goes to stderr; the exit code is 1 on a FAIL: the heap in use
// grows by 1 KiB a visit or more, settled resident memory by 5 % or more or past 200 MiB,
// descriptors or threads grew in the second half of the day, the route stack or a folder held more
// than it should, or a strip or a visit went missing.

#include "app/app_context.h"
#include "booth_service_process.h"
#include "camera/simulated_camera_device.h"
#include "delivery/upload_queue.h"
#include "frame_drawing_clock.h"
#include "health/booth_files.h"
#include "health/heartbeat.h"
#include "health/paper_count.h"
#include "imaging/image_workers.h"
#include "offscreen_by_default.h"
#include "provider/visit_log.h"
#include "quick_items.h"
#include "run_until.h"
#include "ui_stall_probe.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

using namespace std::chrono_literals;

namespace {

const QSize cameraSize(4000, 3000);
const QSize kioskScreen(1920, 1080);
// Each step of a visit (the series with its picture work, a print, an upload) ends within this.
constexpr auto stepTimeout = 60s;
// The kiosks idle this long before their memory is read settled.
constexpr auto settlingPause = 1s;

// The same series in a fraction of the time, as the capture series benchmark runs it.
const CaptureTimings fastTimings{.getReady = 30ms,
                                 .pause = 10ms,
                                 .firstTick = 20ms,
                                 .betweenPhotos = 30ms,
                                 .laterTick = 15ms,
                                 .flashRise = 20ms};

// A kiosk's mode and how its guests leave the result screen.
struct KioskMode
{
    QString name;
    bool printOnly = false;
    bool qrOnly = false;
    QString resultScreen;
    bool pressBack = false; // BACK TO START; otherwise the screen times out at once
};

QList<KioskMode> kioskModes()
{
    return {{QStringLiteral("normal"), false, false, Screen::PrintAndQrScreen, true},
            {QStringLiteral("print-only"), true, false, Screen::PrintOnlyScreen, false},
            {QStringLiteral("QR-only"), false, true, Screen::QrOnlyScreen, true}};
}

int envCount(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Every entry of the folder, hidden ones included (a copy's temporary file is hidden).
int entriesIn(const QString &folder)
{
    return int(QDir(folder)
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// What the process holds.
struct ProcessReading
{
    double rssMiB = 0; // VmRSS as it stands
    int threads = 0;
    int files = 0;   // descriptors other than sockets: files, pipes, event and timer handles
    int sockets = 0; // connections, kept alive between uploads

    int descriptors() const { return files + sockets; }
};

// VmRSS and the thread count of the process.
ProcessReading readStatus()
{
    ProcessReading reading;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return reading;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            reading.rssMiB = fields[1].toDouble() / 1024;
        else if (fields[0] == "Threads:")
            reading.threads = fields[1].toInt();
    }
    return reading;
}

ProcessReading readProcess()
{
    ProcessReading reading = readStatus(); // its file is closed again before the count below
    // The listing's own descriptor is among the files, the same at every reading.
    const QString fds = QStringLiteral("/proc/self/fd");
    for (const QString &fd :
         QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd).contains(QLatin1String("socket:")))
            ++reading.sockets;
        else
            ++reading.files;
    }
    return reading;
}

// Stall figures over a whole day in a fixed space: the memory is taken before the warm-up, so
// the figures do not show up in the resident memory they sit beside.
class StallHistogram
{
public:
    StallHistogram() : m_bins(size_t(maxMs / binMs) + 1, 0) {}

    void add(double ms)
    {
        m_max = std::max(m_max, ms);
        ++m_bins[std::min(m_bins.size() - 1, size_t(ms / binMs))];
        ++m_count;
    }
    double max() const { return m_max; }
    // The upper edge of the bin that holds the p-th share of the turns (the max in the last).
    double percentile(double p) const
    {
        if (m_count == 0)
            return NAN;
        const auto rank = quint64(std::ceil(p * double(m_count)));
        quint64 seen = 0;
        for (size_t bin = 0; bin < m_bins.size(); ++bin) {
            seen += m_bins[bin];
            if (seen >= rank)
                return bin + 1 == m_bins.size() ? m_max : std::min(m_max, (bin + 1) * binMs);
        }
        return m_max;
    }

private:
    static constexpr double binMs = 0.1;
    static constexpr double maxMs = 5000;
    std::vector<quint64> m_bins;
    quint64 m_count = 0;
    double m_max = 0;
};

// What one visit shows beside its time.
struct VisitReading
{
    double ms = 0;
    int stackAtStart = 0;
    int stackViewAtStart = 0;
    int stackInVisitMax = 0;
    int tempFiles = 0;
    int hotFiles = 0;
};

// One kiosk of the day: its own folders, AppContext, QML engine and root view, on the shared
// booth service.
class Kiosk
{
public:
    Kiosk(const QString &folder, const KioskMode &mode, const QUrl &service)
        : mode(mode), temp(folder + QStringLiteral("/temp")), hot(folder + QStringLiteral("/hot")),
          m_orders(folder + QStringLiteral("/orders")), m_data(folder + QStringLiteral("/data"))
    {
        for (const QString &path : {m_orders, temp, hot})
            QDir().mkpath(path);
        AppConfig config;
        config.initPath = m_orders + QLatin1Char('/');
        config.temporaryPicturePath = temp;
        config.printOnly = mode.printOnly;
        config.qrOnly = mode.qrOnly;
        // A guest who presses BACK TO START does so long before an hour has passed.
        config.timeoutSecondsQrScreen = mode.pressBack ? 3600 : 0;
        config.timeoutSecondsNoQrScreen = 0;
        config.boothName = QStringLiteral("booth-") + mode.name;
        // A roll that lasts the day: each print is counted off it, as at an event.
        if (QString error; !PaperCount(m_data).load(PaperCount::maxRoll, &error))
            qFatal("no paper count: %s", qPrintable(error));
        KioskSettings settings;
        settings.settingsBaseUrl = service;
        settings.photoBaseUrl = service;
        settings.internetProbeUrl = service.resolved(QUrl(QStringLiteral("/")));
        settings.hotFolder = hot;
        settings.assetsFolder = QStringLiteral(KIOSK_ASSETS);
        settings.camera = QStringLiteral("simulated");
        settings.fullScreen = false;
        settings.dataFolder = m_data;
        m_context = std::make_unique<AppContext>(config, settings);
        m_context->setCameraProvider(std::make_unique<SimulatedCameraProvider>(
            SimulatedCameraDevice::Options{.size = cameraSize}));
        m_context->setCaptureTimings(fastTimings);
        m_context->attachTo(&m_engine);
        QObject::connect(navigator(), &Navigator::stackChanged, &m_watcher, [this] {
            m_stackMax = std::max(m_stackMax, int(navigator()->stack().size()));
        });
        m_window = showRootView(m_engine, kioskScreen);
        if (!m_window)
            qFatal("the root view of the %s kiosk did not show", qPrintable(mode.name));
        m_routeStack = findItem(m_window->contentItem(), QStringLiteral("routeStack"));
    }

    // Types the booking number on the booking form's keypad and submits it, as the operator
    // does; an error text when the start screen does not come.
    QString book()
    {
        if (!waitForItem(Screen::LaunchForm, QStringLiteral("submitButton")))
            return QStringLiteral("the booking form did not show: ") + where();
        for (const QString &key :
             {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("key3"),
              QStringLiteral("key4"), QStringLiteral("submitButton")})
            tap(shownItem(Screen::LaunchForm, key));
        return atRest() ? QString() : QStringLiteral("booking 1234 failed: ") + where();
    }

    // One guest: the tap on the start picture, the series, the result screen and back to the
    // start screen at rest. Nothing on success, else what went wrong.
    std::optional<QString> visit(const VisitClock &clock, VisitReading &reading)
    {
        reading.stackAtStart = int(navigator()->stack().size());
        reading.stackViewAtStart = m_routeStack->property("depth").toInt();
        reading.tempFiles = entriesIn(temp);
        reading.hotFiles = entriesIn(hot);
        m_stackMax = reading.stackAtStart;

        const double start = clock.now();
        tap(shownItem(Screen::StartScreen, QStringLiteral("startPicture")));
        if (!mode.qrOnly) {
            QQuickItem *print =
                waitForItem(Screen::PrintOrBackScreen, QStringLiteral("printButton"));
            if (!print)
                return QStringLiteral("no print-or-back screen: ") + where();
            tap(print);
        }
        if (mode.pressBack) {
            QQuickItem *back = waitForItem(mode.resultScreen, QStringLiteral("backButton"));
            if (!back)
                return QStringLiteral("no %1: ").arg(mode.resultScreen) + where();
            tap(back);
        }
        if (!atRest())
            return QStringLiteral("not back on the start screen: ") + where();
        reading.ms = clock.now() - start;
        // The printer takes the print, as the printing software does (the kiosk leaves a print
        // it has not judged yet in the hot folder); a temporary or anything else stays.
        for (const QString &print : QDir(hot).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            QFile::remove(hot + QLatin1Char('/') + print);
        reading.stackInVisitMax = m_stackMax;
        return std::nullopt;
    }

    QString orderFolder() const { return m_context->dataModel()->path(Path::order); }
    Heartbeat *heartbeat() const { return m_context->heartbeat(); }
    QString topScreen() const { return navigator()->top(); }
    void redraw() { m_window->update(); }
    // Runs the JavaScript garbage collector of the kiosk's QML engine.
    void collectGarbage() { m_engine.collectGarbage(); }
    QQuickWindow *window() const { return m_window; }

    const KioskMode mode;
    const QString temp; // the camera's pictures
    const QString hot;  // the printer's hot folder

private:
    Navigator *navigator() const { return m_context->navigator(); }

    // The page of `screen` once it is the top route and its transition is over.
    QQuickItem *shownPage(const QString &screen) const
    {
        if (navigator()->top() != screen || m_routeStack->property("busy").toBool())
            return nullptr;
        auto *page = m_routeStack->property("currentItem").value<QQuickItem *>();
        return page && page->objectName() == screen ? page : nullptr;
    }

    QQuickItem *shownItem(const QString &screen, const QString &name) const
    {
        QQuickItem *page = shownPage(screen);
        QQuickItem *item = page ? findItem(page, name) : nullptr;
        return item && item->isVisible() ? item : nullptr;
    }

    QQuickItem *waitForItem(const QString &screen, const QString &name) const
    {
        runUntil([&] { return shownItem(screen, name) != nullptr; }, stepTimeout);
        return shownItem(screen, name);
    }

    // The start screen alone above the booking form, its picture loaded: where a guest taps.
    bool atRest() const
    {
        return runUntil(
            [this] {
                QQuickItem *picture =
                    shownItem(Screen::StartScreen, QStringLiteral("startPicture"));
                return picture && picture->property("status").toInt() == 1 && // Image.Ready
                       navigator()->stack().size() == 2;
            },
            stepTimeout);
    }

    // A guest's tap in the middle of the item.
    void tap(QQuickItem *item) const
    {
        if (!item)
            return;
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width(), item->height()) / 2).toPoint());
    }

    QString where() const
    {
        return QStringLiteral("the %1 kiosk's route stack is [%2]")
            .arg(mode.name, navigator()->stack().join(QStringLiteral(", ")));
    }

    const QString m_orders;
    const QString m_data; // the kiosk's data folder: its paper count
    std::unique_ptr<AppContext> m_context;
    QQmlApplicationEngine m_engine; // goes before the context it uses
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_routeStack = nullptr;
    int m_stackMax = 0; // the most routes during the visit under way
    QObject m_watcher;  // goes first: no count after the engine has begun to go
};

// The process at one point of the day: as it stands, then settled.
struct Checkpoint
{
    int visits = 0; // done so far
    ProcessReading process;
    double settledRssMiB = 0;
    double heapMiB = 0;
};

// Readings as they stand swing by tens of MiB from one visit to the next without anything
// piling up: each picture worker keeps its buffers for its next photo (the camera's file, the
// square, the strip: some MiB, up to three workers, started as series need them) and each
// thread of Qt's global pool that painted a camera picture keeps what it used until the idle
// thread ends after 30 s; the QML engines free a visit's pages when their garbage collector runs;
// malloc keeps freed room for reuse. Settled, the kiosks hold only what stays: the pools' threads
// ended with their buffers (new ones start with the next visit), the garbage collected, the
// objects waiting for deletion deleted, malloc's free pages handed back to the system.
Checkpoint checkpoint(int visits, const std::vector<std::unique_ptr<Kiosk>> &kiosks)
{
    Checkpoint point{.visits = visits, .process = readProcess()};
    // A pause between guests: pictures still loading for pages that have gone arrive and go.
    for (const auto &kiosk : kiosks)
        kiosk->redraw();
    runUntil([] { return false; }, settlingPause);
    for (const auto &kiosk : kiosks)
        kiosk->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ImageWorkers::pool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    malloc_trim(0);
    point.settledRssMiB = readStatus().rssMiB;
    // The C++ heap in use: small blocks in use and the large ones mapped on their own.
    const struct mallinfo2 heap = mallinfo2();
    point.heapMiB = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
    return point;
}

double growthPct(double from, double to)
{
    return (to - from) / from * 100;
}

// The figures of the whole day, gathered visit by visit. Their room is taken before the
// warm-up ends, so they add nothing to the memory they measure.
struct DayFigures
{
    DayFigures(int visits, int kiosks) : kiosks(kiosks)
    {
        visitMs.reserve(size_t(visits));
        rssMiB.reserve(size_t(visits));
        checkpoints.reserve(size_t(visits / checkpointEvery + 3));
    }

    // A multiple of the number of kiosks, like the visits after the warm-up: each checkpoint
    // comes at the same point of their turn. (The heap holds some MiB more or less depending on
    // which kiosk had the last guest.)
    static constexpr int checkpointEvery = 48;
    const int kiosks;

    // After the warm-up, every checkpointEvery visits, at the end.
    std::vector<Checkpoint> checkpoints;
    std::vector<double> rssMiB; // VmRSS at each visit's end after the warm-up
    // The most threads, files and sockets at a visit's end after the warm-up: in the first half
    // of those visits, and in all of them.
    ProcessReading firstHalfMost;
    ProcessReading most;
    int stackAtStartMax = 0;
    int stackAtStartMin = 1 << 30;
    int stackViewAtStartMax = 0;
    int stackInVisitMax = 0;
    int tempFilesMax = 0;
    int hotFilesMax = 0;
    StallHistogram stalls;
    StallHistogram ownStalls;
    StallHistogram stallsBesideDrawing;
    double stallWarmUpMax = 0;
    std::vector<double> visitMs; // after the warm-up

    const Checkpoint &warmedUp() const { return checkpoints.front(); }
    const Checkpoint &end() const { return checkpoints.back(); }

    // How many checkpoints at each end of the day a median takes: single readings swing.
    size_t medianSpan() const { return std::clamp<size_t>(checkpoints.size() / 3, 1, 5); }
    double rssMedianFirst() const
    {
        return medianOf(checkpoints.begin(), checkpoints.begin() + long(medianSpan()));
    }
    double rssMedianLast() const
    {
        return medianOf(checkpoints.end() - long(medianSpan()), checkpoints.end());
    }
    double rssGrowthPct() const { return growthPct(rssMedianFirst(), rssMedianLast()); }
    double rssSettledMax() const
    {
        double most = 0;
        for (const Checkpoint &point : checkpoints)
            most = std::max(most, point.settledRssMiB);
        return most;
    }

    // The heap in use grows by this much a visit: the least-squares slope over every
    // checkpoint after the warm-up, so no single reading decides.
    double heapKiBPerVisit() const
    {
        const double n = double(checkpoints.size());
        double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
        for (const Checkpoint &point : checkpoints) {
            const double x = point.visits, y = point.heapMiB * 1024;
            sumX += x;
            sumY += y;
            sumXX += x * x;
            sumXY += x * y;
        }
        const double spread = n * sumXX - sumX * sumX;
        return spread > 0 ? (n * sumXY - sumX * sumY) / spread : 0;
    }

private:
    static double medianOf(std::vector<Checkpoint>::const_iterator from,
                           std::vector<Checkpoint>::const_iterator to)
    {
        std::vector<double> values;
        for (auto point = from; point != to; ++point)
            values.push_back(point->settledRssMiB);
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
};

void keepMost(ProcessReading &most, const ProcessReading &reading)
{
    most.rssMiB = std::max(most.rssMiB, reading.rssMiB);
    most.threads = std::max(most.threads, reading.threads);
    most.files = std::max(most.files, reading.files);
    most.sockets = std::max(most.sockets, reading.sockets);
}

double mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return values.empty() ? NAN : sum / double(values.size());
}

double maxOf(const std::vector<double> &values)
{
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

double minOf(const std::vector<double> &values)
{
    return values.empty() ? NAN : *std::min_element(values.begin(), values.end());
}

// What the booth service and the order folders hold at the end of the day: every upload
// stored, nothing left waiting, every visit counted.
struct DayOutcome
{
    int uploadsExpected = 0;
    int uploadsStored = 0;
    int pendingUploads = 0;
    int visitsLogged = 0;
    int heartbeats = 0;
    int heartbeatsTaken = 0;
};

// A leak shows as a steady slope of the heap in use; resident memory, which malloc's free
// room and the workers' buffers swing, by its medians at the day's two ends and its ceiling.
constexpr double heapSlopeLimitKiB = 1;
constexpr double rssGrowthLimitPct = 5;
constexpr double rssSettledLimitMiB = 200;

struct Verdict
{
    bool memory = false;
    bool flat = false;
    bool complete = false;
};

Verdict judge(const DayFigures &day, const DayOutcome &outcome, int visits)
{
    const bool memory = day.heapKiBPerVisit() < heapSlopeLimitKiB &&
                        day.rssGrowthPct() < rssGrowthLimitPct &&
                        day.rssSettledMax() < rssSettledLimitMiB;
    // The second half of the day against the first, not one reading against another: a pool
    // thread or a kept-alive connection to the booth service comes and goes.
    const bool process = day.most.threads <= day.firstHalfMost.threads &&
                         day.most.files <= day.firstHalfMost.files &&
                         day.most.sockets <= day.firstHalfMost.sockets;
    const bool routes = day.stackAtStartMin == 2 && day.stackAtStartMax == 2 &&
                        day.stackViewAtStartMax == 2 && day.stackInVisitMax == 3;
    const bool folders = day.tempFilesMax == 0 && day.hotFilesMax == 0;
    const bool complete = outcome.uploadsStored == outcome.uploadsExpected &&
                          outcome.pendingUploads == 0 && outcome.visitsLogged == visits;
    return {.memory = memory, .flat = process && routes && folders, .complete = complete};
}

void printSummary(const DayFigures &day, const DayOutcome &outcome, const Verdict &verdict)
{
    const Checkpoint &warm = day.warmedUp(), &end = day.end();
    const int measured = end.visits - warm.visits;
    const auto perVisitKiB = [measured](double from, double to) {
        return measured > 0 ? (to - from) * 1024 / measured : 0.0;
    };
    std::fprintf(stderr,
                 "\nA day at an event: %d visits on %d kiosks (normal, print-only, QR-only), "
                 "camera %dx%d, window %dx%d\n",
                 end.visits, day.kiosks, cameraSize.width(), cameraSize.height(),
                 kioskScreen.width(), kioskScreen.height());
    std::fprintf(stderr,
                 "  resident memory (VmRSS), settled: median %.1f MiB over the first %zu "
                 "checkpoints from visit %d, %.1f MiB over the last %zu to visit %d: %+.2f %%; "
                 "at most %.1f MiB\n",
                 day.rssMedianFirst(), day.medianSpan(), warm.visits, day.rssMedianLast(),
                 day.medianSpan(), end.visits, day.rssGrowthPct(), day.rssSettledMax());
    std::fprintf(stderr,
                 "  heap in use, settled: %.1f MiB after %d visits, %.1f MiB after %d; fitted "
                 "slope %+.2f KiB a visit (end to end %+.2f)\n",
                 warm.heapMiB, warm.visits, end.heapMiB, end.visits, day.heapKiBPerVisit(),
                 perVisitKiB(warm.heapMiB, end.heapMiB));
    std::fprintf(stderr,
                 "  resident memory as it stands: %.1f MiB after %d visits, %.1f MiB after %d; "
                 "%.1f to %.1f MiB at the ends of the visits in between\n",
                 warm.process.rssMiB, warm.visits, end.process.rssMiB, end.visits,
                 minOf(day.rssMiB), maxOf(day.rssMiB));
    std::fprintf(stderr, "  checkpoints (visits: VmRSS as it stands / settled / heap in use):");
    for (const Checkpoint &point : day.checkpoints)
        std::fprintf(stderr, " %d: %.1f / %.1f / %.1f MiB;", point.visits, point.process.rssMiB,
                     point.settledRssMiB, point.heapMiB);
    std::fprintf(stderr, "\n");
    std::fprintf(stderr,
                 "  descriptors: %d files and %d sockets after the warm-up, %d and %d at the end "
                 "(at most %d and %d)\n",
                 warm.process.files, warm.process.sockets, end.process.files, end.process.sockets,
                 day.most.files, day.most.sockets);
    std::fprintf(stderr, "  threads: %d after the warm-up, %d at the end (at most %d)\n",
                 warm.process.threads, end.process.threads, day.most.threads);
    std::fprintf(stderr,
                 "  route stack: %d to %d routes at a visit's start (StackView depth at most %d), "
                 "at most %d during a visit\n",
                 day.stackAtStartMin, day.stackAtStartMax, day.stackViewAtStartMax,
                 day.stackInVisitMax);
    std::fprintf(stderr,
                 "  at a visit's start: at most %d entries in the camera's picture folder, %d in "
                 "the hot folder\n",
                 day.tempFilesMax, day.hotFilesMax);
    std::fprintf(stderr,
                 "  UI-thread stalls in the %d visits after the warm-up: max %.1f ms, p99 %.1f ms "
                 "(own: max %.1f ms, p99 %.1f ms; beside the frames' drawing: max %.1f ms, p99 "
                 "%.1f ms); in the warm-up max %.1f ms\n",
                 measured, day.stalls.max(), day.stalls.percentile(0.99), day.ownStalls.max(),
                 day.ownStalls.percentile(0.99), day.stallsBesideDrawing.max(),
                 day.stallsBesideDrawing.percentile(0.99), day.stallWarmUpMax);
    std::fprintf(stderr, "  time per visit after the warm-up: mean %.0f ms, max %.0f ms\n",
                 mean(day.visitMs), maxOf(day.visitMs));
    std::fprintf(stderr,
                 "  %d of %d strips stored by the booth service, %d waiting to be sent again; "
                 "%d of %d visits in the visit logs\n",
                 outcome.uploadsStored, outcome.uploadsExpected, outcome.pendingUploads,
                 outcome.visitsLogged, end.visits);
    std::fprintf(stderr, "  heartbeats: %d sent, %d taken by the booth service (%.2f a visit)\n",
                 outcome.heartbeats, outcome.heartbeatsTaken,
                 end.visits > 0 ? double(outcome.heartbeats) / end.visits : 0.0);
    std::fprintf(
        stderr,
        "%s: the heap in use grows %+.2f KiB a visit (limit %.0f); settled resident "
        "memory %+.2f %% median to median (limit %.0f %%), at most %.1f MiB (limit %.0f)\n",
        verdict.memory ? "PASS" : "FAIL", day.heapKiBPerVisit(), heapSlopeLimitKiB,
        day.rssGrowthPct(), rssGrowthLimitPct, day.rssSettledMax(), rssSettledLimitMiB);
    std::fprintf(stderr, "%s: descriptors, threads, route stack and folders stay flat\n",
                 verdict.flat ? "PASS" : "FAIL");
    std::fprintf(stderr, "%s: every strip uploaded and every visit counted\n",
                 verdict.complete ? "PASS" : "FAIL");
}

bool g_failed = false;

// Ends the day early: the reason goes to the benchmark's report and to stderr.
void giveUp(benchmark::State &state, const QString &reason)
{
    g_failed = true;
    const std::string text = reason.toStdString();
    std::fprintf(stderr, "FAIL: %s\n", text.c_str());
    state.SkipWithError(text.c_str()); // copied
}

void BM_EventDay(benchmark::State &state, int visits, int warmUp)
{
    QTemporaryDir folder;
    const QString serviceData = folder.filePath(QStringLiteral("booth-service"));
    BoothServiceProcess service(QStringLiteral(BOOTH_SERVICE_BINARY),
                                {QStringLiteral("--data"), serviceData,
                                 QStringLiteral("--seed-demo"), QStringLiteral("--assets"),
                                 QStringLiteral(KIOSK_ASSETS)});
    if (!service.isRunning()) {
        giveUp(state, QStringLiteral("the booth service did not start: ") + service.errorOutput());
        return;
    }
    std::vector<std::unique_ptr<Kiosk>> kiosks;
    DayOutcome outcome;
    const bool heartbeats = qEnvironmentVariable("FENNIC_SOAK_HEARTBEAT") != QLatin1String("0");
    for (const KioskMode &mode : kioskModes()) {
        kiosks.push_back(std::make_unique<Kiosk>(folder.filePath(mode.name), mode, service.url()));
        if (heartbeats) {
            // The kiosk's own timings: a beat a minute and one after each visit.
            Heartbeat *heartbeat = kiosks.back()->heartbeat();
            QObject::connect(heartbeat, &Heartbeat::beatEnded, heartbeat, [&outcome](int status) {
                ++outcome.heartbeats;
                outcome.heartbeatsTaken += status == 204 ? 1 : 0;
            });
            heartbeat->start();
        }
        const QString error = kiosks.back()->book();
        if (!error.isEmpty()) {
            giveUp(state, error);
            return;
        }
    }

    DayFigures day(visits, int(kiosks.size()));
    VisitClock clock;
    bool warmingUp = true;
    // With FENNIC_SOAK_TRACE=MS, every stall longer than MS milliseconds goes to stderr.
    const int traceMs = envCount("FENNIC_SOAK_TRACE", 0);
    int visit = 0;
    const Kiosk *current = nullptr;
    double tap = 0;
    // Every kiosk's window draws on the UI thread, offscreen with the software renderer.
    std::vector<std::unique_ptr<FrameDrawingClock>> drawing;
    for (const auto &kiosk : kiosks)
        drawing.push_back(std::make_unique<FrameDrawingClock>(kiosk->window(), clock));
    const auto drawingTime = [&drawing] {
        double total = 0;
        for (const auto &window : drawing)
            total += window->total();
        return total;
    };
    StallProbe probe(
        clock,
        [&](const StallProbe::Turn &turn) {
            if (traceMs > 0 && turn.late > traceMs)
                std::fprintf(
                    stderr,
                    "visit %d (%s), %.0f ms after the tap, %s on top: stall of %.1f ms (own "
                    "%.1f ms, on a core %.1f ms)\n",
                    visit + 1, qPrintable(current->mode.name), turn.at - tap,
                    qPrintable(current->topScreen()), turn.late, turn.own, turn.busy);
            if (warmingUp) {
                day.stallWarmUpMax = std::max(day.stallWarmUpMax, turn.late);
                return;
            }
            day.stalls.add(turn.late);
            day.ownStalls.add(turn.own);
            day.stallsBesideDrawing.add(turn.besideDrawing);
        },
        drawingTime);
    const int firstHalfEnd = warmUp + (visits - warmUp + 1) / 2;
    for (auto _ : state) {
        Kiosk &kiosk = *kiosks[size_t(visit) % kiosks.size()];
        current = &kiosk;
        VisitReading reading;
        tap = clock.now();
        probe.start();
        const std::optional<QString> error = kiosk.visit(clock, reading);
        probe.stop();
        if (error) {
            giveUp(state, QStringLiteral("visit %1: %2").arg(visit + 1).arg(*error));
            return;
        }
        state.SetIterationTime(reading.ms / 1000);
        ++visit;
        outcome.uploadsExpected += !kiosk.mode.printOnly;
        day.stackAtStartMax = std::max(day.stackAtStartMax, reading.stackAtStart);
        day.stackAtStartMin = std::min(day.stackAtStartMin, reading.stackAtStart);
        day.stackViewAtStartMax = std::max(day.stackViewAtStartMax, reading.stackViewAtStart);
        day.stackInVisitMax = std::max(day.stackInVisitMax, reading.stackInVisitMax);
        day.tempFilesMax = std::max(day.tempFilesMax, reading.tempFiles);
        day.hotFilesMax = std::max(day.hotFilesMax, reading.hotFiles);
        if (warmingUp) {
            if (visit == warmUp) {
                warmingUp = false;
                day.checkpoints.push_back(checkpoint(visit, kiosks));
                day.firstHalfMost = day.most = day.warmedUp().process;
            }
            continue;
        }
        day.visitMs.push_back(reading.ms);
        const ProcessReading now = readProcess();
        day.rssMiB.push_back(now.rssMiB);
        keepMost(day.most, now);
        if (visit <= firstHalfEnd)
            keepMost(day.firstHalfMost, now);
        if ((visit - warmUp) % DayFigures::checkpointEvery == 0 && visit < visits) {
            const Checkpoint &point = day.checkpoints.emplace_back(checkpoint(visit, kiosks));
            std::fprintf(stderr,
                         "visit %d: %.1f MiB resident (%.1f settled), %.1f MiB heap in use, %d "
                         "files, %d sockets, %d threads\n",
                         visit, now.rssMiB, point.settledRssMiB, point.heapMiB, now.files,
                         now.sockets, now.threads);
        }
    }
    day.checkpoints.push_back(checkpoint(visit, kiosks));

    outcome.uploadsStored = entriesIn(serviceData + QStringLiteral("/photos/demo-1234"));
    for (const auto &kiosk : kiosks) {
        outcome.pendingUploads += int(UploadQueue(kiosk->orderFolder()).read().entries.size());
        if (const std::optional<VisitLogContents> log = readVisitLog(kiosk->orderFolder(), nullptr))
            outcome.visitsLogged += int(log->visits.size());
    }
    const Verdict verdict = judge(day, outcome, visits);
    g_failed = g_failed || !verdict.memory || !verdict.flat || !verdict.complete;
    printSummary(day, outcome, verdict);

    const Checkpoint &warm = day.warmedUp(), &end = day.end();
    state.counters["rss_warmup_mib"] = warm.process.rssMiB;
    state.counters["rss_end_mib"] = end.process.rssMiB;
    state.counters["rss_max_mib"] = day.most.rssMiB;
    state.counters["rss_settled_warmup_mib"] = warm.settledRssMiB;
    state.counters["rss_settled_end_mib"] = end.settledRssMiB;
    state.counters["rss_median_first_mib"] = day.rssMedianFirst();
    state.counters["rss_median_last_mib"] = day.rssMedianLast();
    state.counters["rss_growth_pct"] = day.rssGrowthPct();
    state.counters["rss_settled_max_mib"] = day.rssSettledMax();
    state.counters["heap_warmup_mib"] = warm.heapMiB;
    state.counters["heap_end_mib"] = end.heapMiB;
    state.counters["heap_kib_per_visit"] = day.heapKiBPerVisit();
    state.counters["fds_warmup"] = warm.process.descriptors();
    state.counters["fds_end"] = end.process.descriptors();
    state.counters["files_max"] = day.most.files;
    state.counters["sockets_max"] = day.most.sockets;
    state.counters["threads_warmup"] = warm.process.threads;
    state.counters["threads_end"] = end.process.threads;
    state.counters["stack_at_start_max"] = day.stackAtStartMax;
    state.counters["stack_in_visit_max"] = day.stackInVisitMax;
    state.counters["stackview_at_start_max"] = day.stackViewAtStartMax;
    state.counters["temp_files_max"] = day.tempFilesMax;
    state.counters["hot_files_max"] = day.hotFilesMax;
    state.counters["stall_max"] = day.stalls.max();
    state.counters["stall_p99"] = day.stalls.percentile(0.99);
    state.counters["stall_own_max"] = day.ownStalls.max();
    state.counters["stall_own_p99"] = day.ownStalls.percentile(0.99);
    state.counters["stall_beside_drawing_max"] = day.stallsBesideDrawing.max();
    state.counters["stall_beside_drawing_p99"] = day.stallsBesideDrawing.percentile(0.99);
    state.counters["stall_warmup_max"] = day.stallWarmUpMax;
    state.counters["visit_mean"] = mean(day.visitMs);
    state.counters["visit_max"] = maxOf(day.visitMs);
    state.counters["heartbeats"] = outcome.heartbeats;
    state.counters["heartbeats_taken"] = outcome.heartbeatsTaken;
    state.SetLabel(QStringLiteral("%1 visits, warm-up %2").arg(visits).arg(warmUp).toStdString());
}

// The UI thread's time on a core so far, in microseconds: what it worked, not what it waited.
double uiThreadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// One heartbeat of a booked kiosk at rest on its start screen, to the reference booth service,
// beat after beat: what the UI thread spends on a beat (its time on a core from the ask to the
// beat's end, which includes the event loop's own turns meanwhile) against the beat's whole time
// and against the file-system work the health worker does for it (the upload queue, the drives'
// free space, the paper count, the encoding), timed here on its own. Then beats with the 1 ms
// stall probe running, for the UI thread's longest stall during a beat.
//   ui_cpu_us, ui_cpu_max_us   the UI thread's time on a core per beat: mean and most
//   ui_idle_us                 of that, what the UI thread spends in as long a time when idle
//   beat_ms                    a beat's time from the ask to its end (the iteration time)
//   worker_us                  the status's file-system parts and encoding, as the worker does
//   stall_max                  the UI thread's longest stall in the beats with the probe
void BM_HeartbeatBeat(benchmark::State &state)
{
    QTemporaryDir folder;
    BoothServiceProcess service(
        QStringLiteral(BOOTH_SERVICE_BINARY),
        {QStringLiteral("--data"), folder.filePath(QStringLiteral("booth-service")),
         QStringLiteral("--seed-demo"), QStringLiteral("--assets"), QStringLiteral(KIOSK_ASSETS)});
    if (!service.isRunning()) {
        giveUp(state, QStringLiteral("the booth service did not start: ") + service.errorOutput());
        return;
    }
    const KioskMode mode = kioskModes().front();
    Kiosk kiosk(folder.filePath(mode.name), mode, service.url());
    if (const QString error = kiosk.book(); !error.isEmpty()) {
        giveUp(state, error);
        return;
    }
    // One visit first, so that the status holds a visit, a print and a queue read.
    VisitClock clock;
    VisitReading reading;
    if (const std::optional<QString> error = kiosk.visit(clock, reading)) {
        giveUp(state, *error);
        return;
    }
    Heartbeat *heartbeat = kiosk.heartbeat();
    heartbeat->setTimings({.every = std::chrono::hours(1)});
    int ended = 0, taken = 0;
    QObject::connect(heartbeat, &Heartbeat::beatEnded, heartbeat, [&](int status) {
        ++ended;
        taken += status == 204 ? 1 : 0;
    });
    heartbeat->start();
    if (!runUntil([&] { return ended == 1; }, stepTimeout)) {
        giveUp(state, QStringLiteral("the first beat did not end"));
        return;
    }
    const auto beat = [&] {
        const int before = ended;
        heartbeat->beatSoon();
        return runUntil([&] { return ended > before; }, stepTimeout);
    };

    // The UI thread's time on a core while the kiosk only waits (the event loop's own turns, the
    // window's frames), per millisecond: the part of a beat's measure that is not the beat's.
    const double idleStart = uiThreadCpuMicros();
    const double idleWallStart = clock.now();
    runUntil([] { return false; }, std::chrono::seconds(2));
    const double idlePerMs = (uiThreadCpuMicros() - idleStart) / (clock.now() - idleWallStart);

    double cpuSum = 0, cpuMax = 0, wallSum = 0;
    int beats = 0;
    for (auto _ : state) {
        const double wallStart = clock.now();
        const double cpuStart = uiThreadCpuMicros();
        if (!beat()) {
            giveUp(state, QStringLiteral("a beat did not end"));
            return;
        }
        const double cpu = uiThreadCpuMicros() - cpuStart;
        const double wall = clock.now() - wallStart;
        state.SetIterationTime(wall / 1000);
        wallSum += wall;
        cpuSum += cpu;
        cpuMax = std::max(cpuMax, cpu);
        ++beats;
    }

    // What the worker does for a beat, on this thread for once, to time it.
    const BoothFilePlaces places{
        .orderFolder = kiosk.orderFolder(),
        .ordersRoot = folder.filePath(mode.name + QStringLiteral("/orders")),
        .hotFolder = kiosk.hot,
        .dataFolder = folder.filePath(mode.name + QStringLiteral("/data"))};
    constexpr int workerRounds = 200;
    const double workerStart = clock.now();
    qsizetype bodyBytes = 0;
    for (int round = 0; round < workerRounds; ++round) {
        BoothStatus status;
        applyBoothFiles(readBoothFiles(places, QDateTime::currentDateTimeUtc()), status);
        bodyBytes = encodeBoothStatus(status).size();
    }
    const double workerMicros = (clock.now() - workerStart) * 1000 / workerRounds;

    double stallMax = 0;
    StallProbe probe(
        clock, [&](const StallProbe::Turn &turn) { stallMax = std::max(stallMax, turn.own); });
    probe.start();
    for (int round = 0; round < 50; ++round)
        if (!beat())
            break;
    probe.stop();

    const double cpuMean = beats > 0 ? cpuSum / beats : NAN;
    const double idleShare = beats > 0 ? idlePerMs * wallSum / beats : NAN;
    state.counters["ui_cpu_us"] = cpuMean;
    state.counters["ui_idle_us"] = idleShare;
    state.counters["ui_cpu_max_us"] = cpuMax;
    state.counters["worker_us"] = workerMicros;
    state.counters["stall_max"] = stallMax;
    state.counters["taken"] = taken;
    std::fprintf(stderr,
                 "\nHeartbeat: %d beats of a booked kiosk at rest, %d taken by the booth service, "
                 "%.2f ms a beat; the UI thread on a core %.0f us a beat (at most %.0f us), of "
                 "which %.0f us it spends as much when idle for as long; the worker's file work "
                 "and encoding %.0f us a beat (status of %lld bytes, timed on its own); the UI "
                 "thread's longest own stall during 50 beats %.2f ms\n",
                 ended, taken, beats > 0 ? wallSum / beats : NAN, cpuMean, cpuMax, idleShare,
                 workerMicros, static_cast<long long>(bodyBytes), stallMax);
}

} // namespace

int main(int argc, char **argv)
{
    offscreenByDefault();
    QGuiApplication app(argc, argv);
    int visits = envCount("FENNIC_SOAK_VISITS", 1000);
    const int warmUp = std::min(envCount("FENNIC_SOAK_WARMUP", 200), visits);
    // Every kiosk gets as many guests after the warm-up as the others.
    const int kiosks = int(kioskModes().size());
    visits += (kiosks - (visits - warmUp) % kiosks) % kiosks;
    benchmark::RegisterBenchmark("BM_HeartbeatBeat", BM_HeartbeatBeat)
        ->Iterations(envCount("FENNIC_HEARTBEAT_BEATS", 200))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_EventDay",
        [visits, warmUp](benchmark::State &state) { BM_EventDay(state, visits, warmUp); })
        ->Iterations(visits)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
