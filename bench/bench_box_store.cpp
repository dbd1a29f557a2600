// Opening a cache box reads its data file once: a box of 100,000 frames beside a plain read of
// the same file.

#include "local_drive_cache/box_store/box_frame.h"
#include "local_drive_cache/box_store/box_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct BigBox
{
    QTemporaryDir dir;
    QString dataFile = Box::Files::of(dir.path(), "100000").data;

    BigBox()
    {
        QFile file(dataFile);
        file.open(QIODevice::WriteOnly);
        // 100,000 frames over 1,000 keys: like years of settings and photo paths.
        for (int i = 0; i < 100000; ++i)
            file.write(
                BoxFrame::encode(QStringLiteral("photoPath%1").arg(i % 1000),
                                 QStringLiteral("C:/orders/1234/Settings/picture-%1.jpg").arg(i)));
    }
};

BigBox &bigBox()
{
    static BigBox box;
    return box;
}

void BM_OpenBox(benchmark::State &state)
{
    BigBox &box = bigBox();
    for (auto _ : state) {
        BoxStore store;
        store.setHomeFolder(box.dir.path());
        QString error;
        benchmark::DoNotOptimize(store.openBox("100000", &error));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(box.dataFile).size());
}

void BM_PlainRead(benchmark::State &state)
{
    BigBox &box = bigBox();
    for (auto _ : state) {
        QFile file(box.dataFile);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(box.dataFile).size());
}

} // namespace

BENCHMARK(BM_OpenBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
