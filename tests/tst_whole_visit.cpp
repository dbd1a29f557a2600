#include "app/app_context.h"
#include "booth_service_process.h"
#include "delivery/upload_queue.h"
#include "delivery/upload_retrier.h"
#include "fast_capture_timings.h"
#include "provider/visit_log.h"
#include "qr_reader.h"
#include "root_view.h"
#include "screens/camera_win_state.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(FennicPlugin)

using namespace std::chrono_literals;

namespace {

// The demo event the booth service seeds: booking number 1234, id "demo-1234".
const QString bookingNumber = QStringLiteral("1234");
const QString eventId = QStringLiteral("demo-1234");

// What goes wrong during the visit.
enum class Trouble
{
    none,
    serviceDown,      // the booth service stops after the booking and comes back after the visit
    hotFolderMissing, // the printing software's folder is gone when the guest presses PRINT
};

struct Answer
{
    int status = 0; // 0: no answer
    QByteArray body;
};

// Everything in the folder, hidden files (a copy's temporary name) included.
QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A kiosk PC at an event, whole: its folders in a temporary folder, the reference booth service
// as a child process serving the event's settings and pictures, the probe page and the uploads,
// the kiosk's real AppContext with the simulated camera and its real root view offscreen.
// Capture series and upload retries run with short waits; the QR screens stay until BACK TO
// START, the no-QR screen leaves after 3 s.
struct EventKiosk
{
    explicit EventKiosk(VisitRecord::Mode mode)
    {
        for (const QString &folder : {hotFolder, temp})
            QDir().mkpath(folder);
        startService(0);
        AppConfig config;
        config.initPath = dir.filePath("orders/");
        config.temporaryPicturePath = temp;
        config.timeoutSecondsQrScreen = 600;
        config.timeoutSecondsNoQrScreen = 3;
        config.qrOnly = mode == VisitRecord::Mode::qrOnly;
        config.printOnly = mode == VisitRecord::Mode::printOnly;
        KioskSettings settings;
        settings.settingsBaseUrl = serviceUrl;
        settings.photoBaseUrl = serviceUrl;
        settings.internetProbeUrl = serviceUrl.resolved(QUrl("/"));
        settings.hotFolder = hotFolder;
        settings.assetsFolder = KIOSK_ASSETS;
        settings.camera = "simulated";
        context = std::make_unique<AppContext>(config, settings);
        context->setCaptureTimings(fastCaptureTimings());
        context->uploadRetrier()->setTimings({.first = 100ms, .longest = 400ms});
        view = std::make_unique<RootView>(context.get());
    }

    // The service on a free port the first time; `port` starts it again where the kiosk knows
    // it, with the data it had.
    void startService(quint16 port)
    {
        QStringList arguments{"--data", dir.filePath("service"), "--assets", KIOSK_ASSETS};
        if (port == 0)
            arguments << "--seed-demo";
        service.emplace(BOOTH_SERVICE_BINARY, arguments, port);
        if (port == 0)
            serviceUrl = service->url();
    }
    void stopService() { service.reset(); }

    Answer get(const QUrl &url)
    {
        std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(url)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(10000))
            return {};
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    }

    // The strip as the service stores it, and the guests' page of it.
    QUrl storedPhoto(const QString &fileName) const
    {
        return serviceUrl.resolved(QUrl("/api/photos/" + eventId + "/" + fileName));
    }
    QString downloadPage(const QString &fileName) const
    {
        return serviceUrl.toString() + "/" + eventId + "/" + fileName;
    }

    Navigator *navigator() const { return context->navigator(); }
    const DataModel &dataModel() const { return *context->dataModel(); }
    QString orderFolder() const { return dataModel().path(Path::order); }
    QString stripName() const { return dataModel().path(Path::lastFileName); }
    QString stripFile() const { return dataModel().path(Path::strip) + "/" + stripName(); }

    QQuickItem *item(const QString &screen, const QString &name) const
    {
        return view->item(screen, name);
    }
    void click(const QString &screen, const QString &name) const
    {
        QQuickItem *target = item(screen, name);
        QVERIFY2(target, qPrintable(screen + " has no " + name));
        view->click(target);
    }
    // Whether the pictures on the page (background, strip, start picture) have loaded.
    bool picturesShown(const QString &screen) const
    {
        for (const char *name : {"backgroundPicture", "stripPicture", "startPicture"}) {
            const QQuickItem *picture = item(screen, name);
            if (picture && picture->property("status").toInt() != 1) // Image.Ready
                return false;
        }
        return true;
    }

