#include "crash/crash_reporter.h"
#include "data_model_test_access.h"
#include "delivery/download_page_url.h"
#include "delivery/strip_delivery.h"
#include "delivery/upload_queue.h"
#include "error_text.h"
#ifndef Q_OS_WIN
#include "file_size_limit.h"
#endif
#include "imaging/qr_symbol.h"
#include "kiosk_fixture.h"
#include "navigation_requests.h"
#include "platform/hot_folder_copy.h"
#include "provider/visit_log.h"
#include "quick_items.h"
#include "root_view.h"
#include "screens/print_or_back_state.h"
#include "scripted_http_peer.h"
#include "test_files.h"

#include <QColor>
#include <QDir>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <memory>
#include <optional>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

Q_IMPORT_QML_PLUGIN(FennicPlugin)

using namespace std::chrono_literals;

namespace {

const QString stripName = QStringLiteral("1700000000000.jpg");

// Every entry of the folder, hidden ones included (a copy's temporary file is hidden), sorted.
QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// An address on loopback where nothing listens.
QUrl closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        qFatal("no free port");
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
}

// Records the messages of the screens' logging category while it lives, from none.
class ScreenMessages
{
public:
    ScreenMessages()
    {
        clear();
        s_previous = qInstallMessageHandler(&ScreenMessages::handle);
    }
    ~ScreenMessages() { qInstallMessageHandler(s_previous); }

    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void clear()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (context.category && QLatin1String(context.category) == "fennic.screens") {
            QMutexLocker lock(&s_mutex);
            s_lines << text;
        }
        s_previous(type, context, text);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// A kiosk booked for event 1234 ("ev") at the end of a visit: its strip is in the strip folder.
// `change` adjusts the configuration and the build settings first.
struct PrintOrBack
{
    using Change = std::function<void(AppConfig &, KioskSettings &)>;

    explicit PrintOrBack(const Change &change = {}, bool eventHasId = true)
    {
        kiosk.eventHasId = eventHasId;
        if (change) {
            AppConfig config = kiosk.context->config();
            KioskSettings settings = kiosk.context->settings();
            change(config, settings);
            kiosk.context = std::make_unique<AppContext>(config, settings);
        }
        if (!QCoro::waitFor(dataModel()->downloadSettings("1234")))
            qFatal("booking 1234 failed");
        dataModel()->setLastFileName(stripName);
        writeFile(stripFile(), strip);
    }

    // The capture screen's way out: the print-or-back screen in its place. (A root view, when
    // there is one, must be shown first.)
    void showPrintOrBack() const
    {
        navigator()->start();
        navigator()->push(Screen::StartScreen);
        navigator()->push(Screen::PrintOrBackScreen, Navigator::PageRoute);
    }

    AppContext *context() const { return kiosk.context.get(); }
    DataModel *dataModel() const { return context()->dataModel(); }
    Navigator *navigator() const { return context()->navigator(); }
    QString stripFile() const { return dataModel()->path(Path::strip) + "/" + stripName; }
    QString hotFolderFile() const { return kiosk.hotFolder + "/" + stripName; }
    QList<PendingUpload> queued() const
    {
        return UploadQueue(dataModel()->path(Path::order)).read().entries;
    }

    KioskFixture kiosk;
    const QByteArray strip = solidJpeg(120, 180, Qt::darkGreen);
};

} // namespace

