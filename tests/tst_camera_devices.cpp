#include "camera/camera_wait.h"
#include "camera/live_view_frame.h"
#include "camera/qt_camera_device.h"
#include "camera/simulated_camera_device.h"
#include "idle_camera_device.h"
#include "imaging/image_codec.h"
#include "synthetic_photo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVideoSink>
#include <cmath>
#include <qcorotask.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs a device's wait to its end and notes how it ended: "done", or the CameraError's text.
template <typename T> QCoro::Task<> noteEnd(QCoro::Task<T> wait, QString *end)
{
    try {
        co_await std::move(wait);
        *end = QStringLiteral("done");
    } catch (const CameraError &error) {
        *end = QStringLiteral("CameraError: ") + error.description();
    }
}

// Every thread of Qt's global pool held with a job that waits, for as long as it lives.
class QtPoolHeld
{
public:
    QtPoolHeld()
    {
        for (int i = 0; i < m_pool->maxThreadCount(); ++i)
            m_pool->start([this] {
                m_held.release();
                m_letGo.acquire();
            });
        m_isHeld = m_held.tryAcquire(m_pool->maxThreadCount(), 5000);
    }
    ~QtPoolHeld()
    {
        m_letGo.release(m_pool->maxThreadCount());
        m_pool->waitForDone();
    }
    bool isHeld() const { return m_isHeld; }

private:
    QThreadPool *m_pool = QThreadPool::globalInstance();
    QSemaphore m_held, m_letGo;
    bool m_isHeld = false;
};

// The mean difference of two images of one size, per 8-bit channel.
double meanDifference(const QImage &a, const QImage &b)
{
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

} // namespace

class TestCameraDevices : public QObject
{
    Q_OBJECT

private slots:
    void simulatedCamera()
    {
        QTemporaryDir dir;
        SimulatedCameraDevice camera(dir.path(), {.size = QSize(800, 600), .openDelay = {}});
        QVideoSink sink;
        camera.setPreviewSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QCOMPARE(camera.previewSize(), QSize());
        QCoro::waitFor(camera.initialize());
        QVERIFY(camera.isInitialized());
        QCOMPARE(camera.previewSize(), QSize(800, 600));
        QTRY_VERIFY(frames.size() >= 2);
        QCOMPARE(sink.videoFrame().size().width() * 600, sink.videoFrame().size().height() * 800);

        const QString file = QCoro::waitFor(camera.takePicture());
        QCOMPARE(QFileInfo(file).path(), dir.path());
        QFile picture(file);
        QVERIFY(picture.open(QIODevice::ReadOnly));
        const auto decoded = ImageCodec::decode(picture.readAll());
        QVERIFY(decoded);
        QCOMPARE(decoded->image.size(), QSize(800, 600));
        if (const QString folder = qEnvironmentVariable("FENNIC_SCREENSHOTS"); !folder.isEmpty())
            decoded->image.save(folder + "/simulated-camera.png");

        QCoro::waitFor(camera.release());
        QCoro::waitFor(camera.release()); // a second release does nothing
        QVERIFY(!camera.isInitialized());
    }

    // A camera costs the kiosk none of Qt's threads: with every thread of Qt's global pool held,
    // on which the software renderer's fills wait, the simulated camera still shows its preview
    // and takes its picture (Qt's raster engine would hand the fills of its frames to that pool).
    void simulatedCameraNeedsNoThreadOfQts()
    {
        QtPoolHeld held;
        QVERIFY(held.isHeld());
        QTemporaryDir dir;
        SimulatedCameraDevice camera(dir.path(), {.size = QSize(1200, 900), .openDelay = {}});
        QVideoSink sink;
        camera.setPreviewSink(&sink);
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QCoro::waitFor(camera.initialize());
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2, 5000);
        QString end;
        QCoro::Task<> picture = noteEnd(camera.takePicture(), &end);
        QTRY_COMPARE_WITH_TIMEOUT(end, QString("done"), 5000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        QCoro::waitFor(camera.release());
    }

