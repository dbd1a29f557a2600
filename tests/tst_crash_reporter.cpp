/*
 * Drives a CrashReporter against a fake HTTP server and scratch folders, then reads back what it
 * left on disk or sent. The program has two roles: normally it runs the QTest slots, but started
 * with --crash-child it becomes a process that starts a reporter and dies, and the last test
 * launches its own executable that way. Errors and crashes become *.envelope files in the report
 * folder and go from there to the server, so the tests watch both ends, the folder listing and the
 * recorded requests, and decode either through parseEnvelope.
 */
#include "app/detached_task.h"
#include "crash/crash_dsn.h"
#include "crash/crash_reporter.h"
#include "fake_http_server.h"
#include "platform/durable_file.h"
#include "platform/hot_folder_copy.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <qcorotimer.h>
#include <stdexcept>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Goes into the DSNs of both the tests and the crashing child, and is looked for again in the auth
// header of the requests. It has no character that a URL would need to escape, so plain text
// comparison works.
const QString publicKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Plain http on the loopback address with the port the server listens on. The last path part is
// the project, so reports for this DSN arrive at /api/4505/envelope/.
QString dsnFor(const FakeHttpServer &server)
{
    return QStringLiteral("http://%1@127.0.0.1:%2/4505").arg(publicKey).arg(server.port());
}

// Lists bare names, not paths, so callers join them to the folder again. The pattern must match
// the whole name: "x.envelope" counts as queued, while "x.envelope.0123456789abcdef.part" does
// not.
QStringList queuedReports(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.envelope")}, QDir::Files);
}

// The three lines of a sent or queued report. payloadSize keeps the byte count of the raw third
// line, because the parsed object no longer tells how long its text was.
struct Envelope
{
    QJsonObject header, item, payload;
    qsizetype payloadSize = 0;
};

// Relies on each JSON part taking up one line. A body with fewer than three lines gives empty
// objects and size 0, so a caller's comparisons fail instead of an index running past the list;
// pieces after the third, such as the empty one after a final line break, are ignored.
Envelope parseEnvelope(const QByteArray &body)
{
    const QList<QByteArray> lines = body.split('\n');
    Envelope envelope;
    if (lines.size() >= 3) {
        envelope.header = QJsonDocument::fromJson(lines[0]).object();
        envelope.item = QJsonDocument::fromJson(lines[1]).object();
        envelope.payload = QJsonDocument::fromJson(lines[2]).object();
        envelope.payloadSize = lines[2].size();
    }
    return envelope;
}

// The crashing child: starts a reporter on the folder and dies in the way asked for.
int runCrashChild(int argc, char *argv[])
{
    // Must exist before QCoreApplication::arguments() is read below. The child makes its own
    // because main branches off before creating one.
    QCoreApplication app(argc, argv);
    // As the system passed them (on Windows wide, whatever the ANSI code page can spell).
    const QString folder = QCoreApplication::arguments().at(2);
    // Argument 0 is the program and 1 the --crash-child flag, so the folder is 2 and the way to
    // die is 3. main has checked that there are exactly four.
    const QString how = QCoreApplication::arguments().at(3);
    QNetworkAccessManager network;
    // The DSN points at a closed port: the report can only go out at the next start.
    CrashReporter reporter({.dsn = QStringLiteral("http://%1@127.0.0.1:9/1").arg(publicKey),
                            .reportFolder = folder,
                            .release = QStringLiteral("fennicapp@test")},
                           &network);
    QString error;
    if (!reporter.start(&error))
        return 3;
    // Neither this function nor main catches it, so the exception ends in std::terminate, which is
    // the path under test.
    if (how == "terminate")
        throw std::runtime_error("the camera went away");
#ifdef Q_OS_WIN
    // A real crash on Windows is a structured exception, not a signal.
    if (how == "access violation")
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#endif
    // Reached for "segv", and for any other word not handled above.
    std::raise(SIGSEGV);
    // Reached only if the signal did not end the process. The parent then sees an exit code of 4
    // on Windows, where it expects 3, or a normal exit elsewhere, where it expects a crash.
    return 4;
}

} // namespace

