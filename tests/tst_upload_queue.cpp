#include "booth_service_process.h"
#include "delivery/photo_upload.h"
#include "delivery/upload_queue.h"
#include "delivery/upload_retrier.h"
#include "fake_http_server.h"
#ifndef FENNIC_CORE_ONLY
#include "kiosk_fixture.h"
#endif
#include "platform/file_lock.h"
#include "platform/temporary_files.h"
#include "scripted_http_peer.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <atomic>
#include <optional>
#include <qcorotask.h>
#include <thread>
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

const UploadRetryTimings fastRetries{20ms, 70ms};

// An order folder with its strip folder, as a booking leaves it.
struct OrderFolder
{
    QTemporaryDir dir;
    QString folder = dir.filePath("orders/1234");
    QString strips = folder + "/260101/strip_photos";

    OrderFolder() { QDir().mkpath(strips); }

    QString strip(const QString &name)
    {
        const QString path = strips + "/" + name;
        writeFile(path, bytesOf(name));
        return path;
    }
    static QByteArray bytesOf(const QString &name)
    {
        return solidJpeg(64, 96, Qt::darkMagenta) + name.toUtf8();
    }
    PendingUpload entry(const QString &name, int attempts = 1) const
    {
        return {"ev", name, strips + "/" + name,
                QDateTime(QDate(2026, 1, 1), QTime(12, 30, 5, 250), Qt::UTC), attempts};
    }
    // The entry as a line of the file, written out by hand.
    QByteArray line(const QString &name) const
    {
        return QStringLiteral(R"({"eventId": "ev", "fileName": "%1", "stripPath": "%2", )"
                              R"("firstFailure": "2026-01-01T12:30:05.250Z", "attempts": 1})")
                   .arg(name, strips + "/" + name)
                   .toUtf8() +
               "\n";
    }

    UploadQueue queue() const { return UploadQueue(folder); }
    QString queueFile() const { return queue().filePath(); }
    QList<PendingUpload> entries() const
    {
        const UploadQueueContents contents = queue().read();
        if (!contents.ok())
            qWarning("%s", qPrintable(contents.error));
        return contents.entries;
    }
    void append(const PendingUpload &entry) const
    {
        QString error;
        if (!queue().append(entry, &error))
            QFAIL(qPrintable(error));
    }
};

// The booth service on loopback, answering every upload with the status a test sets. A test
// may hold the answer back until it lets it go.
struct PhotoService
{
    std::atomic<int> status = 200;
    std::atomic<bool> holdAnswers = false;
    std::atomic<int> held = 0;
    FakeHttpServer server;

    PhotoService()
    {
        server.setHandler([this](const FakeHttpServer::Request &) {
            if (holdAnswers) {
                ++held;
                for (int i = 0; i < 4000 && holdAnswers; ++i)
                    std::this_thread::sleep_for(5ms);
            }
            const int answer = status;
            return FakeHttpServer::Response{answer, answer == 200 ? "stored\n" : "failed\n",
                                            "text/plain; charset=utf-8"};
        });
    }

    QStringList uploads() const
    {
        QStringList paths;
        for (const FakeHttpServer::Request &request : server.requests())
            paths << request.method + " " + request.path;
        return paths;
    }
};

// An address on loopback where nothing listens any more.
QUrl refusingUrl()
{
    FakeHttpServer gone;
    return gone.url();
}

QStringList namesOf(const QList<PendingUpload> &entries)
{
    QStringList names;
    for (const PendingUpload &entry : entries)
        names << entry.fileName;
    return names;
}

UploadPass sendPending(UploadRetrier &retrier, const QString &folder)
{
    return QCoro::waitFor(retrier.sendPending(folder));
}

struct Run
{
    int exitCode = -1;
    QString out, err;
};

Run fennictl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(FENNICTL_BINARY), arguments);
    process.waitForFinished(120000);
    Run run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
    // The C runtime's text mode ends each line with CR LF on Windows.
    run.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    run.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return run;
}

} // namespace

