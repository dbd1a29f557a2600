#include "camera/simulated_camera_device.h"
#ifdef GPHOTO2_VUSB
#include "camera/gphoto_camera_device.h"
#include "camera/gphoto_worker.h"
#include "synthetic_photo.h"
#endif
#include "data_model_test_access.h"
#include "delivery/strip_delivery.h"
#include "delivery/upload_queue.h"
#include "fast_capture_timings.h"
#include "kiosk_fixture.h"
#include "kiosk_log_recorder.h"
#include "picture_workers_hold.h"
#include "provider/visit_log.h"
#include "quick_items.h"
#include "screens/camera_win_state.h"
#include "scripted_http_peer.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

using namespace std::chrono_literals;

namespace {

// What a test decides about its cameras, and what it learns from them.
struct CameraControl
{
    bool listed = true;         // false: no camera is listed
    bool opens = true;          // false: each camera fails to open, as one in use does
    int undecodableCapture = 0; // this capture (from 1) writes a file that does not decode
    int made = 0;
    int released = 0;
    int captures = 0;
    int listings = 0;
    QPointer<CameraDevice> latest;
};

// A simulated camera (small and quick to open) under the test's control.
class TestDevice : public CameraDevice
{
public:
    TestDevice(const QString &pictureFolder, std::shared_ptr<CameraControl> control)
        : m_camera(pictureFolder, {.size = QSize(640, 480), .openDelay = 10ms}),
          m_control(std::move(control))
    {
        connect(&m_camera, &CameraDevice::initializedChanged, this,
                &CameraDevice::initializedChanged);
    }

    QCoro::Task<> initialize() override
    {
        if (!m_control->opens)
            throw CameraError(3, "The camera is in use by another application.");
        co_await m_camera.initialize();
    }
    bool isInitialized() const override { return m_camera.isInitialized(); }
    QSize previewSize() const override { return m_camera.previewSize(); }
    QCoro::Task<QString> takePicture() override
    {
        // The simulated camera's wait throws, without touching it, when it goes meanwhile.
        const QString file = co_await m_camera.takePicture();
        if (++m_control->captures == m_control->undecodableCapture)
            writeFile(file, "not a picture");
        co_return file;
    }
    QCoro::Task<> release() override
    {
        co_await m_camera.release();
        ++m_control->released;
        emit released();
    }
    void setPreviewSink(QVideoSink *sink) override { m_camera.setPreviewSink(sink); }

private:
    SimulatedCameraDevice m_camera;
    std::shared_ptr<CameraControl> m_control;
};

class TestCameras : public CameraProvider
{
public:
    explicit TestCameras(std::shared_ptr<CameraControl> control) : m_control(std::move(control)) {}
    QList<CameraDescription> availableCameras() const override
    {
        ++m_control->listings;
        if (!m_control->listed)
            return {};
        return {{"front", "Front camera"}, {"booth", "Booth camera"}};
    }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override
    {
        if (camera.id != "booth") // the last camera listed
            qFatal("the camera screen opened %s", qPrintable(camera.id));
        auto device = std::make_unique<TestDevice>(pictureFolder, m_control);
        ++m_control->made;
        m_control->latest = device.get();
        return device;
    }

private:
    std::shared_ptr<CameraControl> m_control;
};

// A kiosk booked for event 1234 ("ev", default strip frame 1200 wide) in the given mode, whose
// route stack holds the booking form, the start screen and the capture screen; its cameras are
// the test's. Its strips go to the fixture's service unless `photoBaseUrl` names another.
struct CameraScreen
{
    explicit CameraScreen(VisitRecord::Mode mode = VisitRecord::Mode::normal,
                          const QUrl &photoBaseUrl = {})
    {
        if (mode != VisitRecord::Mode::normal || !photoBaseUrl.isEmpty()) {
            AppConfig config = kiosk.context->config();
            config.qrOnly = mode == VisitRecord::Mode::qrOnly;
            config.printOnly = mode == VisitRecord::Mode::printOnly;
            KioskSettings settings = kiosk.context->settings();
            if (!photoBaseUrl.isEmpty())
                settings.photoBaseUrl = photoBaseUrl;
            kiosk.context = std::make_unique<AppContext>(config, settings);
        }
        context()->setCameraProvider(std::make_unique<TestCameras>(cameras));
        if (!QCoro::waitFor(context()->dataModel()->downloadSettings("1234")))
            qFatal("booking 1234 failed");
        Navigator *navigator = context()->navigator();
        navigator->start();
        navigator->push(Screen::StartScreen);
        navigator->push(Screen::FotoScreen);
        state->setTimings(fastCaptureTimings());
        // What the guest sees, in order: each countdown value and each photo as it arrives.
        QObject::connect(state.get(), &CameraWinState::showGetReadyChanged, state.get(), [this] {
            if (state->showGetReady())
                events << QStringLiteral("ready");
        });
        QObject::connect(state.get(), &CameraWinState::countdownChanged, state.get(),
                         [this] { events << QString::number(state->countdown()); });
        QObject::connect(context()->fotoModel(), &FotoModel::changed, state.get(), [this] {
            const QStringList paths = context()->fotoModel()->imagePathList();
            if (paths.size() > photos.size())
                events << QStringLiteral("photo");
            photos = paths;
        });
    }

