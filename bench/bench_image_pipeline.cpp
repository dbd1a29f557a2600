// The guest's wait behind "Processing images...": one photo processed, one strip composed, and
// the lower bound of each (the TurboJPEG decodes and encodes that the job cannot avoid; the photo
// job now decodes only the rows it samples, so it can beat that bound).
//
// BM_StripTool is the frame designer's `fennictl strip` on three camera photos as a whole process
// (fork and exec, CPU time of the child), beside the same work in this process and beside a
// Pillow script doing it (bench/pillow_strip.py, run by FENNIC_BENCH_PYTHON, /usr/bin/python3
// by default; its counters are 0 where Pillow is missing). FENNIC_BENCH_FENNICTL runs another
// build's fennictl instead of this one's, to compare two builds in one sitting. Counters in
// milliseconds:
//   tool_cpu, tool_wall       fennictl strip: user + system CPU time, and wall time
//   in_process                the same three photos and strip through the same functions here
//   pillow_cpu, pillow_wall   the Pillow script
//   tool_over_pillow          tool_cpu / pillow_cpu

#include "imaging/image_codec.h"
#include "imaging/photo_processing.h"
#include "imaging/strip_creator.h"
#include "imaging/strip_geometry.h"
#include "synthetic_photo.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {

const QSize frameSizes[] = {{1920, 1080}, {3840, 2160}, {4000, 3000}, {6000, 4000}};
constexpr int largest = int(std::size(frameSizes)) - 1;