    // A live-view frame is decoded at the largest of TurboJPEG's fast scales (1, 1/2, 1/4, 1/8)
    // that fits the preview, never enlarged, and shows what a full decode scaled down shows.
    void liveViewFrameFits_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("fitted");

        QTest::newRow("smaller than the preview") << QSize(1024, 680) << QSize(1024, 680);
        QTest::newRow("the preview's size") << QSize(1200, 800) << QSize(1200, 800);
        QTest::newRow("twice the preview, at 1/2") << QSize(2400, 1600) << QSize(1200, 800);
        QTest::newRow("1920 x 1280, at 1/2") << QSize(1920, 1280) << QSize(960, 640);
        QTest::newRow("3000 x 2000, at 1/4") << QSize(3000, 2000) << QSize(750, 500);
        QTest::newRow("6000 x 4000, at 1/8") << QSize(6000, 4000) << QSize(750, 500);
        QTest::newRow("upright, at 1/2") << QSize(800, 1200) << QSize(400, 600);
        QTest::newRow("odd sides rounded up, at 1/2") << QSize(1921, 1281) << QSize(961, 641);
    }

    void liveViewFrameFits()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, fitted);
        const QSize preview(1200, 800);
        const QImage picture = syntheticPhoto(frame.width(), frame.height(), 7);
        const QByteArray jpeg = cameraJpeg(picture);
        const std::optional<QVideoFrame> decoded = LiveViewFrame::decode(jpeg, preview);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), fitted);
        QCOMPARE(LiveViewFrame::fittedSize(frame, preview), fitted);
        const QImage shown = decoded->toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            ImageCodec::decode(jpeg)
                ->image.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(meanDifference(shown, expected) < 6, true);
        for (int x : {0, shown.width() - 1})
            QCOMPARE(qAlpha(shown.pixel(x, shown.height() - 1)), 255);
    }

    // A frame that is no JPEG, or one whose header declares more than the decoder's limits,
    // gives no frame; the next sound one decodes.
    void liveViewFrameRefusesBadBytes()
    {
        const QByteArray sound = cameraJpeg(syntheticPhoto(320, 200, 3));
        QVERIFY(!LiveViewFrame::decode("not a picture", QSize(1200, 800)));
        QVERIFY(!LiveViewFrame::decode(sound.left(40), QSize(1200, 800)));
        QByteArray huge = sound;
        const qsizetype frameHeader = huge.indexOf("\xff\xc0");
        QVERIFY(frameHeader > 0);
        huge[frameHeader + 5] = char(0x7f); // 32512 lines
        huge[frameHeader + 7] = char(0x7f); // of 32512 pixels
        QVERIFY(!LiveViewFrame::decode(huge, QSize(1200, 800)));
        QCOMPARE(LiveViewFrame::decode(sound, QSize(1200, 800))->size(), QSize(320, 200));
    }

    // With every thread of Qt's global pool held, a large live-view frame still decodes.
    void liveViewFrameNeedsNoThreadOfQts()
    {
        const QByteArray jpeg = cameraJpeg(syntheticPhoto(1920, 1280, 9));
        QtPoolHeld held;
        QVERIFY(held.isHeld());
        std::optional<QVideoFrame> decoded;
        std::thread camera([&] { decoded = LiveViewFrame::decode(jpeg, QSize(1200, 800)); });
        QTRY_VERIFY_WITH_TIMEOUT(decoded.has_value(), 5000);
        camera.join();
    }

    // The scene moves: pictures taken moments apart differ, and a picture is the scene its
    // preview shows.
    void simulatedSceneMoves()
    {
        QImage first(400, 300, QImage::Format_RGB32), later(400, 300, QImage::Format_RGB32);
        SimulatedCameraDevice::paintScene(first, 1.0);
        SimulatedCameraDevice::paintScene(later, 1.2);
        QVERIFY(first != later);
        QImage again(400, 300, QImage::Format_RGB32);
        SimulatedCameraDevice::paintScene(again, 1.0);
        QCOMPARE(again, first);
        // Its guest in the middle, skin-coloured, over a backdrop that is not.
        QCOMPARE(first.pixel(first.width() / 2 + int(std::sin(1.1) * 8), 126), qRgb(240, 200, 170));
        QVERIFY(first.pixel(5, 5) != qRgb(240, 200, 170));
    }

    // The capture screen lets its camera go mid-series: a wait in progress ends with an error
    // and leaves no picture behind. The open delay is far past the test's patience, so only the
    // device's going can end the opening wait in time.
    void simulatedCameraGoesDuringAWait_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");

        for (const char *how : {"destroyed", "released"}) {
            QTest::addRow("initialize, %s", how)
                << "initialize" << how
                << "CameraError: The camera was closed while it was opening.";
            QTest::addRow("takePicture, %s", how)
                << "takePicture" << how
                << "CameraError: The camera was closed while it was taking the picture.";
        }
    }

    void simulatedCameraGoesDuringAWait()
    {
        QFETCH(QString, call);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        auto camera = std::make_unique<SimulatedCameraDevice>(
            dir.path(),
            SimulatedCameraDevice::Options{.size = QSize(800, 600),
                                           .openDelay = call == "initialize" ? 600s : 0s});
        QString end;
        QCoro::Task<> waiting;
        if (call == "initialize") {
            waiting = noteEnd(camera->initialize(), &end);
        } else {
            QCoro::waitFor(camera->initialize());
            waiting = noteEnd(camera->takePicture(), &end);
        }
        QVERIFY(end.isEmpty());

        if (how == "destroyed") {
            camera.reset();
        } else {
            QCoro::waitFor(camera->release());
            QVERIFY(!camera->isInitialized());
        }
        QTRY_COMPARE(end, expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        if (camera)
            QVERIFY(!camera->isInitialized());
    }

    // The waits of both devices: each ends once, from the event loop, and a device that is
    // released or destroyed ends it whatever its time-out, even after the event came.
    void waitEnds_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<CameraWait::Outcome>("outcome");

        QTest::newRow("event") << "event" << CameraWait::Outcome::Ended;
        QTest::newRow("time-out") << "" << CameraWait::Outcome::TimedOut;
        QTest::newRow("release") << "release" << CameraWait::Outcome::Closed;
        QTest::newRow("destruction") << "destroy" << CameraWait::Outcome::Closed;
        QTest::newRow("event, then destruction") << "event destroy" << CameraWait::Outcome::Closed;
        QTest::newRow("event, then release") << "event release" << CameraWait::Outcome::Closed;
    }

    void waitEnds()
    {
        QFETCH(QString, events);
        QFETCH(CameraWait::Outcome, outcome);
        auto device = std::make_unique<IdleCameraDevice>();
        // Only the time-out row may end by its time-out within the test's patience.
        CameraWait wait(device.get(), events.isEmpty() ? 20ms : 600s);
        std::optional<CameraWait::Outcome> result;
        const auto waiting = [](CameraWait *wait,
                                std::optional<CameraWait::Outcome> *result) -> QCoro::Task<> {
            *result = co_await wait->outcome();
        }(&wait, &result);

        for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
            if (event == "event")
                wait.end();
            else if (event == "release")
                device->release(); // ends at once; no event loop runs between the events
            else
                device.reset();
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, outcome);
    }

    // No camera here: what the Qt device does without one.
    void qtCameraWithoutHardware()
    {
        QTemporaryDir dir;
        QString end;
        {
            QtCameraDevice camera(QCameraDevice(), dir.path());
            const auto opening = noteEnd(camera.initialize(), &end);
            QTRY_COMPARE(end, QStringLiteral("CameraError: The camera is not available."));
            QVERIFY(!camera.isInitialized());
            QCOMPARE(camera.previewSize(), QSize());
            const auto capture = noteEnd(camera.takePicture(), &end);
            QTRY_COMPARE(end, QStringLiteral("CameraError: The camera is not open."));
            QCoro::waitFor(camera.release());
            QCoro::waitFor(camera.release());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestCameraDevices)
#include "tst_camera_devices.moc"