class TestUploadQueue : public QObject
{
    Q_OBJECT

private slots:
    // The guest's failed upload is on the disk, with its fields, once it is reported queued.
    void failedUploadIsQueued()
    {
        OrderFolder order;
        const QString strip = order.strip("1767225600123.jpg");
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, refusingUrl());
        QSignalSpy scheduled(&retrier, &UploadRetrier::passScheduled);
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);

        QSignalSpy queued(&retrier, &UploadRetrier::queued);
        QVERIFY(retrier.queueFailed(order.folder, "ev-7", "1767225600123.jpg", strip));
        QTRY_COMPARE(queued.size(), 1);

        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
        const QList<QByteArray> lines = readFile(order.queueFile()).split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QByteArray());
        const QJsonObject entry = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(entry.keys(),
                 (QStringList{"attempts", "eventId", "fileName", "firstFailure", "stripPath"}));
        QCOMPARE(entry.value("eventId").toString(), QString("ev-7"));
        QCOMPARE(entry.value("fileName").toString(), QString("1767225600123.jpg"));
        QCOMPARE(entry.value("stripPath").toString(), strip);
        QCOMPARE(entry.value("attempts").toInt(-1), 1);
        const QString time = entry.value("firstFailure").toString();
        QVERIFY2(time.endsWith('Z'), qPrintable(time));
        const QDateTime firstFailure = QDateTime::fromString(time, Qt::ISODateWithMs);
        QVERIFY2(firstFailure >= before && firstFailure <= after, qPrintable(time));

        QCOMPARE(namesOf(order.entries()), QStringList{"1767225600123.jpg"});
        // The first try again comes after the first wait; the lock file is gone.
        QCOMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled[0][0].toLongLong(), 30000);
        QCOMPARE(filesIn(order.folder), (QStringList{"260101", UploadQueue::fileName()}));
    }

    void refusedEntries_data()
    {
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("stripName"); // the strip's own name, in the strip folder
        QTest::addColumn<QString>("why");
        QTest::newRow("empty event id") << ""
                                        << "1.jpg"
                                        << "1.jpg"
                                        << "the event id is empty";
        QTest::newRow("event id ..") << ".."
                                     << "1.jpg"
                                     << "1.jpg"
                                     << "the event id is not";
        QTest::newRow("event id with a folder") << "ev/../../x"
                                                << "1.jpg"
                                                << "1.jpg"
                                                << "the event id is not";
        QTest::newRow("empty file name") << "ev"
                                         << ""
                                         << "1.jpg"
                                         << "the file name is empty";
        QTest::newRow("file name with a backslash") << "ev"
                                                    << "..\\1.jpg"
                                                    << "1.jpg"
                                                    << "the file name is not";
        QTest::newRow("file name with a line break") << "ev"
                                                     << "1\n.jpg"
                                                     << "1.jpg"
                                                     << "the file name is not";
        QTest::newRow("long event id") << QString(256, 'e') << "1.jpg"
                                       << "1.jpg"
                                       << "the event id is longer";
        QTest::newRow("strip under another name") << "ev"
                                                  << "1.jpg"
                                                  << "2.jpg"
                                                  << "the strip path is not";
    }

    // An entry that would steer an address or a path is never queued.
    void refusedEntries()
    {
        QFETCH(QString, eventId);
        QFETCH(QString, fileName);
        QFETCH(QString, stripName);
        QFETCH(QString, why);
        OrderFolder order;
        const QString strip = order.strip(stripName);
        PendingUpload entry = order.entry(fileName);
        entry.eventId = eventId;
        entry.stripPath = strip;
        QString error;
        QVERIFY(!order.queue().append(entry, &error));
        QVERIFY2(error.startsWith("refused: " + why), qPrintable(error));

        QNetworkAccessManager network;
        UploadRetrier retrier(&network, refusingUrl());
        QSignalSpy scheduled(&retrier, &UploadRetrier::passScheduled);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not queued for another upload"));
        QVERIFY(!retrier.queueFailed(order.folder, eventId, fileName, strip));
        QVERIFY(!QFile::exists(order.queueFile()));
        QCOMPARE(scheduled.size(), 0);
    }

    // The service is down when the guest's upload fails and during the next try; a restarted
    // kiosk, booked on the same order, finds the reference booth service up and it stores the
    // strip byte for byte.
    void restartedKioskSendsWhatWasPending()
    {
        OrderFolder order;
        const QString strip = order.strip("1767225600123.jpg");
        {
            QNetworkAccessManager network;
            UploadRetrier retrier(&network, refusingUrl(), fastRetries);
            QSignalSpy finished(&retrier, &UploadRetrier::passesFinished);
            QVERIFY(retrier.queueFailed(order.folder, "ev", "1767225600123.jpg", strip));
            QVERIFY(finished.wait());
            const QList<PendingUpload> entries = order.entries();
            QCOMPARE(namesOf(entries), QStringList{"1767225600123.jpg"});
            QCOMPARE(entries[0].attempts, 2);
            QVERIFY(retrier.isPassScheduled());
        }

        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    {"--data", order.dir.filePath("service")});
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, service.url(), fastRetries);
        QSignalSpy scheduled(&retrier, &UploadRetrier::passScheduled);
        QSignalSpy finished(&retrier, &UploadRetrier::passesFinished);
        retrier.watchOrderFolder(order.folder);
        QCOMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled[0][0].toLongLong(), 0); // at once
        QVERIFY(finished.wait());

        QCOMPARE(readFile(order.dir.filePath("service/photos/ev/1767225600123.jpg")),
                 OrderFolder::bytesOf("1767225600123.jpg"));
        QCOMPARE(filesIn(order.folder), QStringList{"260101"});
        QVERIFY(!retrier.isPassScheduled());
    }

#ifndef FENNIC_CORE_ONLY // a whole kiosk's app context
    // The kiosk watches the order folder of each booking: a strip queued in an earlier run goes
    // out as soon as the operator books the event again.
    void bookingSendsWhatWasPending()
    {
        PhotoService photos;
        KioskFixture kiosk;
        KioskSettings settings = kiosk.context->settings();
        settings.photoBaseUrl = photos.server.url();
        kiosk.context = std::make_unique<AppContext>(kiosk.context->config(), settings);
        QVERIFY(kiosk.context->uploadRetrier());
        const QString folder = kiosk.dir.filePath("orders/1234");
        const QString strip = folder + "/250101/strip_photos/1767225600123.jpg";
        QDir().mkpath(QFileInfo(strip).path());
        writeFile(strip, "strip");
        QString error;
        QVERIFY2(
            UploadQueue(folder).append(
                {"ev", "1767225600123.jpg", strip, QDateTime::currentDateTimeUtc(), 1}, &error),
            qPrintable(error));

        QVERIFY(QCoro::waitFor(kiosk.context->dataModel()->downloadSettings("1234")));
        QTRY_VERIFY(!QFile::exists(UploadQueue(folder).filePath()));
        QCOMPARE(photos.uploads(), QStringList{"PUT /api/photos/ev/1767225600123.jpg"});
    }
