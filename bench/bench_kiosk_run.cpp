// One kiosk, measured as it runs: fennicapp itself, started as an operator starts it (a copy of
// the binary beside its assets folder with a config.json in QR-only mode), the simulated camera
// with the kiosk's own capture timings, and the reference booth service as a child process. A
// Qt generic plugin (kiosk_driver/) loaded into fennicapp types the booking number, taps through
// the visits and reads the process from inside; this program prepares the folder, starts the
// service, an Xvfb of its own and the kiosk, and judges what the plugin reports.
//
// The kiosk's build must know the loopback booth service: the kiosk-bench preset builds one
// (service on 127.0.0.1:18788, simulated camera). FENNIC_BENCH_FENNICAPP points the benchmark at
// another build's fennicapp made with the same settings, to compare two builds in one sitting.
//
// Benchmarks, each offscreen (the software renderer) and on the X server (xcb, Mesa's OpenGL):
//   BM_ColdStart     the process's start (just before the fork) to the first frame swapped
//                    with the booking form and its background picture (and to the form's first
//                    frame); FENNIC_KIOSK_STARTS starts (10), their median
//   BM_CachedBooking the booking's tap to the first frame with the start picture and to the start
//                    screen at rest after its fade, booked from the offline cache with no booth
//                    service running (an earlier online booking filled the cache)
//   BM_KioskRun      booked, then FENNIC_KIOSK_VISITS visits (1000; some 13 s each with the
//                    kiosk's timings); a checkpoint at the booking form, after the booking, after
//                    the first visit, after FENNIC_KIOSK_WARMUP visits (8) and every
//                    FENNIC_KIOSK_CHECKPOINT_EVERY visits (8) from then on reads resident memory
//                    as it stands and settled, the heap in use, descriptors and threads
// FENNIC_KIOSK_PLATFORMS=offscreen or =xcb runs one of the two. A summary with PASS or FAIL lines
// goes to stderr; the exit code is 1 on a FAIL.

#include "booth_service_process.h"
#include "kiosk_process.h"
#include "xvfb_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Goals for one kiosk: settled resident memory, the first frame of the booking form.
constexpr double settledLimitOffscreenMiB = 150;
constexpr double settledLimitXcbMiB = 200;
constexpr double coldStartLimitMs = 400;
// After the warm-up nothing may pile up: the heap's fitted slope, settled memory median to median.
constexpr double heapSlopeLimitKiB = 1;
constexpr double rssGrowthLimitPct = 5;

bool g_failed = false;

