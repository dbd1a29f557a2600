#include "app/app_context.h"
#include "app/booth_status_source.h"
#include "booth_service_process.h"
#ifdef GPHOTO2_VUSB
#include "camera/gphoto_worker.h"
#include "dslr_jpeg.h"
#include "synthetic_photo.h"
#include "virtual_camera_card.h"
#endif
#include "delivery/strip_delivery.h"
#include "delivery/upload_queue.h"
#include "delivery/upload_retrier.h"
#include "fake_http_server.h"
#include "fast_capture_timings.h"
#include "health/camera_status.h"
#include "health/heartbeat.h"
#include "health/paper_count.h"
#include "health/printer_watch.h"
#include "kiosk_fixture.h"
#include "kiosk_log_recorder.h"
#include "picture_workers_hold.h"
#include "provider/visit_log.h"
#include "qr_reader.h"
#include "quick_items.h"
#include "root_view.h"
#include "screens/camera_win_state.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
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

// The value of a status's field in one of its groups, e.g. field(status, "paper", "left").
QJsonValue field(const QJsonObject &status, const char *group, const char *key)
{
    return status.value(QLatin1String(group)).toObject().value(QLatin1String(key));
}

// Everything in the folder, hidden files (a copy's temporary name) included.
QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A kiosk PC at an event, whole: its folders in a temporary folder, the reference booth service
// as a child process serving the event's settings and pictures, the probe page and the uploads,
// the kiosk's real AppContext with the simulated camera (or its real cameras) and its real root
// view offscreen. Capture series and upload retries run with short waits; the QR screens stay
// until BACK TO START, the no-QR screen leaves after 3 s.
struct EventKiosk
{
    // `serviceOptions` go to the booth service's command line. `cameraKey`: the camera key of
    // config.json, with the real cameras of a kiosk built for them; empty: the simulated camera.
    explicit EventKiosk(VisitRecord::Mode mode, QStringList serviceOptions = {},
                        const QString &cameraKey = {})
        : serviceOptions(std::move(serviceOptions))
    {
        for (const QString &folder : {hotFolder, temp})
            QDir().mkpath(folder);
        startService(0);
        AppConfig config;
        config.boothName = boothName;
        config.initPath = dir.filePath("orders/");
        config.temporaryPicturePath = temp;
        config.timeoutSecondsQrScreen = 600;
        config.timeoutSecondsNoQrScreen = 3;
        config.qrOnly = mode == VisitRecord::Mode::qrOnly;
        config.printOnly = mode == VisitRecord::Mode::printOnly;
        if (!cameraKey.isEmpty())
            config.camera = cameraKey;
        KioskSettings settings;
        settings.settingsBaseUrl = serviceUrl;
        settings.photoBaseUrl = serviceUrl;
        settings.internetProbeUrl = serviceUrl.resolved(QUrl("/"));
        settings.hotFolder = hotFolder;
        settings.assetsFolder = KIOSK_ASSETS;
        settings.camera = cameraKey.isEmpty() ? "simulated" : "auto";
        settings.dataFolder = dataFolder;
        context = std::make_unique<AppContext>(config, settings);
        context->setCaptureTimings(fastCaptureTimings());
        context->uploadRetrier()->setTimings({.first = 100ms, .longest = 400ms});
        view = std::make_unique<RootView>(context.get());
    }

