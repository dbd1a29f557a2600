#include "fake_http_server.h"
#include "health/booth_status.h"
#include "health/camera_status.h"
#include "health/heartbeat.h"
#include "kiosk_log_recorder.h"
#include "net/service_url.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The booth service on loopback, answering each status with the status a test sets after the
// delay it sets, and noting how many statuses it had in hand at once.
struct StatusService
{
    FakeHttpServer server;
    std::atomic<int> status = 204;
    std::atomic<int> delayMs = 0;
    std::atomic<int> inHand = 0;
    std::atomic<int> mostInHand = 0;

    StatusService()
    {
        server.setHandler([this](const FakeHttpServer::Request &) {
            const int now = ++inHand;
            for (int most = mostInHand; now > most && !mostInHand.compare_exchange_weak(most, now);)
                ;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            --inHand;
            const int answer = status;
            return FakeHttpServer::Response{answer, answer == 204 ? QByteArray() : "no\n"};
        });
    }
    QUrl statusUrl() const { return serviceUrl(server.url(), {"booths", "booth-07", "status"}); }
    QList<FakeHttpServer::Request> statuses() const { return server.requests(); }
};

// A heartbeat to the service whose body is the test's newest state, gathered when it goes out.
struct Beating
{
    explicit Beating(HeartbeatTimings timings)
        : heartbeat(
              &network, service.statusUrl(),
              [this]() -> QCoro::Task<QByteArray> {
                  co_return QByteArray("{\"state\":") + QByteArray::number(state) + '}';
              },
              timings)
    {}

    StatusService service;
    QNetworkAccessManager network;
    int state = 1;
    Heartbeat heartbeat;
};

// A status whose every text is `text`.
BoothStatus statusOfTexts(const QString &text)
{
    BoothStatus status;
    status.booth = QStringLiteral("booth-07");
    status.version = status.language = status.mode = text;
    status.event = status.screen = text;
    status.camera = {.present = true, .name = text, .lastError = text, .kind = text, .model = text};
    status.hotFolder.error = text;
    status.restarts = {.today = 1, .lastCause = text, .stopped = text};
    status.lastError = text;
    return status;
}

} // namespace

class TestHeartbeat : public QObject
{
    Q_OBJECT

private slots:
    // Beats asked for while one is in flight make one more beat when it ends, with the newest
    // state; never two at once.
    void oneInFlightNewestWins()
    {
        Beating beating({.every = 1h});
        beating.service.delayMs = 400;
        QSignalSpy ended(&beating.heartbeat, &Heartbeat::beatEnded);
        beating.heartbeat.start();
        QTRY_COMPARE(beating.service.statuses().size(), 1);
        QVERIFY(beating.heartbeat.isInFlight());
        for (int state = 2; state <= 5; ++state) {
            beating.state = state;
            beating.heartbeat.beatSoon();
        }
        QTRY_COMPARE(ended.size(), 2);
        QTest::qWait(300); // a third beat would have started by now
        const QList<FakeHttpServer::Request> statuses = beating.service.statuses();
        QCOMPARE(statuses.size(), 2);
        QCOMPARE(statuses[0].body, QByteArray("{\"state\":1}"));
        QCOMPARE(statuses[1].body, QByteArray("{\"state\":5}"));
        QCOMPARE(beating.service.mostInHand.load(), 1);
        for (const FakeHttpServer::Request &status : statuses) {
            QCOMPARE(status.method, QString("PUT"));
            QCOMPARE(status.path, QString("/booths/booth-07/status"));
            QCOMPARE(status.headers.value("content-type"), QString("application/json"));
        }
        QCOMPARE(ended[0][0].toInt(), 204);

        // Several asks in one turn of the event loop make one beat.
        beating.service.delayMs = 0;
        beating.heartbeat.beatSoon();
        beating.heartbeat.beatSoon();
        beating.heartbeat.beatSoon();
        QTRY_COMPARE(ended.size(), 3);
        QTest::qWait(200);
        QCOMPARE(beating.service.statuses().size(), 3);
    }