QByteArray readAsset(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture
{
    QTemporaryDir dir;
    QString cameraFile[std::size(frameSizes)];
    QByteArray cameraBytes[std::size(frameSizes)];
    QByteArray stripFrame = readAsset(QStringLiteral(DEFAULT_STRIP));
    QByteArrayList squares;
    // The pixels the jobs encode, made once: the lower bounds encode exactly these.
    QImage squarePixels[std::size(frameSizes)];
    QImage stripPixels;

    Fixture()
    {
        for (int i = 0; i <= largest; ++i) {
            cameraBytes[i] = cameraJpeg(
                syntheticPhoto(frameSizes[i].width(), frameSizes[i].height(), quint32(i + 1)));
            cameraFile[i] = dir.filePath(QStringLiteral("camera%1.jpg").arg(i));
            QFile file(cameraFile[i]);
            file.open(QIODevice::WriteOnly);
            file.write(cameraBytes[i]);
        }
        for (int i = 0; i < 3; ++i)
            squares.append(processImageInBackground(cameraFile[0], dir.path(),
                                                    QStringLiteral("sq%1.jpg").arg(i), 1200));
        for (int i = 0; i <= largest; ++i)
            squarePixels[i] = squarePhoto(ImageCodec::decode(cameraBytes[i])->image, 506);
        const QString strip =
            createPhotoStrip(squares, stripFrame, dir.path(), QStringLiteral("strip.jpg"), 1200);
        stripPixels = ImageCodec::decode(readAsset(strip))->image;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Plain TurboJPEG calls, buffers allocated once outside the timed loop.
struct Turbo
{
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    std::vector<uchar> pixels;
    std::vector<uchar> jpeg;
    ~Turbo()
    {
        tjDestroy(decoder);
        tjDestroy(encoder);
    }

    void decode(const QByteArray &bytes)
    {
        int w = 0, h = 0, sub = 0, cs = 0;
        tjDecompressHeader3(decoder, reinterpret_cast<const uchar *>(bytes.constData()),
                            ulong(bytes.size()), &w, &h, &sub, &cs);
        pixels.resize(size_t(w) * h * 3);
        tjDecompress2(decoder, reinterpret_cast<const uchar *>(bytes.constData()),
                      ulong(bytes.size()), pixels.data(), w, 0, h, TJPF_RGB, 0);
    }

    void encode(const QImage &image)
    {
        jpeg.resize(tjBufSize(image.width(), image.height(), TJSAMP_444));
        uchar *out = jpeg.data();
        ulong size = ulong(jpeg.size());
        tjCompress2(encoder, image.constBits(), image.width(), int(image.bytesPerLine()),
                    image.height(), TJPF_RGB, &out, &size, TJSAMP_444, 100, TJFLAG_NOREALLOC);
    }

    // What processing one camera frame cannot avoid: its decode and the square's encode.
    void processingWork(const Fixture &f, qint64 frame)
    {
        decode(f.cameraBytes[frame]);
        encode(f.squarePixels[frame]);
    }

    // What composing the strip cannot avoid: decoding frame and squares, encoding the strip.
    void stripWork(const Fixture &f)
    {
        for (const QByteArray &square : f.squares)
            decode(square);
        decode(f.stripFrame);
        encode(f.stripPixels);
    }
};

void setLabel(benchmark::State &state)
{
    const QSize size = frameSizes[state.range(0)];
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}

void BM_ProcessImage(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(processImageInBackground(
            f.cameraFile[state.range(0)], f.dir.path(), QStringLiteral("p.jpg"), 1200));
    setLabel(state);
}

void BM_ProcessImage_LowerBound(benchmark::State &state)
{
    Fixture &f = fixture();
    Turbo turbo;
    for (auto _ : state)
        turbo.processingWork(f, state.range(0));
    setLabel(state);
}

void BM_CreateStrip(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            createPhotoStrip(f.squares, f.stripFrame, f.dir.path(), QStringLiteral("s.jpg"), 1200));
}

void BM_CreateStrip_LowerBound(benchmark::State &state)
{
    Fixture &f = fixture();
    Turbo turbo;
    for (auto _ : state)
        turbo.stripWork(f);
}

void BM_ThirdPhotoToStrip(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QByteArrayList photos = f.squares.first(2);
        photos.append(processImageInBackground(f.cameraFile[state.range(0)], f.dir.path(),
                                               QStringLiteral("p3.jpg"), 1200));
        benchmark::DoNotOptimize(
            createPhotoStrip(photos, f.stripFrame, f.dir.path(), QStringLiteral("p3.jpg"), 1200));
    }
    setLabel(state);
}

void BM_ThirdPhotoToStrip_LowerBound(benchmark::State &state)
{
    Fixture &f = fixture();
    Turbo turbo;
    for (auto _ : state) {
        turbo.processingWork(f, state.range(0));
        turbo.stripWork(f);
    }
    setLabel(state);
}

// A child process run to its end: its CPU time (user and system) and wall time, in ms.
struct ChildRun
{
    double cpu = 0;
    double wall = 0;
    bool ok = false;
};

ChildRun runChild(const QString &program, const QStringList &arguments)
{
    std::vector<std::string> words{program.toStdString()};
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {};
    const auto ms = [](timeval time) { return double(time.tv_sec) * 1e3 + time.tv_usec / 1e3; };
    return {.cpu = ms(usage.ru_utime) + ms(usage.ru_stime),
            .wall = double(clock.nsecsElapsed()) / 1e6,
            .ok = WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

bool hasPillow(const QString &python)
{
    return runChild(python, {QStringLiteral("-c"), QStringLiteral("import PIL")}).ok;
}

void BM_StripTool(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString photo = f.cameraFile[state.range(0)];
    const QStringList photos{photo, photo, photo};
    const QString frame = QStringLiteral(DEFAULT_STRIP);
    const qint64 width = ImageCodec::decode(f.stripFrame)->image.width();
    const StripGeometry geometry = StripGeometry::forWidth(width);
    const QString python = qEnvironmentVariableIsSet("FENNIC_BENCH_PYTHON")
                               ? qEnvironmentVariable("FENNIC_BENCH_PYTHON")
                               : QStringLiteral("/usr/bin/python3");
    const bool pillow = hasPillow(python);
    const QString fennictl = qEnvironmentVariableIsSet("FENNIC_BENCH_FENNICTL")
                                 ? qEnvironmentVariable("FENNIC_BENCH_FENNICTL")
                                 : QStringLiteral(FENNICTL_BINARY);
    QStringList pillowArguments{QStringLiteral(PILLOW_STRIP_SCRIPT),
                                frame,
                                f.dir.filePath(QStringLiteral("pillow.jpg")),
                                QString::number(StripGeometry::photoSideFor(width)),
                                QString::number(geometry.leftX),
                                QString::number(geometry.rightX)};
    for (int row = 0; row < 3; ++row)
        pillowArguments << QString::number(geometry.rowY(row));
    pillowArguments << QStringLiteral("--") << photos;

    const QStringList toolArguments =
        QStringList{QStringLiteral("strip"), QStringLiteral("--frame"), frame,
                    QStringLiteral("--out"), f.dir.filePath(QStringLiteral("tool.jpg"))} +
        photos;

    double toolCpu = 0, toolWall = 0, inProcess = 0, pillowCpu = 0, pillowWall = 0;
    for (auto _ : state) {
        const ChildRun tool = runChild(fennictl, toolArguments);
        if (!tool.ok) {
            state.SkipWithError("fennictl strip failed");
            return;
        }
        toolCpu += tool.cpu;
        toolWall += tool.wall;
        state.SetIterationTime(tool.wall / 1000);

        QElapsedTimer clock;
        clock.start();
        QByteArrayList squares;
        for (const QString &path : photos)
            squares.append(processImageInBackground(path, f.dir.path(), "in-process.jpg", width));
        createPhotoStrip(squares, f.stripFrame, f.dir.path(), "in-process.jpg", width);
        inProcess += double(clock.nsecsElapsed()) / 1e6;

        if (pillow) {
            const ChildRun script = runChild(python, pillowArguments);
            pillowCpu += script.cpu;
            pillowWall += script.wall;
        }
    }
    const double runs = double(state.iterations());
    state.counters["tool_cpu"] = toolCpu / runs;
    state.counters["tool_wall"] = toolWall / runs;
    state.counters["in_process"] = inProcess / runs;
    state.counters["pillow_cpu"] = pillowCpu / runs;
    state.counters["pillow_wall"] = pillowWall / runs;
    state.counters["tool_over_pillow"] = pillow ? toolCpu / pillowCpu : 0;
    const QSize size = frameSizes[state.range(0)];
    state.SetLabel(QStringLiteral("3 x %1x%2%3")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(pillow ? QString() : QStringLiteral(", no Pillow"))
                       .toStdString());
}

} // namespace

BENCHMARK(BM_StripTool)
    ->DenseRange(2, largest)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessImage)->DenseRange(0, largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessImage_LowerBound)->DenseRange(0, largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateStrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateStrip_LowerBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirdPhotoToStrip)->DenseRange(0, largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirdPhotoToStrip_LowerBound)->DenseRange(0, largest)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts and image plugins for the fixture's pictures
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
