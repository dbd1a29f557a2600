#include "camera/camera_wait.h"
#include "camera/qt_camera_device.h"
#include "camera/simulated_camera_device.h"
#include "idle_camera_device.h"
#include "imaging/image_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>
#include <qcorotask.h>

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
