#include "app/booth_status_source.h"
#include "held_camera_listing.h"
#include "idle_camera_device.h"
#include "kiosk_fixture.h"
#include "screens/launch_form_state.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

// Cameras that cannot be opened: each device fails to open as a camera in use does. Without a
// camera listed there is none at all.
class UnopenableCameras : public CameraProvider
{
public:
    explicit UnopenableCameras(QList<CameraDescription> cameras) : m_cameras(std::move(cameras)) {}
    QCoro::Task<QList<CameraDescription>> availableCameras() const override { co_return m_cameras; }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &,
                                               const QString &) const override
    {
        return std::make_unique<IdleCameraDevice>(
            CameraError(3, "The camera is in use by another application."));
    }

private:
    QList<CameraDescription> m_cameras;
};

// Hands out another provider's devices, counting the devices made and those released.
class CountingCameras : public CameraProvider
{
public:
    struct Counts
    {
        int made = 0;
        int released = 0;
    };

    explicit CountingCameras(std::unique_ptr<CameraProvider> cameras)
        : m_cameras(std::move(cameras))
    {}
    std::shared_ptr<const Counts> counts() const { return m_counts; }
    QCoro::Task<QList<CameraDescription>> availableCameras() const override
    {
        return m_cameras->availableCameras();
    }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                               const QString &pictureFolder) const override
    {
        auto device = m_cameras->createDevice(camera, pictureFolder);
        ++m_counts->made;
        QObject::connect(device.get(), &CameraDevice::released,
                         [counts = m_counts] { ++counts->released; });
        return device;
    }

private:
    std::unique_ptr<CameraProvider> m_cameras;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
};

// Makes the cameras a kiosk is given.
using Cameras = std::function<std::unique_ptr<CameraProvider>()>;

Cameras unopenable(const QList<CameraDescription> &listed)
{
    return [listed] { return std::make_unique<UnopenableCameras>(listed); };
}

} // namespace

Q_DECLARE_METATYPE(Cameras)

class TestLaunchForm : public QObject
{
    Q_OBJECT

private slots:
    void typingAndSubmitting()
    {
        KioskFixture kiosk;
        writeFile(kiosk.hotFolder + "/old.jpg", "x");
        writeFile(kiosk.hotFolder + "/keep.JPG", "x");
        // What an earlier run, killed while it rewrote the upload queue or saved a picture, left
        // in the order's folders goes with the booking; a rewrite that may still run stays.
        const QString order = kiosk.dir.filePath("orders/1234");
        QVERIFY(QDir().mkpath(order + "/Settings"));
        const QString killedRewrite = order + "/pending-uploads.jsonl.0123456789abcdef.part";
        const QString killedPicture = order + "/Settings/Start.jpg.0123456789abcdef.new";
        const QString liveRewrite = order + "/pending-uploads.jsonl.fedcba9876543210.part";
        for (const QString &path : {killedRewrite, killedPicture, liveRewrite})
            writeFile(path, "half written");
        ageFile(killedRewrite, std::chrono::hours(1));
        ageFile(killedPicture, std::chrono::hours(1));
        LaunchFormState form;
        form.attach(kiosk.context.get());
        QTRY_COMPARE(filesIn(kiosk.hotFolder), QStringList{"keep.JPG"}); // cleaned at creation

        QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
        for (int digit : {1, 2, 3, 4})
            form.pressDigit(digit);
        QCOMPARE(form.bookingNumber(), QString("1234"));
        form.pressSubmit();
        QVERIFY(form.isLoading());
        QVERIFY(!form.isSubmitEnabled());
        QTRY_COMPARE(navigation.size(), 1);
        QCOMPARE(navigation[0][1].toString(), Screen::StartScreen);
        QCOMPARE(navigation[0][2].value<Navigator::Transition>(), Navigator::FadeRoute);
        QCOMPARE(kiosk.settingsRequests(), QStringList{"/api/orders/1234"});
        QVERIFY(!QFileInfo::exists(killedRewrite) && !QFileInfo::exists(killedPicture));
        QVERIFY(QFileInfo::exists(liveRewrite));
        QVERIFY(form.isLoading()); // stays loading beneath the start screen
        QVERIFY(kiosk.context->navigator()->openDialogs().isEmpty());
    }

