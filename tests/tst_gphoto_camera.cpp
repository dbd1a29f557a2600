// The libgphoto2 camera device against libgphoto2's virtual camera (a Nikon D750 on the virtual
// USB port, with live view and the faults of its control file): pictures, live view, and every
// failure ending in bounded time, as a CameraError or as the camera lost.
#include "camera/gphoto_camera_device.h"
#include "camera/gphoto_drivers.h"
#include "camera/gphoto_open_advice.h"
#include "camera/gphoto_worker.h"
#include "camera/hybrid_camera_device.h"
#include "synthetic_photo.h"
#include "test_files.h"
#include "virtual_camera_card.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <gphoto2/gphoto2.h>
#include <optional>
#include <qcorotask.h>

using namespace std::chrono_literals;

namespace {

// ptp2's own time-outs, shortened from 20 s and 100 s; the device's bounds below are shorter
// still, so a stalled call meets the device's bound first. ptp2 keeps a property it read for 2 s
// (its cachetime): here it reads each afresh, so that a battery level set is read at once.
int ptp2Setting(char *id, char *key, char *value, void *)
{
    if (qstrcmp(id, "ptp2") != 0) {
        qstrcpy(value, "");
        return GP_ERROR;
    }
    const bool timeout =
        qstrcmp(key, "normal_timeout") == 0 || qstrcmp(key, "capture_timeout") == 0;
    const bool cache = qstrcmp(key, "cachetime") == 0;
    qstrcpy(value, timeout ? "3000" : cache ? "0" : "");
    return timeout || cache ? GP_OK : GP_ERROR;
}

GphotoCameraDevice::Options shortBounds()
{
    GphotoCameraDevice::Options options;
    options.openBound = 2s;
    options.captureBound = 1500ms;
    options.frameBound = 1s;
    options.closeBound = 300ms;
    return options;
}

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

// The CameraError's description, or "no error". (QCoro::waitFor never returns from a task that
// throws.)
template <typename T> QString errorOf(QCoro::Task<T> wait)
{
    QString end;
    auto noting = noteEnd(std::move(wait), &end);
    if (!QTest::qWaitFor([&end] { return !end.isEmpty(); }, 20000))
        return QStringLiteral("no end");
    const QLatin1String prefix("CameraError: ");
    return end.startsWith(prefix) ? end.mid(prefix.size()) : QStringLiteral("no error");
}

// The picture's bytes, or its CameraError's text.
QByteArray photoOf(QCoro::Task<QString> picture)
{
    QString file;
    auto noting = [](QCoro::Task<QString> picture, QString *file) -> QCoro::Task<> {
        try {
            *file = co_await std::move(picture);
        } catch (const CameraError &error) {
            *file = QStringLiteral("CameraError: ") + error.description();
        }
    }(std::move(picture), &file);
    if (!QTest::qWaitFor([&file] { return !file.isEmpty(); }, 20000))
        return "no end";
    return file.startsWith("CameraError: ") ? file.toUtf8() : readFile(file);
}

// The live-view frames are told apart by their width.
int frameWidth(int frame)
{
    return 160 + 16 * frame;
}

constexpr int liveViewFrames = 4;

} // namespace

class TestGphotoCamera : public QObject
{
    Q_OBJECT

    std::optional<VirtualCameraCard> m_card;
    QByteArray m_photo;

    QString pictures() const { return m_card->path("pictures"); }

    void setControl(const QString &rules) { QVERIFY(m_card->setControl(rules)); }

    std::unique_ptr<GphotoCameraDevice> openCamera()
    {
        auto camera = std::make_unique<GphotoCameraDevice>(pictures(), shortBounds());
        if (const QString error = errorOf(camera->initialize()); error != "no error")
            QTest::qFail(qPrintable("cannot open the camera: " + error), __FILE__, __LINE__);
        return camera;
    }