    QString raw() const { return context()->dataModel()->path(Path::raw); }
    QString strip() const { return context()->dataModel()->path(Path::strip); }
    QString order() const { return context()->dataModel()->path(Path::order); }
    QList<VisitRecord> visitLog() const
    {
        return readVisitLog(order(), nullptr).value_or(VisitLogContents()).visits;
    }
    QStringList stack() const { return context()->navigator()->stack(); }

    AppContext *context() const { return kiosk.context.get(); }

    KioskFixture kiosk;
    std::shared_ptr<CameraControl> cameras = std::make_shared<CameraControl>();
    std::unique_ptr<CameraWinState> state = std::make_unique<CameraWinState>();
    QStringList events;
    QStringList photos;
};

// CameraWin filling a 600 x 600 window, as the capture screen's large frame holds it. Its state
// takes `timings` before the view is complete, that is before the camera opens.
struct CameraWinView
{
    explicit CameraWinView(AppContext *context,
                           std::optional<CaptureTimings> timings = std::nullopt)
    {
        context->attachTo(&engine);
        QQmlComponent component(&engine);
        // Beside the module's QML files, so the harness sees CameraWin as they do.
        component.setData("import QtQuick\nimport Fennic\n"
                          "Item { width: 600; height: 600; CameraWin { anchors.fill: parent } }",
                          QUrl("qrc:/Fennic/CameraWinHarness.qml"));
        root.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        state = root->findChild<CameraWinState *>();
        if (state && timings)
            state->setTimings(*timings);
        root->setParentItem(window.contentItem());
        component.completeCreate();
        window.resize(600, 600);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was not shown");
    }

    QQuickItem *item(const char *name) const { return findItem(window.contentItem(), name); }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    CameraWinState *state = nullptr;
};

// The navigator's requests as "screen transition".
QString lastRequest(const QSignalSpy &navigation)
{
    if (navigation.isEmpty())
        return {};
    return navigation.last()[1].toString() + " " +
           QString(QMetaEnum::fromType<Navigator::Transition>().valueToKey(
               navigation.last()[2].value<Navigator::Transition>()));
}

// The processed squares' names, numerically ordered: milliseconds since the epoch + ".jpg".
QStringList squareNames(const QString &folder)
{
    QStringList names = filesIn(folder);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.chopped(4).toLongLong() < b.chopped(4).toLongLong();
    });
    return names;
}

bool similar(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <
           24;
}

// When each step of a series happens, from the camera screen's own signals, under names like
// "3#2" (the countdown's 3 before the second photo) or "flash over#1". That a step comes at most
// `slack` after `wait` from its anchor is checked by a precise timer started as the anchor is
// seen: Qt fires due timers in the order of their deadlines, so "the step before that timer"
// holds however late the event loop runs or the thread gets its core, and is no wall-clock
// limit.
class SeriesTimeline : public QObject
{
public:
    struct Step
    {
        QString anchor;
        QString event;
        std::chrono::milliseconds wait;
        std::chrono::milliseconds slack;
    };

    SeriesTimeline(CameraWinState *state, FotoModel *fotoModel, QList<Step> steps)
        : m_steps(std::move(steps))
    {
        m_clock.start();
        connect(state, &CameraWinState::showGetReadyChanged, this,
                [this, state] { seen(state->showGetReady() ? "ready" : "ready over"); });
        connect(state, &CameraWinState::countdownChanged, this, [this, state] {
            m_photo += state->countdown() == 3;
            seen(QString::number(state->countdown()) + "#" + QString::number(m_photo));
        });
        connect(state, &CameraWinState::flashOpacityChanged, this, [this, state] {
            if (m_flashing && state->flashOpacity() == 0)
                seen("flash over#" + QString::number(m_photo));
            m_flashing = state->flashOpacity() > 0;
        });
        connect(fotoModel, &FotoModel::changed, this, [this, fotoModel] {
            const qsizetype photos = fotoModel->imagePathList().size();
            if (photos > m_photosSeen)
                seen("photo#" + QString::number(photos));
            m_photosSeen = photos;
        });
    }

    bool has(const QString &event) const { return m_seenAtNs.contains(event); }
    // Nanoseconds from one event to another.
    qint64 between(const QString &from, const QString &to) const
    {
        return m_seenAtNs.value(to) - m_seenAtNs.value(from);
    }
    QStringList late() const { return m_late; }

private:
    void seen(const QString &event)
    {
        m_seenAtNs.insert(event, m_clock.nsecsElapsed());
        for (const Step &step : std::as_const(m_steps)) {
            if (step.anchor != event)
                continue;
            // Started once the screen has gone back to the event loop, so surely after the
            // screen's own timer, however long the thread was kept off its core meanwhile.
            QMetaObject::invokeMethod(
                this,
                [this, step] {
                    auto *deadline = new QTimer(this);
                    deadline->setTimerType(Qt::PreciseTimer);
                    deadline->setSingleShot(true);
                    connect(deadline, &QTimer::timeout, this,
                            [this, step] { judgeAfterPostedWork(step.event, 8); });
                    deadline->start(step.wait + step.slack);
                },
                Qt::QueuedConnection);
        }
    }

    // The screen's waits resume through queued calls (QCoro's signal awaiter): a step whose timer
    // fired before the deadline may still sit in the event queue, a hop or two from being seen.
    // The judgement queues up behind it, hop for hop.
    void judgeAfterPostedWork(const QString &event, int hops)
    {
        if (hops > 0) {
            QMetaObject::invokeMethod(
                this, [this, event, hops] { judgeAfterPostedWork(event, hops - 1); },
                Qt::QueuedConnection);
        } else if (!has(event)) {
            m_late << event;
        }
    }