    // The supervisor's last start after a crash loop: the form says what happened, over the
    // keypad, which books the event again as always. Supervised without that, no word.
    void aCrashLoopIsShownOnTheForm_data()
    {
        QTest::addColumn<QString>("restartsStopped");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("restarts stopped")
            << QString("it ended 5 times within 10 min, the last time crashed (signal 11, SIGSEGV)")
            << QStringList{"The kiosk kept ending and is no longer restarted by itself: it ended 5 "
                           "times within 10 min, the last time crashed (signal 11, SIGSEGV). "
                           "Check the camera, the printer and the kiosk's log, then book the "
                           "event again."};
        QTest::newRow("restarting") << QString() << QStringList{};
    }

    void aCrashLoopIsShownOnTheForm()
    {
        QFETCH(QString, restartsStopped);
        QFETCH(QStringList, dialogs);
        KioskFixture kiosk;
        kiosk.context->setSupervision({.channel = "fennic-supervisor-1",
                                       .restartsToday = 4,
                                       .lastRestart = "crashed (signal 11, SIGSEGV)",
                                       .restartsStopped = restartsStopped},
                                      nullptr);
        LaunchFormState form;
        form.attach(kiosk.context.get());
        QCOMPARE(kiosk.context->navigator()->openDialogs(), dialogs);
        // The heartbeat names it too, with the day's restarts.
        const QJsonObject restarts =
            QJsonDocument::fromJson(QCoro::waitFor(gatherBoothStatus(kiosk.context.get())))
                .object()["restarts"]
                .toObject();
        QCOMPARE(restarts, (QJsonObject{{"today", 4},
                                        {"lastCause", "crashed (signal 11, SIGSEGV)"},
                                        {"stopped", restartsStopped}}));
        QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
        for (int digit : {1, 2, 3, 4})
            form.pressDigit(digit);
        form.pressSubmit();
        QTRY_COMPARE(navigation.size(), 1);
        QCOMPARE(navigation[0][1].toString(), Screen::StartScreen);
    }

    // The form of a start that goes on with today's booking books it from the offline cache,
    // without asking the service, and shows its start screen with no dialog.
    void resumedBookingComesFromTheCache()
    {
        KioskFixture kiosk;
        QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
        {
            LaunchFormState form;
            form.attach(kiosk.context.get());
            for (int digit : {1, 2, 3, 4})
                form.pressDigit(digit);
            form.pressSubmit();
            QTRY_COMPARE(navigation.size(), 1);
        }
        const QString settings = kiosk.context->dataModel()->path(Path::settings);
        QTRY_VERIFY(QFileInfo::exists(settings + "/1234.fbox"));
        const QStringList asked = kiosk.settingsRequests();

        kiosk.context->setBookingToResume("1234");
        QSignalSpy booked(kiosk.context->dataModel(), &DataModel::booked);
        LaunchFormState resumed;
        resumed.attach(kiosk.context.get());
        QCOMPARE(booked.size(), 1);
        QCOMPARE(navigation.size(), 2);
        QCOMPARE(navigation[1][1].toString(), Screen::StartScreen);
        QCOMPARE(kiosk.context->navigator()->openDialogs(), QStringList());
        QCOMPARE(kiosk.context->dataModel()->bookingNumber(), QString("1234"));
        QVERIFY(resumed.isLoading());
        QCOMPARE(kiosk.settingsRequests(), asked);
        // Taken once: a form made later in the run is the operator's.
        QCOMPARE(kiosk.context->takeBookingToResume(), QString());
    }

    void emptyNumberNeverDownloads()
    {
        KioskFixture kiosk;
        LaunchFormState form;
        form.attach(kiosk.context.get());
        form.pressSubmit();
        QCOMPARE(kiosk.context->navigator()->openDialogs(),
                 QStringList{"The provided BOOKING NUMBER is empty."});
        QVERIFY(!form.isLoading());
        // Nothing to wait for: the span shows that no request follows, past the key's guard.
        QTest::qWait(LaunchFormState::guardMs + 100);
        QVERIFY(kiosk.settingsRequests().isEmpty());
    }