    // The service on a free port the first time; `port` starts it again where the kiosk knows
    // it, with the data it had.
    void startService(quint16 port)
    {
        QStringList arguments =
            QStringList{"--data", dir.filePath("service"), "--assets", KIOSK_ASSETS} +
            serviceOptions;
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

    // The status of this booth as the service's fleet shows it; empty while it has none.
    QJsonObject boothStatus()
    {
        QNetworkRequest request(serviceUrl.resolved(QUrl("/fleet.json")));
        request.setRawHeader("Authorization", "Bearer " + fleetToken);
        std::unique_ptr<QNetworkReply> reply(web.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(10000))
            return {};
        const QJsonArray booths = QJsonDocument::fromJson(reply->readAll())["booths"].toArray();
        for (const QJsonValue &booth : booths)
            if (booth["booth"].toString() == boothName)
                return booth["status"].toObject();
        return {};
    }

    // The status the kiosk's heartbeat sends now, as it leaves the kiosk (the service keeps
    // only the fields it knows).
    QJsonObject ownStatus() const
    {
        return QJsonDocument::fromJson(QCoro::waitFor(gatherBoothStatus(context.get()))).object();
    }

    // The operator books the event on the keypad.
    void book() const
    {
        QVERIFY(view->shownPage(Screen::LaunchForm));
        for (QChar digit : bookingNumber)
            click(Screen::LaunchForm, QStringLiteral("key") + digit);
        click(Screen::LaunchForm, "submitButton");
        QVERIFY(view->shownPage(Screen::StartScreen));
        QTRY_VERIFY(picturesShown(Screen::StartScreen));
    }
    // A guest from the start picture to the result screen, pressing PRINT where there is one.
    void visitToResult(VisitRecord::Mode mode) const
    {
        click(Screen::StartScreen, "startPicture");
        if (mode != VisitRecord::Mode::qrOnly) {
            QTRY_COMPARE_WITH_TIMEOUT(navigator()->top(), Screen::PrintOrBackScreen, 60000);
            QVERIFY(view->shownPage(Screen::PrintOrBackScreen));
            click(Screen::PrintOrBackScreen, "printButton");
        }
        const QStringList results{Screen::PrintAndQrScreen, Screen::PrintOnlyScreen,
                                  Screen::QrOnlyScreen, Screen::NoQrScreen};
        QTRY_VERIFY_WITH_TIMEOUT(results.contains(navigator()->top()), 60000);
        QVERIFY(view->shownPage(navigator()->top()));
    }
    // The guest leaves the result screen: BACK TO START, or the no-QR screen's time-out.
    void leaveResult() const
    {
        if (navigator()->top() != Screen::NoQrScreen)
            click(navigator()->top(), "backButton");
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->top(), Screen::StartScreen, 10000);
        QVERIFY(view->shownPage(Screen::StartScreen));
    }

    QTemporaryDir dir;
    QString hotFolder = dir.filePath("hot");
    QString temp = dir.filePath("temp");
    QString dataFolder = dir.filePath("data"); // the kiosk's on this PC: the paper count
    QString boothName = QStringLiteral("booth-07");
    QByteArray fleetToken = "fleet-secret";
    QStringList serviceOptions;
    std::optional<BoothServiceProcess> service;
    QUrl serviceUrl;
    QNetworkAccessManager web; // the guest's phone and the test's own look at the service
    std::unique_ptr<AppContext> context;
    std::unique_ptr<RootView> view;
};

#ifdef GPHOTO2_VUSB
// The virtual DSLR's live-view frames, told apart by their width (the preview never enlarges).
constexpr int liveViewFrames = 4;
int liveViewFrameWidth(int frame)
{
    return 320 + 16 * frame;
}

// Where the corner that was top-left on the camera's sensor lands in the upright square, a few
// pixels in: upright (EXIF orientation 1) or held upright (6: shown turned a quarter clockwise).
QPoint sensorTopLeftIn(QSize square, int orientation)
{
    return orientation == 6 ? QPoint(square.width() - 6, 5) : QPoint(5, 5);
}

bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) <= 40 &&
           std::abs(actual.green() - expected.green()) <= 40 &&
           std::abs(actual.blue() - expected.blue()) <= 40;
}

// `fennictl strip` run on the photos with the frame into `folder`/strip.jpg, its squares beside
// it; its error output, empty when it succeeded.
QString fennictlStrip(const QString &folder, const QString &frame, const QStringList &photos)
{
    QProcess process;
    process.start(FENNICTL_BINARY,
                  QStringList{"strip", "--frame", frame, "--out", folder + "/strip.jpg"} + photos);
    if (!process.waitForFinished(120000))
        return QStringLiteral("fennictl strip did not end");
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return errors.isEmpty() ? QStringLiteral("fennictl strip failed") : errors;
    return {};
}
#endif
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
        // The print stays in the hot folder until the printer watch has judged it.
        QCOMPARE(QDir(kiosk.hotFolder).entryList({"*.jpg"}, QDir::Files),
                 printed ? QStringList{stripName} : QStringList());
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

        if (trouble == Trouble::hotFolderMissing) {
            // A printer problem in the status, in plain words, until a print goes in again.
            QJsonObject status = kiosk.ownStatus();
            QCOMPARE(field(status, "hotFolder", "failing").toBool(), true);
            QCOMPARE(field(status, "hotFolder", "error").toString(),
                     "The folder " + kiosk.hotFolder + " does not exist");
            QVERIFY(QDir().mkpath(kiosk.hotFolder));
            kiosk.visitToResult(mode);
            if (QTest::currentTestFailed())
                return;
            status = kiosk.ownStatus();
            QCOMPARE(field(status, "hotFolder", "failing").toBool(), false);
            QCOMPARE(field(status, "hotFolder", "error").toString(), QString(""));
        }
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