// QTest runs each slot once per row of the slot with the same name plus _data, or once if there is
// none. Slots build their own folder, server and reporter as locals, so no report carries over
// from one row to the next.
class TestCrashReporter : public QObject
{
    Q_OBJECT

private slots:
    void dsn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("endpoint"); // "" when the DSN is invalid

        QTest::newRow("https") << "https://" + publicKey +
                                      "@o123.ingest.example.io/4505678901234567"
                               << "https://o123.ingest.example.io/api/4505678901234567/envelope/";
        // What stands before the project number is kept ahead of /api/: "/crash/7" becomes
        // "/crash/api/7/envelope/".
        QTest::newRow("port and prefix") << "http://" + publicKey + "@127.0.0.1:9000/crash/7"
                                         << "http://127.0.0.1:9000/crash/api/7/envelope/";
        QTest::newRow("no key") << "https://ingest.example.io/7"
                                << "";
        QTest::newRow("no project") << "https://" + publicKey + "@ingest.example.io/"
                                    << "";
        QTest::newRow("project not a number") << "https://" + publicKey + "@ingest.example.io/x7"
                                              << "";
        // In many regular expression dialects "$" also matches just before a final line break,
        // which would let "7\n" pass as a number. This row requires the whole text to match.
        QTest::newRow("line break after the project")
            << "https://" + publicKey + "@ingest.example.io/7\n"
            << "";
        QTest::newRow("other scheme") << "ftp://" + publicKey + "@ingest.example.io/7"
                                      << "";
        QTest::newRow("not an address") << "just words"
                                        << "";
    }

    void dsn()
    {
        QFETCH(QString, text);
        QFETCH(QString, endpoint);
        QString error;
        const auto dsn = CrashDsn::parse(text, &error);
        // An empty endpoint column stands for a DSN that must be refused, so one comparison covers
        // valid and invalid rows alike.
        QCOMPARE(bool(dsn), !endpoint.isEmpty());
        if (dsn) {
            QCOMPARE(dsn->envelopeUrl.toString(), endpoint);
            QCOMPARE(dsn->publicKey, text.section('/', 2).section('@', 0, 0));
        } else {
            QVERIFY(error.startsWith("crash-report DSN is invalid"));
        }
    }

    void invalidDsnOrFolderFailsStart()
    {
        QNetworkAccessManager network;
        QTemporaryDir dir;
        QString error;
        CrashReporter badDsn(
            {.dsn = QStringLiteral("https://nokey.example.io/1"), .reportFolder = dir.path()},
            &network);
        QVERIFY(!badDsn.start(&error));
        QVERIFY(!error.isEmpty());

        // Opening for writing creates a plain file, so "file/reports" below asks for a folder
        // inside something that is not a folder. That fails on any system, without relying on
        // permissions.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        CrashReporter badFolder({.reportFolder = dir.filePath("file/reports")}, &network);
        QVERIFY(!badFolder.start(&error));
        QVERIFY(error.contains("crash-report folder"));
        // Both reporters are still alive here, so it is the failed start, not a destructor, that
        // must leave no instance registered.
        QCOMPARE(CrashReporter::instance(), nullptr);
    }

    void launchEventEnvelope()
    {
        FakeHttpServer server;
        QTemporaryDir dir;
        QNetworkAccessManager network;
        CrashReporter reporter({.dsn = dsnFor(server),
                                .reportFolder = dir.path(),
                                .release = QStringLiteral("fennicapp@1.2.3")},
                               &network);
        QString error;
        QVERIFY2(reporter.start(&error), qPrintable(error));
        // Runs the event loop until the task is done, so the request has been made and answered by
        // the time the server's list is read.
        QCoro::waitFor(reporter.captureMessage(QStringLiteral("App launch")));

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        const auto &request = requests.first();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/4505/envelope/"));
        QCOMPARE(request.headers.value("content-type"),
                 QStringLiteral("application/x-sentry-envelope"));
        const QString auth = request.headers.value("x-sentry-auth");
        QVERIFY2(auth.startsWith("Sentry ") && auth.contains("sentry_key=" + publicKey) &&
                     auth.contains("sentry_version=7"),
                 qPrintable(auth));

        const Envelope envelope = parseEnvelope(request.body);
        QCOMPARE(envelope.item.value("type").toString(), QStringLiteral("event"));
        // The item's length has to count bytes, as the payload is measured before parsing. A count
        // of characters would differ as soon as the text held anything beyond ASCII.
        QCOMPARE(envelope.item.value("length").toInteger(), envelope.payloadSize);
        QCOMPARE(envelope.header.value("event_id"), envelope.payload.value("event_id"));
        // 32 characters leave no room for the dashes of the usual 36-character UUID spelling.
        QCOMPARE(envelope.header.value("event_id").toString().size(), 32);
        // The rate must be sent as a JSON string: toString() on a JSON number gives an empty
        // string, so a bare 1 would fail here.
        QCOMPARE(envelope.header["trace"].toObject().value("sample_rate").toString(),
                 QStringLiteral("1"));
        QCOMPARE(envelope.payload.value("level").toString(), QStringLiteral("info"));
        QCOMPARE(envelope.payload["message"].toObject().value("formatted").toString(),
                 QStringLiteral("App launch"));
        QCOMPARE(envelope.payload.value("release").toString(), QStringLiteral("fennicapp@1.2.3"));
        QVERIFY(queuedReports(dir.path()).isEmpty());
    }

    void withoutDsnReportsStayOnDisk()
    {
        QTemporaryDir dir;
        QNetworkAccessManager network;
        // A DSN left empty is a valid setup, unlike a malformed one: start succeeds and errors are
        // kept in the folder.
        CrashReporter reporter({.reportFolder = dir.path()}, &network);
        QString error;
        QVERIFY(reporter.start(&error));
        QCoro::waitFor(reporter.captureMessage(QStringLiteral("App launch"))); // nothing to send

        // A task started without waiting whose error nothing catches.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(R"(^uncaught error: "\S+" "lost the printer"$)"));
        // The lambda is a temporary that is gone once this statement ends, while its coroutine
        // resumes later. It can do so only because it captures nothing.
        runDetached([]() -> QCoro::Task<> {
            // Suspends the task, so the throw comes later from the event loop, when runDetached
            // has already returned and no caller is left to receive it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("lost the printer");
        }());
        // Keeps the event loop running while it waits, which is what lets the sleeping task
        // resume, throw and have its report written.
        QTRY_COMPARE(queuedReports(dir.path()).size(), 1);

        QFile file(dir.filePath(queuedReports(dir.path()).first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Envelope envelope = parseEnvelope(file.readAll());
        // Also shows whose report this is: the launch message above would have carried the level
        // info.
        QCOMPARE(envelope.payload.value("level").toString(), QStringLiteral("error"));
        const QJsonObject exception = envelope.payload["exception"]["values"][0].toObject();
        QCOMPARE(exception.value("value").toString(), QStringLiteral("lost the printer"));
    }

    // An error nothing catches is named in plain words in the log and the report: the kiosk's
    // own errors by their kind, any other by its type as the code spells it, never mangled.
    void uncaughtErrorsAreNamedPlainly_data()
    {
        QTest::addColumn<bool>("kioskError"); // else a standard one
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("a copy into the hot folder")
            << true << "CopyFileError"
            << "Error copying file: The folder C:/DNP/Hot Folder does not exist";
        QTest::newRow("a standard error") << false << "std::out_of_range"
                                          << "no such frame";
    }

    void uncaughtErrorsAreNamedPlainly()
    {
        QFETCH(bool, kioskError);
        QFETCH(QString, type);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QNetworkAccessManager network;
        CrashReporter reporter({.reportFolder = dir.path()}, &network);
        QString error;
        QVERIFY(reporter.start(&error));
        QTest::ignoreMessage(
            QtCriticalMsg, qPrintable(QString(R"(uncaught error: "%1" "%2")").arg(type, message)));
        // The values come in as parameters, which are copied into the coroutine's frame. Captures
        // would live in the temporary lambda and be gone before the sleep ends.
        runDetached([](bool kioskError, QString message) -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (kioskError)
                throw CopyFileError(message);
            throw std::out_of_range(message.toStdString());
        }(kioskError, message));
        QTRY_COMPARE(queuedReports(dir.path()).size(), 1);
        QFile file(dir.filePath(queuedReports(dir.path()).first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Envelope envelope = parseEnvelope(file.readAll());
        const QJsonObject exception = envelope.payload["exception"]["values"][0].toObject();
        // The exact spelling is required, so both a mangled name and a bare "out_of_range" without
        // its namespace would fail.
        QCOMPARE(exception.value("type").toString(), type);
        QCOMPARE(exception.value("value").toString(), message);
    }

    void failedSendsStayQueued_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("accepted") << 200 << false;
        // A refusal for good removes the report just as acceptance does; only answers that may
        // change later, as in the two rows below, keep it in the queue.
        QTest::newRow("rejected for good") << 400 << false;
        QTest::newRow("rate limited") << 429 << true;
        QTest::newRow("service down") << 503 << true;
    }

    void failedSendsStayQueued()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        FakeHttpServer server;
        server.setHandler(
            [status](const auto &) { return FakeHttpServer::Response{.status = status}; });
        QTemporaryDir dir;
        QNetworkAccessManager network;
        CrashReporter reporter({.dsn = dsnFor(server), .reportFolder = dir.path()}, &network);
        QString error;
        QVERIFY(reporter.start(&error));
        QTest::ignoreMessage(QtCriticalMsg, R"(uncaught error: "std::runtime_error" "boom")");
        // The report is put in the queue here, and flush() below is awaited so that the server's
        // answer has been acted on before the folder is counted.
        reporter.captureException(QStringLiteral("std::runtime_error"), QStringLiteral("boom"));
        QCoro::waitFor(reporter.flush());
        // Without this check the rows that expect a kept report would also pass if nothing had
        // been sent at all.
        QVERIFY(!server.requests().isEmpty());
        QCOMPARE(queuedReports(dir.path()).size(), kept ? 1 : 0);
    }

    // A report cut short when its process died (by replaceFile or by the signal handler) is
    // deleted at the next start once it is old enough; a young one may be another process's
    // report being written, and queued reports are no temporaries.
    void leftoversSweptAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("kept");
        // Serves as the stem of the temporaries' names and, unchanged, as a finished report. Only
        // the ending tells the two apart, so the last row stays at 24 hours while the first goes
        // at 11 minutes.
        const QString queued =
            QStringLiteral("report-1700000000000-0123456789abcdef0123456789abcdef.envelope");
        QTest::newRow("a queued report's temporary")
            << queued + ".0123456789abcdef.part" << 11 << false;
        QTest::newRow("a fatal signal's report")
            << "report-1700000000000-fatal-4242.envelope.fedcba9876543210.part" << 24 * 60 << false;
        QTest::newRow("a report being written now")
            << queued + ".0123456789abcdef.part" << 0 << true;
        QTest::newRow("a queued report, however old") << queued << 24 * 60 << true;
    }

    void leftoversSweptAtStart()
    {
        QFETCH(QString, name);
        QFETCH(int, ageMinutes);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeFile(path, "{\"event_id\":\"0123"); // cut short
        // Comes after the write, because writing gives the file the current time again.
        ageFile(path, std::chrono::minutes(ageMinutes));

        QNetworkAccessManager network;
        // No DSN is given, so a report missing afterwards can only have been swept, not sent.
        CrashReporter reporter({.reportFolder = dir.path()}, &network);
        QString error;
        QVERIFY2(reporter.start(&error), qPrintable(error));
        // Checked without running the event loop, so the sweep must be finished when start
        // returns.
        QCOMPARE(QFileInfo::exists(path), kept);
    }

    // Reports, photos and downloaded pictures are all written through replaceFile. Writers of
    // one file each write a temporary of their own: every write lands, a reader only ever sees
    // one writer's whole bytes, and no temporary is left.
    void writersOfOneFileNeverCollide_data()
    {
        QTest::addColumn<bool>("sync");
        QTest::newRow("synced, as the report queue") << true;
        QTest::newRow("not synced, as the photo writer") << false;
    }

    void writersOfOneFileNeverCollide()
    {
        QFETCH(bool, sync);
        QTemporaryDir dir;
        const QString path = dir.filePath("report.envelope");
        // Each writer's 64 KiB repeat a single letter, so a mix of two writers or a file cut short
        // equals none of the four entries and shows up as torn.
        QList<QByteArray> contents;
        for (char fill : {'a', 'b', 'c', 'd'})
            contents.append(QByteArray(64 * 1024, fill));

        // Changed by the writer threads and, for running, polled by the reader below, hence
        // atomic. running reaches 0 when the last writer has done its rounds, which ends the
        // reading loop.
        std::atomic<int> failures = 0, running = int(contents.size());
        std::vector<std::thread> writers;
        // The bytes are copied into each thread; path, sync and the counters are shared by
        // reference, so the threads must be joined before this function's locals go away.
        for (const QByteArray &bytes : std::as_const(contents))
            writers.emplace_back([&, bytes] {
                for (int round = 0; round < 20; ++round)
                    if (!replaceFile(path, bytes, sync, nullptr))
                        ++failures;
                --running;
            });
        QList<QByteArray> torn; // what a reader saw that no writer wrote
        while (running > 0) {
            {
                // Lives in a block of its own so that the file is closed again before the pause on
                // Windows.
                QFile file(path);
                // A failed open is passed over and not counted as torn: until the first replace
                // lands there is no file to read.
                if (file.open(QIODevice::ReadOnly))
                    if (const QByteArray bytes = file.readAll(); !contents.contains(bytes))
                        torn.append(bytes.left(16) + "... (" + QByteArray::number(bytes.size()) +
                                    ")");
            }
#ifdef Q_OS_WIN
            // Windows replaces no file while a reader has it open: the writers wait for the
            // moments between reads, which a reader that opens it again at once hardly leaves.
            QThread::msleep(2);
#endif
        }
        // Joined before the first QCOMPARE, since a failing one returns from the function, and
        // destroying a thread that was not joined ends the whole program.
        for (std::thread &writer : writers)
            writer.join();

        QCOMPARE(failures.load(), 0);
        QCOMPARE(torn, QList<QByteArray>());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.envelope"});
    }

    // The kiosk's reports lie in its local data folder, on Windows under %LOCALAPPDATA%, where
    // the reporter creates the folder.
    void defaultReportFolder()
    {
        QTemporaryDir home;
        // Set before the folder is asked for, so that the path lies inside the temporary home. The
        // variable and the two names below hold for the whole process and stay set for later
        // tests.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path())); // no effect on Windows
        QCoreApplication::setOrganizationName("Fennic");
        QCoreApplication::setApplicationName("FennicCrashTest");
        const QString folder = CrashReporter::defaultReportFolder();
#ifdef Q_OS_WIN
        const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
        QVERIFY2(!local.isEmpty(), "LOCALAPPDATA is not set");
        // Compared in lower case because Windows paths ignore case, so the variable and the
        // reporter may spell the same folder differently.
        QCOMPARE(folder.toLower(), (local + "/Fennic/FennicCrashTest/crash-reports").toLower());
#else
        QCOMPARE(folder, home.path() + "/Fennic/FennicCrashTest/crash-reports");
#endif
        QNetworkAccessManager network;
        CrashReporter reporter({.reportFolder = folder}, &network);
        QString error;
        QVERIFY2(reporter.start(&error), qPrintable(error));
        QVERIFY(QFileInfo(folder).isDir());
        // envelope and queue are called directly, so this writes a report without a crash or an
        // uncaught error. An empty result from queue would mean that nothing was written.
        QVERIFY(
            !reporter.queue(reporter.envelope(CrashReporter::Level::Error, "a test")).isEmpty());
        QCOMPARE(queuedReports(folder).size(), 1);
        // Removes the FennicCrashTest folder, one level above crash-reports. On Windows it lies in
        // the real local data folder, which no QTemporaryDir clears.
        QVERIFY(QDir(QFileInfo(folder).path()).removeRecursively());
    }

    // A child process dies; the report it leaves goes out when the next reporter starts.
    void crashIsSentAtNextStart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("exceptionType");
        QTest::addColumn<QString>("message");
        QTest::newRow("uncaught exception") << "terminate"
                                            << "std::runtime_error"
                                            << "the camera went away";
        // The child compares "segv" with nothing: it falls through its other cases to the raise at
        // the end.
        QTest::newRow("fatal signal") << "segv"
                                      << "SIGSEGV"
                                      << "Fatal signal SIGSEGV";