    QList<Step> m_steps;
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_seenAtNs;
    QStringList m_late;
    int m_photo = 0;
    qsizetype m_photosSeen = 0;
    bool m_flashing = false;
};

} // namespace

class TestCameraScreen : public QObject
{
    Q_OBJECT

private slots:
    // A whole series with the simulated camera: 3-2-1 and a photo, three times; each camera file
    // squared into raw_photos; the strip under the last photo's name; the print-or-back screen.
    void wholeSeries()
    {
        CameraScreen screen;
        writeFile(screen.kiosk.temp + "/left-over.jpg", "old");
        writeFile(screen.kiosk.hotFolder + "/printed.jpg", "old");
        screen.context()->fotoModel()->addImagePath("/old/photo.jpg");
        screen.events.clear();
        screen.photos.clear();
        int flashes = 0;
        qreal flashPeak = 0;
        connect(screen.state.get(), &CameraWinState::flashOpacityChanged, this, [&] {
            const qreal opacity = screen.state->flashOpacity();
            flashes += flashPeak == 0 && opacity > 0;
            flashPeak = opacity > 0 ? std::max(flashPeak, opacity) : 0;
        });
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);

        screen.state->attach(screen.context());
        QCOMPARE(screen.context()->fotoModel()->imagePathList(), QStringList());
        QVERIFY(!screen.state->canClose()); // opening: only the loading indicator
        QTRY_COMPARE(filesIn(screen.kiosk.temp), QStringList()); // off the UI thread
        QTRY_COMPARE(filesIn(screen.kiosk.hotFolder), QStringList());
        QTRY_VERIFY(screen.state->isCameraInitialized());
        QVERIFY(screen.state->canClose());
        QTRY_COMPARE(lastRequest(navigation), QString("PrintOrBackScreen PageRoute"));

        QCOMPARE(screen.events.join(' '),
                 QString("ready 3 2 1 0 photo 3 2 1 0 photo 3 2 1 0 photo"));
        QCOMPARE(screen.state->photosTaken(), 3);
        QCOMPARE(flashes, 3);
        QVERIFY(screen.state->isProcessing());
        QCOMPARE(screen.stack(),
                 (QStringList{Screen::LaunchForm, Screen::StartScreen, Screen::PrintOrBackScreen}));

        // The camera's files, in capture order, are the model's paths.
        const QStringList cameraFiles = filesIn(screen.kiosk.temp);
        QCOMPARE(cameraFiles.size(), 3);
        QStringList paths;
        for (const QString &name : cameraFiles)
            paths << QDir(screen.kiosk.temp).filePath(name);
        QCOMPARE(screen.photos, paths);

        const QStringList squares = squareNames(screen.raw());
        QCOMPARE(squares.size(), 3);
        QVERIFY(squares[0] != squares[1] && squares[1] != squares[2]);
        for (const QString &name : squares)
            QCOMPARE(QImage(screen.raw() + "/" + name).size(), QSize(506, 506));
        QCOMPARE(screen.context()->fotoModel()->imageBytesList().size(), 3);
        const QString lastFileName = screen.context()->dataModel()->path(Path::lastFileName);
        QCOMPARE(lastFileName, squares.last());
        QCOMPARE(filesIn(screen.strip()), QStringList{lastFileName});
        QCOMPARE(QImage(screen.strip() + "/" + lastFileName).size(), QSize(1200, 1800));

        // The screen that goes lets its camera go.
        screen.state.reset();
        QTRY_COMPARE(screen.cameras->released, 1);
        QCOMPARE(screen.cameras->made, 1);
    }

#ifdef GPHOTO2_VUSB
    // A whole series with a DSLR, libgphoto2's virtual Nikon: its live view in the preview, three
    // pictures taken on the camera (each the card's JPEG), their squares and the strip.
    void wholeSeriesWithADslr()
    {
        QTemporaryDir camera;
        QVERIFY(QDir(camera.path()).mkpath("card/liveview"));
        QVERIFY(QDir(camera.path()).mkpath("iolibs"));
        const QByteArray photo = cameraJpeg(syntheticPhoto(1200, 800, 5));
        writeFile(camera.filePath("card/DSC_0001.JPG"), photo);
        for (int i = 0; i < 3; ++i)
            writeFile(camera.filePath("card/liveview/frame-%1.jpg").arg(i),
                      cameraJpeg(syntheticPhoto(300, 200, 11 + i)));
        QVERIFY(QFile::copy(GPHOTO2_VUSB "/vusb" GPHOTO2_DRIVER_SUFFIX,
                            camera.filePath("iolibs/vusb" GPHOTO2_DRIVER_SUFFIX)));
        qputenv("IOLIBS", QDir::toNativeSeparators(camera.filePath("iolibs")).toLocal8Bit());
        qputenv("CAMLIBS", GPHOTO2_CAMLIBS);
        // (Native separators: on Windows the virtual camera reads no folder named with slashes.)
        qputenv("VCAMERADIR", QDir::toNativeSeparators(camera.filePath("card")).toLocal8Bit());

        CameraScreen screen;
        GphotoCameraDevice::Options bounds;
        bounds.openBound = bounds.captureBound = bounds.frameBound = 5s;
        screen.context()->setCameraProvider(std::make_unique<GphotoCameraProvider>(bounds));
        QVideoSink preview;
        QSignalSpy frames(&preview, &QVideoSink::videoFrameChanged);
        screen.state->setPreviewSink(&preview);
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);

        screen.state->attach(screen.context());
        QTRY_VERIFY(screen.state->isCameraInitialized());
        QTRY_COMPARE_WITH_TIMEOUT(lastRequest(navigation), QString("PrintOrBackScreen PageRoute"),
                                  20000);
        QCOMPARE(screen.events.join(' '),
                 QString("ready 3 2 1 0 photo 3 2 1 0 photo 3 2 1 0 photo"));
        QVERIFY(frames.size() > 0);
        const QStringList cameraFiles = filesIn(screen.kiosk.temp);
        QCOMPARE(cameraFiles.size(), 3);
        for (const QString &name : cameraFiles)
            QVERIFY(readFile(QDir(screen.kiosk.temp).filePath(name)) == photo);
        const QStringList squares = squareNames(screen.raw());
        QCOMPARE(squares.size(), 3);
        for (const QString &name : squares)
            QCOMPARE(QImage(screen.raw() + "/" + name).size(), QSize(506, 506));
        const QString lastFileName = screen.context()->dataModel()->path(Path::lastFileName);
        QTRY_COMPARE(filesIn(screen.strip()), QStringList{lastFileName});
        QCOMPARE(QImage(screen.strip() + "/" + lastFileName).size(), QSize(1200, 1800));

        screen.state.reset();
        QTRY_COMPARE_WITH_TIMEOUT(GphotoWorker::runningThreads(), 0, 10000);
        qunsetenv("IOLIBS");
        qunsetenv("CAMLIBS");
        qunsetenv("VCAMERADIR");
    }