#ifdef GPHOTO2_VUSB
    // Whole visits with a DSLR, libgphoto2's virtual Nikon as config.json's camera "dslr" picks
    // it, in each mode: its live view in the capture screen's preview, three pictures taken on
    // the camera (each the card's JPEG in turn, byte for byte), their squares and the strip, then
    // the print and the upload of that strip as the mode has them. The squares and the strip are
    // byte for byte what fennictl strip makes of the card's three JPEGs with the event's frame:
    // both run the same photo job and composition on the same bytes, the frame at its own width,
    // and neither writes anything of the time or the thread. A 24-megapixel photo of a camera
    // held upright (EXIF orientation 6, as the camera writes it) goes the same way, within the
    // decoder's limits: turned upright, squared to its full width. Each photo's corner that was
    // top-left on the sensor has the photo's own colour, which shows where it landed and which
    // photo is which.
    void dslrVisit_data()
    {
        QTest::addColumn<VisitRecord::Mode>("mode");
        QTest::addColumn<QSize>("photoSize"); // as the sensor has it
        QTest::addColumn<int>("orientation"); // the EXIF orientation the camera wrote
        QTest::addColumn<QSize>("squareSize");

        using M = VisitRecord::Mode;
        const QSize small(1200, 800), full(6000, 4000);
        QTest::newRow("normal") << M::normal << small << 1 << QSize(506, 506);
        QTest::newRow("printOnly") << M::printOnly << small << 1 << QSize(506, 506);
        QTest::newRow("qrOnly") << M::qrOnly << small << 1 << QSize(506, 506);
        QTest::newRow("normal-24MP-held-upright") << M::normal << full << 6 << QSize(337, 506);
    }

    void dslrVisit()
    {
        QFETCH(VisitRecord::Mode, mode);
        QFETCH(QSize, photoSize);
        QFETCH(int, orientation);
        QFETCH(QSize, squareSize);
        const bool prints = mode != VisitRecord::Mode::qrOnly;
        const bool shares = mode != VisitRecord::Mode::printOnly;

        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
        const QImage scene = syntheticPhoto(photoSize.width(), photoSize.height(), 5);
        QByteArrayList card;
        for (const QColor &colour : colours) {
            QImage photo = scene.copy();
            QPainter(&photo).fillRect(0, 0, photo.width() / 3, photo.height() / 4, colour);
            card << dslrJpeg(photo, orientation);
        }
        QByteArrayList frames;
        for (int i = 0; i < liveViewFrames; ++i)
            frames << cameraJpeg(syntheticPhoto(liveViewFrameWidth(i), 200, 11 + i));
        const VirtualCameraCard dslr(card, frames, GPHOTO2_VUSB, GPHOTO2_CAMLIBS);
        QVERIFY(dslr.isValid());

        {
            // The frames the capture screen's own preview is given, by number.
            QList<int> shown;
            QPointer<QVideoSink> sink;
            EventKiosk kiosk(mode, {}, "dslr");
            QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
            kiosk.book();
            if (QTest::currentTestFailed())
                return;
            connect(kiosk.navigator(), &Navigator::navigationRequested, this,
                    [&](int, const QString &screen) {
                        if (screen != Screen::FotoScreen || sink)
                            return;
                        QQuickItem *preview = findItem(kiosk.view->window()->contentItem(),
                                                       QStringLiteral("preview"));
                        sink = preview ? preview->property("videoSink").value<QVideoSink *>()
                                       : nullptr;
                        if (sink)
                            connect(sink, &QVideoSink::videoFrameChanged, this,
                                    [&shown](const QVideoFrame &frame) {
                                        shown << (frame.width() - liveViewFrameWidth(0)) / 16;
                                    });
                    });
            kiosk.visitToResult(mode);
            if (QTest::currentTestFailed())
                return;
            qInfo() << "live-view frames shown:" << shown;
            // A live preview: more than one of the camera's frames, none of anything else.
            QVERIFY(QSet<int>(shown.begin(), shown.end()).size() >= 2);
            for (int frame : std::as_const(shown))
                QVERIFY2(frame >= 0 && frame < liveViewFrames, qPrintable(QString::number(frame)));

            // What the camera reports reaches the booth's status through the kiosk's own
            // devices: the virtual camera's battery, the last photo's shutter-to-file time.
            const CameraStatus &camera = *kiosk.context->cameraStatus();
            QCOMPARE(camera.kind(), QString("dslr"));
            QTRY_COMPARE(camera.readings().batteryPercent, std::optional(50));
            QVERIFY(camera.readings().shutterToFileMs.has_value());

            // The camera's three pictures, each the card's JPEG in turn.
            const QStringList pictures = filesIn(kiosk.temp);
            QCOMPARE(pictures.size(), 3);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(readFile(kiosk.temp + "/" + pictures[i]) == card[i],
                         qPrintable(pictures[i]));

            // fennictl's strip of the card's JPEGs with the event's frame.
            QTemporaryDir reference;
            const QString frame = reference.filePath("frame.jpg");
            writeFile(frame, kiosk.dataModel().templateStripBytes().value_or(QByteArray()));
            const QString failure = fennictlStrip(reference.path(), frame, dslr.cardFiles());
            QVERIFY2(failure.isEmpty(), qPrintable(failure));

            const QStringList squares = filesIn(kiosk.dataModel().path(Path::raw));
            QCOMPARE(squares.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const QByteArray square =
                    readFile(kiosk.dataModel().path(Path::raw) + "/" + squares[i]);
                QVERIFY2(square == readFile(reference.filePath("strip-photo%1.jpg").arg(i + 1)),
                         qPrintable(squares[i]));
                const QImage image = QImage::fromData(square, "JPEG");
                QCOMPARE(image.size(), squareSize);
                const QColor corner = image.pixelColor(sensorTopLeftIn(squareSize, orientation));
                QVERIFY2(near(corner, colours[i]), qPrintable(squares[i] + ": " + corner.name()));
            }
            const QByteArray strip = readFile(kiosk.stripFile());
            QCOMPARE(kiosk.stripName(), squares.last());
            QVERIFY(strip == readFile(reference.filePath("strip.jpg")));

            // Delivered as the mode has it.
            if (prints)
                QCOMPARE(readFile(kiosk.hotFolder + "/" + kiosk.stripName()), strip);
            else
                QCOMPARE(everythingIn(kiosk.hotFolder), QStringList());
            if (shares) {
                QTRY_COMPARE_WITH_TIMEOUT(kiosk.get(kiosk.storedPhoto(kiosk.stripName())).status,
                                          200, 20000);
                QVERIFY(kiosk.get(kiosk.storedPhoto(kiosk.stripName())).body == strip);
            } else {
                QCOMPARE(kiosk.get(kiosk.storedPhoto(kiosk.stripName())).status, 404);
            }
            kiosk.leaveResult();
        }
        // The camera closed on its own thread before the next case's card.
        QTRY_COMPARE_WITH_TIMEOUT(GphotoWorker::runningThreads(), 0, 10000);
    }