    // Every connection closed: the virtual card counts its pictures while one is open.
    void waitForTheCameraThreads()
    {
        QTRY_COMPARE_WITH_TIMEOUT(GphotoWorker::runningThreads(), 0, 10000);
    }

private slots:
    void initTestCase()
    {
        m_photo = cameraJpeg(syntheticPhoto(1200, 800, 5));
        QList<QByteArray> frames;
        for (int i = 0; i < liveViewFrames; ++i)
            frames << cameraJpeg(syntheticPhoto(frameWidth(i), 120, 11 + i));
        m_card.emplace(QList<QByteArray>{m_photo}, frames, GPHOTO2_VUSB, GPHOTO2_CAMLIBS);
        QVERIFY(m_card->isValid());
        gp_setting_set_get_func(&ptp2Setting, nullptr);
    }

    void init() { QDir(pictures()).removeRecursively(); }

    void cleanup()
    {
        setControl({});
        waitForTheCameraThreads();
    }

    void listsTheNikon()
    {
        const QList<CameraDescription> cameras =
            QCoro::waitFor(GphotoCameraProvider().availableCameras());
        QCOMPARE(cameras.size(), 1);
        QCOMPARE(cameras[0].name, QStringLiteral("Nikon DSC D750"));
    }

    // The real USB port driver, and no DSLR on the bus (Wine passes no USB device through): the
    // drivers load, "auto" finds no DSLR and lists the webcams, as "webcam" does.
    void autoWithoutADslr()
    {
        const QByteArray virtualPort = qgetenv("IOLIBS");
        qputenv("IOLIBS", QDir::toNativeSeparators(GPHOTO2_IOLIBS).toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("IOLIBS", virtualPort); });
        const GphotoDrivers drivers = loadGphotoDrivers(GPHOTO2_CAMLIBS, GPHOTO2_IOLIBS);
        QVERIFY2(drivers.failures.isEmpty(), qPrintable(drivers.failures.join("; ")));
        QCOMPARE(drivers.cameraDrivers, QStringList{"ptp2"});
        QVERIFY(drivers.portDrivers.contains("usb1"));
        if (!QCoro::waitFor(GphotoCameraProvider().availableCameras()).isEmpty())
            QSKIP("a DSLR is connected to this machine");
        const auto names = [](const QString &choice) {
            QStringList listed;
            const QList<CameraDescription> cameras =
                QCoro::waitFor(makeCameraProvider("auto", choice)->availableCameras());
            for (const CameraDescription &camera : cameras)
                listed << camera.id;
            return listed;
        };
        QCOMPARE(names("dslr"), QStringList());
        QCOMPARE(names("auto"), names("webcam"));
    }

    // The configuration's camera key picks the cameras listed; the Nikon listed opens as a DSLR.
    void chosenCameras_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("nikonListed");

        QTest::newRow("auto") << "auto" << true;
        QTest::newRow("dslr") << "dslr" << true;
        QTest::newRow("the Nikon by its model") << "Nikon DSC D750" << true;
        QTest::newRow("another model") << "Canon EOS 5D Mark IV" << false;
        QTest::newRow("webcam") << "webcam" << false;
    }

    void chosenCameras()
    {
        QFETCH(QString, choice);
        QFETCH(bool, nikonListed);

        const auto provider = makeCameraProvider("auto", choice);
        const QList<CameraDescription> cameras = QCoro::waitFor(provider->availableCameras());
        const bool nikon = std::any_of(cameras.begin(), cameras.end(), [](const auto &camera) {
            return camera.name == QLatin1String("Nikon DSC D750");
        });
        QCOMPARE(nikon, nikonListed);
        if (!nikonListed)
            return;
        QCOMPARE(cameras.size(), 1);
        std::unique_ptr<CameraDevice> camera = provider->createDevice(cameras[0], pictures());
        // Paired with the webcams for a preview should it have no live view.
        QVERIFY(qobject_cast<HybridCameraDevice *>(camera.get()));
        QCOMPARE(errorOf(camera->initialize()), QStringLiteral("no error"));
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        QCoro::waitFor(camera->release());
    }

    // Three pictures, each the card's JPEG byte for byte, each in a file of its own named by its
    // capture time; no temporary left beside them.
    void threePicturesWhole()
    {
        auto camera = openCamera();
        QVERIFY(camera->isInitialized());
        QVERIFY(!camera->previewSize().isEmpty());
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            const QString file = QCoro::waitFor(camera->takePicture());
            QCOMPARE(QFileInfo(file).path(), pictures());
            QVERIFY2(QFileInfo(file).fileName().startsWith("CAP_"), qPrintable(file));
            QVERIFY(readFile(file) == m_photo);
            files << QFileInfo(file).fileName();
        }
        files.sort();
        QCOMPARE(filesIn(pictures()), files);
        QCoro::waitFor(camera->release());
        QVERIFY(!camera->isInitialized());
    }

    // The live view's frames reach the sink in the camera's order (ptp2 drops the first), at the
    // pace of a camera that gives 25 a second; a picture taken meanwhile is the card's. A frame
    // the sink had no time for is skipped, never shown late.
    void liveViewReachesTheSink()
    {
        setControl("stall 0x9203 40");
        auto camera = openCamera();
        QVideoSink sink;
        QList<int> shown;
        connect(&sink, &QVideoSink::videoFrameChanged, this, [&shown](const QVideoFrame &frame) {
            shown << (frame.width() - 160) / 16;
            QCOMPARE(frame.height(), 120);
        });
        camera->setPreviewSink(&sink);
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 6, 10000);
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        const int before = int(shown.size());
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= before + 3, 10000);
        camera->setPreviewSink(nullptr);
        const quint64 dropped = camera->framesDropped();
        qInfo() << "frames shown:" << shown << "received:" << camera->framesReceived()
                << "dropped:" << dropped;
        QVERIFY(quint64(shown.size()) + dropped <= camera->framesReceived());
        if (dropped > 0)
            return; // the order of the frames shown is then that of the frames kept
        QCOMPARE(shown[0], 1);
        for (int i = 1; i < shown.size(); ++i)
            QCOMPARE(shown[i], (shown[i - 1] + 1) % liveViewFrames);
        QCoro::waitFor(camera->release());
    }

    // What the camera reports of itself, as ptp2 reads it from the virtual camera: its model and
    // port, its BatteryLevel property (by the "batterylevel" widget), the card's free space, and
    // whether a live-view frame comes.
    void readsWhatTheCameraReports_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("liveView");
        QTest::addColumn<QString>("battery"); // the camera's words
        QTest::addColumn<int>("percent");     // -1: none
        QTest::addColumn<bool>("cardFull");
        QTest::addColumn<int>("frame"); // the live-view frame's result code

        QTest::newRow("as the camera comes") << "" << true << "50%" << 50 << false << GP_OK;
        QTest::newRow("battery low") << "battery 15" << true << "15%" << 15 << false << GP_OK;
        QTest::newRow("battery full") << "battery 100" << true << "100%" << 100 << false << GP_OK;
        QTest::newRow("battery flat") << "battery 0" << true << "0%" << 0 << false << GP_OK;
        QTest::newRow("no battery level reported")
            << "battery none" << true << "" << -1 << false << GP_OK;
        QTest::newRow("card full") << "card-full" << true << "50%" << 50 << true << GP_OK;
        QTest::newRow("no live view")
            << "" << false << "50%" << 50 << false << int(GP_ERROR_NOT_SUPPORTED);
    }

    void readsWhatTheCameraReports()
    {
        QFETCH(QString, control);
        QFETCH(bool, liveView);
        QFETCH(QString, battery);
        QFETCH(int, percent);
        QFETCH(bool, cardFull);
        QFETCH(int, frame);

        if (!liveView)
            QVERIFY(m_card->setLiveView(false));
        const auto restore = qScopeGuard([&] {
            if (!liveView)
                m_card->setLiveView(true);
        });
        setControl(control);
        auto camera = openCamera();
        std::optional<GphotoFacts> facts;
        auto reading = [](GphotoCameraDevice &camera,
                          std::optional<GphotoFacts> *facts) -> QCoro::Task<> {
            *facts = co_await camera.readFacts(true);
        }(*camera, &facts);
        QTRY_VERIFY_WITH_TIMEOUT(facts.has_value(), 10000);
        QCOMPARE(facts->camera.model, QStringLiteral("Nikon DSC D750"));
        QCOMPARE(facts->camera.port, QStringLiteral("usb:001,001"));
        QCOMPARE(facts->state.battery, battery);
        QCOMPARE(facts->state.batteryPercent, percent < 0 ? std::nullopt : std::optional(percent));
        QCOMPARE(facts->state.cardFull, cardFull);
        // The virtual card: 0x21212121 bytes free (as whole KiB) and 150 pictures, or none.
        QCOMPARE(facts->state.freeBytes, cardFull ? 0 : qint64(0x21212121) / 1024 * 1024);
        QCOMPARE(facts->state.freePictures, cardFull ? 0 : 150);
        QVERIFY(facts->liveView.has_value());
        QCOMPARE(facts->liveView->code, frame);
        if (frame == GP_OK)
            QCOMPARE(QImage::fromData(facts->liveView->data).width(), frameWidth(1));
        // The kiosk's readings have the battery too.
        QCOMPARE(camera->readings().batteryPercent, facts->state.batteryPercent);
        QCoro::waitFor(camera->release());
    }

    // The readings the booth's status carries follow the camera: the battery read after each
    // picture, the last picture's shutter-to-file time, and the live view's pace while it runs.
    // Each picture is deleted on the card.
    void readingsFollowTheCamera()
    {
        setControl("battery 64\nstall 0x9203 40");
        auto camera = openCamera();
        QSignalSpy changed(camera.get(), &CameraDevice::readingsChanged);
        QTRY_COMPARE_WITH_TIMEOUT(camera->readings().batteryPercent, std::optional(64), 5000);
        QVERIFY(!camera->readings().shutterToFileMs);
        QVERIFY(!camera->readings().liveViewFps);

        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        const std::optional<GphotoPictureReport> picture = camera->lastPicture();
        QVERIFY(picture);
        QCOMPARE(camera->readings().shutterToFileMs, picture->toFile().count());
        QVERIFY2(picture->cardPath.startsWith("/store_00010001/"), qPrintable(picture->cardPath));
        QVERIFY2(picture->cardPath.endsWith(".JPG") || picture->cardPath.endsWith(".jpg"),
                 qPrintable(picture->cardPath));
        QCOMPARE(picture->deleteFailure, QString());

        setControl("battery 12\nstall 0x9203 40");
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        QTRY_COMPARE_WITH_TIMEOUT(camera->readings().batteryPercent, std::optional(12), 5000);

        QVideoSink sink;
        camera->setPreviewSink(&sink);
        QTRY_VERIFY_WITH_TIMEOUT(camera->readings().liveViewFps.has_value(), 10000);
        QVERIFY(*camera->readings().liveViewFps > 0);
        camera->setPreviewSink(nullptr);
        QVERIFY(changed.size() >= 4); // the battery twice, a picture twice, the pace
        QCoro::waitFor(camera->release());
        // Kept once the camera is closed.
        QCOMPARE(camera->readings().batteryPercent, std::optional(12));
    }

    // A picture asked for while a live-view frame is on its way waits for that frame's fetch
    // alone: the frame is let go of undecoded (counted as dropped) and the next one is shown.
    // The battery read after the picture waits for its frame instead.
    void pictureGoesBeforeTheFrameInFlight()
    {
        setControl("stall 0x9203 300");
        auto camera = openCamera();
        QVideoSink sink;
        QList<int> shown;
        connect(&sink, &QVideoSink::videoFrameChanged, this,
                [&shown](const QVideoFrame &frame) { shown << (frame.width() - 160) / 16; });
        camera->setPreviewSink(&sink);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QTest::qWait(100); // the next frame's answer is held back now
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 2, 10000);
        camera->setPreviewSink(nullptr);
        QCOMPARE(camera->framesDropped(), quint64(1));
        QCOMPARE(shown.mid(0, 2), QList<int>({1, 3}));
        QCoro::waitFor(camera->release());
    }

    // Without frames in liveview/ the camera has no live view: it says it has no preview, the
    // pictures work.
    void withoutLiveView()
    {
        QVERIFY(m_card->setLiveView(false));
        auto camera = openCamera();
        QVideoSink sink;
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        QVERIFY(camera->hasPreview());
        camera->setPreviewSink(&sink);
        QTRY_VERIFY(!camera->hasPreview());
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        QVERIFY(camera->isInitialized());
        QCOMPARE(frames.size(), 0);
        QCoro::waitFor(camera->release());
        QVERIFY(m_card->setLiveView(true));
    }

    void noCamera()
    {
        setControl("gone");
        QVERIFY(QCoro::waitFor(GphotoCameraProvider().availableCameras()).isEmpty());
        GphotoCameraDevice camera(pictures(), shortBounds());
        const QString error = errorOf(camera.initialize());
        QVERIFY2(error.startsWith("The camera could not be opened: No camera is connected."),
                 qPrintable(error));
        QVERIFY(!camera.isInitialized());
    }

    // A camera listed but not opened: the advice that the open's error code calls for. On Windows
    // libusb opens no device that Windows' own MTP driver holds (LIBUSB_ERROR_NOT_SUPPORTED,
    // which libgphoto2's USB port driver passes on) and claims no interface of it
    // (GP_ERROR_IO_USB_CLAIM); elsewhere a claim fails while another program holds the camera.
    void openAdvice_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("advice"); // a part of it; empty: none

        QTest::newRow("Windows: the device's driver is not WinUSB")
            << GP_ERROR_NOT_SUPPORTED << true << "switch the camera's driver to WinUSB with Zadig";
        QTest::newRow("Windows: the camera's interface cannot be claimed")
            << GP_ERROR_IO_USB_CLAIM << true << "switch the camera's driver to WinUSB with Zadig";
        QTest::newRow("Windows: a camera that does not answer") << GP_ERROR_TIMEOUT << true << "";
        QTest::newRow("Windows: a camera gone") << GP_ERROR_IO_USB_FIND << true << "";
        QTest::newRow("Windows: a camera busy") << GP_ERROR_CAMERA_BUSY << true << "";
        QTest::newRow("Linux: the interface claimed by another program")
            << GP_ERROR_IO_USB_CLAIM << false << "another program holds it";
        QTest::newRow("Linux: the port locked by another program")
            << GP_ERROR_IO_LOCK << false << "another program holds it";
        QTest::newRow("Linux: not supported names no holder")
            << GP_ERROR_NOT_SUPPORTED << false << "";
        QTest::newRow("Linux: a camera that does not answer") << GP_ERROR_TIMEOUT << false << "";
    }

    void openAdvice()
    {
        QFETCH(int, code);
        QFETCH(bool, windows);
        QFETCH(QString, advice);

        const QString given = gphotoOpenAdvice(code, windows);
        if (advice.isEmpty())
            QCOMPARE(given, QString());
        else
            QVERIFY2(given.contains(advice), qPrintable(given));
        if (windows && !advice.isEmpty())
            QVERIFY2(given.contains("README"), qPrintable(given));
    }

    // A capture the camera refuses is a CameraError; the camera stays open and takes the next.
    void captureError_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("description");

        QTest::newRow("busy") << "fail 0x100E 0x2019"
                              << "The camera could not take the picture: ";
        QTest::newRow("download fails") << "fail 0x1009 0x2002"
                                        << "The camera could not take the picture: ";
        QTest::newRow("card full") << "card-full"
                                   << "The camera's memory card is full. ";
    }

    void captureError()
    {
        QFETCH(QString, control);
        QFETCH(QString, description);

        auto camera = openCamera();
        QSignalSpy lost(camera.get(), &CameraDevice::lost);
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        setControl(control);
        const QString error = errorOf(camera->takePicture());
        qInfo().noquote() << error;
        QVERIFY2(error.startsWith(description), qPrintable(error));
        setControl({});
        QVERIFY(camera->isInitialized());
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        QCOMPARE(filesIn(pictures()).size(), 2);
        QCOMPARE(lost.size(), 0);
        QCoro::waitFor(camera->release());
    }

    // A camera that stops answering or goes is lost within its bound, mid-series or while only
    // its live view runs; once it is back, initialize() opens it again on a new connection.
    void lostAndBack_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("liveView");
        QTest::addColumn<QString>("error"); // of the second picture; empty: none taken
        QTest::addColumn<QString>("loss");

        QTest::newRow("shutter stalls")
            << "stall 0x100E forever" << false << "The camera did not answer in time."
            << "The camera did not answer in time.";
        QTest::newRow("download stalls")
            << "stall 0x1009 forever" << true << "The camera did not answer in time."
            << "The camera did not answer in time.";
        QTest::newRow("unplugged at the second shutter")
            << "gone-at 0x100E 2" << false << "The camera was lost: "
            << "The camera was lost: ";
        QTest::newRow("live view stalls")
            << "stall 0x9203 forever" << true << QString() << "The camera did not answer in time.";
        QTest::newRow("unplugged during live view")
            << "gone-at 0x9203 3" << true << QString() << "The camera's live view failed: ";
    }

    void lostAndBack()
    {
        QFETCH(QString, control);
        QFETCH(bool, liveView);
        QFETCH(QString, error);
        QFETCH(QString, loss);

        auto camera = openCamera();
        QSignalSpy lost(camera.get(), &CameraDevice::lost);
        QVideoSink sink;
        QSignalSpy frames(&sink, &QVideoSink::videoFrameChanged);
        if (liveView) {
            camera->setPreviewSink(&sink);
            QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 1, 10000);
        }
        if (!error.isEmpty())
            QCOMPARE(photoOf(camera->takePicture()), m_photo);
        setControl(control);
        if (!error.isEmpty()) {
            const QString second = errorOf(camera->takePicture());
            QVERIFY2(second.startsWith(error), qPrintable(second));
        }
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 10000);
        QVERIFY2(lost[0][0].toString().startsWith(loss), qPrintable(lost[0][0].toString()));
        QVERIFY(!camera->isInitialized());
        QCOMPARE(errorOf(camera->takePicture()), QStringLiteral("The camera is not open."));
        QCOMPARE(filesIn(pictures()).size(), error.isEmpty() ? 0 : 1);

        setControl({});
        waitForTheCameraThreads(); // the stalled call's connection ends at ptp2's own time-out
        QCOMPARE(errorOf(camera->initialize()), QStringLiteral("no error"));
        QCOMPARE(photoOf(camera->takePicture()), m_photo);
        if (liveView) {
            const qsizetype before = frames.size();
            QTRY_VERIFY_WITH_TIMEOUT(frames.size() > before, 10000);
        }
        QCOMPARE(lost.size(), 1);
        QCoro::waitFor(camera->release());
    }

    // Released while its camera hangs in a call, the device lets the call go: the picture ends
    // with a CameraError and release() returns, the camera's thread still stuck; nothing is
    // written when the call returns at last.
    void releaseWhileACallHangs()
    {
        auto camera = openCamera();
        setControl("stall 0x1009 forever");
        QString end;
        auto picture = noteEnd(camera->takePicture(), &end);
        QTest::qWait(200);
        QVERIFY(end.isEmpty());
        QString released;
        auto release = noteEnd(camera->release(), &released);
        QTRY_COMPARE(released, QStringLiteral("done"));
        QCOMPARE(end, QStringLiteral("CameraError: The camera was closed while it was taking the "
                                     "picture."));
        QCOMPARE(GphotoWorker::runningThreads(), 1);
        camera.reset();
        setControl({});
        waitForTheCameraThreads();
        QCOMPARE(filesIn(pictures()), QStringList());
    }
};

QTEST_MAIN(TestGphotoCamera)
#include "tst_gphoto_camera.moc"