    // With FENNIC_SCREENSHOTS=DIR: what the guest sees now, as DIR/whole-visit-<row>-<name>.png.
    void screenshot(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("FENNIC_SCREENSHOTS");
        if (!folder.isEmpty())
            view->window()->grabWindow().save(QStringLiteral("%1/whole-visit-%2-%3.png")
                                                  .arg(folder, QTest::currentDataTag(), name));
    }

    QTemporaryDir dir;
    QString hotFolder = dir.filePath("hot");
    QString temp = dir.filePath("temp");
    std::optional<BoothServiceProcess> service;
    QUrl serviceUrl;
    QNetworkAccessManager web; // the guest's phone and the test's own look at the service
    std::unique_ptr<AppContext> context;
    std::unique_ptr<RootView> view;
};

} // namespace

class TestWholeVisit : public QObject
{
    Q_OBJECT

private slots:
    // One guest visit per kiosk mode through the real root view, from the operator's booking
    // on the keypad to the start screen that follows the visit, and what it leaves behind: the
    // strip in the order's strip folder, its copy in the hot folder when the kiosk prints, its
    // upload on the booth service when it shares, the QR code read from the rendered window
    // leading to the service's page of that strip, one line in the visit log. Then the visit
    // when the service is down during the upload (the no-QR screen, the strip queued and sent
    // by the kiosk once the service is back), and when the hot folder is missing at PRINT (the
    // processing panel stays, PRINT does nothing more, BACK TO START leads on).
    void wholeVisit_data()
    {
        QTest::addColumn<VisitRecord::Mode>("mode");
        QTest::addColumn<Trouble>("trouble");
        // The screens the navigator shows after the booking.
        QTest::addColumn<QStringList>("screens");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<VisitRecord::Upload>("uploaded");

        using M = VisitRecord::Mode;
        using U = VisitRecord::Upload;
        namespace S = Screen;
        QTest::newRow("normal") << M::normal << Trouble::none
                                << QStringList{S::FotoScreen, S::PrintOrBackScreen,
                                               S::PrintAndQrScreen, S::StartScreen}
                                << true << U::yes;
        QTest::newRow("printOnly")
            << M::printOnly << Trouble::none
            << QStringList{S::FotoScreen, S::PrintOrBackScreen, S::PrintOnlyScreen, S::StartScreen}
            << true << U::none;
        QTest::newRow("qrOnly") << M::qrOnly << Trouble::none
                                << QStringList{S::FotoScreen, S::QrOnlyScreen, S::StartScreen}
                                << false << U::yes;
        QTest::newRow("normal-service-down")
            << M::normal << Trouble::serviceDown
            << QStringList{S::FotoScreen, S::PrintOrBackScreen, S::NoQrScreen, S::StartScreen}
            << true << U::queued;
        QTest::newRow("qrOnly-service-down")
            << M::qrOnly << Trouble::serviceDown
            << QStringList{S::FotoScreen, S::NoQrScreen, S::StartScreen} << false << U::queued;
        QTest::newRow("normal-hot-folder-missing")
            << M::normal << Trouble::hotFolderMissing
            << QStringList{S::FotoScreen, S::PrintOrBackScreen, S::StartScreen} << false << U::none;
    }