#ifdef Q_OS_WIN
        QTest::newRow("access violation") << "access violation"
                                          << "SIGSEGV"
                                          << "Fatal signal SIGSEGV";
#endif
    }

    void crashIsSentAtNextStart()
    {
        QFETCH(QString, how);
        QFETCH(QString, exceptionType);
        QFETCH(QString, message);
        QTemporaryDir temporary;
        // The folder lies in the user's profile, whose name may be in any script: the report
        // is written there all the same (on Windows not through the ANSI code page).
        const QDir dir(temporary.filePath(
            QStringLiteral("Crash Reports \u041e\u0442\u0447\u0451\u0442\u044b \u5831\u544a")));
        QVERIFY(dir.mkpath("."));

        QProcess child;
        // Starts this same executable again, as dying in the test's own process would end the test
        // run. main recognizes the flag and turns it into the crashing child.
        child.start(QCoreApplication::applicationFilePath(), {"--crash-child", dir.path(), how});
        QVERIFY(child.waitForFinished(60000));
#ifdef Q_OS_WIN
        // After the report, abort() and a fatal signal's default action end the process with exit
        // code 3; so does a crash, whose exception the C runtime turns into SIGSEGV.
        QCOMPARE(child.exitCode(), 3);
#else
        // CrashExit means that a signal ended the child, so its ordinary returns of 3 and 4 fail
        // here.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
#endif
        // Checked before this process starts a reporter, so the report must have been written by
        // the dying child itself.
        QCOMPARE(queuedReports(dir.path()).size(), 1);

        // The child never knew this server, as its DSN named another port. The report goes
        // wherever the DSN of the next reporter points.
        FakeHttpServer server;
        QNetworkAccessManager network;
        CrashReporter reporter({.dsn = dsnFor(server), .reportFolder = dir.path()}, &network);
        // Attached before start, because start itself sets off the sending of queued reports.
        QSignalSpy sent(&reporter, &CrashReporter::reportSent);
        QString error;
        QVERIFY(reporter.start(&error));
        QVERIFY(sent.wait(10000));
        // The file must already be gone when reportSent arrives; otherwise the next start would
        // send the same crash again.
        QVERIFY(queuedReports(dir.path()).isEmpty());

        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().first();
        QVERIFY(request.headers.value("x-sentry-auth").contains("sentry_key=" + publicKey));
        const Envelope envelope = parseEnvelope(request.body);
        QCOMPARE(envelope.item.value("length").toInteger(), envelope.payloadSize);
        QCOMPARE(envelope.payload.value("level").toString(), QStringLiteral("fatal"));
        const QJsonObject exception = envelope.payload["exception"]["values"][0].toObject();
        // A type name taken from the C++ runtime may be mangled, as in "St13runtime_error", so
        // only the part shared by both spellings is required.
        QVERIFY2(exception.value("type").toString().contains(
                     exceptionType == "std::runtime_error" ? "runtime_error" : exceptionType),
                 qPrintable(exception.value("type").toString()));
        QCOMPARE(exception.value("value").toString().isEmpty(), false);
        // The expected text is looked for in the formatted message; of the exception's own value,
        // the check above asks only that it is not empty.
        QVERIFY(envelope.payload["message"]["formatted"].toString().contains(message));
    }
};

int main(int argc, char *argv[])
{
    // Decided before QTest sees the arguments, as it would reject --crash-child as an unknown
    // option. The four are the program, the flag, the folder and the way to die.
    if (argc == 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestCrashReporter test;
    // Returns the number of failed tests as the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_reporter.moc"
