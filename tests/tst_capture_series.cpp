#include "camera/capture_series.h"
#include "imaging/image_error.h"
#include "imaging/strip_creator.h"
#include "imaging/strip_geometry.h"
#include "kiosk_log_recorder.h"
#include "test_files.h"

#include <QDir>
#include <QFutureWatcher>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 stripWidth = 1200;
const QColor photoColors[] = {Qt::red, Qt::green, Qt::blue};

bool similar(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <
           48;
}

// The colour at the centre of a strip row's left window.
QRgb windowCentre(const QImage &strip, int row)
{
    const StripGeometry geometry = StripGeometry::forWidth(stripWidth);
    const qint64 half = StripGeometry::photoSideFor(stripWidth) / 2;
    return strip.pixel(int(geometry.leftX + half), int(geometry.rowY(row) + half));
}

// A camera folder, the day's raw and strip folders, and one series on the default frame.
struct SeriesFixture
{
    SeriesFixture(QByteArray stripFrame = readFile(QString(KIOSK_ASSETS) + "/default_strip.jpg"))
        : frame(stripFrame), series(3, {stripFrame, folder.filePath("strip"), stripWidth})
    {
        QDir(folder.path()).mkpath("raw");
        QDir(folder.path()).mkpath("strip");
    }

    // Photo `index` (0 to 2) in its own colour; bigger pictures take their worker longer.
    ProcessImageData photo(int index, QSize size = QSize(64, 48))
    {
        const QString camera = folder.filePath(QStringLiteral("camera%1.jpg").arg(index));
        writeFile(camera, solidJpeg(size.width(), size.height(), photoColors[index]));
        return {camera, folder.filePath("raw"), QStringLiteral("%1.jpg").arg(1000 + index),
                stripWidth};
    }

    // Waits for the strip's future and returns its value; squares counts the squares that had
    // reached the owner by the time the future's end did.
    std::optional<QString> waitForStrip(const QFuture<std::optional<QString>> &strip,
                                        const QSignalSpy *squares = nullptr,
                                        qsizetype *squaresBefore = nullptr)
    {
        QFutureWatcher<std::optional<QString>> watcher;
        bool finished = false;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] {
            finished = true;
            if (squares && squaresBefore)
                *squaresBefore = squares->size();
        });
        watcher.setFuture(strip);
        if (!QTest::qWaitFor([&] { return finished; }, 30000))
            qFatal("the strip's future did not finish");
        return strip.result();
    }

    // The strip of these squares of the raw folder, composed in one call.
    QByteArray stripComposedAtOnce(const QStringList &squareFiles)
    {
        QByteArrayList squares;
        for (const QString &name : squareFiles)
            squares << readFile(folder.filePath("raw/" + name));
        QDir(folder.path()).mkpath("at-once");
        return readFile(
            createPhotoStrip(squares, frame, folder.filePath("at-once"), "strip.jpg", stripWidth));
    }

    QTemporaryDir folder;
    QByteArray frame;
    CaptureSeries series;
};

} // namespace

class TestCaptureSeries : public QObject
{
    Q_OBJECT

private slots:
    // The first photo takes its worker far longer than the two after it: the squares reach the
    // owner as they finish, all of them before the strip, whose rows keep the capture order.
    void photosFinishingOutOfOrder()
    {
        SeriesFixture fixture;
        QSignalSpy squares(&fixture.series, &CaptureSeries::squareReady);
        fixture.series.addPhoto(fixture.photo(0, QSize(6000, 4000)));
        fixture.series.addPhoto(fixture.photo(1));
        fixture.series.addPhoto(fixture.photo(2));
        QCOMPARE(fixture.series.photosAdded(), 3);

        qsizetype squaresBefore = -1;
        const std::optional<QString> strip =
            fixture.waitForStrip(fixture.series.strip(), &squares, &squaresBefore);
        QCOMPARE(squaresBefore, 3);
        QCOMPARE(strip, fixture.folder.filePath("strip/1002.jpg")); // the last photo's name
        QImage firstSquare;
        QVERIFY(firstSquare.loadFromData(squares.first().first().toByteArray()));
        QVERIFY2(!similar(firstSquare.pixel(10, 10), QColor(Qt::red).rgb()),
                 "the big photo was expected to finish last");

        const QImage image(*strip);
        QCOMPARE(image.size(), QSize(1200, 1800));
        for (int row = 0; row < 3; ++row)
            QVERIFY2(similar(windowCentre(image, row), photoColors[row].rgb()),
                     qPrintable(QString("row %1").arg(row)));
        QCOMPARE(filesIn(fixture.folder.filePath("raw")),
                 (QStringList{"1000.jpg", "1001.jpg", "1002.jpg"}));
        // Laid out as the squares came, the strip is byte for byte the one composed at once.
        QCOMPARE(readFile(*strip),
                 fixture.stripComposedAtOnce({"1000.jpg", "1001.jpg", "1002.jpg"}));
    }

    // A photo that cannot be processed is logged and left out: the strip has the other two in
    // their order, and its third window keeps the frame's own pixels.
    void failedPhoto_data()
    {
        QTest::addColumn<int>("failing");
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("last") << 2;
    }