    void wholeVisit()
    {
        QFETCH(VisitRecord::Mode, mode);
        QFETCH(Trouble, trouble);
        QFETCH(QStringList, screens);
        QFETCH(bool, printed);
        QFETCH(VisitRecord::Upload, uploaded);
        const bool prints = mode != VisitRecord::Mode::qrOnly;
        const QString resultScreen = screens[screens.size() - 2];

        EventKiosk kiosk(mode);
        QVERIFY2(kiosk.service && kiosk.service->isRunning(),
                 qPrintable(kiosk.service->errorOutput()));
        // The kiosk's connectivity probe: the service's root page.
        QCOMPARE(kiosk.get(kiosk.serviceUrl.resolved(QUrl("/"))).status, 200);
        Navigator *navigator = kiosk.navigator();

        // The operator books the event on the keypad.
        QVERIFY(kiosk.view->shownPage(Screen::LaunchForm));
        for (QChar digit : bookingNumber)
            kiosk.click(Screen::LaunchForm, QStringLiteral("key") + digit);
        QCOMPARE(kiosk.item(Screen::LaunchForm, "bookingNumberText")->property("text").toString(),
                 bookingNumber);
        kiosk.screenshot("booking-form-typed");
        QSignalSpy navigation(navigator, &Navigator::navigationRequested);
        kiosk.click(Screen::LaunchForm, "submitButton");
        QVERIFY(kiosk.view->shownPage(Screen::StartScreen));
        QCOMPARE(navigator->stack(), (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        QCOMPARE(kiosk.dataModel().id(), eventId);
        // The event's own start picture, downloaded from the service.
        const QString startPicture = kiosk.dataModel().path(Path::settings) + "/Start.jpg";
        QVERIFY(QFileInfo(startPicture).isFile());
        QCOMPARE(kiosk.item(Screen::StartScreen, "startPicture")->property("source").toUrl(),
                 QUrl::fromLocalFile(startPicture));
        QTRY_VERIFY(kiosk.picturesShown(Screen::StartScreen));
        kiosk.screenshot("start-screen");
        if (trouble == Trouble::serviceDown)
            kiosk.stopService();

        // The guest's tap starts the series; the capture screen's countdown and processing
        // overlay are caught as they come.
        QPointer<CameraWinState> camera;
        bool countdownSeen = false;
        connect(navigator, &Navigator::navigationRequested, this, [&](int, const QString &screen) {
            if (screen != Screen::FotoScreen || camera)
                return;
            // After the root view's own handler: the capture screen is there.
            camera = kiosk.view->window()->findChild<CameraWinState *>();
            if (!camera)
                return;
            connect(camera, &CameraWinState::countdownChanged, this, [&] {
                if (camera->countdown() == 2 && !countdownSeen) {
                    countdownSeen = true;
                    kiosk.screenshot("capture-countdown");
                }
            });
            connect(camera, &CameraWinState::isProcessingChanged, this, [&] {
                if (camera->isProcessing())
                    kiosk.screenshot("capture-processing");
            });
        });
        kiosk.click(Screen::StartScreen, "startPicture");
        const QString afterSeries = screens[1];
        QTRY_COMPARE_WITH_TIMEOUT(navigator->top(), afterSeries, 60000);
        QVERIFY(countdownSeen);
        QVERIFY(kiosk.view->shownPage(afterSeries));
        QVERIFY(!camera); // gone with its screen

        // The strip: in the strip folder under the third photo's name, beside the three squares.
        const QString stripName = kiosk.stripName();
        QVERIFY(stripName.endsWith(".jpg"));
        const QByteArray strip = readFile(kiosk.stripFile());
        QVERIFY(!QImage::fromData(strip, "JPEG").isNull());
        const QStringList squares = filesIn(kiosk.dataModel().path(Path::raw));
        QCOMPARE(squares.size(), 3);
        QCOMPARE(squares.last(), stripName);

        if (prints) {
            QTRY_VERIFY(kiosk.picturesShown(Screen::PrintOrBackScreen));
            kiosk.screenshot("print-or-back");
            if (trouble == Trouble::hotFolderMissing)
                QVERIFY(QDir(kiosk.hotFolder).removeRecursively());
            kiosk.click(Screen::PrintOrBackScreen, "printButton");
        }

        if (trouble == Trouble::hotFolderMissing) {
            // The print action has ended (the visit is counted) and left the screen as it was.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(visitLogPath(kiosk.orderFolder())), 10000);
            QQuickItem *page = kiosk.view->shownPage(Screen::PrintOrBackScreen);
            QVERIFY(page);
            const QObject *print = page->findChild<QObject *>("printOrBackState");
            QVERIFY(print);
            QVERIFY(kiosk.item(Screen::PrintOrBackScreen, "processingPanel")->isVisible());
            QVERIFY(!print->property("isPrintEnabled").toBool());
            kiosk.screenshot("print-processing");
            kiosk.click(Screen::PrintOrBackScreen, "printButton");
            QTest::qWait(200); // a second print would have begun by now
            QCOMPARE(navigator->top(), Screen::PrintOrBackScreen);
            QVERIFY(!QFileInfo::exists(kiosk.hotFolder));
            QCOMPARE(kiosk.get(kiosk.storedPhoto(stripName)).status, 404);
            kiosk.click(Screen::PrintOrBackScreen, "backButton");
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(navigator->top(), resultScreen, 30000);
            QVERIFY(kiosk.view->shownPage(resultScreen));
            QTRY_VERIFY(kiosk.picturesShown(resultScreen));
            // The printer's copy, whole, until the next start screen clears the folder.
            if (prints)
                QCOMPARE(readFile(kiosk.hotFolder + "/" + stripName), strip);
            QCOMPARE(everythingIn(kiosk.hotFolder),
                     prints ? QStringList{stripName} : QStringList());

            if (uploaded == VisitRecord::Upload::yes) {
                // The code on the screen, read by a real reader from the rendered window,
                // leads to the service's page of the strip, which shows the uploaded bytes.
                const QString page = kiosk.downloadPage(stripName);
                QTRY_COMPARE(decodeQr(kiosk.view->window()->grabWindow()),
                             QList<QByteArray>{page.toUtf8()});
                const Answer pageAnswer = kiosk.get(QUrl(page));
                QCOMPARE(pageAnswer.status, 200);
                const QRegularExpressionMatch picture =
                    QRegularExpression("<img src=\"([^\"]+)\"").match(pageAnswer.body);
                QVERIFY2(picture.hasMatch(), pageAnswer.body.constData());
                const Answer stored = kiosk.get(QUrl(page).resolved(QUrl(picture.captured(1))));
                QCOMPARE(stored.status, 200);
                QVERIFY(stored.body == strip);
            } else if (kiosk.service) {
                QCOMPARE(kiosk.get(kiosk.storedPhoto(stripName)).status, 404);
            }
            kiosk.screenshot(resultScreen == Screen::PrintAndQrScreen  ? "print-and-qr"
                             : resultScreen == Screen::PrintOnlyScreen ? "print-only"
                             : resultScreen == Screen::QrOnlyScreen    ? "qr-only"
                                                                       : "no-qr");
            if (resultScreen == Screen::NoQrScreen) {
                // The strip waits in the order's queue; the screen leaves by its time-out.
                const auto queued = [&kiosk] { return UploadQueue(kiosk.orderFolder()).read(); };
                QTRY_COMPARE(queued().entries.size(), 1);
                QCOMPARE(queued().entries[0].eventId, eventId);
                QCOMPARE(queued().entries[0].fileName, stripName);
            } else {
                kiosk.click(resultScreen, "backButton");
            }
        }

        // Back at the start: one start screen above the booking form, the folders it empties
        // empty, the visit counted once.
        QVERIFY(kiosk.view->shownPage(Screen::StartScreen));
        QCOMPARE(navigator->stack(), (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        QStringList shown;
        for (const QList<QVariant> &request : std::as_const(navigation))
            shown << request[1].toString();
        QCOMPARE(shown, QStringList{Screen::StartScreen} + screens);
        QCOMPARE(QDir(kiosk.hotFolder).entryList({"*.jpg"}, QDir::Files), QStringList());
        QCOMPARE(QDir(kiosk.temp).entryList({"*.jpg"}, QDir::Files), QStringList());
        QCOMPARE(readFile(kiosk.stripFile()), strip);
        const auto visitLog = [&kiosk] {
            return readVisitLog(kiosk.orderFolder(), nullptr).value_or(VisitLogContents());
        };
        QTRY_COMPARE(visitLog().visits.size(), 1);
        const VisitLogContents log = visitLog();
        QCOMPARE(log.skippedLines, 0);
        QCOMPARE(log.visits.size(), 1);
        QCOMPARE(log.visits[0].mode, mode);
        QCOMPARE(log.visits[0].printed, printed);
        QCOMPARE(log.visits[0].uploaded, uploaded);

        if (trouble == Trouble::serviceDown) {
            // The service comes back where the kiosk knows it; the kiosk's retrier sends the
            // queued strip by itself.
            kiosk.startService(quint16(kiosk.serviceUrl.port()));
            QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
            QTRY_VERIFY_WITH_TIMEOUT(UploadQueue(kiosk.orderFolder()).read().entries.isEmpty(),
                                     30000);
            const Answer stored = kiosk.get(kiosk.storedPhoto(stripName));
            QCOMPARE(stored.status, 200);
            QVERIFY(stored.body == strip);
            QCOMPARE(kiosk.get(QUrl(kiosk.downloadPage(stripName))).status, 200);
            QVERIFY(!QFileInfo::exists(kiosk.orderFolder() + "/" + UploadQueue::fileName()));
        }
    }
};

QTEST_MAIN(TestWholeVisit)
#include "tst_whole_visit.moc"