class TestPrintOrBack : public QObject
{
    Q_OBJECT

private slots:
    // The copy lands whole under the destination's name, replacing a file of that name, and
    // leaves nothing else in the folder; a file larger than one chunk arrives intact.
    void copyFileCopiesByteForByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("before"); // at the destination; null: no file there
        QTest::newRow("into an empty folder") << solidJpeg(60, 90) << QByteArray();
        QTest::newRow("over a file of the same name") << solidJpeg(60, 90) << QByteArray("older");
        QTest::newRow("over a larger file") << QByteArray("short") << randomBytes(100000);
        QTest::newRow("several chunks") << randomBytes(3 * 1024 * 1024 + 17) << QByteArray();
        QTest::newRow("empty file") << QByteArray("") << QByteArray("older");
    }

    void copyFileCopiesByteForByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("hot"));
        writeFile(dir.filePath("strip.jpg"), bytes);
        const QString destination = dir.filePath("hot/" + stripName);
        if (!before.isNull())
            writeFile(destination, before);

        QCOMPARE(errorOf<CopyFileError>(copyFile(dir.filePath("strip.jpg"), destination)),
                 QString());
        QCOMPARE(readFile(destination), bytes);
        QCOMPARE(everythingIn(dir.filePath("hot")), QStringList{stripName});
        QCOMPARE(readFile(dir.filePath("strip.jpg")), bytes); // the source stays
    }

    // A failed copy says why, after "Error copying file: ", and leaves no temporary file.
    void copyFileFailures_data()
    {
        QTest::addColumn<QString>("source");      // in the test's folder
        QTest::addColumn<QString>("destination"); // in the test's folder
        QTest::addColumn<QString>("cause");       // part of the message
        QTest::addColumn<QString>("folder");      // has nothing left but what was there
        QTest::addColumn<qint64>("sizeLimit");    // bytes a file may grow to; 0: no limit
        QTest::addColumn<QString>("systemCause"); // part of the message; empty: not checked
        QTest::newRow("no source file") << "missing.jpg"
                                        << "hot/" + stripName << "missing.jpg"
                                        << "hot" << 0LL << "";
        QTest::newRow("no destination folder") << "strip.jpg"
                                               << "gone/" + stripName << "gone"
                                               << "" << 0LL << "";
        QTest::newRow("a folder in the destination's place") << "strip.jpg"
                                                             << "hot/full"
                                                             << "hot/full"
                                                             << "hot" << 0LL << "";
        QTest::newRow("the source is a folder") << "hot"
                                                << "copy.jpg"
                                                << "hot"
                                                << "" << 0LL << "";
        // The disk takes part of the strip, then no more: the system's cause, not "Unknown
        // error".
        QTest::newRow("the disk fills up part way") << "strip.jpg"
                                                    << "hot/" + stripName << "hot"
                                                    << "hot" << 200LL << "File too large";
    }

    void copyFileFailures()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, cause);
        QFETCH(QString, folder);
        QFETCH(qint64, sizeLimit);
        QFETCH(QString, systemCause);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("hot/full"));
        writeFile(dir.filePath("hot/full/inside.jpg"), "x"); // a folder that cannot be deleted
        writeFile(dir.filePath("strip.jpg"), solidJpeg(60, 90));
        QVERIFY(QFileInfo(dir.filePath("strip.jpg")).size() > sizeLimit);
        const QStringList before = everythingIn(dir.filePath(folder));

#ifdef Q_OS_WIN
        if (sizeLimit > 0)
            QSKIP("a disk that fills up part way is made with RLIMIT_FSIZE, which Windows lacks");
        const QString error =
            errorOf<CopyFileError>(copyFile(dir.filePath(source), dir.filePath(destination)));
#else
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit.emplace(sizeLimit);
        const QString error =
            errorOf<CopyFileError>(copyFile(dir.filePath(source), dir.filePath(destination)));
        limit.reset();