#endif

    // The guest closes the capture screen while the strip is composed: back at the start, the
    // strip is counted as a visit without a print and reaches the service where the mode shares
    // (print-only keeps it in the strip folder only); the next guest's visit is counted on its own.
    void guestLeavesWhileComposed_data()
    {
        QTest::addColumn<VisitRecord::Mode>("mode");
        QTest::addColumn<VisitRecord::Upload>("uploaded");
        QTest::newRow("normal") << VisitRecord::Mode::normal << VisitRecord::Upload::yes;
        QTest::newRow("printOnly") << VisitRecord::Mode::printOnly << VisitRecord::Upload::none;
        QTest::newRow("qrOnly") << VisitRecord::Mode::qrOnly << VisitRecord::Upload::yes;
    }

    void guestLeavesWhileComposed()
    {
        QFETCH(VisitRecord::Mode, mode);
        QFETCH(VisitRecord::Upload, uploaded);
        EventKiosk kiosk(mode);
        QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
        kiosk.book();
        if (QTest::currentTestFailed())
            return;
        Navigator *navigator = kiosk.navigator();
        FotoModel *photos = kiosk.context->fotoModel();
        std::optional<PictureWorkersHold> workers;
        bool closed = false;
        connect(photos, &FotoModel::changed, this, [&] {
            if (photos->imagePathList().size() != 3 || closed)
                return;
            closed = true;
            // The third photo is in, not yet handed to its worker: its work waits until the
            // guest presses the close control while the strip is composed, as the screen awaits
            // it.
            workers.emplace();
            QMetaObject::invokeMethod(
                this,
                [&] {
                    workers->release();
                    const QString strip = kiosk.stripFile();
                    QElapsedTimer waited;
                    waited.start();
                    while (!QFileInfo::exists(strip) && waited.elapsed() < 20000)
                        QThread::msleep(1);
                    auto *camera = kiosk.view->window()->findChild<CameraWinState *>();
                    QVERIFY(camera);
                    camera->abandon(); // what the close control does
                },
                Qt::QueuedConnection);
        });
        kiosk.click(Screen::StartScreen, "startPicture");
        QTRY_VERIFY_WITH_TIMEOUT(closed, 60000);
        QTRY_COMPARE(navigator->top(), Screen::StartScreen);
        QVERIFY(kiosk.view->shownPage(Screen::StartScreen));
        QCOMPARE(navigator->stack(), (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        const QString stripName = kiosk.stripName();
        const QByteArray strip = readFile(kiosk.stripFile());
        QVERIFY(!QImage::fromData(strip, "JPEG").isNull());

        const auto visitLog = [&kiosk] {
            return readVisitLog(kiosk.orderFolder(), nullptr).value_or(VisitLogContents()).visits;
        };
        QTRY_COMPARE(visitLog().size(), 1);
        QCOMPARE(visitLog()[0].mode, mode);
        QVERIFY(!visitLog()[0].printed);
        QCOMPARE(visitLog()[0].uploaded, uploaded);
        QCOMPARE(kiosk.context->activity().visits(), 1);
        QCOMPARE(kiosk.context->activity().prints(), 0);
        QCOMPARE(everythingIn(kiosk.hotFolder), QStringList());
        const Answer stored = kiosk.get(kiosk.storedPhoto(stripName));
        if (uploaded == VisitRecord::Upload::yes) {
            QCOMPARE(stored.status, 200);
            QVERIFY(stored.body == strip);
        } else {
            QCOMPARE(stored.status, 404);
        }

        // The next guest's visit, as any other.
        kiosk.visitToResult(mode);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(visitLog().size(), 2);
        QCOMPARE(visitLog()[1].printed, mode != VisitRecord::Mode::qrOnly);
        QCOMPARE(visitLog()[1].uploaded, uploaded);
        QVERIFY(kiosk.stripName() != stripName);
        kiosk.leaveResult();
    }

    // The booth's heartbeat on the reference service: at once after the booking, and after
    // each visit, with what the booth did and the prints left on the roll, falling by one per
    // print. The periodic beat is an hour away: every status seen here is one of those.
    void heartbeatOfVisits_data()
    {
        QTest::addColumn<VisitRecord::Mode>("mode");
        QTest::addColumn<QString>("result"); // the status's name of the result screen
        QTest::newRow("normal") << VisitRecord::Mode::normal << "printAndQr";
        QTest::newRow("printOnly") << VisitRecord::Mode::printOnly << "printOnly";
        QTest::newRow("qrOnly") << VisitRecord::Mode::qrOnly << "qrOnly";
    }

    void heartbeatOfVisits()
    {
        QFETCH(VisitRecord::Mode, mode);
        QFETCH(QString, result);
        const bool prints = mode != VisitRecord::Mode::qrOnly;
        EventKiosk kiosk(mode, {"--fleet-token", "fleet-secret"});
        QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
        QString error;
        QVERIFY2(PaperCount(kiosk.dataFolder).load(700, &error), qPrintable(error));
        kiosk.context->heartbeat()->setTimings({.every = 1h});
        kiosk.context->heartbeat()->start();
        // The start's own beat, from the booking form.
        QTRY_COMPARE(kiosk.boothStatus()["screen"].toString(), QString("booking"));
        QVERIFY(kiosk.boothStatus()["event"].isNull());

        const QDateTime booking = QDateTime::currentDateTimeUtc().addSecs(-1);
        kiosk.book();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(kiosk.boothStatus()["event"].toString(), bookingNumber);
        QJsonObject status = kiosk.boothStatus();
        QCOMPARE(status["booth"].toString(), kiosk.boothName);
        QCOMPARE(status["screen"].toString(), QString("start"));
        QCOMPARE(status["mode"].toString(), QString(QTest::currentDataTag()));
        QCOMPARE(status["language"].toString(), QString("en"));
        QCOMPARE(status["version"].toString(), kiosk.context->settings().version);
        QVERIFY(QDateTime::fromString(status["bookedAt"].toString(), Qt::ISODate) >= booking);
        QCOMPARE(status["visits"].toInt(), 0);
        QVERIFY(status["lastVisitAt"].isNull());
        QCOMPARE(field(status, "camera", "present").toBool(), true);
        QCOMPARE(field(status, "camera", "name").toString(), QString("Simulated camera"));
        // The booking form's probe opened it: its kind and model; a simulated camera measures
        // no battery.
        QCOMPARE(field(status, "camera", "kind").toString(), QString("simulated"));
        QCOMPARE(field(status, "camera", "model").toString(), QString("Simulated camera"));
        QVERIFY(field(status, "camera", "batteryPercent").isNull());
        QCOMPARE(field(status, "camera", "reconnectsToday").toInt(), 0);
        QCOMPARE(field(status, "paper", "left").toInt(), 700);
        QCOMPARE(field(status, "queue", "waiting").toInt(), 0);
        QVERIFY(field(status, "disk", "ordersFreeBytes").toDouble() > 0);
        QVERIFY(field(status, "disk", "hotFolderFreeBytes").toDouble() > 0);

        for (int visit = 1; visit <= 2; ++visit) {
            kiosk.visitToResult(mode);
            if (QTest::currentTestFailed())
                return;
            // The status after the visit, the guest still on its result screen.
            QTRY_COMPARE_WITH_TIMEOUT(kiosk.boothStatus()["visits"].toInt(), visit, 10000);
            status = kiosk.boothStatus();
            QCOMPARE(status["screen"].toString(), result);
            QCOMPARE(status["prints"].toInt(), prints ? visit : 0);
            QCOMPARE(status["uploads"].toInt(), mode == VisitRecord::Mode::printOnly ? 0 : visit);
            QCOMPARE(field(status, "paper", "left").toInt(), prints ? 700 - visit : 700);
            QCOMPARE(field(status, "paper", "printed").toInt(), prints ? visit : 0);
            QVERIFY(!status["lastVisitAt"].isNull());
            QCOMPARE(field(status, "hotFolder", "waiting").toInt(), 0);
            QCOMPARE(field(status, "hotFolder", "stalled").toBool(), false);
            kiosk.leaveResult();
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(PaperCount(kiosk.dataFolder).read().left(), prints ? 698 : 700);
    }

    // A print that nobody takes out of the hot folder: waiting, then stalled, each change told
    // at once, in the log once. The next start screen deletes it as a print the printer never
    // took: counted, logged, its paper given back to the roll; that does not make the printer
    // fine: that takes a print the printer takes.
    void printNobodyTakesStalls()
    {
        EventKiosk kiosk(VisitRecord::Mode::normal, {"--fleet-token", "fleet-secret"});
        QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
        QString error;
        QVERIFY2(PaperCount(kiosk.dataFolder).load(700, &error), qPrintable(error));
        KioskLogRecorder log;
        kiosk.context->printerWatch()->setTimings(
            {.waitingAfter = 1500ms, .stalledAfter = 3s, .checkEvery = 50ms});
        kiosk.context->heartbeat()->setTimings({.every = 1h});
        kiosk.context->heartbeat()->start();
        kiosk.book();
        kiosk.visitToResult(VisitRecord::Mode::normal);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(everythingIn(kiosk.hotFolder), QStringList{kiosk.stripName()});
        QTRY_COMPARE_WITH_TIMEOUT(field(kiosk.boothStatus(), "hotFolder", "waiting").toInt(), 1,
                                  10000);
        QCOMPARE(field(kiosk.boothStatus(), "hotFolder", "stalled").toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(field(kiosk.boothStatus(), "hotFolder", "stalled").toBool(), true,
                                  10000);
        QJsonObject status = kiosk.boothStatus();
        QCOMPARE(field(status, "hotFolder", "waiting").toInt(), 1);
        QVERIFY(field(status, "hotFolder", "oldestAgeSeconds").toInt() >= 3);
        QCOMPARE(status["screen"].toString(), QString("printAndQr")); // the guest never knew

        QCOMPARE(PaperCount(kiosk.dataFolder).read().printed, 1);
        const QString unprinted = kiosk.stripName();

        kiosk.leaveResult();
        QCOMPARE(everythingIn(kiosk.hotFolder), QStringList()); // the start screen cleared it
        QCOMPARE(kiosk.context->printerWatch()->state(), PrinterWatch::State::stalled);
        QTRY_COMPARE(PaperCount(kiosk.dataFolder).read().printed, 0); // its paper never went
        QCOMPARE(field(kiosk.ownStatus(), "hotFolder", "deletedUnprinted").toInt(), 1);
        const QStringList deleted = log.lines().filter(QRegularExpression("^Print deleted "));
        QCOMPARE(deleted.size(), 1);
        QVERIFY2(deleted[0].startsWith("Print deleted unprinted: " + unprinted),
                 qPrintable(deleted[0]));

        // The next guest's visit: its status still says stalled, with the print cleared away.
        kiosk.visitToResult(VisitRecord::Mode::normal);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(kiosk.boothStatus()["visits"].toInt(), 2, 10000);
        QCOMPARE(field(kiosk.boothStatus(), "hotFolder", "stalled").toBool(), true);
        QCOMPARE(field(kiosk.boothStatus(), "hotFolder", "waiting").toInt(), 1);
        // The printer prints again: it takes the new strip from the folder.
        QVERIFY(QFile::remove(kiosk.hotFolder + "/" + kiosk.stripName()));
        QTRY_COMPARE_WITH_TIMEOUT(field(kiosk.boothStatus(), "hotFolder", "stalled").toBool(),
                                  false, 10000);
        QCOMPARE(field(kiosk.boothStatus(), "hotFolder", "waiting").toInt(), 0);
        QCOMPARE(field(kiosk.ownStatus(), "hotFolder", "deletedUnprinted").toInt(), 1);
        QCOMPARE(PaperCount(kiosk.dataFolder).read().printed, 1);
        const QStringList printer = log.lines().filter(QRegularExpression("^Printer "));
        QCOMPARE(printer.size(), 3);
        QVERIFY(printer[0].startsWith("Printer waiting: 1 print(s)"));
        QVERIFY(printer[1].startsWith("Printer stalled: 1 print(s)"));
        QVERIFY(printer[2].startsWith("Printer fine:"));
    }

    // Guests keep coming while nobody empties the hot folder and the uplink is down (each visit
    // ends on the no-QR screen's time-out), the printer watch's times shortened to about the
    // kiosk's own measured in visits: six prints. None is deleted before the watch has judged
    // it; the status says waiting, then stalled, and so does the log; the prints deleted
    // unprinted are counted in the status, logged and given back to the roll.
    void guestsKeepComingWhileThePrinterStalls()
    {
        EventKiosk kiosk(VisitRecord::Mode::normal);
        QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
        QString error;
        QVERIFY2(PaperCount(kiosk.dataFolder).load(700, &error), qPrintable(error));
        KioskLogRecorder log;
        const PrinterWatchTimings timings{
            .waitingAfter = 6s, .stalledAfter = 12s, .checkEvery = 100ms};
        kiosk.context->printerWatch()->setTimings(timings);
        QHash<QString, QElapsedTimer> copied;
        QStringList deletedEarly;
        connect(kiosk.context->stripDelivery(), &StripDelivery::printed, this,
                [&copied](const QString &name) { copied[name].start(); });
        connect(kiosk.context->printerWatch(), &PrinterWatch::printDeletedUnprinted, this,
                [&](const QString &name) {
                    if (!copied.contains(name) ||
                        copied[name].elapsed() < timings.stalledAfter.count())
                        deletedEarly << name;
                });
        kiosk.book();
        if (QTest::currentTestFailed())
            return;
        kiosk.stopService();
        for (int visit = 0; visit < 6; ++visit) {
            kiosk.visitToResult(VisitRecord::Mode::normal);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(kiosk.navigator()->top(), Screen::NoQrScreen);
            kiosk.leaveResult();
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(copied.size(), 6);
        QVERIFY2(deletedEarly.isEmpty(), qPrintable(deletedEarly.join(' ')));

        const QJsonObject status = kiosk.ownStatus();
        QCOMPARE(field(status, "hotFolder", "stalled").toBool(), true);
        QVERIFY(field(status, "hotFolder", "waiting").toInt() >= 1);
        const int deleted = field(status, "hotFolder", "deletedUnprinted").toInt();
        QVERIFY2(deleted >= 1, qPrintable(QString::number(deleted)));
        QCOMPARE(log.lines().filter(QRegularExpression("^Print deleted unprinted: ")).size(),
                 deleted);
        QCOMPARE(QDir(kiosk.hotFolder).entryList({"*.jpg"}, QDir::Files).size(), 6 - deleted);
        QTRY_COMPARE(PaperCount(kiosk.dataFolder).read().printed, 6 - deleted);
        const QStringList printer = log.lines().filter(QRegularExpression("^Printer "));
        QCOMPARE(printer.size(), 2);
        QVERIFY(printer[0].startsWith("Printer waiting: "));
        QVERIFY(printer[1].startsWith("Printer stalled: "));
    }

    // An upload that the service refuses (a strip over its upload limit) waits in the queue, and
    // the status says so right after the visit.
    void refusedUploadShowsAsWaiting()
    {
        EventKiosk kiosk(VisitRecord::Mode::qrOnly,
                         {"--fleet-token", "fleet-secret", "--upload-limit", "1000"});
        QVERIFY2(kiosk.service->isRunning(), qPrintable(kiosk.service->errorOutput()));
        // The queue's own tries later, not while the status is looked at.
        kiosk.context->uploadRetrier()->setTimings({.first = 1h, .longest = 1h});
        kiosk.context->heartbeat()->setTimings({.every = 1h});
        kiosk.context->heartbeat()->start();
        kiosk.book();
        kiosk.visitToResult(VisitRecord::Mode::qrOnly);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(kiosk.navigator()->top(), Screen::NoQrScreen);
        QTRY_COMPARE_WITH_TIMEOUT(field(kiosk.boothStatus(), "queue", "waiting").toInt(), 1, 10000);
        const QJsonObject status = kiosk.boothStatus();
        QCOMPARE(field(status, "queue", "refused").toInt(), 0);
        QVERIFY(field(status, "queue", "oldestAgeSeconds").toInt() >= 0);
        QCOMPARE(status["uploads"].toInt(), 0);
        QCOMPARE(status["visits"].toInt(), 1);
        QCOMPARE(UploadQueue(kiosk.orderFolder()).read().entries.size(), 1);
    }

    // An operator's own service that knows no heartbeats: the loopback service of the kiosk
    // fixture, which books event 1234 and stores uploads and answers 404 to anything else. One
    // beat, one log line, and no second beat within the minute, whatever the booking and the
    // visit ask for.
    void serviceWithoutHeartbeats()
    {
        KioskLogRecorder log;
        KioskFixture kiosk;
        kiosk.context->setCaptureTimings(fastCaptureTimings());
        const RootView view(kiosk.context.get());
        Heartbeat *heartbeat = kiosk.context->heartbeat(); // with the kiosk's own timings
        const auto beats = [&kiosk] {
            int count = 0;
            for (const FakeHttpServer::Request &request : kiosk.service.requests())
                count += request.method == "PUT" && request.path.startsWith("/booths/") ? 1 : 0;
            return count;
        };
        QElapsedTimer sinceFirstBeat;
        sinceFirstBeat.start();
        heartbeat->start();
        QTRY_COMPARE(beats(), 1);
        QTRY_VERIFY(heartbeat->knowsNoHeartbeats());

        QVERIFY(view.shownPage(Screen::LaunchForm));
        for (QChar digit : bookingNumber)
            view.click(view.item(Screen::LaunchForm, QStringLiteral("key") + digit));
        view.click(view.item(Screen::LaunchForm, "submitButton"));
        QVERIFY(view.shownPage(Screen::StartScreen));
        view.click(view.item(Screen::StartScreen, "startPicture"));
        QTRY_COMPARE_WITH_TIMEOUT(kiosk.context->navigator()->top(), Screen::PrintOrBackScreen,
                                  60000);
        QVERIFY(view.shownPage(Screen::PrintOrBackScreen));
        view.click(view.item(Screen::PrintOrBackScreen, "printButton"));
        // The result screens leave at once here (time-outs of 0 s): the visit is counted and
        // the guest is back at the start.
        const QString orderFolder = kiosk.context->dataModel()->path(Path::order);
        QTRY_COMPARE_WITH_TIMEOUT(
            readVisitLog(orderFolder, nullptr).value_or(VisitLogContents()).visits.size(), 1,
            30000);
        QTRY_COMPARE(kiosk.context->navigator()->top(), Screen::StartScreen);
        QCOMPARE(kiosk.uploadRequests().size(), 1);
        QCOMPARE(kiosk.context->activity().visits(), 1);
        QTest::qWait(500); // a beat asked for by the visit would have gone out by now
        QVERIFY(sinceFirstBeat.elapsed() < 60000); // still within the minute
        QCOMPARE(beats(), 1);
        QCOMPARE(log.lines().filter("Heartbeat").size(), 1);
    }
};

QTEST_MAIN(TestWholeVisit)
#include "tst_whole_visit.moc"