    void failedPhoto()
    {
        QFETCH(int, failing);
        KioskLogRecorder log;
        SeriesFixture fixture;
        QSignalSpy squares(&fixture.series, &CaptureSeries::squareReady);
        QList<QColor> kept;
        for (int index = 0; index < 3; ++index) {
            ProcessImageData photo = fixture.photo(index);
            if (index == failing)
                writeFile(photo.imageFile, "not a picture");
            else
                kept << photoColors[index];
            fixture.series.addPhoto(photo);
        }
        const std::optional<QString> strip = fixture.waitForStrip(fixture.series.strip());
        QVERIFY(strip);
        QTRY_COMPARE(squares.size(), 2);
        QCOMPARE(log.lines().filter("Error processing image: ").size(), 1);

        const QImage image(*strip);
        const QImage frame(QString(KIOSK_ASSETS) + "/default_strip.jpg");
        QVERIFY(similar(windowCentre(image, 0), kept[0].rgb()));
        QVERIFY(similar(windowCentre(image, 1), kept[1].rgb()));
        QVERIFY(similar(windowCentre(image, 2), windowCentre(frame, 2)));
        QStringList squareFiles = filesIn(fixture.folder.filePath("raw"));
        QCOMPARE(squareFiles.size(), 2);
        QCOMPARE(readFile(*strip), fixture.stripComposedAtOnce(squareFiles));
    }

    // The series' owner goes (the capture screen replaced) once every photo is handed over:
    // the strip is still written. Gone before its last photo, it has none.
    void ownerGoneMidSeries_data()
    {
        QTest::addColumn<int>("photos");
        QTest::addColumn<bool>("stripWritten");
        QTest::newRow("after the last photo") << 3 << true;
        QTest::newRow("after the second photo") << 2 << false;
    }

    void ownerGoneMidSeries()
    {
        QFETCH(int, photos);
        QFETCH(bool, stripWritten);
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("raw");
        QDir(folder.path()).mkpath("strip");
        QFuture<std::optional<QString>> strip;
        {
            auto series = std::make_unique<CaptureSeries>(
                3, CaptureSeries::StripFrame{readFile(QString(KIOSK_ASSETS) + "/default_strip.jpg"),
                                             folder.filePath("strip"), stripWidth});
            for (int index = 0; index < photos; ++index) {
                const QString camera = folder.filePath(QStringLiteral("camera%1.jpg").arg(index));
                writeFile(camera, solidJpeg(2000, 1500, photoColors[index]));
                series->addPhoto({camera, folder.filePath("raw"),
                                  QStringLiteral("%1.jpg").arg(1000 + index), stripWidth});
            }
            strip = series->strip();
        } // destroyed while its workers run
        strip.waitForFinished();
        QVERIFY(!strip.isCanceled());
        if (stripWritten) {
            QCOMPARE(strip.result(), folder.filePath("strip/1002.jpg"));
            QCOMPARE(QImage(*strip.result()).size(), QSize(1200, 1800));
        } else {
            QCOMPARE(strip.result(), std::nullopt);
            QCOMPARE(filesIn(folder.filePath("strip")), QStringList());
        }
    }

    // The close control before the composition: no strip, though every photo is squared.
    void abandoned()
    {
        SeriesFixture fixture;
        QSignalSpy squares(&fixture.series, &CaptureSeries::squareReady);
        fixture.series.addPhoto(fixture.photo(0));
        fixture.series.addPhoto(fixture.photo(1));
        fixture.series.abandon();
        fixture.series.addPhoto(fixture.photo(2));
        QCOMPARE(fixture.waitForStrip(fixture.series.strip()), std::nullopt);
        QTRY_COMPARE(squares.size(), 3);
        QCOMPARE(filesIn(fixture.folder.filePath("raw")).size(), 3);
        QCOMPARE(filesIn(fixture.folder.filePath("strip")), QStringList());
    }

    // A frame that cannot be decoded fails the strip with the composition's error; the squares
    // still reach the owner.
    void compositionFails()
    {
        SeriesFixture fixture("not a frame");
        QSignalSpy squares(&fixture.series, &CaptureSeries::squareReady);
        for (int index = 0; index < 3; ++index)
            fixture.series.addPhoto(fixture.photo(index));
        QFuture<std::optional<QString>> strip = fixture.series.strip();
        try {
            strip.waitForFinished(); // throws the composition's error
            QFAIL("the strip's future reported no failure");
        } catch (const ImageError &error) {
            QCOMPARE(error.message(), QString("Failed to decode the strip frame"));
        }
        QTRY_COMPARE(squares.size(), 3);
        QCOMPARE(filesIn(fixture.folder.filePath("strip")), QStringList());
    }

    // Photos past the series' count are not taken.
    void extraPhotoIgnored()
    {
        SeriesFixture fixture;
        for (int index = 0; index < 3; ++index)
            fixture.series.addPhoto(fixture.photo(index));
        ProcessImageData extra = fixture.photo(0);
        extra.fileName = "extra.jpg";
        fixture.series.addPhoto(extra);
        QCOMPARE(fixture.series.photosAdded(), 3);
        QVERIFY(fixture.waitForStrip(fixture.series.strip()));
        QVERIFY(!filesIn(fixture.folder.filePath("raw")).contains("extra.jpg"));
    }
};

QTEST_GUILESS_MAIN(TestCaptureSeries)
#include "tst_capture_series.moc"