int envCount(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QString envPath(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QString fennicapp()
{
    return envPath("FENNIC_BENCH_FENNICAPP", FENNICAPP_BINARY);
}

// The booth service's port, as this build's kiosk knows it.
std::optional<quint16> servicePort()
{
    const QUrl url(QStringLiteral(KIOSK_SERVICE_URL));
    if (url.host() != QLatin1String("127.0.0.1") || url.port() <= 0)
        return std::nullopt;
    return quint16(url.port());
}

std::unique_ptr<BoothServiceProcess> startService(const QString &data)
{
    return std::make_unique<BoothServiceProcess>(
        envPath("FENNIC_BENCH_BOOTH_SERVICE", BOOTH_SERVICE_BINARY),
        QStringList{QStringLiteral("--data"), data, QStringLiteral("--seed-demo")}, *servicePort());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double ms(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e6;
}

void fail(benchmark::State &state, const QString &reason)
{
    g_failed = true;
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(reason));
    state.SkipWithError(qPrintable(reason));
}

// The platform of a benchmark, with its X server when it needs one.
struct Platform
{
    KioskPlatform kiosk;
    std::unique_ptr<XvfbServer> xvfb;
};

std::optional<Platform> openPlatform(benchmark::State &state, const QString &name)
{
    Platform platform{.kiosk = {.name = name}};
    if (name == QLatin1String("xcb")) {
        platform.xvfb = std::make_unique<XvfbServer>();
        if (!platform.xvfb->isRunning()) {
            fail(state, platform.xvfb->errorText());
            return std::nullopt;
        }
        platform.kiosk.display = platform.xvfb->display();
    }
    return platform;
}

void BM_ColdStart(benchmark::State &state, const QString &platformName)
{
    std::optional<Platform> platform = openPlatform(state, platformName);
    if (!platform)
        return;
    const KioskFolder folder(fennicapp());
    QTemporaryDir serviceData;
    const auto service = startService(serviceData.path());
    if (!folder.isValid() || !service->isRunning())
        return fail(state, folder.isValid() ? QStringLiteral("the booth service did not start")
                                            : folder.errorText());
    std::vector<double> starts, withPicture;
    for (auto _ : state) {
        const KioskRun run = runKiosk(folder, platform->kiosk, {.script = "first-frame"}, 60000);
        const QList<QList<QByteArray>> frames = run.all("frame");
        if (!run.error.isEmpty() || frames.size() < 2)
            return fail(state, QStringLiteral("cold start: ") + run.error);
        starts.push_back(ms(run.startNs, frames[0].value(1).toLongLong()));
        withPicture.push_back(ms(run.startNs, frames[1].value(1).toLongLong()));
        state.SetIterationTime(withPicture.back() / 1000);
    }
    // The goal is the whole form: its keypad and its background picture drawn.
    const double typical = median(withPicture);
    state.counters["median_ms"] = typical;
    state.counters["first_frame_median_ms"] = median(starts);
    state.counters["min_ms"] = *std::min_element(withPicture.begin(), withPicture.end());
    state.counters["max_ms"] = *std::max_element(withPicture.begin(), withPicture.end());
    const bool met = typical < coldStartLimitMs;
    g_failed = g_failed || !met;
    std::fprintf(stderr,
                 "\n%s: %s, start to the booking form drawn with its picture: median %.0f ms of "
                 "%zu (%.0f to %.0f ms; goal under %.0f ms); its first frame %.0f ms\n",
                 met ? "PASS" : "FAIL", qPrintable(platformName), typical, withPicture.size(),
                 state.counters["min_ms"].value, state.counters["max_ms"].value, coldStartLimitMs,
                 median(starts));
}

void BM_CachedBooking(benchmark::State &state, const QString &platformName)
{
    std::optional<Platform> platform = openPlatform(state, platformName);
    if (!platform)
        return;
    const KioskFolder folder(fennicapp());
    {
        // An online booking fills the cache, then the service goes away.
        QTemporaryDir serviceData;
        const auto service = startService(serviceData.path());
        if (!folder.isValid() || !service->isRunning())
            return fail(state, QStringLiteral("no kiosk folder or booth service"));
        const KioskRun online = runKiosk(folder, platform->kiosk, {.script = "book"}, 120000);
        if (!online.error.isEmpty())
            return fail(state, QStringLiteral("online booking: ") + online.error);
    }
    std::vector<double> toPicture, toRest;
    for (auto _ : state) {
        const KioskRun run = runKiosk(folder, platform->kiosk, {.script = "book"}, 120000);
        const QList<QByteArray> booked = run.find("booked");
        if (!run.error.isEmpty() || booked.size() < 3)
            return fail(state, QStringLiteral("cached booking: ") + run.error);
        toPicture.push_back(ms(booked[0].toLongLong(), booked[1].toLongLong()));
        toRest.push_back(ms(booked[0].toLongLong(), booked[2].toLongLong()));
        state.SetIterationTime(toPicture.back() / 1000);
    }
    state.counters["picture_median_ms"] = median(toPicture);
    state.counters["rest_median_ms"] = median(toRest);
    std::fprintf(stderr,
                 "\n%s, booking from the cache (no booth service): tap to the first frame with "
                 "the start picture median %.0f ms (%.0f to %.0f), to the start screen at rest "
                 "after its fade %.0f ms\n",
                 qPrintable(platformName), median(toPicture),
                 *std::min_element(toPicture.begin(), toPicture.end()),
                 *std::max_element(toPicture.begin(), toPicture.end()), median(toRest));
}

// One checkpoint line of the driver.
struct Checkpoint
{
    QByteArray name;
    int visits = 0;
    double rss = 0, settled = 0, heap = 0, settledHeap = 0;
    int files = 0, sockets = 0, threads = 0;
};

Checkpoint parseCheckpoint(const QList<QByteArray> &words)
{
    Checkpoint point{.name = words.value(0), .visits = words.value(1).toInt()};
    for (const QByteArray &word : words.mid(2)) {
        const qsizetype equals = word.indexOf('=');
        const QByteArray key = word.left(equals), value = word.mid(equals + 1);
        if (key == "rss")
            point.rss = value.toDouble();
        else if (key == "settled")
            point.settled = value.toDouble();
        else if (key == "heap")
            point.heap = value.toDouble();
        else if (key == "settledheap")
            point.settledHeap = value.toDouble();
        else if (key == "files")
            point.files = value.toInt();
        else if (key == "sockets")
            point.sockets = value.toInt();
        else if (key == "threads")
            point.threads = value.toInt();
    }
    return point;
}

// The least-squares slope of the settled heap over the checkpoints, in KiB a visit.
double heapSlopeKiB(const std::vector<Checkpoint> &points)
{
    const double n = double(points.size());
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const Checkpoint &point : points) {
        const double x = point.visits, y = point.settledHeap * 1024;
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double spread = n * sumXX - sumX * sumX;
    return spread > 0 ? (n * sumXY - sumX * sumY) / spread : 0;
}

void BM_KioskRun(benchmark::State &state, const QString &platformName, int visits, int warmUp,
                 int every)
{
    std::optional<Platform> platform = openPlatform(state, platformName);
    if (!platform)
        return;
    const KioskFolder folder(fennicapp());
    QTemporaryDir serviceData;
    const auto service = startService(serviceData.path());
    if (!folder.isValid() || !service->isRunning())
        return fail(state, QStringLiteral("no kiosk folder or booth service"));
    KioskRun run;
    for (auto _ : state) {
        const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        run = runKiosk(
            folder, platform->kiosk,
            {.script = "visits", .visits = visits, .warmUp = warmUp, .checkpointEvery = every},
            visits * 120000 + 120000);
        state.SetIterationTime(double(QDateTime::currentMSecsSinceEpoch() - startMs) / 1000);
    }
    if (!run.error.isEmpty())
        return fail(state, QStringLiteral("the run: ") + run.error);

    std::vector<Checkpoint> early, regular;
    for (const QList<QByteArray> &words : run.all("checkpoint")) {
        const Checkpoint point = parseCheckpoint(words);
        (point.name == "visits" && point.visits >= warmUp ? regular : early).push_back(point);
    }
    std::vector<double> visitMs;
    for (const QList<QByteArray> &words : run.all("visit"))
        visitMs.push_back(words.value(1).toDouble());
    if (regular.empty())
        return fail(state, QStringLiteral("no checkpoint after the warm-up"));

    const size_t span = std::clamp<size_t>(regular.size() / 3, 1, 5);
    std::vector<double> first, last;
    for (size_t i = 0; i < span; ++i) {
        first.push_back(regular[i].settled);
        last.push_back(regular[regular.size() - 1 - i].settled);
    }
    const double firstMedian = median(first), lastMedian = median(last);
    const double growthPct = (lastMedian - firstMedian) / firstMedian * 100;
    const double slope = heapSlopeKiB(regular);
    double settledMax = 0;
    int filesMax = 0, socketsMax = 0, threadsMax = 0;
    for (const Checkpoint &point : regular) {
        settledMax = std::max(settledMax, point.settled);
        filesMax = std::max(filesMax, point.files);
        socketsMax = std::max(socketsMax, point.sockets);
        threadsMax = std::max(threadsMax, point.threads);
    }
    const int uploads = int(QDir(serviceData.filePath(QStringLiteral("photos/demo-1234")))
                                .entryList(QDir::Files)
                                .size());

    std::fprintf(stderr, "\nOne kiosk, %s: %s, %zu visits\n", qPrintable(platformName),
                 qPrintable(fennicapp()), visitMs.size());
    std::fprintf(stderr, "  checkpoints (visits: VmRSS as it stands / settled / heap in use "
                         "settled, MiB; files, sockets, threads):\n");
    for (const auto *points : {&early, &regular})
        for (const Checkpoint &point : *points)
            std::fprintf(stderr, "    %-7s %4d: %6.1f / %6.1f / %5.1f; %d, %d, %d\n",
                         point.name.constData(), point.visits, point.rss, point.settled,
                         point.settledHeap, point.files, point.sockets, point.threads);
    std::fprintf(stderr,
                 "  settled: median %.1f MiB over the first %zu checkpoints from visit %d, %.1f "
                 "MiB over the last %zu to visit %d (%+.1f %%); heap slope %+.2f KiB a visit\n",
                 firstMedian, span, regular.front().visits, lastMedian, span, regular.back().visits,
                 growthPct, slope);
    std::fprintf(stderr, "  time per visit: median %.0f ms, max %.0f ms; %d of %zu strips stored\n",
                 median(visitMs), *std::max_element(visitMs.begin(), visitMs.end()), uploads,
                 visitMs.size());
    std::fprintf(stderr, "  resident memory by mapping at the end (MiB): %s\n",
                 run.find("parts").join(' ').constData());

    const double limit =
        platformName == QLatin1String("xcb") ? settledLimitXcbMiB : settledLimitOffscreenMiB;
    const bool flat = slope < heapSlopeLimitKiB && growthPct < rssGrowthLimitPct &&
                      regular.back().files <= regular.front().files + 1 &&
                      regular.back().threads <= threadsMax && filesMax <= regular.front().files + 2;
    const bool under = lastMedian < limit;
    const bool complete = uploads == int(visitMs.size()) && int(visitMs.size()) == visits;
    g_failed = g_failed || !flat || !under || !complete;
    std::fprintf(stderr,
                 "%s: flat after the warm-up (heap %+.2f KiB a visit, limit %.0f; settled %+.1f "
                 "%%, limit %.0f %%; files %d to %d, threads %d to %d)\n",
                 flat ? "PASS" : "FAIL", slope, heapSlopeLimitKiB, growthPct, rssGrowthLimitPct,
                 regular.front().files, regular.back().files, regular.front().threads,
                 regular.back().threads);
    std::fprintf(stderr, "%s: settled %.1f MiB on %s (goal under %.0f MiB)\n",
                 under ? "PASS" : "FAIL", lastMedian, qPrintable(platformName), limit);
    std::fprintf(stderr, "%s: %zu of %d visits, %d strips stored\n", complete ? "PASS" : "FAIL",
                 visitMs.size(), visits, uploads);

    state.counters["rss_form_mib"] = early.empty() ? NAN : early.front().rss;
    state.counters["rss_settled_first_mib"] = firstMedian;
    state.counters["rss_settled_last_mib"] = lastMedian;
    state.counters["rss_settled_max_mib"] = settledMax;
    state.counters["heap_kib_per_visit"] = slope;
    state.counters["files"] = regular.back().files;
    state.counters["sockets"] = regular.back().sockets;
    state.counters["threads"] = regular.back().threads;
    state.counters["visit_median_ms"] = median(visitMs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!servicePort()) {
        std::fprintf(stderr, "bench_kiosk_run: this build's kiosk does not use a loopback booth "
                             "service; build it with the kiosk-bench preset\n");
        return 2;
    }
    const int visits = envCount("FENNIC_KIOSK_VISITS", 1000);
    const int warmUp = std::min(envCount("FENNIC_KIOSK_WARMUP", 8), visits);
    const int every = envCount("FENNIC_KIOSK_CHECKPOINT_EVERY", 8);
    const int starts = envCount("FENNIC_KIOSK_STARTS", 10);
    const QStringList platforms =
        qEnvironmentVariable("FENNIC_KIOSK_PLATFORMS", QStringLiteral("offscreen,xcb"))
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    std::fprintf(stderr, "fennicapp: %s\n", qPrintable(fennicapp()));
    for (const QString &platform : platforms) {
        const std::string suffix = '/' + platform.toStdString();
        benchmark::RegisterBenchmark(
            ("BM_ColdStart" + suffix).c_str(),
            [platform](benchmark::State &state) { BM_ColdStart(state, platform); })
            ->Iterations(starts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("BM_CachedBooking" + suffix).c_str(),
            [platform](benchmark::State &state) { BM_CachedBooking(state, platform); })
            ->Iterations(starts)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("BM_KioskRun" + suffix).c_str(),
            [=](benchmark::State &state) { BM_KioskRun(state, platform, visits, warmUp, every); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