#endif

    void corruptLinesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("keptAs"); // the strip the line still queues; empty: skipped
        const QString strips = "/orders/1234/260101/strip_photos/";
        auto entry = [&](const QString &eventId, const QString &fileName, const QString &strip,
                         const QString &time, const QString &attempts) {
            return QStringLiteral(R"({"eventId": %1, "fileName": "%2", "stripPath": "%3", )"
                                  R"("firstFailure": "%4", "attempts": %5})")
                .arg(eventId, fileName, strip, time, attempts)
                .toUtf8();
        };
        const QString time = "2026-01-01T12:30:05Z";
        QTest::newRow("not JSON") << QByteArray(R"({"eventId": "ev", "fileName)") << "not JSON"
                                  << QString();
        QTest::newRow("NUL bytes") << QByteArray(40, '\0') << "not JSON" << QString();
        QTest::newRow("array") << QByteArray("[1, 2]") << "not a JSON object" << QString();
        QTest::newRow("number as event id") << entry("7", "1.jpg", strips + "1.jpg", time, "1")
                                            << "\"eventId\" is not a string" << QString();
        QTest::newRow("fractional attempts")
            << entry("\"ev\"", "1.jpg", strips + "1.jpg", time, "1.5") << "\"attempts\" is not"
            << QString();
        QTest::newRow("negative attempts") << entry("\"ev\"", "1.jpg", strips + "1.jpg", time, "-1")
                                           << "\"attempts\" is not" << QString();
        QTest::newRow("attempts as text")
            << entry("\"ev\"", "1.jpg", strips + "1.jpg", time, "\"1\"") << "\"attempts\" is not"
            << QString();
        QTest::newRow("event id that climbs out")
            << entry("\"..\"", "1.jpg", strips + "1.jpg", time, "1")
            << "the event id is not a plain name" << QString();
        QTest::newRow("file name with a folder")
            << entry("\"ev\"", "x/1.jpg", strips + "x/1.jpg", time, "1")
            << "the file name is not a plain name" << QString();
        QTest::newRow("some other file")
            << entry("\"ev\"", "1.jpg", "/home/operator/secret.txt", time, "1")
            << "the strip path is not" << QString();
        QTest::newRow("relative strip path")
            << entry("\"ev\"", "1.jpg", "strip_photos/1.jpg", time, "1") << "the strip path is not"
            << QString();
        QTest::newRow("no time") << entry("\"ev\"", "1.jpg", strips + "1.jpg", "yesterday", "1")
                                 << "the time of the first failure is not" << QString();
        QTest::newRow("over-long line")
            << entry("\"" + QString(20000, 'e') + "\"", "1.jpg", strips + "1.jpg", time, "1")
            << "longer than 16384 bytes" << QString();

        // The refusals are optional counters: a bad one is taken as absent, and the strip keeps
        // its place in the queue. (STRIPS stands for the order's strip folder.)
        const auto counted = [](const QString &counters) {
            return (R"({"eventId": "ev", "fileName": "c.jpg", "stripPath": "STRIPS/c.jpg", )"
                    R"("firstFailure": "2026-01-01T12:30:05Z", "attempts": 2, )" +
                    counters + "}")
                .toUtf8();
        };
        QTest::newRow("refusals as text")
            << counted(R"("refusals": "2", "refusedStatus": 413)")
            << "\"refusals\" is not a whole number in its range, taken as absent"
            << "c.jpg";
        QTest::newRow("fractional refused status")
            << counted(R"("refusals": 1, "refusedStatus": 413.5)")
            << "\"refusedStatus\" is not a whole number in its range, taken as absent"
            << "c.jpg";
        QTest::newRow("refusals past their range")
            << counted(R"("refusals": 1e9, "refusedStatus": 413)")
            << "\"refusals\" is not a whole number in its range, taken as absent"
            << "c.jpg";
        QTest::newRow("null refusals")
            << counted(R"("refusals": null)")
            << "\"refusals\" is not a whole number in its range, taken as absent"
            << "c.jpg";
    }

    // A line that holds no entry is skipped with a log line; the entries around it are sent,
    // and the queue afterwards holds neither them nor the bad line. A line whose only fault is
    // in an optional field is kept with a log line, and its strip is sent too.
    void corruptLinesAreSkipped()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QString, why);
        QFETCH(QString, keptAs);
        OrderFolder order;
        order.strip("a.jpg");
        order.strip("b.jpg");
        order.strip("c.jpg");
        bad.replace("STRIPS", order.strips.toUtf8());
        writeFile(order.queueFile(), order.line("a.jpg") + bad + "\n" + order.line("b.jpg"));

        const QStringList expected = keptAs.isEmpty() ? QStringList{"a.jpg", "b.jpg"}
                                                      : QStringList{"a.jpg", keptAs, "b.jpg"};
        const QString report = (keptAs.isEmpty() ? "line 2 skipped: " : "line 2: ") + why;
        const UploadQueueContents contents = order.queue().read();
        QCOMPARE(namesOf(contents.entries), expected);
        if (!keptAs.isEmpty()) {
            QCOMPARE(contents.entries[1].attempts, 2);
            QVERIFY(!contents.entries[1].isRefused());
        }
        // A kept line is no problem of the reading: the queue was read whole.
        const QStringList reported = keptAs.isEmpty() ? contents.problems : contents.notes;
        QCOMPARE(contents.problems.size() + contents.notes.size(), 1);
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported[0].startsWith(report), qPrintable(reported[0]));

        PhotoService photos;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("pending-uploads\\.jsonl: " +
                                                              QRegularExpression::escape(report)));
        const UploadPass pass = sendPending(retrier, order.folder);
        QCOMPARE(namesOf(pass.sent), expected);
        QVERIFY(!pass.somethingRemains());
        QVERIFY(!QFile::exists(order.queueFile()));
    }

    // A power cut in the middle of an append leaves half a line at the end. The next entry
    // starts a line of its own and is read back whole.
    void appendAfterAHalfWrittenLine()
    {
        OrderFolder order;
        const QByteArray line = order.line("a.jpg");
        writeFile(order.queueFile(), line + line.left(line.size() / 2));
        order.append(order.entry("b.jpg", 3));
        const UploadQueueContents contents = order.queue().read();
        QCOMPARE(contents.entries,
                 (QList<PendingUpload>{order.entry("a.jpg"), order.entry("b.jpg", 3)}));
        QCOMPARE(contents.problems.size(), 1);
        QVERIFY(contents.problems[0].startsWith("line 2 skipped: not JSON"));
    }

    // A kill in the middle of a rewrite leaves its temporary beside the queue, half written: the
    // queue is the old one, read whole, and the next rewrite goes through.
    void rewriteCutShortLeavesTheOldQueue()
    {
        OrderFolder order;
        writeFile(order.queueFile(), order.line("a.jpg") + order.line("b.jpg"));
        const QByteArray newQueue = order.line("b.jpg");
        writeFile(temporaryName(order.queueFile()), newQueue.left(newQueue.size() / 2));
        UploadQueueContents contents = order.queue().read();
        QCOMPARE(namesOf(contents.entries), (QStringList{"a.jpg", "b.jpg"}));
        QVERIFY(contents.problems.isEmpty());
        contents =
            order.queue().update([](QList<PendingUpload> &entries) { entries.removeFirst(); });
        QVERIFY2(contents.ok(), qPrintable(contents.error));
        QCOMPARE(namesOf(order.entries()), QStringList{"b.jpg"});
    }

