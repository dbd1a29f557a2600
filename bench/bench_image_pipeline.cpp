// The guest's wait behind "Processing images...": one photo processed, one strip composed, and
// the lower bound of each (the TurboJPEG decodes and encodes that the job cannot avoid).

#include "imaging/image_codec.h"
#include "imaging/photo_processing.h"
#include "imaging/strip_creator.h"
#include "synthetic_photo.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <vector>

namespace {

const QSize frameSizes[] = {{1920, 1080}, {3840, 2160}, {4000, 3000}};

QByteArray readAsset(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture
{
    QTemporaryDir dir;
    QString cameraFile[3];
    QByteArray cameraBytes[3];
    QByteArray stripFrame = readAsset(QStringLiteral(DEFAULT_STRIP));
    QByteArrayList squares;
    // The pixels the jobs encode, made once: the lower bounds encode exactly these.
    QImage squarePixels[3];
    QImage stripPixels;

    Fixture()
    {
        for (int i = 0; i < 3; ++i) {
            cameraBytes[i] = cameraJpeg(
                syntheticPhoto(frameSizes[i].width(), frameSizes[i].height(), quint32(i + 1)));
            cameraFile[i] = dir.filePath(QStringLiteral("camera%1.jpg").arg(i));
            QFile file(cameraFile[i]);
            file.open(QIODevice::WriteOnly);
            file.write(cameraBytes[i]);
        }
        for (int i = 0; i < 3; ++i) {
            squares.append(processImageInBackground(cameraFile[0], dir.path(),
                                                    QStringLiteral("sq%1.jpg").arg(i), 1200));
            squarePixels[i] = squarePhoto(ImageCodec::decode(cameraBytes[i])->image, 506);
        }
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

} // namespace

BENCHMARK(BM_ProcessImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessImage_LowerBound)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateStrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateStrip_LowerBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirdPhotoToStrip)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThirdPhotoToStrip_LowerBound)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts and image plugins for the fixture's pictures
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