    void failedBookingRestoresTheForm()
    {
        KioskFixture kiosk;
        LaunchFormState form;
        form.attach(kiosk.context.get());
        for (int digit : {1, 0, 2, 4})
            form.pressDigit(digit);
        QSignalSpy loading(&form, &LaunchFormState::isLoadingChanged);
        form.pressSubmit();
        QTRY_VERIFY(!form.isLoading());
        QCOMPARE(loading.size(), 2);
        QCOMPARE(kiosk.settingsRequests(), QStringList{"/api/orders/1024"});
        QCOMPARE(kiosk.context->navigator()->openDialogs(),
                 QStringList{"Failed to download settings. Check your ORDER ID, please."});
        QCOMPARE(form.bookingNumber(), QString());
        QCOMPARE(kiosk.context->navigator()->stack(), QStringList{});
    }

    // A second press within 200 ms does nothing; a later one works again.
    void guardedKeys()
    {
        KioskFixture kiosk;
        LaunchFormState form;
        form.attach(kiosk.context.get());
        form.pressSubmit();
        form.pressSubmit();
        QCOMPARE(kiosk.context->navigator()->openDialogs().size(), 1);
        QVERIFY(!form.isSubmitEnabled());
        QTRY_VERIFY(form.isSubmitEnabled());
        form.pressSubmit();
        QCOMPARE(kiosk.context->navigator()->openDialogs().size(), 2);

        form.pressDigit(7);
        form.pressClear();
        QCOMPARE(form.bookingNumber(), QString());
        form.pressDigit(8);
        form.pressClear(); // within 200 ms: nothing
        QCOMPARE(form.bookingNumber(), QString("8"));
        QVERIFY(!form.isClearEnabled());
        QTRY_VERIFY(form.isClearEnabled());
        form.pressClear();
        QCOMPARE(form.bookingNumber(), QString());
    }

    // The form opens the last camera once to learn its preview size, and lets every device go.
    void cameraProbe_data()
    {
        QTest::addColumn<Cameras>("cameras");
        QTest::addColumn<QSizeF>("size"); // empty: no size is learnt
        QTest::newRow("simulated camera")
            << Cameras([] { return makeCameraProvider("simulated"); }) << QSizeF(1920, 1080);
        QTest::newRow("no camera") << unopenable({}) << QSizeF();
        QTest::newRow("camera error") << unopenable({{"broken", "Broken camera"}}) << QSizeF();
    }

    void cameraProbe()
    {
        QFETCH(Cameras, cameras);
        QFETCH(QSizeF, size);
        KioskFixture kiosk;
        auto counting = std::make_unique<CountingCameras>(cameras());
        const auto devices = counting->counts();
        kiosk.context->setCameraProvider(std::move(counting));
        {
            LaunchFormState form;
            form.attach(kiosk.context.get());
            FotoModel *model = kiosk.context->fotoModel();
            if (size.isEmpty()) {
                // Nothing to wait for: the span, past the simulated camera's opening (150 ms),
                // shows that no size arrives.
                QTest::qWait(400);
                QVERIFY(!model->hasCameraSize());
            } else {
                QTRY_VERIFY(model->hasCameraSize());
                QCOMPARE(*model->cameraSize(), size);
            }
        }
        // A form that goes releases whatever it held.
        QTRY_COMPARE(devices->released, devices->made);
    }

    // The probe awaits the cameras' listing however long it takes; a form gone meanwhile makes
    // no device and learns no size when it ends.
    void formGoneWhileListing()
    {
        KioskFixture kiosk;
        auto held = std::make_unique<HeldCameraListing>(makeCameraProvider("simulated"));
        HeldCameraListing *listing = held.get();
        kiosk.context->setCameraProvider(std::move(held));
        {
            LaunchFormState form;
            form.attach(kiosk.context.get());
            QTest::qWait(50);
            QCOMPARE(listing->listings(), 1);
        }
        listing->release();
        QTest::qWait(300); // past the listing's end and the simulated camera's opening
        QCOMPARE(listing->devices(), 0);
        QVERIFY(!kiosk.context->fotoModel()->hasCameraSize());
    }
};

QTEST_MAIN(TestLaunchForm)
#include "tst_launch_form.moc"