    // The beats come every interval while the service takes them or fails for a while; a
    // service that knows no heartbeats (404, 405) gets one log line and a beat only every
    // unknownRouteEvery, the asks in between included, until it takes one again.
    void unknownRouteBacksOff_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("backsOff");
        QTest::newRow("204 taken") << 204 << false;
        QTest::newRow("500 fault") << 500 << false;
        QTest::newRow("400 refused") << 400 << false;
        QTest::newRow("404 no such route") << 404 << true;
        QTest::newRow("405 no such method") << 405 << true;
    }

    void unknownRouteBacksOff()
    {
        QFETCH(int, status);
        QFETCH(bool, backsOff);
        KioskLogRecorder log;
        Beating beating({.every = 100ms, .unknownRouteEvery = 2s});
        beating.service.status = status;
        beating.heartbeat.start();
        QTRY_COMPARE(beating.service.statuses().size(), 1);
        if (!backsOff) {
            QTRY_VERIFY(beating.service.statuses().size() >= 4);
            QVERIFY(!beating.heartbeat.knowsNoHeartbeats());
            QVERIFY(log.lines().filter("Heartbeat").isEmpty());
            return;
        }
        QTRY_VERIFY(beating.heartbeat.knowsNoHeartbeats());
        for (int i = 0; i < 5; ++i) {
            beating.heartbeat.beatSoon(); // a visit, a change of the printer...
            QTest::qWait(150);
        }
        QCOMPARE(beating.service.statuses().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(beating.service.statuses().size(), 2, 10000);
        const QStringList lines = log.lines().filter("Heartbeat");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QStringLiteral("does not take the booth's status at "
                                                  "%1 (status %2)")
                                       .arg(beating.service.statusUrl().toString())
                                       .arg(status)),
                 qPrintable(lines[0]));

        // The service learns heartbeats: the next try finds it, and the beats come as before.
        beating.service.status = 204;
        QTRY_COMPARE_WITH_TIMEOUT(beating.service.statuses().size(), 3, 10000);
        QTRY_VERIFY(!beating.heartbeat.knowsNoHeartbeats());
        QTRY_VERIFY_WITH_TIMEOUT(beating.service.statuses().size() >= 6, 1500);
        QCOMPARE(log.lines().filter("Heartbeat").size(), 1);
    }

    // A redirect is never followed: the status goes to no other origin (with 307 and 308 the PUT
    // would go whole; with 301 and 302 as a GET, whose 404 would read as a service without
    // heartbeats). It is one log line naming where it points (without its user or query), and
    // the beats go on at their interval.
    void redirectNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("301 moved permanently") << 301;
        QTest::newRow("302 found") << 302;
        QTest::newRow("307 temporary redirect") << 307;
        QTest::newRow("308 permanent redirect") << 308;
    }

    void redirectNotFollowed()
    {
        QFETCH(int, status);
        KioskLogRecorder log;
        FakeHttpServer elsewhere; // counts what reaches it, and answers as the service would
        elsewhere.setHandler([](const FakeHttpServer::Request &request) {
            return FakeHttpServer::Response{request.method == "PUT" ? 204 : 404, {}};
        });
        QUrl target = elsewhere.url("/collect");
        target.setUserInfo("booth:secret");
        target.setQuery("token=secret");
        Beating beating({.every = 100ms, .unknownRouteEvery = 1h});
        beating.service.server.setHandler([&](const FakeHttpServer::Request &) {
            FakeHttpServer::Response redirect{status, "moved\n"};
            redirect.headers = {{"Location", target.toString()}};
            return redirect;
        });
        QSignalSpy ended(&beating.heartbeat, &Heartbeat::beatEnded);
        beating.heartbeat.start();
        QTRY_VERIFY(ended.size() >= 4); // the beats keep their interval
        beating.heartbeat.stop();
        QTRY_VERIFY(!beating.heartbeat.isInFlight());
        for (const QList<QVariant> &beat : std::as_const(ended))
            QCOMPARE(beat[0].toInt(), status);
        QVERIFY(!beating.heartbeat.knowsNoHeartbeats());
        QCOMPARE(elsewhere.requests().size(), 0);
        for (const FakeHttpServer::Request &request : beating.service.statuses())
            QCOMPARE(request.method, QString("PUT"));

        const QStringList lines = log.lines().filter("Heartbeat");
        QCOMPARE(lines.size(), 1);
        const QString shown = elsewhere.url("/collect").toString();
        QVERIFY2(lines[0].contains(QStringLiteral("redirects the booth's status at %1 to %2 "
                                                  "(status %3)")
                                       .arg(beating.service.statusUrl().toString(), shown)
                                       .arg(status)),
                 qPrintable(lines[0]));
        QVERIFY2(!lines[0].contains("secret"), qPrintable(lines[0]));
    }

    // A service that never answers costs a beat its time-out, no more; the next beat follows.
    void silentServiceTimesOut()
    {
        Beating beating({.every = 100ms, .timeout = 300ms});
        beating.service.delayMs = 3000;
        QSignalSpy ended(&beating.heartbeat, &Heartbeat::beatEnded);
        beating.heartbeat.start();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
        QCOMPARE(ended[0][0].toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(beating.service.statuses().size() >= 2, 5000);
    }

    // Nothing goes out before start() or after stop().
    void quietUnlessStarted()
    {
        Beating beating({.every = 50ms});
        beating.heartbeat.beatSoon();
        QTest::qWait(300);
        QVERIFY(beating.service.statuses().isEmpty());
        beating.heartbeat.start();
        QTRY_VERIFY(!beating.service.statuses().isEmpty());
        beating.heartbeat.stop();
        QTRY_VERIFY(!beating.heartbeat.isInFlight());
        const qsizetype sent = beating.service.statuses().size();
        beating.heartbeat.beatSoon();
        QTest::qWait(300);
        QCOMPARE(beating.service.statuses().size(), sent);
    }

    // Whatever the texts hold (a camera's name, an error line), the body is one JSON object
    // within 16 KiB, each text cut to 200 characters, the booth's name whole.
    void bodyWithinItsLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Canon EOS Webcam");
        QTest::newRow("10000 letters") << QString(10000, u'x');
        QTest::newRow("control characters, escaped at 6 bytes each") << QString(10000, u'\x01');
        QTest::newRow("quotes and backslashes") << QString(5000, u'"') + QString(5000, u'\\');
        QTest::newRow("markup") << QStringLiteral("<script>alert(1)</script>").repeated(400);
        QTest::newRow("emoji, a pair at the cut")
            << QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(300);
        QTest::newRow("three-byte characters") << QString::fromUtf8("\xE2\x82\xAC").repeated(9000);
    }

    void bodyWithinItsLimit()
    {
        QFETCH(QString, text);
        const QByteArray body = encodeBoothStatus(statusOfTexts(text));
        QVERIFY2(body.size() <= maxStatusBytes, qPrintable(QString::number(body.size())));
        QJsonParseError error;
        const QJsonObject status = QJsonDocument::fromJson(body, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(status["booth"].toString(), QString("booth-07"));
        const QString cut = status["lastError"].toString();
        QVERIFY(cut.size() <= maxStatusText);
        QVERIFY(text.startsWith(cut));
        QVERIFY(cut.isEmpty() || !cut.back().isHighSurrogate());
        if (text.size() <= maxStatusText)
            QCOMPARE(cut, text);
        for (const char *key : {"version", "language", "mode", "event", "screen"})
            QCOMPARE(status[key].toString(), cut);
        for (const char *key : {"name", "kind", "model"})
            QCOMPARE(status["camera"].toObject()[key].toString(), cut);
        QCOMPARE(status["hotFolder"].toObject()["error"].toString(), cut);

        // As it travels: the service gets it whole, within the limit.
        StatusService service;
        QNetworkAccessManager network;
        Heartbeat heartbeat(&network, service.statusUrl(),
                            [body]() -> QCoro::Task<QByteArray> { co_return body; }, {.every = 1h});
        heartbeat.start();
        QTRY_COMPARE(service.statuses().size(), 1);
        QCOMPARE(service.statuses()[0].body, body);
        QVERIFY(service.statuses()[0].headers.value("content-length").toInt() <= maxStatusBytes);
    }

    // The times the camera came back today: an opening after a failure or loss of a camera that
    // had opened, counted on the kiosk's day. Steps: open, fail (a failure or loss), none (none
    // listed), day (the next day begins).
    void cameraReconnectsToday_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("reconnects");

        QTest::newRow("opened once") << "open" << 0;
        QTest::newRow("opened at each visit") << "open open open" << 0;
        QTest::newRow("lost and back") << "open fail open" << 1;
        QTest::newRow("unplugged, retried, back") << "open none none none open" << 1;
        QTest::newRow("lost, failing at each retry, back") << "open fail fail fail open" << 1;
        QTest::newRow("twice") << "open fail open none open" << 2;
        QTest::newRow("away now, not back yet") << "open fail open fail" << 1;
        QTest::newRow("failing before it ever opened") << "fail none open" << 0;
        QTest::newRow("yesterday's") << "open fail open day" << 0;
        QTest::newRow("today's after yesterday's") << "open fail open day fail open" << 1;
        QTest::newRow("lost yesterday, back today") << "open fail day open" << 1;
    }

    void cameraReconnectsToday()
    {
        QFETCH(QString, steps);
        QFETCH(int, reconnects);
        QDate today(2027, 1, 4);
        CameraStatus status(nullptr, [&today] { return today; });
        for (const QString &step : steps.split(' ')) {
            if (step == "open")
                status.opened("Nikon DSC D750", "dslr");
            else if (step == "fail")
                status.failed("Nikon DSC D750", "The camera was lost: I/O problem");
            else if (step == "none")
                status.noneListed();
            else if (step == "day")
                today = today.addDays(1);
        }
        QCOMPARE(status.reconnectsToday(), reconnects);
    }

    // The readings ride along with the next beat and never make one themselves; a camera of
    // another model starts without the readings of the one before.
    void cameraReadingsMakeNoBeat()
    {
        CameraStatus status;
        QSignalSpy changed(&status, &CameraStatus::changed);
        status.opened("Nikon DSC D750", "dslr");
        QCOMPARE(changed.size(), 1);
        const CameraReadings readings{
            .batteryPercent = 64, .liveViewFps = 24.5, .shutterToFileMs = 412};
        status.setReadings(readings);
        QCOMPARE(status.readings(), readings);
        QCOMPARE(changed.size(), 1);
        status.opened("Nikon DSC D750", "dslr"); // the next visit
        QCOMPARE(status.readings(), readings);
        QCOMPARE(changed.size(), 1);
        status.opened("Logitech C920", "webcam");
        QCOMPARE(status.readings(), CameraReadings{});
        QCOMPARE(status.kind(), QString("webcam"));
        QCOMPARE(status.model(), QString("Logitech C920"));
    }

    // The fields and types the booth service reads, nulls where nothing is known.
    void statusFields()
    {
        BoothStatus status = statusOfTexts("x");
        status.event = QStringLiteral("1234");
        status.bookedAt = QDateTime(QDate(2027, 1, 3), QTime(17, 0, 0, 250), Qt::UTC);
        status.uptimeSeconds = 3600;
        status.visits = 12;
        status.prints = 10;
        status.uploads = 9;
        status.queue = {.waiting = 1, .refused = 0, .oldestAgeSeconds = 95};
        status.hotFolder = {.waiting = 1,
                            .oldestAgeSeconds = 130,
                            .stalled = true,
                            .failing = true,
                            .error = "The folder C:/DNP/Hot Folder/Prints/4x6_2IN does not exist",
                            .deletedUnprinted = 2};
        status.paper = {.roll = 700, .printed = 690, .left = 10, .low = true};
        status.disk = {.ordersFreeBytes = qint64(1) << 40, .hotFolderFreeBytes = std::nullopt};
        status.camera.kind = QStringLiteral("dslr");
        status.camera.model = QStringLiteral("Nikon DSC D750");
        status.camera.batteryPercent = 18;
        status.camera.liveViewFps = 24.5;
        status.camera.lastShutterToFileMs = 412;
        status.camera.reconnectsToday = 2;
        const QJsonObject full = QJsonDocument::fromJson(encodeBoothStatus(status)).object();
        QCOMPARE(full["event"].toString(), QString("1234"));
        QCOMPARE(full["bookedAt"].toString(), QString("2027-01-03T17:00:00Z"));
        QCOMPARE(full["uptimeSeconds"].toInteger(), 3600);
        QCOMPARE(full["visits"].toInteger(), 12);
        QCOMPARE(full["prints"].toInteger(), 10);
        QCOMPARE(full["uploads"].toInteger(), 9);
        QCOMPARE(full["queue"].toObject(),
                 (QJsonObject{{"waiting", 1}, {"refused", 0}, {"oldestAgeSeconds", 95}}));
        QCOMPARE(
            full["hotFolder"].toObject(),
            (QJsonObject{{"waiting", 1},
                         {"oldestAgeSeconds", 130},
                         {"stalled", true},
                         {"failing", true},
                         {"error", "The folder C:/DNP/Hot Folder/Prints/4x6_2IN does not exist"},
                         {"deletedUnprinted", 2}}));
        QCOMPARE(full["paper"].toObject(),
                 (QJsonObject{{"roll", 700}, {"printed", 690}, {"left", 10}, {"low", true}}));
        QCOMPARE(full["disk"].toObject()["ordersFreeBytes"].toInteger(), qint64(1) << 40);
        QVERIFY(full["disk"].toObject()["hotFolderFreeBytes"].isNull());
        QCOMPARE(full["camera"].toObject(), (QJsonObject{{"present", true},
                                                         {"name", "x"},
                                                         {"lastError", "x"},
                                                         {"kind", "dslr"},
                                                         {"model", "Nikon DSC D750"},
                                                         {"batteryPercent", 18},
                                                         {"liveViewFps", 24.5},
                                                         {"lastShutterToFileMs", 412},
                                                         {"reconnectsToday", 2}}));
        QVERIFY(full["lastVisitAt"].isNull());
        QCOMPARE(full["restarts"].toObject(),
                 (QJsonObject{{"today", 1}, {"lastCause", "x"}, {"stopped", "x"}}));

        // Before a booking, with nothing known.
        BoothStatus unknown;
        unknown.booth = QStringLiteral("booth-07");
        const QJsonObject empty = QJsonDocument::fromJson(encodeBoothStatus(unknown)).object();
        for (const char *key : {"event", "bookedAt", "screen", "lastVisitAt"})
            QVERIFY2(empty[key].isNull(), key);
        for (const char *key : {"waiting", "refused", "oldestAgeSeconds"})
            QVERIFY2(empty["queue"].toObject()[key].isNull(), key);
        for (const char *key : {"roll", "printed", "left", "low"})
            QVERIFY2(empty["paper"].toObject()[key].isNull(), key);
        for (const char *key :
             {"present", "kind", "model", "batteryPercent", "liveViewFps", "lastShutterToFileMs"})
            QVERIFY2(empty["camera"].toObject()[key].isNull(), key);
        QCOMPARE(empty["camera"].toObject()["reconnectsToday"].toInteger(), 0);
        QCOMPARE(empty["lastError"].toString(), QString(""));
        QCOMPARE(empty["hotFolder"].toObject(), (QJsonObject{{"waiting", 0},
                                                             {"oldestAgeSeconds", QJsonValue::Null},
                                                             {"stalled", false},
                                                             {"failing", false},
                                                             {"error", ""},
                                                             {"deletedUnprinted", 0}}));
        // A kiosk started by hand: no supervisor counts its restarts.
        QCOMPARE(empty["restarts"].toObject(),
                 (QJsonObject{{"today", QJsonValue::Null}, {"lastCause", ""}, {"stopped", ""}}));
        QCOMPARE(empty.keys().size(), 19);
    }
};

QTEST_GUILESS_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