#endif
        QVERIFY2(error.startsWith("Error copying file: ") && error.contains(dir.filePath(cause)) &&
                     error.contains(systemCause),
                 qPrintable(error));
        QCOMPARE(everythingIn(dir.filePath(folder)), before);
    }

    // Why no print can go into the hot folder, in the plain words the booth's status shows: a
    // missing folder by name, else the system's reason.
    void copyFailureSaysWhyInPlainWords_data()
    {
        QTest::addColumn<QString>("hotFolder"); // in the test's folder
        QTest::addColumn<QString>("cause");     // %1: the hot folder's path
        QTest::newRow("the hot folder does not exist") << "gone"
                                                       << "The folder %1 does not exist";
        QTest::newRow("a file in the hot folder's place") << "a-file"
                                                          << "%1 is not a folder";
        QTest::newRow("the hot folder is read-only")
            << "read-only"
            << "Cannot write into the folder %1: Permission denied";
    }

    void copyFailureSaysWhyInPlainWords()
    {
        QFETCH(QString, hotFolder);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        writeFile(dir.filePath("strip.jpg"), solidJpeg(60, 90));
        writeFile(dir.filePath("a-file"), "not a folder");
        if (hotFolder == "read-only") {
#ifdef Q_OS_WIN
            QSKIP("a folder's write permission is an access list on Windows");
#else
            if (geteuid() == 0)
                QSKIP("root writes into a read-only folder");
#endif
            QVERIFY(QDir().mkpath(dir.filePath(hotFolder)));
            QVERIFY(
                QFile::setPermissions(dir.filePath(hotFolder), QFile::ReadOwner | QFile::ExeOwner));
        }
        const QString error = errorOf<CopyFileError>(
            copyFile(dir.filePath("strip.jpg"), dir.filePath(hotFolder + "/" + stripName)));
        const QString expected = cause.arg(dir.filePath(hotFolder));
        QCOMPARE(error, "Error copying file: " + expected);
        QCOMPARE(copyFailureCause(CopyFileError(error)), expected);
    }

    // PRINT: the strip is copied into the hot folder over an older file of its name, then the
    // next screen fades in: print-only without an upload in print-only mode, else after the
    // upload the print-and-QR screen, or the no-QR screen when it fails, the strip then queued
    // for another try, or when no QR code holds the download page's address, which is logged.
    // A service that takes the upload and stays silent, or answers only after the guest's wait,
    // holds the guest that wait: the print stays, the upload is aborted and queued once, and the
    // late answer changes nothing. The panel stays and PRINT stays inactive; a later press does
    // nothing.
    void print_data()
    {
        QTest::addColumn<bool>("printOnly");
        QTest::addColumn<bool>("qrOnly");
        // The answer to the upload; "none": nothing listens; "silent": never an answer; "late
        // 200": 200 after the guest's wait.
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("addressBytes"); // of the download page; 0: the event's own id
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("uploadSent");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<VisitRecord::Upload>("counted"); // the upload in the visit log
        QTest::addColumn<QString>("noQrCode");            // the logged reason; empty: none
        using Upload = VisitRecord::Upload;
        QTest::newRow("print-only mode") << true << false << "200" << 0 << Screen::PrintOnlyScreen
                                         << false << false << Upload::none << QString();
        // PRINT prints whatever else the mode says; print-only leaves the upload out.
        QTest::newRow("print-only and QR-only")
            << true << true << "200" << 0 << Screen::PrintOnlyScreen << false << false
            << Upload::none << QString();
        QTest::newRow("uploaded") << false << false << "200" << 0 << Screen::PrintAndQrScreen
                                  << true << false << Upload::yes << QString();
        QTest::newRow("service fails") << false << false << "500" << 0 << Screen::NoQrScreen << true
                                       << true << Upload::queued << QString();
        QTest::newRow("no service") << false << false << "none" << 0 << Screen::NoQrScreen << false
                                    << true << Upload::queued << QString();
        QTest::newRow("service silent") << false << false << "silent" << 0 << Screen::NoQrScreen
                                        << true << true << Upload::queued << QString();
        QTest::newRow("service answers after the wait")
            << false << false << "late 200" << 0 << Screen::NoQrScreen << true << true
            << Upload::queued << QString();
        // Nothing can send such a strip: the log says so, not that it waits in the queue.
        QTest::newRow("event without an id")
            << false << false << "no event id" << 0 << Screen::NoQrScreen << false << false
            << Upload::no << QString();
        // The id is as long as the address needs; the longest address a QR code holds still
        // gets one.
        QTest::newRow("download page fills a QR code")
            << false << false << "200" << int(maxQrSymbolBytes) << Screen::PrintAndQrScreen << true
            << false << Upload::yes << QString();
        QTest::newRow("download page too long for a QR code")
            << false << false << "200" << int(maxQrSymbolBytes) + 1 << Screen::NoQrScreen << true
            << false << Upload::yes
            << "no QR code: the download page address has 2954 bytes, more than "
               "the 2953 a QR code holds";
    }

    void print()
    {
        QFETCH(bool, printOnly);
        QFETCH(bool, qrOnly);
        QFETCH(QString, service);
        QFETCH(int, addressBytes);
        QFETCH(QString, next);
        QFETCH(bool, uploadSent);
        QFETCH(bool, queued);
        QFETCH(VisitRecord::Upload, counted);
        QFETCH(QString, noQrCode);
        ScreenMessages messages;
        using Script = ScriptedHttpPeer::Script;
        std::unique_ptr<ScriptedHttpPeer> slowService;
        if (service == "silent")
            slowService = std::make_unique<ScriptedHttpPeer>(
                Script{.answer = {}, .ending = ScriptedHttpPeer::Ending::silence});
        const auto late = 1500ms;
        if (service == "late 200")
            slowService = std::make_unique<ScriptedHttpPeer>(
                Script{.answer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nstored\n",
                       .answerAfter = late});
        PrintOrBack visit(
            [&](AppConfig &config, KioskSettings &settings) {
                config.printOnly = printOnly;
                config.qrOnly = qrOnly;
                if (service == "none")
                    settings.photoBaseUrl = closedPort();
                if (slowService)
                    settings.photoBaseUrl = slowService->url();
            },
            service != "no event id");
        if (slowService)
            visit.context()->stripDelivery()->setUploadWait(700ms); // the small strip is in by then
        else if (service != "none" && service != "no event id")
            visit.kiosk.uploadStatus = service.toInt();
        QString eventId = visit.dataModel()->id();
        if (addressBytes > 0) {
            const QUrl base = visit.context()->settings().photoBaseUrl;
            const qsizetype withoutId = downloadPageUrl(base, "e", stripName).size() - 1;
            eventId = QString(addressBytes - withoutId, QChar(u'e'));
            DataModelTestAccess::setId(*visit.dataModel(), eventId);
            QCOMPARE(downloadPageUrl(base, eventId, stripName).toUtf8().size(), addressBytes);
        }
        writeFile(visit.hotFolderFile(), "an older print of the same name");
        visit.showPrintOrBack();
        visit.context()->visits()->begin(VisitRecord::Mode::normal, 321); // the capture's part
        PrintOrBackState state;
        state.attach(visit.context());
        QVERIFY(!state.isProcessing() && state.isPrintEnabled() && state.isBackEnabled());
        QCOMPARE(state.stripPicture(), QUrl::fromLocalFile(visit.stripFile()));
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);

        state.print();
        QVERIFY(state.isProcessing());
        QVERIFY(!state.isPrintEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(navigation), QStringList{next + " FadeRoute"}, 15000);
        QCOMPARE(readFile(visit.hotFolderFile()), visit.strip);
        QCOMPARE(everythingIn(visit.kiosk.hotFolder), QStringList{stripName});
        if (slowService) {
            QCOMPARE(slowService->requestsRead(), 1);
            // Given up: the kiosk ends the connection, and a late answer finds it gone.
            QTRY_COMPARE(slowService->closedByClient(), 1);
            QTest::qWait(late.count());
            QCOMPARE(requestsOf(navigation), QStringList{next + " FadeRoute"});
        } else {
            QCOMPARE(visit.kiosk.uploadRequests(),
                     uploadSent ? QStringList{"/api/photos/" + eventId + "/" + stripName}
                                : QStringList());
        }
        QCOMPARE(messages.lines().filter(QRegularExpression("^no QR code")),
                 noQrCode.isEmpty() ? QStringList() : QStringList{noQrCode});
        // Taken by the queue in a worker, once.
        QTRY_COMPARE(visit.queued().size(), queued ? 1 : 0);
        const QList<PendingUpload> pending = visit.queued();
        if (queued) {
            QCOMPARE(pending[0].eventId, QString("ev"));
            QCOMPARE(pending[0].fileName, stripName);
            QCOMPARE(pending[0].stripPath, visit.stripFile());
        }
        QVERIFY(state.isProcessing());
        QVERIFY(!state.isPrintEnabled());
        QVERIFY(state.isBackEnabled());
        const QString order = visit.context()->dataModel()->path(Path::order);
        QTRY_COMPARE(readVisitLog(order, nullptr).value_or(VisitLogContents()).visits.size(), 1);
        const std::optional<VisitLogContents> log = readVisitLog(order, nullptr);
        QVERIFY(log);
        QVERIFY(log->visits[0].printed);
        QCOMPARE(log->visits[0].uploaded, counted);
        QCOMPARE(log->visits[0].processingMs, 321);

        // The screen is being replaced: the strip is not copied again.
        QFile::remove(visit.hotFolderFile());
        state.print();
        QTest::qWait(50);
        QCOMPARE(requestsOf(navigation), QStringList{next + " FadeRoute"});
        QCOMPARE(everythingIn(visit.kiosk.hotFolder), QStringList());
    }

    // A second press while the first one's upload runs does nothing: one copy, one upload, one
    // next screen.
    void secondPressWhilePrinting()
    {
        PrintOrBack visit;
        visit.kiosk.uploadDelayMs = 400;
        visit.showPrintOrBack();
        PrintOrBackState state;
        state.attach(visit.context());
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);
        state.print();
        state.print();
        QTRY_COMPARE(visit.kiosk.uploadRequests().size(), 1); // the copy is done
        QFile::remove(visit.hotFolderFile());
        state.print();
        QTRY_COMPARE(requestsOf(navigation), QStringList{"PrintAndQrScreen FadeRoute"});
        QCOMPARE(visit.kiosk.uploadRequests().size(), 1);
        QCOMPARE(everythingIn(visit.kiosk.hotFolder), QStringList());
    }

    // BACK TO START replaces the screen with the named route "/second", also while a print
    // runs, and only while the screen is shown.
    void backToStart()
    {
        PrintOrBack visit;
        visit.showPrintOrBack();
        visit.context()->visits()->begin(VisitRecord::Mode::normal, 321);
        PrintOrBackState state;
        state.attach(visit.context());
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);
        state.backToStart();
        QCOMPARE(requestsOf(navigation), QStringList{"StartScreen PageRoute"});
        // Counted once, as a visit without a print.
        const QString order = visit.context()->dataModel()->path(Path::order);
        QTRY_COMPARE(readVisitLog(order, nullptr).value_or(VisitLogContents()).visits.size(), 1);
        const std::optional<VisitLogContents> log = readVisitLog(order, nullptr);
        QVERIFY(log);
        QVERIFY(!log->visits[0].printed);
        QCOMPARE(log->visits[0].uploaded, VisitRecord::Upload::none);
        QCOMPARE(visit.navigator()->stack(),
                 (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        state.backToStart();
        state.print();
        QTest::qWait(50);
        QCOMPARE(navigation.size(), 1);
        QCOMPARE(everythingIn(visit.kiosk.hotFolder), QStringList());
    }

    // A guest leaves while the upload runs and the next guest's strip is composed before it
    // ends: each visit is written with its own outcome, once.
    void overlappingVisitsKeepTheirOwnRecords()
    {
        QTemporaryDir order;
        VisitRecorder visits;
        const VisitRecorder::VisitId first = visits.begin(VisitRecord::Mode::normal, 100);
        const VisitRecorder::VisitId second = visits.begin(VisitRecord::Mode::normal, 200);
        QCOMPARE(visits.latest(), second);
        QVERIFY(visits.finish(second, order.path(), false, VisitRecord::Upload::none).result());
        QVERIFY(visits.finish(first, order.path(), true, VisitRecord::Upload::queued).result());
        QVERIFY(!visits.finish(first, order.path(), true, VisitRecord::Upload::yes).result());
        QVERIFY(!visits.finish(VisitRecorder::noVisit, order.path(), true, VisitRecord::Upload::yes)
                     .result());
        const std::optional<VisitLogContents> log = readVisitLog(order.path(), nullptr);
        QVERIFY(log);
        QCOMPARE(log->visits.size(), 2);
        QCOMPARE(log->visits[0].processingMs, 200);
        QVERIFY(!log->visits[0].printed);
        QCOMPARE(log->visits[1].processingMs, 100);
        QVERIFY(log->visits[1].printed);
        QCOMPARE(log->visits[1].uploaded, VisitRecord::Upload::queued);
    }

    // What the guest sees when the copy fails (no hot folder): the panel stays, PRINT stays
    // inactive, nothing is uploaded, BACK TO START still leads to the start screen. The error
    // is logged and goes to the crash reporter as an uncaught error.
    void copyFailureInTheRootView()
    {
        PrintOrBack visit;
        visit.kiosk.startCrashReporter();
        ScreenMessages messages;
        RootView view(visit.context());
        visit.showPrintOrBack();
        QVERIFY(view.shownPage(Screen::PrintOrBackScreen));
        QVERIFY(QDir(visit.kiosk.hotFolder).removeRecursively());
        auto item = [&view](const QString &name) {
            return view.item(Screen::PrintOrBackScreen, name);
        };
        QVERIFY(!item("processingPanel")->isVisible());

        view.click(item("printButton"));
        QTRY_COMPARE(visit.kiosk.crashReports().size(), 1);
        const QByteArray report =
            readFile(visit.kiosk.crashReportFolder + "/" + visit.kiosk.crashReports().first());
        QVERIFY2(report.contains("Error copying file: ") &&
                     report.contains(visit.kiosk.hotFolder.toUtf8()),
                 report.constData());
        const auto printFailures = [&messages] {
            return messages.lines().filter(QRegularExpression("^printing failed: "));
        };
        QTRY_COMPARE(printFailures().size(), 1);
        QVERIFY2(printFailures()[0].startsWith("printing failed: Error copying file: "),
                 qPrintable(printFailures()[0]));
        QVERIFY(item("processingPanel")->isVisible());
        const QString screenshots = qEnvironmentVariable("FENNIC_SCREENSHOTS");
        if (!screenshots.isEmpty())
            view.window()->grabWindow().save(screenshots + "/PrintOrBackScreen-processing.png");
        QCOMPARE(item("printButton")->property("color").value<QColor>(), QColor("#C8676D"));
        QCOMPARE(item("backButton")->property("color").value<QColor>(), QColor("#EA898F"));

        // PRINT does nothing now.
        view.click(item("printButton"));
        QTest::qWait(100);
        QCOMPARE(visit.kiosk.crashReports().size(), 1);
        QCOMPARE(printFailures().size(), 1);
        QCOMPARE(visit.kiosk.uploadRequests(), QStringList());
        QCOMPARE(visit.navigator()->top(), Screen::PrintOrBackScreen);

        view.click(item("backButton"));
        QVERIFY(view.shownPage(Screen::StartScreen));
        QCOMPARE(visit.navigator()->stack(),
                 (QStringList{Screen::LaunchForm, Screen::StartScreen}));
    }

    // BACK TO START while the upload is still under way: the start screen comes, the screen and
    // its state go, and the upload's end changes nothing; a failed one is still queued.
    void backDuringSlowUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("upload succeeds later") << 200;
        QTest::newRow("upload fails later") << 500;
    }

    void backDuringSlowUpload()
    {
        QFETCH(int, status);
        PrintOrBack visit;
        visit.kiosk.uploadStatus = status;
        visit.kiosk.uploadDelayMs = 1500;
        int uploadsEnded = 0;
        QObject receiver;
        QObject::connect(visit.context()->network(), &QNetworkAccessManager::finished, &receiver,
                         [&uploadsEnded](QNetworkReply *reply) {
                             uploadsEnded += reply->url().path().startsWith("/api/photos/");
                         });
        RootView view(visit.context());
        visit.showPrintOrBack();
        QQuickItem *page = view.shownPage(Screen::PrintOrBackScreen);
        QVERIFY(page);
        QPointer<PrintOrBackState> state = page->findChild<PrintOrBackState *>();
        QVERIFY(state);

        view.click(view.item(Screen::PrintOrBackScreen, "printButton"));
        QTRY_COMPARE(visit.kiosk.uploadRequests().size(), 1);
        QVERIFY(state->isProcessing());
        QSignalSpy navigation(visit.navigator(), &Navigator::navigationRequested);
        view.click(view.item(Screen::PrintOrBackScreen, "backButton"));
        QVERIFY(view.shownPage(Screen::StartScreen));
        QTRY_VERIFY(!state); // gone with its page

        QTRY_COMPARE_WITH_TIMEOUT(uploadsEnded, 1, 10000);
        QTest::qWait(100); // the print action's last step runs after the reply
        QCOMPARE(requestsOf(navigation), QStringList{"StartScreen PageRoute"});
        QCOMPARE(visit.navigator()->stack(),
                 (QStringList{Screen::LaunchForm, Screen::StartScreen}));
        QCOMPARE(visit.queued().size(), status == 200 ? 0 : 1);
    }
};

QTEST_MAIN(TestPrintOrBack)
#include "tst_print_or_back.moc"