#ifdef Q_OS_LINUX
    // A process that rewrites the queue over and over (each rewrite counts one more attempt on
    // every entry) is killed at moments spread over its work: every time, the queue reads back
    // whole and as one rewrite left it, never a mix or a part, and the lock dies with its holder.
    void rewriteKilledAtAnyInstant()
    {
        OrderFolder order;
        const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
        for (const QString &name : names)
            order.append(order.entry(name));
        int lastAttempts = 1;
        for (int round = 0; round < 40; ++round) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                for (;;)
                    order.queue().update([](QList<PendingUpload> &entries) {
                        for (PendingUpload &entry : entries)
                            ++entry.attempts;
                    });
            }
            // From a fraction of one rewrite to many, at offsets that fall all over one.
            std::this_thread::sleep_for(std::chrono::microseconds(300 + 1237 * round));
            QCOMPARE(::kill(child, SIGKILL), 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            const UploadQueueContents contents = order.queue().read();
            QVERIFY2(contents.ok(), qPrintable(contents.error));
            QVERIFY2(contents.problems.isEmpty(), qPrintable(contents.problems.join('\n')));
            QCOMPARE(namesOf(contents.entries), names);
            const int attempts = contents.entries.first().attempts;
            for (const PendingUpload &entry : contents.entries)
                QCOMPARE(entry.attempts, attempts);
            QVERIFY(attempts >= lastAttempts);
            lastAttempts = attempts;
        }
        QVERIFY2(lastAttempts > 1, "no rewrite got through before its kill");
    }
