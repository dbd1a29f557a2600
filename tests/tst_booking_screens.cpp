/*
 * Follows a booking from the keypad to the start screen, against a loopback booth service that
 * runs in the test. Most tests attach a form or start-screen state object to a context and call
 * its methods directly, watching the navigator's signals and open dialogs; the last one clicks
 * through the real root view. Kiosk holds the folders, the service and the context they share.
 * Downloads and camera calls finish only while the event loop runs, so their results are awaited
 * with QTRY macros or qWait, whereas effects checked without a wait must happen within the call.
 */
#include "app/app_context.h"
#include "fake_http_server.h"
#include "screens/launch_form_state.h"
#include "screens/start_screen_state.h"
#include "test_files.h"
#include "utility/jpeg_cleanup.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>
#include <qcorotask.h>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Items made by a Repeater are not QObject children of the window: walk the item tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // Depth first, starting with the root itself, so with equal names the first in child order
    // wins. The result is null when nothing matches, and callers use that to wait for items to
    // appear or go.
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// A camera provider whose cameras cannot be opened, or that has none.
class BrokenCameras : public CameraProvider
{
public:
    // True lists one camera that then fails to open, false lists none: two different ways for a
    // probe to end without a size.
    explicit BrokenCameras(bool any) : m_any(any) {}
    QList<CameraDescription> availableCameras() const override
    {
        return m_any ? QList<CameraDescription>{{"broken", "Broken camera"}}
                     : QList<CameraDescription>{};
    }
    std::unique_ptr<CameraDevice> createDevice(const CameraDescription &,
                                               const QString &) const override
    {
        struct Device : CameraDevice
        {
            QCoro::Task<> initialize() override
            {
                throw CameraError(3, "The camera is in use by another application.");
                // Never reached, but it makes the function a coroutine. The exception is therefore
                // stored in the task and thrown again where the task is awaited; without this line
                // it would leave the call to initialize itself.
                co_return;
            }
            bool isInitialized() const override { return false; }
            QSize previewSize() const override { return {}; }
            QCoro::Task<QString> takePicture() override { co_return QString(); }
            QCoro::Task<> release() override { co_return; }
            void setPreviewSink(QVideoSink *) override {}
        };
        return std::make_unique<Device>();
    }

private:
    bool m_any;
};

// A kiosk with its folders, the booth service on loopback (event 1234 with a start picture)
// and the simulated camera.
struct Kiosk
{
    // The order of the members matters: the paths below are built from dir, and context comes last
    // so that it is destroyed first, while the service and the folders still exist.
    QTemporaryDir dir;
    FakeHttpServer service;
    QString hotFolder = dir.filePath("hot");
    QString temp = dir.filePath("temp");
    QByteArray startPicture = solidJpeg(320, 180, Qt::darkYellow);
    std::unique_ptr<AppContext> context;

    Kiosk()
    {
        for (const QString &folder : {hotFolder, temp, dir.filePath("orders")})
            QDir().mkpath(folder);
        AppConfig config;
        // Ends in a slash; the files of booking 1234 are later expected beneath it in orders/1234.
        config.initPath = dir.filePath("orders/");
        config.temporaryPicturePath = temp;
        KioskSettings settings;
        settings.settingsBaseUrl = service.url();
        // Points at the service's root, which the handler answers with 200, so the kiosk counts as
        // online without a real network.
        settings.internetProbeUrl = service.url("/");
        settings.hotFolder = hotFolder;
        settings.assetsFolder = KIOSK_ASSETS;
        settings.camera = "simulated";
        context = std::make_unique<AppContext>(config, settings);
        // The handler captures this and reads startPicture on request, so the Kiosk must stay
        // where it was built.
        service.setHandler([this](const FakeHttpServer::Request &request) {
            if (request.path == "/")
                return FakeHttpServer::Response{200, "ok"};
            // 1234 is the only known booking. Any other number falls through to the 404 at the
            // end, which is how the tests get a refused booking.
            if (request.path == "/api/orders/1234") {
                // Built from the running service's own address, so that the picture download comes
                // back to this handler too.
                const QString start = service.url("/art/start.jpg").toString();
                return FakeHttpServer::Response{
                    200,
                    QStringLiteral(R"({"id": "ev", "url_image_start": "%1"})").arg(start).toUtf8(),
                    "application/json"};
            }
            if (request.path == "/art/start.jpg")
                return FakeHttpServer::Response{200, startPicture, "image/jpeg"};
            return FakeHttpServer::Response{404, "unknown"};
        });
    }