#endif

    // Each wait of the series, as the kiosk runs it: from which moment it runs and how long.
    // The test's waits differ from each other by more than the slack, so a wait swapped for
    // another, lengthened or shortened comes too early or too late. The flash's slack allows for
    // the animation driver's frames. (The kiosk's own values are pinned in viewWithRealTimings.)
    void seriesTimings()
    {
        const CaptureTimings timings{.getReady = 400ms,
                                     .pause = 150ms,
                                     .firstTick = 250ms,
                                     .betweenPhotos = 330ms,
                                     .laterTick = 90ms,
                                     .flashRise = 100ms,
                                     .messageBar = 4000ms,
                                     .cameraRetry = 5000ms};
        const auto slack = 35ms, flashSlack = 70ms;
        QList<SeriesTimeline::Step> steps{
            {"ready", "ready over", timings.getReady, slack},
            {"ready over", "3#1", timings.pause, slack},
        };
        for (int photo = 1; photo <= 3; ++photo) {
            const QString number = QString::number(photo);
            const auto tick = photo == 1 ? timings.firstTick : timings.laterTick;
            if (photo > 1)
                steps.append({"photo#" + QString::number(photo - 1), "3#" + number,
                              timings.betweenPhotos, slack});
            steps.append({"3#" + number, "2#" + number, tick, slack});
            steps.append({"3#" + number, "1#" + number, 2 * tick, slack});
            steps.append({"3#" + number, "0#" + number, 3 * tick, slack});
            steps.append(
                {"0#" + number, "flash over#" + number, 2 * timings.flashRise, flashSlack});
        }

        CameraScreen screen;
        screen.state->setTimings(timings);
        SeriesTimeline timeline(screen.state.get(), screen.context()->fotoModel(), steps);
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        screen.state->attach(screen.context());
        QTRY_COMPARE_WITH_TIMEOUT(lastRequest(navigation), QString("PrintOrBackScreen PageRoute"),
                                  20000);
        QTRY_VERIFY(timeline.has("flash over#3"));

        for (const SeriesTimeline::Step &step : std::as_const(steps)) {
            const QString name = step.anchor + " to " + step.event;
            QVERIFY2(timeline.has(step.anchor) && timeline.has(step.event), qPrintable(name));
            // A precise timer never fires early; a microsecond passes between the screen
            // starting its timer and the test seeing the anchor.
            const qint64 ns = timeline.between(step.anchor, step.event);
            QVERIFY2(ns >= std::chrono::nanoseconds(step.wait - 1ms).count(),
                     qPrintable(QStringLiteral("%1 after %2 ms, expected %3 ms")
                                    .arg(name)
                                    .arg(ns / 1e6)
                                    .arg(step.wait.count())));
        }
        QVERIFY2(timeline.late().isEmpty(), qPrintable("late: " + timeline.late().join(", ")));
    }

    // The close control: no photo afterwards, the camera released, a new start screen.
    void abandon_data()
    {
        QTest::addColumn<QString>("when"); // pressed right as the guest sees this
        QTest::addColumn<int>("photos");
        QTest::newRow("get ready") << "ready" << 0;
        QTest::newRow("first countdown at 2") << "ready 3 2" << 0;
        QTest::newRow("second countdown at 3") << "photo 3" << 1;
        QTest::newRow("third photo in") << "photo 3 2 1 0 photo 3 2 1 0 photo" << 3;
    }

    void abandon()
    {
        QFETCH(QString, when);
        QFETCH(int, photos);
        CameraScreen screen;
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        bool pressed = false;
        const auto press = [&] {
            if (!pressed && screen.events.join(' ').endsWith(when)) {
                pressed = true;
                screen.state->abandon();
            }
        };
        connect(screen.state.get(), &CameraWinState::showGetReadyChanged, this, press);
        connect(screen.state.get(), &CameraWinState::countdownChanged, this, press);
        connect(screen.context()->fotoModel(), &FotoModel::changed, this, press);
        screen.state->attach(screen.context());
        QTRY_COMPARE(lastRequest(navigation), QString("StartScreen PageRoute"));
        QCOMPARE(screen.stack(), (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        QCOMPARE(screen.cameras->released, 1);
        QVERIFY(!screen.state->isCameraInitialized());
        QCOMPARE(screen.state->countdown(), 0);
        QVERIFY(!screen.state->showGetReady());
        const QStringList seen = screen.events;
        // Nothing to wait for: the span, longer than a whole fast series, shows that no photo
        // and no navigation follow.
        QTest::qWait(600);
        QCOMPARE(screen.events, seen);
        QCOMPARE(screen.cameras->captures, photos);
        QCOMPARE(screen.photos.size(), photos);
        QCOMPARE(navigation.size(), 1);
        QCOMPARE(screen.state->flashOpacity(), 0.0);
        QCOMPARE(filesIn(screen.strip()), QStringList()); // no strip for a series left
    }

    // A photo that cannot be processed is logged; the strip is laid from the other two, so its
    // third window keeps the frame's own pixels.
    void failingWorker()
    {
        KioskLogRecorder log;
        CameraScreen screen;
        screen.cameras->undecodableCapture = 2;
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        screen.state->attach(screen.context());
        QTRY_COMPARE(lastRequest(navigation), QString("PrintOrBackScreen PageRoute"));

        QVERIFY(log.lines().contains("Error processing image: Failed to decode image"));
        QCOMPARE(screen.photos.size(), 3);
        QCOMPARE(screen.context()->fotoModel()->imageBytesList().size(), 2);
        QCOMPARE(filesIn(screen.raw()).size(), 2);
        const QString lastFileName = screen.context()->dataModel()->path(Path::lastFileName);
        const QImage strip(screen.strip() + "/" + lastFileName);
        const QImage frame(QString(KIOSK_ASSETS) + "/default_strip.jpg");
        // Window centres of the left column: x 57 + 253, rows from y 48, 569 and 1090.
        const QPoint firstRow(310, 301), secondRow(310, 822), thirdRow(310, 1343);
        QVERIFY(!similar(strip.pixel(firstRow), frame.pixel(firstRow)));
        QVERIFY(!similar(strip.pixel(secondRow), frame.pixel(secondRow)));
        QVERIFY(similar(strip.pixel(thirdRow), frame.pixel(thirdRow)));
    }

    // The guest gone while the strip is composed, the capture screen replaced (destroyed) or
    // closed with the close control: the strip is still written and its visit counted, once, in
    // the visit log and the booth's activity. Nobody takes a print then, so none is made in any
    // mode; the strip is shared where the mode shares (queued when the upload fails) and only
    // kept in its folder in print-only mode. Nothing navigates but the close control's way out.
    void screenGoneWhileProcessing_data()
    {
        QTest::addColumn<VisitRecord::Mode>("mode");
        QTest::addColumn<bool>("closed"); // the close control; else the screen is destroyed
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<VisitRecord::Upload>("uploaded");
        using Mode = VisitRecord::Mode;
        using Upload = VisitRecord::Upload;
        const std::pair<Mode, const char *> modes[] = {
            {Mode::normal, "normal"}, {Mode::printOnly, "print-only"}, {Mode::qrOnly, "QR-only"}};
        for (const auto &[mode, modeName] : modes) {
            for (const bool closed : {false, true}) {
                for (const int status : {200, 500}) {
                    const bool shares = mode != Mode::printOnly;
                    if (!shares && status != 200)
                        continue; // nothing is sent: the service's answer does not matter
                    const Upload uploaded = !shares         ? Upload::none
                                            : status == 200 ? Upload::yes
                                                            : Upload::queued;
                    QTest::addRow("%s, %s, service %d", modeName,
                                  closed ? "close control" : "screen replaced", status)
                        << mode << closed << status << uploaded;
                }
            }
        }
    }

    void screenGoneWhileProcessing()
    {
        QFETCH(VisitRecord::Mode, mode);
        QFETCH(bool, closed);
        QFETCH(int, uploadStatus);
        QFETCH(VisitRecord::Upload, uploaded);
        CameraScreen screen(mode);
        screen.kiosk.uploadStatus = uploadStatus;
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        std::optional<PictureWorkersHold> workers;
        bool left = false;
        connect(screen.context()->fotoModel(), &FotoModel::changed, this, [&] {
            if (screen.photos.size() != 3 || left)
                return;
            left = true;
            // The third photo is in, not yet handed to its worker: its work waits for the
            // guest to leave, so the screen awaits the strip when the guest does.
            workers.emplace();
            QMetaObject::invokeMethod(
                this,
                [&] {
                    workers->release();
                    if (!closed) {
                        screen.state.reset();
                        return;
                    }
                    // Held here until the strip is on disk: its composition has begun, and its
                    // end has not reached the screen yet.
                    const QString strip = screen.strip() + "/" +
                                          screen.context()->dataModel()->path(Path::lastFileName);
                    QElapsedTimer waited;
                    waited.start();
                    while (!QFileInfo::exists(strip) && waited.elapsed() < 20000)
                        std::this_thread::sleep_for(1ms);
                    screen.state->abandon();
                },
                Qt::QueuedConnection);
        });
        screen.state->attach(screen.context());
        QTRY_VERIFY(left);
        const QString lastFileName = screen.context()->dataModel()->path(Path::lastFileName);
        QTRY_COMPARE(filesIn(screen.strip()), QStringList{lastFileName});

        QTRY_COMPARE(screen.visitLog().size(), 1);
        const VisitRecord visit = screen.visitLog().constFirst();
        QCOMPARE(visit.mode, mode);
        QVERIFY(!visit.printed);
        QCOMPARE(visit.uploaded, uploaded);
        QCOMPARE(screen.context()->activity().visits(), 1);
        QCOMPARE(screen.context()->activity().prints(), 0);
        QCOMPARE(screen.context()->visits()->latest(), VisitRecorder::noVisit); // none left open
        QCOMPARE(filesIn(screen.kiosk.hotFolder), QStringList());
        QCOMPARE(screen.kiosk.uploadRequests(),
                 uploaded == VisitRecord::Upload::none
                     ? QStringList()
                     : QStringList{"/api/photos/ev/" + lastFileName});
        const auto queued = [&screen] { return UploadQueue(screen.order()).read().entries; };
        QTRY_COMPARE(queued().size(), uploaded == VisitRecord::Upload::queued ? 1 : 0);
        if (uploaded == VisitRecord::Upload::queued)
            QCOMPARE(queued().constFirst().fileName, lastFileName);
        if (closed)
            QTRY_COMPARE(lastRequest(navigation), QString("StartScreen PageRoute"));
        QTest::qWait(200); // the hand-overs that would have led on
        QCOMPARE(navigation.size(), closed ? 1 : 0);
        QCOMPARE(screen.visitLog().size(), 1);
    }

    // Without the folder for the squares the capture fails: the message bar for its time, the
    // series halted, the close control there.
    void missingRawFolder_data()
    {
        QTest::addColumn<bool>("removeFromDisk"); // else: the order has no such folder set
        QTest::newRow("not set") << false;
        QTest::newRow("removed from disk") << true;
    }

    void missingRawFolder()
    {
        QFETCH(bool, removeFromDisk);
        CameraScreen screen;
        const QString raw = screen.raw();
        if (removeFromDisk)
            QVERIFY(QDir(raw).removeRecursively());
        else
            DataModelTestAccess::setPath(*screen.context()->dataModel(), Path::raw, QString());
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        screen.state->attach(screen.context());

        QTRY_VERIFY(screen.state->halted());
        QVERIFY(screen.state->message().startsWith("Error taking picture: "));
        QVERIFY2(screen.state->message().contains("the folder for the photos is missing"),
                 qPrintable(screen.state->message()));
        QVERIFY(screen.state->canClose());
        QVERIFY(screen.state->isCameraInitialized()); // the preview goes on
        QVERIFY(!screen.state->isProcessing());
        QTRY_COMPARE(screen.state->message(), QString()); // the bar's time is over
        QTest::qWait(300); // past the next countdown's start: nothing follows
        // An unset folder is known before the shutter; a folder gone from disk shows meanwhile.
        QCOMPARE(screen.cameras->captures, removeFromDisk ? 1 : 0);
        QCOMPARE(screen.events.join(' '), QString("ready 3 2 1 0"));
        QCOMPARE(screen.photos, QStringList());
        QCOMPARE(navigation.size(), 0);

        screen.state->abandon();
        QTRY_COMPARE(lastRequest(navigation), QString("StartScreen PageRoute"));
    }

    // QR-only mode uploads the strip: only a 200 leads to the QR-only screen, and only when a QR
    // code holds the download page's address.
    void qrOnly_data()
    {
        QTest::addColumn<int>("status"); // 0: the service is down; -1: silent
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QString>("next");
        QTest::newRow("200") << 200 << "ev"
                             << "QrOnlyScreen PageRoute";
        QTest::newRow("201") << 201 << "ev"
                             << "NoQrScreen FadeRoute";
        QTest::newRow("service down") << 0 << "ev"
                                      << "NoQrScreen FadeRoute";
        QTest::newRow("200, id too long for a QR code")
            << 200 << QString(3000, QChar(u'e')) << "NoQrScreen FadeRoute";
        // The service takes the upload and never answers: the guest's wait, then the strip
        // is queued.
        QTest::newRow("service silent") << -1 << "ev"
                                        << "NoQrScreen FadeRoute";
    }

    void qrOnly()
    {
        QFETCH(int, status);
        QFETCH(QString, eventId);
        QFETCH(QString, next);
        auto photoService = std::make_unique<FakeHttpServer>();
        photoService->setHandler([status](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response{status, status == 200 ? "stored\n" : "created\n",
                                            "text/plain; charset=utf-8"};
        });
        std::unique_ptr<ScriptedHttpPeer> silentService;
        if (status < 0)
            silentService = std::make_unique<ScriptedHttpPeer>(ScriptedHttpPeer::Script{
                .answer = {}, .ending = ScriptedHttpPeer::Ending::silence});
        const QUrl photoBaseUrl = silentService ? silentService->url() : photoService->url();
        if (status <= 0)
            photoService.reset(); // its port refuses connections now
        CameraScreen screen(VisitRecord::Mode::qrOnly, photoBaseUrl);
        if (silentService)
            screen.context()->stripDelivery()->setUploadWait(300ms);
        DataModelTestAccess::setId(*screen.context()->dataModel(), eventId);
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        screen.state->attach(screen.context());
        QTRY_COMPARE(lastRequest(navigation), next);

        const QString lastFileName = screen.context()->dataModel()->path(Path::lastFileName);
        const QByteArray strip = readFile(screen.strip() + "/" + lastFileName);
        QVERIFY(!strip.isEmpty());
        if (silentService) // given up after the wait: queued once
            QTRY_COMPARE(UploadQueue(screen.order()).read().entries.size(), 1);
        if (photoService) {
            const auto requests = photoService->requests();
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests[0].method, QString("PUT"));
            QCOMPARE(requests[0].path, "/api/photos/" + eventId + "/" + lastFileName);
            QVERIFY(requests[0].body.contains(strip));
        }
    }

    // No camera, or one that fails to open: "Camera not available" with the close control, a
    // new try every cameraRetry, and the series once a camera opens.
    void cameraNotAvailable_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("message");
        QTest::newRow("none listed") << false << QString();
        QTest::newRow("fails to open")
            << true << "Camera Error: The camera is in use by another application.";
    }

    void cameraNotAvailable()
    {
        QFETCH(bool, listed);
        QFETCH(QString, message);
        CameraScreen screen;
        screen.cameras->listed = listed;
        screen.cameras->opens = false;
        QSignalSpy messages(screen.state.get(), &CameraWinState::messageChanged);
        screen.state->attach(screen.context());
        QVERIFY(screen.state->cameraUnavailable());
        QVERIFY(screen.state->canClose());
        QVERIFY(!screen.state->isCameraInitialized());
        QCOMPARE(screen.state->message(), message);
        // Tried again every 50 ms, past the message bar's 300 ms: a failure that repeats is told
        // once, and every failed camera is let go.
        QTRY_VERIFY(screen.cameras->listings >= 10);
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 2); // shown, then hidden
        QCOMPARE(screen.cameras->released, screen.cameras->made);
        QVERIFY(screen.state->cameraUnavailable());

        screen.cameras->listed = true;
        screen.cameras->opens = true;
        QTRY_VERIFY(screen.state->isCameraInitialized());
        QVERIFY(!screen.state->cameraUnavailable());
        QTRY_VERIFY(screen.events.contains("ready"));

        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        screen.state->abandon();
        QTRY_COMPARE(lastRequest(navigation), QString("StartScreen PageRoute"));
        QCOMPARE(screen.cameras->released, screen.cameras->made);
    }

    // The close control also leads out of a kiosk whose camera never comes.
    void closeWithoutCamera()
    {
        CameraScreen screen;
        screen.cameras->listed = false;
        screen.state->attach(screen.context());
        QTRY_VERIFY(screen.state->cameraUnavailable());
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        screen.state->abandon();
        QTRY_COMPARE(lastRequest(navigation), QString("StartScreen PageRoute"));
        screen.cameras->listed = true;
        QTest::qWait(200); // past a retry's time: none follows
        QCOMPARE(screen.cameras->made, 0);
    }

    // A camera lost during the series halts it with the camera's message and releases it.
    void cameraLostMidSeries()
    {
        CameraScreen screen;
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        connect(screen.state.get(), &CameraWinState::countdownChanged, this, [&] {
            if (screen.events.join(' ').endsWith("photo 3"))
                emit screen.cameras->latest->lost("The camera was unplugged.");
        });
        screen.state->attach(screen.context());
        QTRY_VERIFY(screen.state->halted());
        QCOMPARE(screen.state->message(), QString("Camera Error: The camera was unplugged."));
        QVERIFY(screen.state->canClose());
        QCOMPARE(screen.state->countdown(), 0);
        QTRY_COMPARE(screen.cameras->released, 1);
        QTest::qWait(300); // past the rest of a fast series: nothing follows
        QCOMPARE(screen.events.join(' '), QString("ready 3 2 1 0 photo 3 0"));
        QCOMPARE(screen.cameras->captures, 1);
        QCOMPARE(navigation.size(), 0);
    }

    // The view through a series at the kiosk's own timings: the loading indicator, "Get ready!",
    // the digits 3, 2, 1 (never 0), the flash, the close control throughout, the processing
    // overlay, then the print-or-back screen. With FENNIC_SCREENSHOTS set it saves what the guest
    // sees there.
    void viewWithRealTimings()
    {
        CameraScreen screen;
        CameraWinView view(screen.context());
        QVERIFY(view.state);
        // The kiosk's own timings.
        const CaptureTimings &timings = view.state->timings();
        QCOMPARE(timings.getReady, 3000ms);
        QCOMPARE(timings.pause, 500ms);
        QCOMPARE(timings.firstTick, 800ms);
        QCOMPARE(timings.betweenPhotos, 1000ms);
        QCOMPARE(timings.laterTick, 600ms);
        QCOMPARE(timings.flashRise, 100ms);
        QCOMPARE(timings.messageBar, 4000ms);
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");
        const auto screenshot = [&](const QString &name) {
            if (!screenshots.isEmpty())
                view.window.grabWindow().save(screenshots + "/camera-" + name + ".png");
        };
        QStringList digits;
        QQuickItem *countdown = view.item("countdownText");
        QVERIFY(countdown);
        connect(view.state, &CameraWinState::countdownChanged, this, [&] {
            if (countdown->isVisible())
                digits << countdown->property("text").toString();
            if (digits.size() == 2)
                screenshot("countdown");
        });
        qreal flashPeak = 0;
        connect(view.state, &CameraWinState::flashOpacityChanged, this, [&] {
            const qreal opacity = view.item("flashLayer")->opacity();
            if (flashPeak < 0.5 && opacity >= 0.5)
                screenshot("flash");
            flashPeak = std::max(flashPeak, opacity);
        });

        QVERIFY(view.shown("cameraLoading"));
        QVERIFY(!view.shown("closeButton") && !view.shown("previewSquare"));
        QTRY_VERIFY(view.shown("getReadyText"));
        screenshot("get-ready");
        QCOMPARE(view.item("getReadyText")->property("text").toString(), QString("Get ready!"));
        QVERIFY(view.shown("previewSquare") && view.shown("closeButton"));
        QVERIFY(!view.shown("cameraLoading"));
        QCOMPARE(view.item("previewSquare")->size(), QSizeF(600, 600));
        QQuickItem *close = view.item("closeButton");
        QCOMPARE(close->position().x(), 100.0);
        QCOMPARE(close->position().y() + close->height(), 500.0);
        QTRY_VERIFY_WITH_TIMEOUT(view.shown("processingOverlay"), 20000);
        screenshot("processing");
        QVERIFY(view.shown("closeButton"));
        QTRY_COMPARE_WITH_TIMEOUT(lastRequest(navigation), QString("PrintOrBackScreen PageRoute"),
                                  20000);
        QCOMPARE(digits.join(' '), QString("3 2 1 3 2 1 3 2 1"));
        QVERIFY(flashPeak > 0.5 && flashPeak <= 0.9);
    }

    // The view without a camera: "Camera not available", the message bar, and the close control
    // that returns to the start screen.
    void viewWithoutCamera()
    {
        CameraScreen screen;
        screen.cameras->opens = false;
        CameraWinView view(screen.context(), fastCaptureTimings());
        QVERIFY(view.state);

        QTRY_VERIFY(view.shown("cameraUnavailable"));
        QCOMPARE(view.item("cameraUnavailable")->property("text").toString(),
                 QString("Camera not available"));
        QVERIFY(view.shown("cameraLoading") && view.shown("messageBar"));
        QCOMPARE(view.item("messageText")->property("text").toString(),
                 QString("Camera Error: The camera is in use by another application."));
        if (const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");
            !screenshots.isEmpty())
            view.window.grabWindow().save(screenshots + "/camera-not-available.png");
        QQuickItem *close = view.item("closeButton");
        QVERIFY(close->isVisible());
        QSignalSpy navigation(screen.context()->navigator(), &Navigator::navigationRequested);
        QTest::mouseClick(
            &view.window, Qt::LeftButton, {},
            close->mapToScene(QPointF(close->width(), close->height()) / 2).toPoint());
        QTRY_COMPARE(lastRequest(navigation), QString("StartScreen PageRoute"));
    }

    // The real root view from the guest's tap on the start picture to the print-or-back screen:
    // the capture screen holds the camera view, runs the series and is replaced, and its camera
    // is let go.
    void rootViewFromTapToPrintOrBack()
    {
        KioskFixture kiosk;
        auto cameras = std::make_shared<CameraControl>();
        kiosk.context->setCameraProvider(std::make_unique<TestCameras>(cameras));
        QVERIFY(QCoro::waitFor(kiosk.context->dataModel()->downloadSettings("1234")));
        QQmlApplicationEngine engine;
        kiosk.context->attachTo(&engine);
        QQuickWindow *window = showRootView(engine);
        QVERIFY(window);
        auto item = [window](const QString &name) { return findItem(window->contentItem(), name); };
        Navigator *navigator = kiosk.context->navigator();
        // After the root view's own handler: the capture screen exists, its camera still opens.
        connect(navigator, &Navigator::navigationRequested, this, [window](int, QString screen) {
            if (screen == Screen::FotoScreen)
                if (auto *state = window->findChild<CameraWinState *>())
                    state->setTimings(fastCaptureTimings());
        });

        navigator->push(Screen::StartScreen); // what the booking form does
        QTRY_VERIFY(item("startPicture") && item("startPicture")->isVisible());
        QTRY_VERIFY(!item("routeStack")->property("busy").toBool());
        QQuickItem *picture = item("startPicture");
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            picture->mapToScene(QPointF(picture->width(), picture->height()) / 2).toPoint());
        QTRY_COMPARE(navigator->top(), Screen::FotoScreen);
        QPointer<CameraWinState> state = window->findChild<CameraWinState *>();
        QVERIFY(state);
        QCOMPARE(state->timings().getReady, fastCaptureTimings().getReady);
        QTRY_COMPARE_WITH_TIMEOUT(
            navigator->stack(),
            (QStringList{Screen::LaunchForm, Screen::StartScreen, Screen::PrintOrBackScreen}),
            10000);
        QTRY_VERIFY(item("PrintOrBackScreen") && item("PrintOrBackScreen")->isVisible());
        QTRY_VERIFY(!state); // the capture screen has gone with its state
        QCOMPARE(kiosk.context->fotoModel()->imageBytesList().size(), 3);
        const QString lastFileName = kiosk.context->dataModel()->path(Path::lastFileName);
        QVERIFY(
            QFileInfo::exists(kiosk.context->dataModel()->path(Path::strip) + "/" + lastFileName));
        QTRY_COMPARE(cameras->released, cameras->made); // the booking form's probe's too
    }
};

QTEST_MAIN(TestCameraScreen)
#include "tst_camera_screen.moc"