#endif

    // A strip that is gone cannot be sent: it leaves the queue with a log line, the others go.
    void missingStripIsDropped()
    {
        OrderFolder order;
        order.append(order.entry("gone.jpg"));
        order.strip("here.jpg");
        order.append(order.entry("here.jpg"));
        PhotoService photos;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^the strip .*/gone\\.jpg is gone: "
                                                              "gone\\.jpg of event ev leaves"));
        const UploadPass pass = sendPending(retrier, order.folder);
        QCOMPARE(namesOf(pass.dropped), QStringList{"gone.jpg"});
        QCOMPARE(namesOf(pass.sent), QStringList{"here.jpg"});
        QCOMPARE(photos.uploads(), QStringList{"PUT /api/photos/ev/here.jpg"});
        QVERIFY(!QFile::exists(order.queueFile()));
    }

    // Only a 200 takes a strip off the queue; every failed try counts.
    void serviceErrorKeepsTheEntry()
    {
        OrderFolder order;
        order.strip("a.jpg");
        order.append(order.entry("a.jpg"));
        PhotoService photos;
        photos.status = 500;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());

        for (int attempts : {2, 3}) {
            const UploadPass pass = sendPending(retrier, order.folder);
            QVERIFY(pass.sent.isEmpty());
            QVERIFY(pass.somethingRemains());
            QCOMPARE(pass.remaining, QList<PendingUpload>{order.entry("a.jpg", attempts)});
            QCOMPARE(order.entries(), QList<PendingUpload>{order.entry("a.jpg", attempts)});
        }
        QCOMPARE(photos.uploads().size(), 2);
        photos.status = 201; // stored, but not the answer the kiosk relies on
        QCOMPARE(sendPending(retrier, order.folder).remaining,
                 QList<PendingUpload>{order.entry("a.jpg", 4)});
    }

    void lastingRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("refusedInTheEnd");
        QTest::addColumn<bool>(
            "boothService"); // the reference service, with a limit under the strip
        QTest::newRow("400") << 400 << true << false;
        QTest::newRow("404") << 404 << true << false;
        QTest::newRow("413 too large") << 413 << true << false;
        QTest::newRow("415") << 415 << true << false;
        QTest::newRow("500") << 500 << false << false;
        QTest::newRow("503") << 503 << false << false;
        // It refuses before it has the whole strip; the answer must reach the kiosk all the same.
        QTest::newRow("413 from the booth service") << 413 << true << true;
    }

    // An answer that will be the same at every try stops the retries after a few of them, the
    // guest's own upload counting as the first: a service that refuses a strip sees it that many
    // times in all. The entry stays, marked refused, until it is sent by hand. Others are tried
    // on and on.
    void lastingRefusals()
    {
        QFETCH(int, status);
        QFETCH(bool, refusedInTheEnd);
        QFETCH(bool, boothService);
        OrderFolder order;
        const QString strip = order.strips + "/a.jpg";
        // A strip's size, over the booth service's limit.
        const QByteArray stripBytes =
            OrderFolder::bytesOf("a.jpg") + QByteArray(2 * 1024 * 1024, 'j');
        writeFile(strip, stripBytes);
        PhotoService photos;
        photos.status = status;
        const QString serviceData = order.dir.filePath("service");
        std::optional<BoothServiceProcess> service;
        if (boothService) {
            service.emplace(BOOTH_SERVICE_BINARY,
                            QStringList{"--data", serviceData, "--upload-limit", "4096"});
            QVERIFY2(service->isRunning(), qPrintable(service->errorOutput()));
        }
        const QUrl url = boothService ? service->url() : photos.server.url();
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, url, {.first = 1h, .longest = 1h});

        // The guest's upload, as the kiosk makes it, then the queue's passes.
        const int answer = QCoro::waitFor(sendPhotoFile(&network, url, "ev", "a.jpg", strip));
        QCOMPARE(answer, status);
        QSignalSpy queued(&retrier, &UploadRetrier::queued);
        QVERIFY(retrier.queueFailed(order.folder, "ev", "a.jpg", strip, answer));
        QTRY_COMPARE(queued.size(), 1);
        if (refusedInTheEnd)
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("^a\\.jpg of event ev is refused by the service"));
        for (int pass = 1; pass <= PendingUpload::refusalsBeforeGivingUp + 2; ++pass)
            sendPending(retrier, order.folder);
        const int sends = refusedInTheEnd ? PendingUpload::refusalsBeforeGivingUp
                                          : PendingUpload::refusalsBeforeGivingUp + 3;
        if (!boothService)
            QCOMPARE(photos.uploads().size(), sends);
        const QList<PendingUpload> entries = order.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].attempts, sends);
        QCOMPARE(entries[0].isRefused(), refusedInTheEnd);
        QCOMPARE(entries[0].refusedStatus, refusedInTheEnd ? status : 0);

        const UploadPass left = sendPending(retrier, order.folder);
        QCOMPARE(namesOf(left.refused), refusedInTheEnd ? QStringList{"a.jpg"} : QStringList{});
        QCOMPARE(namesOf(left.remaining), refusedInTheEnd ? QStringList{} : QStringList{"a.jpg"});
        QCOMPARE(left.somethingRemains(), !refusedInTheEnd);

        // Sent by hand once the operator has mended what the service refused.
        photos.status = 200;
        if (boothService) {
            const quint16 port = quint16(url.port());
            service.reset();
            service.emplace(BOOTH_SERVICE_BINARY, QStringList{"--data", serviceData}, port);
            QVERIFY2(service->isRunning(), qPrintable(service->errorOutput()));
        }
        const UploadPass byHand =
            QCoro::waitFor(retrier.sendPending(order.folder, UploadRetrier::Refused::sentAgain));
        QCOMPARE(namesOf(byHand.sent), QStringList{"a.jpg"});
        QVERIFY(!QFile::exists(order.queueFile()));
        if (boothService)
            QCOMPARE(readFile(serviceData + "/photos/ev/a.jpg"), stripBytes);
    }

    void stripPathsNeverSent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("absolute elsewhere") << "elsewhere";
        QTest::newRow("climbing out of the strip folder") << "climbing";
        QTest::newRow("another folder of the order") << "raw folder";
        QTest::newRow("link at the strip") << "linked strip";
        QTest::newRow("dangling link at the strip") << "dangling strip";
        QTest::newRow("link at the strip folder") << "linked strip folder";
        QTest::newRow("link at the day folder") << "linked day folder";
        QTest::newRow("hard link at the strip") << "hard-linked strip";
        QTest::newRow("a folder at the strip") << "folder";
    }

    // The queue file is outside data: a line can name any path. Only a plain file in a strip
    // folder of the order is ever sent and published; any other line leaves the queue with a
    // log line, and nothing reaches the service.
    void stripPathsNeverSent()
    {
        QFETCH(QString, how);
        OrderFolder order;
        const QString secretFolder = order.dir.filePath("private");
        QVERIFY(QDir().mkpath(secretFolder + "/strip_photos"));
        const QString secret = secretFolder + "/strip_photos/1.jpg";
        writeFile(secret, "the operator's private file");
        const QString secretDigest = QString::fromLatin1(readFile(secret).toHex());

        PendingUpload entry = order.entry("1.jpg");
        if (how == "elsewhere") {
            entry.stripPath = secret;
        } else if (how == "climbing") {
            entry.stripPath = order.strips + "/../../../private/strip_photos/1.jpg";
        } else if (how == "raw folder") {
            QVERIFY(QDir().mkpath(order.folder + "/260101/raw_photos"));
            entry.stripPath = order.folder + "/260101/raw_photos/1.jpg";
            writeFile(entry.stripPath, "a square");
        } else if (how == "linked strip") {
            SYMBOLIC_LINK_OR_SKIP(secret, entry.stripPath);
        } else if (how == "dangling strip") {
            SYMBOLIC_LINK_OR_SKIP(secretFolder + "/nothing.jpg", entry.stripPath);
        } else if (how == "linked strip folder") {
            QVERIFY(QDir().mkpath(order.folder + "/260102"));
            SYMBOLIC_LINK_OR_SKIP(secretFolder + "/strip_photos",
                                  order.folder + "/260102/strip_photos");
            entry.stripPath = order.folder + "/260102/strip_photos/1.jpg";
        } else if (how == "linked day folder") {
            SYMBOLIC_LINK_OR_SKIP(secretFolder, order.folder + "/260103");
            entry.stripPath = order.folder + "/260103/strip_photos/1.jpg";
        } else if (how == "hard-linked strip") {
            QVERIFY(makeHardLink(secret, entry.stripPath));
        } else if (how == "folder") {
            QVERIFY(QDir().mkpath(entry.stripPath));
        }
        QCOMPARE(UploadQueue::refusal(entry), QString()); // the queue's own check lets it in
        order.append(entry);
        order.strip("2.jpg");
        order.append(order.entry("2.jpg"));
        PhotoService photos;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^not sent: .* of event ev - .* - "
                                                              "the line leaves the upload queue$"));
        const UploadPass pass = sendPending(retrier, order.folder);
        QCOMPARE(namesOf(pass.skipped), QStringList{"1.jpg"});
        QCOMPARE(photos.uploads(), QStringList{"PUT /api/photos/ev/2.jpg"});
        QVERIFY(!QFile::exists(order.queueFile()));
        QCOMPARE(QString::fromLatin1(readFile(secret).toHex()), secretDigest);
    }

    // The operator may name the order folder otherwise than the kiosk did (a link to it, a
    // trailing slash): its strips are still its own, and they are sent.
    void orderFolderNamedOtherwise_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("through a link") << "link";
        QTest::newRow("with a trailing slash") << "slash";
    }

    void orderFolderNamedOtherwise()
    {
        QFETCH(QString, how);
        OrderFolder order;
        order.strip("a.jpg");
        order.append(order.entry("a.jpg"));
        QString named = order.folder + "/";
        if (how == "link") {
            named = order.dir.filePath("alias");
            SYMBOLIC_LINK_OR_SKIP(order.folder, named);
        }
        PhotoService photos;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());

        const UploadPass pass = sendPending(retrier, named);
        QCOMPARE(namesOf(pass.sent), QStringList{"a.jpg"});
        QCOMPARE(photos.uploads(), QStringList{"PUT /api/photos/ev/a.jpg"});
    }

    // A slow venue uplink: the strip takes longer than a guest may wait for it, but it moves all
    // the time. The guest's upload gives up at its limit; the retrier's, which waits only while
    // nothing moves, delivers it.
    void slowUplinkIsDeliveredInTheBackground()
    {
        OrderFolder order;
        const QString strip = order.strips + "/slow.jpg";
        writeFile(strip, QByteArray(320 * 1024, 'j')); // some 5 s at the peer's pace
        ScriptedHttpPeer service({.answer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nstored\n",
                                  .readBytesPerSecond = 64 * 1024});
        QNetworkAccessManager network;

        QVERIFY(
            !QCoro::waitFor(putPhotoFile(&network, service.url(), "ev", "slow.jpg", strip, 2s)));
        QCOMPARE(service.requestsRead(), 0);

        order.append(order.entry("slow.jpg"));
        // (The stall time-out is long here: loopback's buffers take a good part of the strip at
        // once, which then waits there for the peer to read it.)
        UploadRetrier retrier(&network, service.url(),
                              {.first = 20ms, .longest = 70ms, .stall = 10s});
        const UploadPass pass = sendPending(retrier, order.folder);
        QCOMPARE(namesOf(pass.sent), QStringList{"slow.jpg"});
        QVERIFY(!QFile::exists(order.queueFile()));
    }

    void tricklingService_data()
    {
        QTest::addColumn<qint64>("bytesPerTick"); // of the first answer's body, every 100 ms
        QTest::addColumn<QStringList>("sent");
        // Some 10 bytes a second against a floor of 1 KiB in each second: the send is cut, and
        // the strip behind it goes out.
        QTest::newRow("a byte now and then") << qint64(1) << QStringList{"b.jpg"};
        // Some 5 KiB a second: slow, but it moves, and it is waited for.
        QTest::newRow("slow but moving") << qint64(512) << QStringList{"a.jpg", "b.jpg"};
    }

    // A service that answers a byte now and then keeps the exchange alive without ever ending
    // it: under the floor of bytes over a stall window the send counts as stalled, so the queue
    // does not wait behind it for ever.
    void tricklingService()
    {
        QFETCH(qint64, bytesPerTick);
        QFETCH(QStringList, sent);
        OrderFolder order;
        order.strip("a.jpg");
        order.strip("b.jpg");
        order.append(order.entry("a.jpg"));
        order.append(order.entry("b.jpg"));
        const QByteArray body(bytesPerTick == 1 ? 60 : 16 * 1024, 'x');
        ScriptedHttpPeer service(
            {.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\nConnection: close\r\n\r\n",
             .ending = ScriptedHttpPeer::Ending::trickle,
             .trickledBody = body,
             .trickleBytes = bytesPerTick},
            {.answer =
                 "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nstored\n"});
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, service.url(),
                              {.first = 20ms, .longest = 70ms, .stall = 1s});

        const UploadPass pass = sendPending(retrier, order.folder);
        QCOMPARE(namesOf(pass.sent), sent);
        QCOMPARE(service.requestsRead(), 2);
        if (sent.size() == 1)
            QCOMPARE(order.entries(), QList<PendingUpload>{order.entry("a.jpg", 2)});
        else
            QVERIFY(!QFile::exists(order.queueFile()));
    }

    // A strip the disk would not take into the queue is sent from memory all the same, and
    // stays in memory while it fails.
    void unwritableQueueIsSentFromMemory()
    {
        OrderFolder order;
        QVERIFY(QDir().mkpath(order.queueFile())); // a folder where the queue file goes
        PhotoService photos;
        photos.status = 503;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url(), fastRetries);
        QSignalSpy queued(&retrier, &UploadRetrier::queued);
        QVERIFY(retrier.queueFailed(order.folder, "ev", "a.jpg", order.strip("a.jpg")));
        QTRY_COMPARE(queued.size(), 1);

        QTRY_VERIFY(photos.uploads().size() >= 2);
        QSignalSpy handled(&retrier, &UploadRetrier::entryHandled);
        photos.status = 200;
        QTRY_VERIFY(!handled.isEmpty() && handled.constLast()[1].value<UploadRetrier::Outcome>() ==
                                              UploadRetrier::Outcome::sent);
        const qsizetype handledBefore = handled.size();
        QTest::qWait(200); // nothing more is sent once the service has it
        QCOMPARE(handled.size(), handledBefore);
    }

    // While the service keeps failing, the wait doubles up to the longest; once a pass empties
    // the queue, the next failure waits the first time again.
    void backoffDoublesUpToTheLongest()
    {
        OrderFolder order;
        PhotoService photos;
        photos.status = 500;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url(), fastRetries);
        QSignalSpy scheduled(&retrier, &UploadRetrier::passScheduled);
        QCOMPARE(retrier.backoff(), 20ms);

        QVERIFY(retrier.queueFailed(order.folder, "ev", "a.jpg", order.strip("a.jpg")));
        QTRY_VERIFY(scheduled.size() >= 5);
        photos.status = 200;
        QList<qint64> delays;
        for (int i = 0; i < 5; ++i)
            delays << scheduled[i][0].toLongLong();
        QCOMPARE(delays, (QList<qint64>{20, 40, 70, 70, 70}));

        // The pass that empties the queue schedules none and resets the wait.
        QTRY_COMPARE(retrier.backoff(), 20ms);
        QVERIFY(!retrier.isPassScheduled());
        QVERIFY(!QFile::exists(order.queueFile()));
        scheduled.clear();
        photos.status = 500;
        QVERIFY(retrier.queueFailed(order.folder, "ev", "b.jpg", order.strip("b.jpg")));
        QTRY_COMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled[0][0].toLongLong(), 20);
    }

    // A strip that fails (here, or in fennictl) while a pass is sending is not lost when the
    // pass rewrites the queue.
    void entriesAddedDuringAPassSurvive()
    {
        OrderFolder order;
        order.strip("a.jpg");
        order.append(order.entry("a.jpg"));
        PhotoService photos;
        photos.holdAnswers = true;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());

        QCoro::Task<UploadPass> pass = retrier.sendPending(order.folder);
        QTRY_COMPARE(photos.held.load(), 1);
        QSignalSpy queued(&retrier, &UploadRetrier::queued);
        QVERIFY(retrier.queueFailed(order.folder, "ev", "b.jpg", order.strip("b.jpg")));
        QTRY_COMPARE(queued.size(), 1);
        order.append(order.entry("c.jpg", 5));
        photos.holdAnswers = false;

        const UploadPass done = QCoro::waitFor(std::move(pass));
        QCOMPARE(namesOf(done.sent), QStringList{"a.jpg"});
        QCOMPARE(namesOf(done.remaining), (QStringList{"b.jpg", "c.jpg"}));
        const QList<PendingUpload> entries = order.entries();
        QCOMPARE(namesOf(entries), (QStringList{"b.jpg", "c.jpg"}));
        QCOMPARE(entries[0].attempts, 1);
        QCOMPARE(entries[1].attempts, 5);
    }

    // Another process in the middle of a rewrite holds the queue's lock: an append waits for
    // it rather than write beside it, and gives up after its wait.
    void appendWaitsForTheLock()
    {
        OrderFolder order;
        FileLock other;
        QVERIFY(other.acquire(UploadQueue(order.folder).lockPath(), nullptr));

        QString error;
        QVERIFY(!UploadQueue(order.folder, 30ms).append(order.entry("a.jpg"), &error));
        QVERIFY2(error.contains("locked"), qPrintable(error));
        QVERIFY(!QFile::exists(order.queueFile()));

        QFuture<bool> appended = QtConcurrent::run([&order] {
            return UploadQueue(order.folder, 10s).append(order.entry("b.jpg"), nullptr);
        });
        QTest::qWait(50);
        QVERIFY(!appended.isFinished());
        other.removeAndRelease();
        appended.waitForFinished();
        QVERIFY(appended.result());
        QCOMPARE(namesOf(order.entries()), QStringList{"b.jpg"});
    }

    void lockThatCannotBeMade_data()
    {
        QTest::addColumn<QString>("inPlace"); // what lies at the lock's path
        QTest::addColumn<QString>("message");
        // CreateFileW refuses a folder with "access denied"; the lock says what it found.
#ifdef Q_OS_WIN
        const QString folderMessage = "it is a folder";
#else
        const QString folderMessage = "Is a directory";
#endif
        QTest::newRow("a folder") << "folder" << folderMessage;
        QTest::newRow("a link to a file") << "link"
                                          << "it is a symbolic link";
        QTest::newRow("a dangling link") << "dangling link"
                                         << "it is a symbolic link";
    }

    // Only another holder is waited for: a lock file that cannot be made fails every queue
    // operation at once, however long the lock wait. (The wait of ten minutes here would run
    // past the test's time-out.) Nothing is written.
    void lockThatCannotBeMade()
    {
        QFETCH(QString, inPlace);
        QFETCH(QString, message);
        OrderFolder order;
        order.strip("a.jpg");
        order.append(order.entry("a.jpg"));
        const QByteArray queued = readFile(order.queueFile());
        const UploadQueue queue(order.folder, 10min);
        const QString lock = queue.lockPath();
        if (inPlace == "folder")
            QVERIFY(QDir().mkpath(lock));
        else if (inPlace == "link")
            SYMBOLIC_LINK_OR_SKIP(order.queueFile(), lock);
        else
            SYMBOLIC_LINK_OR_SKIP(order.dir.filePath("nothing"), lock);

        QString error;
        QVERIFY(!queue.append(order.entry("b.jpg"), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        const UploadQueueContents read = queue.read();
        QVERIFY2(read.error.contains(message), qPrintable(read.error));
        const UploadQueueContents updated =
            queue.update([](QList<PendingUpload> &entries) { entries.clear(); });
        QVERIFY2(updated.error.contains(message), qPrintable(updated.error));
        QCOMPARE(readFile(order.queueFile()), queued);
        QCOMPARE(QFileInfo(lock).isSymLink(), inPlace != "folder");
        QVERIFY(!QFile::exists(order.dir.filePath("nothing")));
    }

    void queueOverItsReadBudget_data()
    {
        QTest::addColumn<bool>("firstEntry");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<QStringList>("sentByPass"); // names sent by each pass, "," between
        QTest::newRow("many empty lines")
            << true << QByteArray(UploadQueue::maxFileBytes, '\n') << QStringList{"a.jpg", "z.jpg"};
        QTest::newRow("one line longer than the budget")
            << false << QByteArray(UploadQueue::maxFileBytes + 1000, 'x') + "\n"
            << QStringList{"", "z.jpg"};
    }

    // A queue past its read budget is read a budget at a time: what lies beyond stays in the
    // file and is sent by a later pass; nothing is lost.
    void queueOverItsReadBudget()
    {
        QFETCH(bool, firstEntry);
        QFETCH(QByteArray, filler);
        QFETCH(QStringList, sentByPass);
        OrderFolder order;
        order.strip("a.jpg");
        order.strip("z.jpg");
        writeFile(order.queueFile(),
                  (firstEntry ? order.line("a.jpg") : QByteArray()) + filler + order.line("z.jpg"));

        const UploadQueueContents contents = order.queue().read();
        QCOMPARE(namesOf(contents.entries), firstEntry ? QStringList{"a.jpg"} : QStringList());
        QVERIFY(contents.unreadBytes > 0);
        QVERIFY(contents.problems.join('\n').contains(
            QString("past the first %1 are left for later").arg(UploadQueue::maxFileBytes)));

        PhotoService photos;
        QNetworkAccessManager network;
        UploadRetrier retrier(&network, photos.server.url());
        for (qsizetype i = 0; i < sentByPass.size(); ++i) {
            const UploadPass pass = sendPending(retrier, order.folder);
            QCOMPARE(namesOf(pass.sent).join(','), sentByPass[i]);
            QCOMPARE(pass.somethingRemains(), i + 1 < sentByPass.size());
        }
        QVERIFY(!QFile::exists(order.queueFile()));
    }

    // The operator sends what is pending by hand: one line per strip, exit 1 while something
    // remains.
    void fennictlUpload()
    {
        OrderFolder order;
        order.strip("a.jpg");
        order.append(order.entry("a.jpg"));
        order.append(order.entry("gone.jpg"));
        // Refused by the service for good: the kiosk leaves it alone, the operator's hand sends.
        order.strip("r.jpg");
        PendingUpload refused = order.entry("r.jpg", 4);
        refused.refusals = PendingUpload::refusalsBeforeGivingUp;
        refused.refusedStatus = 413;
        order.append(refused);
        PendingUpload elsewhere = order.entry("e.jpg");
        elsewhere.stripPath = order.dir.filePath("e.jpg");
        writeFile(elsewhere.stripPath, "not a strip of the order");
        order.append(elsewhere);
        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    {"--data", order.dir.filePath("service")});
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        const QString url = service.url().toString();

        const Run sent = fennictl({"upload", order.folder, "--service", url});
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
        QCOMPARE(sent.out, "sent a.jpg (event ev)\n"
                           "dropped gone.jpg (event ev): the strip " +
                               order.strips +
                               "/gone.jpg is gone\n"
                               "sent r.jpg (event ev)\n"
                               "skipped e.jpg (event ev): " +
                               elsewhere.stripPath +
                               " is not a strip of this order, it leaves the queue unsent\n");
        QVERIFY(!QFile::exists(order.dir.filePath("service/photos/ev/e.jpg")));
        QCOMPARE(readFile(order.dir.filePath("service/photos/ev/a.jpg")),
                 OrderFolder::bytesOf("a.jpg"));

        const Run nothing = fennictl({"upload", order.folder, "--service", url});
        QCOMPARE(nothing.exitCode, 0);
        QCOMPARE(nothing.out, QString("nothing pending\n"));

        order.strip("b.jpg");
        order.append(order.entry("b.jpg"));
        const Run down = fennictl({"upload", order.folder, "--service", refusingUrl().toString()});
        QCOMPARE(down.exitCode, 1);
        QCOMPARE(down.out, QString("pending b.jpg (event ev): 2 failed attempts since "
                                   "2026-01-01T12:30:05Z\n"));
        QCOMPARE(namesOf(order.entries()), QStringList{"b.jpg"});

        // stats tells what the queue holds: the one waiting, and the one refused.
        order.strip("x.jpg");
        refused.fileName = "x.jpg";
        refused.stripPath = order.strips + "/x.jpg";
        order.append(refused);
        const Run stats = fennictl({"stats", order.folder});
        QCOMPARE(stats.exitCode, 0);
        QVERIFY2(stats.out.contains("upload queue now: 1 waiting to be sent again, 1 refused by "
                                    "the service (not sent again until sent by hand with "
                                    "fennictl upload)\n"),
                 qPrintable(stats.out));
    }

    void fennictlUploadBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments"); // FOLDER stands for an order folder
        QTest::addColumn<QString>("message");
        QTest::newRow("no folder") << QStringList{"upload"} << "usage: fennictl upload";
        QTest::newRow("two folders")
            << QStringList{"upload", "FOLDER", "FOLDER"} << "usage: fennictl upload";
        QTest::newRow("missing folder")
            << QStringList{"upload", "FOLDER/nothing"} << "FOLDER/nothing is not a folder";
        QTest::newRow("not a web address")
            << QStringList{"upload", "FOLDER", "--service", "file:///etc"}
            << "--service must be an http or https address";
    }

    void fennictlUploadBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        OrderFolder order;
        arguments.replaceInStrings("FOLDER", order.folder);
        const Run run = fennictl(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith("fennictl upload: " + message.replace("FOLDER", order.folder)),
                 qPrintable(run.err));
    }
};

QTEST_MAIN(TestUploadQueue)
#include "tst_upload_queue.moc"