    // Leaves out the probe and picture requests, whose number is of no interest, and keeps the
    // order of arrival. Tests can so compare the exact list of booking downloads.
    QStringList settingsRequests() const
    {
        QStringList paths;
        for (const auto &request : service.requests())
            if (request.path.startsWith("/api/orders/"))
                paths << request.path;
        return paths;
    }
};

} // namespace

class TestBookingScreens : public QObject
{
    Q_OBJECT

private slots:
    void jpegCleanup()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "b.jpeg", "c.JPG", "d.png", "e.jpg.txt"})
            writeFile(dir.filePath(name), "x");
        QDir(dir.path()).mkpath("sub.jpg");
        writeFile(dir.filePath("sub.jpg/f.jpg"), "x");
        QFile::link(dir.filePath("d.png"), dir.filePath("link.jpg"));

        deleteAllFilesInFolder(dir.path());
        // Only a.jpg, b.jpeg and link.jpg go. The ending is matched with its case, so c.JPG stays,
        // and only at the end of the name, so e.jpg.txt stays. The link is removed but its target
        // d.png is kept.
        QCOMPARE(filesIn(dir.path()), (QStringList{"c.JPG", "d.png", "e.jpg.txt", "sub.jpg"}));
        // A folder is neither deleted for its name nor entered.
        QCOMPARE(filesIn(dir.filePath("sub.jpg")), QStringList{"f.jpg"});
        deleteAllFilesInFolder(dir.filePath("missing")); // silently nothing
    }

    void typingAndSubmitting()
    {
        Kiosk kiosk;
        writeFile(kiosk.hotFolder + "/old.jpg", "x");
        writeFile(kiosk.hotFolder + "/keep.JPG", "x");
        LaunchFormState form;
        form.attach(kiosk.context.get());
        QCOMPARE(filesIn(kiosk.hotFolder), QStringList{"keep.JPG"}); // cleaned at creation

        // Set up before the submit, as a spy records only signals sent after its creation. In the
        // checks below, argument 1 is the screen and argument 2 the transition.
        QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
        for (int digit : {1, 2, 3, 4})
            form.pressDigit(digit);
        QCOMPARE(form.bookingNumber(), QString("1234"));
        form.pressSubmit();
        // Checked without a wait: the form must lock itself within the press, before the download
        // has had a chance to run.
        QVERIFY(form.isLoading());
        QVERIFY(!form.isSubmitEnabled());
        QTRY_COMPARE(navigation.size(), 1);
        QCOMPARE(navigation[0][1].toString(), Screen::StartScreen);
        QCOMPARE(navigation[0][2].value<Navigator::Transition>(), Navigator::FadeRoute);
        // Exactly one entry, so the submit must not download twice.
        QCOMPARE(kiosk.settingsRequests(), QStringList{"/api/orders/1234"});
        QVERIFY(form.isLoading()); // stays loading beneath the start screen
        QVERIFY(kiosk.context->navigator()->openDialogs().isEmpty());
    }

    void emptyNumberNeverDownloads()
    {
        Kiosk kiosk;
        LaunchFormState form;
        form.attach(kiosk.context.get());
        form.pressSubmit();
        QCOMPARE(kiosk.context->navigator()->openDialogs(),
                 QStringList{"The provided BOOKING NUMBER is empty."});
        QVERIFY(!form.isLoading());
        // Waits past the guard time, so that a download merely put off until its end would also be
        // noticed.
        QTest::qWait(LaunchFormState::guardMs + 100);
        QVERIFY(kiosk.settingsRequests().isEmpty());
    }

    void failedBookingRestoresTheForm()
    {
        Kiosk kiosk;
        LaunchFormState form;
        form.attach(kiosk.context.get());
        // 1024 is unknown to the service and gets the 404; the zero also checks that a 0 key is
        // taken as a digit.
        for (int digit : {1, 0, 2, 4})
            form.pressDigit(digit);
        // Created before the submit so that it counts both changes, into loading and back. The
        // wait for isLoading to be false could not by itself show that loading ever began.
        QSignalSpy loading(&form, &LaunchFormState::isLoadingChanged);
        form.pressSubmit();
        QTRY_VERIFY(!form.isLoading());
        QCOMPARE(loading.size(), 2);
        QCOMPARE(kiosk.settingsRequests(), QStringList{"/api/orders/1024"});
        QCOMPARE(kiosk.context->navigator()->openDialogs(),
                 QStringList{"Failed to download settings. Check your ORDER ID, please."});
        QCOMPARE(form.bookingNumber(), QString());
        // No root view is loaded here, so the stack starts empty and must remain so: a refused
        // booking opens no screen.
        QCOMPARE(kiosk.context->navigator()->stack(), QStringList{});
    }

    // A second press within 200 ms does nothing; a later one works again.
    void guardedKeys()
    {
        Kiosk kiosk;
        LaunchFormState form;
        form.attach(kiosk.context.get());
        form.pressSubmit();
        form.pressSubmit();
        // One dialog after two presses: the second press was swallowed, not queued.
        QCOMPARE(kiosk.context->navigator()->openDialogs().size(), 1);
        QVERIFY(!form.isSubmitEnabled());
        QTRY_VERIFY(form.isSubmitEnabled());
        form.pressSubmit();
        QCOMPARE(kiosk.context->navigator()->openDialogs().size(), 2);

        form.pressDigit(7);
        // Must work at once although SUBMIT was pressed just before, so each of the two keys has
        // its own guard time.
        form.pressClear();
        QCOMPARE(form.bookingNumber(), QString());
        // Digits are not guarded: the 8 is taken right after CLEAR, while CLEAR itself is still
        // blocked.
        form.pressDigit(8);
        form.pressClear(); // within 200 ms: nothing
        QCOMPARE(form.bookingNumber(), QString("8"));
        QVERIFY(!form.isClearEnabled());
        QTRY_VERIFY(form.isClearEnabled());
        form.pressClear();
        QCOMPARE(form.bookingNumber(), QString());
    }

    void cameraProbe_data()
    {
        QTest::addColumn<int>("cameras"); // 0 none, 1 simulated, 2 broken
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("simulated camera") << 1 << QSizeF(1920, 1080);
        // A default QSizeF counts as empty, which the test reads as "no size may be stored".
        QTest::newRow("no camera") << 0 << QSizeF();
        QTest::newRow("camera error") << 2 << QSizeF();
    }

    void cameraProbe()
    {
        QFETCH(int, cameras);
        QFETCH(QSizeF, size);
        Kiosk kiosk;
        // Row value 1 keeps the context's own simulated camera. For the others the provider is
        // exchanged before the form is attached, because attaching starts the probe; 2 gives a
        // camera that fails and 0 gives none.
        if (cameras != 1)
            kiosk.context->setCameraProvider(std::make_unique<BrokenCameras>(cameras == 2));
        {
            LaunchFormState form;
            form.attach(kiosk.context.get());
            QTest::qWait(400); // the simulated camera opens after 150 ms
            FotoModel *model = kiosk.context->fotoModel();
            // A failed probe must leave the model without a size, not with a zero one.
            QCOMPARE(model->hasCameraSize(), !size.isEmpty());
            if (!size.isEmpty())
                QCOMPARE(*model->cameraSize(), size);
        }
        QTest::qWait(50); // a form that goes releases whatever it held
    }

    void startScreenPreparesTheVisit()
    {
        Kiosk kiosk;
        for (const QString &folder : {kiosk.hotFolder, kiosk.temp})
            for (const char *name : {"a.jpg", "b.jpeg", "c.JPG", "d.png"})
                writeFile(folder + "/" + name, "x");
        FotoModel *fotos = kiosk.context->fotoModel();
        // Leftovers of an earlier visit, one as a path and one as bytes; both lists have to be
        // emptied for the next guest.
        fotos->addImagePath("/old/photo.jpg");
        fotos->addImage("old bytes");
        const QString settings = kiosk.dir.filePath("orders/1234/Settings");
        QDir().mkpath(settings);
        // Set before attach, since the start screen looks for Start.jpg in this folder. The folder
        // exists but is still empty.
        kiosk.context->dataModel()->setPath(Path::settings, settings);

        StartScreenState start;
        start.attach(kiosk.context.get());
        // Checked right after attach with no event loop in between, so clearing the photos and
        // both folders must be done by the time attach returns.
        QVERIFY(fotos->imagePathList().isEmpty() && fotos->imageBytesList().isEmpty());
        QCOMPARE(filesIn(kiosk.hotFolder), (QStringList{"c.JPG", "d.png"}));
        QCOMPARE(filesIn(kiosk.temp), (QStringList{"c.JPG", "d.png"}));

        // Without Start.jpg the default picture serves, and a tap still starts the capture.
        QTRY_COMPARE(start.status(), StartScreenState::Ready);
        QCOMPARE(start.picture(),
                 QUrl::fromLocalFile(QString(KIOSK_ASSETS) + "/default_start.jpg"));
        QSignalSpy navigation(kiosk.context->navigator(), &Navigator::navigationRequested);
        start.handleTap();
        QCOMPARE(navigation.size(), 1);
        QCOMPARE(navigation[0][1].toString(), Screen::FotoScreen);
        QCOMPARE(navigation[0][2].value<Navigator::Transition>(), Navigator::FadeRoute);

        writeFile(settings + "/Start.jpg", kiosk.startPicture);
        // Called by hand because attach looked before the file existed. The event's picture must
        // now take the place of the default one.
        start.checkPicture();
        QTRY_COMPARE(start.status(), StartScreenState::Ready);
        QCOMPARE(start.picture(), QUrl::fromLocalFile(settings + "/Start.jpg"));
    }

    // The label is shown in upper case, in a 200 x 70 box, and a press reaches the screen.
    void simpleButton()
    {
        QQmlEngine engine;
        // Lets "import Fennic" find the module in the program's resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Fennic\n"
                          "SimpleButton { property int presses: 0; text: \"Back to Start\";"
                          " onPressed: presses++ }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *button = qobject_cast<QQuickItem *>(object.get());
        QCOMPARE(QSizeF(button->width(), button->height()), QSizeF(200, 70));
        bool shown = false;
        // A std::function because the lambda calls itself and needs a name to do so. It searches
        // the whole item tree, so the test does not depend on where in the button the label sits.
        std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
            shown = shown || item->property("text").toString() == "BACK TO START";
            for (QQuickItem *child : item->childItems())
                look(child);
        };
        look(button);
        QVERIFY(shown);
        // The button's first child has to be the control that has the clicked signal; an item put
        // before it would break this test.
        auto *inner = button->childItems().value(0);
        QVERIFY(inner);
        // Emits the signal directly, so no window or mouse event is needed.
        QMetaObject::invokeMethod(inner, "clicked");
        QCOMPARE(object->property("presses").toInt(), 1);
    }

    // The operator's whole way through the real root view: keypad, SUBMIT, the start screen
    // with the event's picture; and a refused booking number with its dialog.
    void bookingThroughTheRootView()
    {
        Kiosk kiosk;
        QQmlApplicationEngine engine;
        kiosk.context->attachTo(&engine);
        engine.load(QUrl(QStringLiteral("qrc:/Fennic/Main.qml")));
        // value(0) gives null for an empty list, so a failed load ends at the check below and not
        // in an out-of-range access.
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        window->resize(1280, 720);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");

        // Looks the item up anew on each call. Screens and dialogs come and go during the test, so
        // a pointer kept from an earlier step could dangle.
        auto item = [window](const QString &name) { return findItem(window->contentItem(), name); };
        auto click = [window](QQuickItem *target) {
            // Inside the lambda QVERIFY records the failure but leaves only the lambda; the test
            // itself goes on to the next statement.
            QVERIFY(target);
            // mouseClick expects window coordinates, so the middle of the item is mapped from its
            // own system to the scene. An item of 100 x 40 is hit at its own point (50, 20).
            const QPointF centre =
                target->mapToScene(QPointF(target->width(), target->height()) / 2);
            QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        };
        // Each digit is appended to "key", so "99" clicks the item key9 twice.
        auto type = [&](const QString &digits) {
            for (QChar digit : digits)
                click(item(QStringLiteral("key") + digit));
        };

        // An unknown booking number: the dialog, over a form that is already restored.
        QTRY_VERIFY(item("keypad"));
        type("99");
        QCOMPARE(item("bookingNumberText")->property("text").toString(), QString("99"));
        if (!screenshots.isEmpty())
            window->grabWindow().save(screenshots + "/booking-form-typed.png");
        click(item("submitButton"));
        QTRY_VERIFY(item("errorDialogMessage") && item("errorDialogMessage")->isVisible());
        QCOMPARE(item("errorDialogMessage")->property("text").toString(),
                 QString("Failed to download settings. Check your ORDER ID, please."));
        QCOMPARE(item("bookingNumberText")->property("text").toString(), QString());
        QVERIFY(item("bookingContent")->isVisible());
        QTest::qWait(400); // the dialog's opening transition
        if (!screenshots.isEmpty())
            window->grabWindow().save(screenshots + "/error-dialog.png");
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20)); // beside it: stays open
        QTest::qWait(100);
        QVERIFY(item("errorDialogMessage") && item("errorDialogMessage")->isVisible());
        click(item("errorDialogOk"));
        // Waits until the message has left the item tree, not just until it is hidden, before the
        // keypad is used again.
        QTRY_VERIFY(!item("errorDialogMessage"));
        QVERIFY(kiosk.context->navigator()->openDialogs().isEmpty());

        // The event's number: the start screen with the event's picture.
        QTest::qWait(LaunchFormState::guardMs);
        // The guard time of the refused SUBMIT has passed by now, so the next press of it is not
        // ignored.
        type("1234");
        click(item("submitButton"));
        QTRY_COMPARE(kiosk.context->navigator()->stack(),
                     (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        QTRY_VERIFY(item("startPicture") && item("startPicture")->isVisible());
        // Put together from initPath, the booking number, Settings and the fixed name Start.jpg;
        // the name in the service's address plays no part.
        const QString startFile = kiosk.dir.filePath("orders/1234/Settings/Start.jpg");
        QCOMPARE(item("startPicture")->property("source").toUrl(), QUrl::fromLocalFile(startFile));
        QTRY_COMPARE(item("startPicture")->property("status").toInt(), 1); // Image.Ready
        QTest::qWait(400);                                                 // the fade
        const QImage shot = window->grabWindow();
        if (!screenshots.isEmpty())
            shot.save(screenshots + "/start-screen.png");
        // The event's picture (dark yellow) covers the screen.
        const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        // Ranges instead of exact values, because JPEG shifts colours a little. Qt's dark yellow
        // is 128, 128, 0, which leaves room on each side of the limits 100 and 60.
        QVERIFY2(centre.red() > 100 && centre.green() > 100 && centre.blue() < 60,
                 qPrintable(centre.name()));

        // The picture itself takes the tap that starts the capture, here as a real mouse click
        // instead of a call to handleTap.
        click(item("startPicture"));
        QTRY_COMPARE(kiosk.context->navigator()->top(), Screen::FotoScreen);
    }
};

QTEST_MAIN(TestBookingScreens)
#include "tst_booking_screens.moc"
