/*
 * Books orders against booth and picture servers on loopback and checks what the model, the
 * order's folders and its cache hold afterwards. A booking first asks the probe page whether the
 * kiosk is online, then fetches the settings and the pictures from the service, or falls back to
 * the cached record. Kiosk wires the model to the servers, and its fields decide how they answer
 * at the next request. The table rows carry small Setup functions that change those fields before
 * the booking runs. Smaller tests cover character sets, booking numbers and the building of
 * service addresses.
 */
#include "booking_fixture.h"
#include "data_model_test_access.h"
#include "fake_http_server.h"
#include "kiosk_log_recorder.h"
#include "net/service_url.h"
#include "platform/crc32.h"
#include "probe_page.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <qcorotask.h>

namespace {

using namespace std::chrono_literals;

// These texts are compared word for word with the model's error message, so a change of wording
// there has to be repeated here.
const QString fetchFailed = QStringLiteral("Failed to fetch. Try to repeat, please.");
const QString unknownOrder =
    QStringLiteral("Failed to download settings. Check your ORDER ID, please.");
const QString offlineNoCache =
    QStringLiteral("No internet connection and no cached data for ORDER ID.");
const QString cacheUnreadable = QStringLiteral("Error accessing cached data from local drive.");

// How the picture host treats one of the three event pictures.
enum class Art
{
    // The settings hold null instead of an address.
    Null,
    Served,
    // Answers 200 but as text/html; the booking goes on without this picture.
    HtmlHead,
    SlowGet,
    Get404,
    // Carries the type image/jpeg, so the fault shows only when the bytes are decoded.
    NotAPicture,
    OtherHost,
    CutShort,      // GET: 200, then the connection closes before the Content-Length is reached
    Oversized,     // GET: a picture larger than the picture limit, with its Content-Length
    Streamed,      // GET: chunked, past the picture limit
    SpaceInAddress // its address has a space in its path
};

// A kiosk, its folders and a booth service on loopback; time-outs shortened for the tests.
struct Kiosk : BookingFixture
{
    FakeHttpServer service;
    FakeHttpServer otherHost;
    // 262144 bytes, the number that the expected warnings about oversized pictures repeat.
    static constexpr qint64 pictureLimit = 256 * 1024;
    // A status other than 200 makes the kiosk count as offline.
    int probeStatus = 200;
    int probeDelayMs = 0;
    FakeHttpServer::Response settings;
    // A file name missing from this map is treated as Served.
    QMap<QString, Art> art; // by file name on the host
    // The sizes differ so that the pictures can be told apart; the strip's width of 300 is what
    // outcomes() expects as the template width.
    QMap<QString, QByteArray> pictures{{"start.jpg", solidJpeg(64, 36)},
                                       {"strip.jpg", solidJpeg(300, 450)},
                                       {"inst.jpg", solidJpeg(200, 200)}};
    // Goes before the servers, so that they find their connections closed when they stop.
    QNetworkAccessManager network;

    // The fixed date gives the dated folder 270506 that the tests look for.
    Kiosk() : BookingFixture(QDate(2027, 5, 6))
    {
        OnlineBooking online{&network, service.url(), service.url(ProbePage::path), initPath};
        // The picture GET has the shortest limit, 400 ms, and the SlowGet picture takes 1500 ms,
        // so that row runs into this time-out and no other.
        online.timeouts = {.settings = 1500ms,
                           .probe = 1500ms,
                           .pictureCheck = 1000ms,
                           .pictureGet = 400ms,
                           .fileWrite = 2000ms};
        online.bodyLimits.picture = pictureLimit;
        model.setOnlineBooking(online);
        // The handler looks at the Kiosk's fields at each request, so a test can change them
        // between two bookings without setting a new handler.
        auto answer = [this](const FakeHttpServer::Request &request) { return respond(request); };
        service.setHandler(answer);
        // Both hosts answer alike. What differs is the record: requestPaths() lists the requests
        // of the service and not those made here.
        otherHost.setHandler(answer);
    }

    FakeHttpServer::Response respond(const FakeHttpServer::Request &request) const
    {
        if (request.path == ProbePage::path) {
            // The delay is added whatever the status, so a probe can be right and still come too
            // late.
            FakeHttpServer::Response probe =
                probeStatus == 200 ? ProbePage::answer() : FakeHttpServer::Response{probeStatus};
            probe.delayMs = probeDelayMs;
            return probe;
        }
        // Order 1234 alone has settings; another number falls through to the picture part below.
        if (request.path == "/api/orders/1234")
            return settings;
        // The file name decides, not the folder, so /art/strip.jpg and /art/with space/strip.jpg
        // lead to the same picture.
        const QString name = request.path.section('/', -1);
        const bool head = request.method == "HEAD";
        const FakeHttpServer::Response picture{200, pictures.value(name), "image/jpeg"};
        // The picture sent again and again, to past the limit: it would still decode.
        const int repeats = int(pictureLimit / qMax(picture.body.size(), qsizetype(1))) + 2;
        // For a picture of 2000 bytes, repeats is 262144 / 2000 + 2 = 133, which makes 266000
        // bytes and passes the limit. An unknown name has an empty body, and the qMax above keeps
        // that from dividing by zero. Several cases answer HEAD with the good picture, so that the
        // check passes and the fault appears in the GET.
        switch (art.value(name, Art::Served)) {
        case Art::HtmlHead:
            // The same answer for HEAD and GET, so the content type is already wrong at the check.
            return {200, "<html></html>", "text/html"};
        case Art::SlowGet:
            // The HEAD answers at once; the wait of 1500 ms applies to the GET alone.
            return head ? picture : FakeHttpServer::Response{200, picture.body, "image/jpeg", 1500};
        case Art::Get404:
            return head ? picture : FakeHttpServer::Response{404, "gone"};
        case Art::NotAPicture:
            return {200, "these bytes are no picture", "image/jpeg"};
        case Art::CutShort:
            return head ? picture
                        : FakeHttpServer::Response{200, picture.body, "image/jpeg", 0,
                                                   FakeHttpServer::Response::Delivery::cutShort};
        case Art::Oversized:
            return head ? picture
                        : FakeHttpServer::Response{200, picture.body.repeated(repeats),
                                                   "image/jpeg"};
        case Art::Streamed:
            return head ? picture
                        : FakeHttpServer::Response{200,
                                                   picture.body,
                                                   "image/jpeg",
                                                   0,
                                                   FakeHttpServer::Response::Delivery::chunked,
                                                   repeats};
        default:
            return picture;
        }
    }

    // The service's settings, with each picture's address as `art` says.
    void serveSettings(const QMap<QString, Art> &pictureArt)
    {
        // Kept for respond(), which looks up the treatment again when the picture is requested.
        art = pictureArt;
        // One flag true, one false and one null, so that a mix-up of the three or a null read as
        // false would show.
        QJsonObject object{{"id", "ev-1234"},
                           {"collect_emails", true},
                           {"gdpr_enabled", false},
                           {"white_labeling", QJsonValue::Null}};
        const QList<QPair<QString, QString>> keys{{"url_image_start", "start.jpg"},
                                                  {"url_image_strip", "strip.jpg"},
                                                  {"url_image_inst", "inst.jpg"}};
        for (const auto &[key, file] : keys) {
            const Art how = pictureArt.value(file, Art::Served);
            // Only the address changes with OtherHost; the picture is then served from there as
            // usual.
            const FakeHttpServer &host = how == Art::OtherHost ? otherHost : service;
            // As the service writes it: a space stays a space.
            const QString path = (how == Art::SpaceInAddress ? "/art/with space/" : "/art/") + file;
            const QString address = QString("http://127.0.0.1:%1%2").arg(host.port()).arg(path);
            object.insert(key,
                          how == Art::Null ? QJsonValue(QJsonValue::Null) : QJsonValue(address));
        }
        // Replaces the whole answer, including a delay or status set before. A setup that changes
        // those must therefore run after this call, as it does in outcomes().
        settings = {200, QJsonDocument(object).toJson(), "application/json"};
    }

    void writeCacheRecord() const
    {
        // The record of an earlier booking under another id, "cached-ev", and with no pictures, so
        // a booking from the cache can be told from one answered by the service.
        writeCacheBox({{"settings", R"({"id":"cached-ev","urlImageStart":null,)"
                                    R"("urlImageStrip":null,"urlImageInst":null,)"
                                    R"("collectEmails":false,"gdprEnabled":true,)"
                                    R"("whiteLabeling":false})"}});
    }

    bool book(const QString &number = "1234")
    {
        // Runs the event loop until the booking has ended and gives its result.
        return QCoro::waitFor(model.downloadSettings(number));
    }

    QStringList requestPaths() const
    {
        // Method and path in order of arrival, such as "HEAD /art/start.jpg".
        QStringList paths;
        for (const auto &request : service.requests())
            paths.append(request.method + " " + request.path);
        return paths;
    }

    QString flags() const
    {
        // One letter per picture in the order start, strip, inst: "tft" means that the strip was
        // not saved.
        QString result;
        for (bool saved :
             {model.startImageSaved(), model.stripImageSaved(), model.instImageSaved()})
            result += saved ? 't' : 'f';
        return result;
    }
};

// Every file of the folder with its bytes.
QMap<QString, QByteArray> folderContents(const QString &folder)
{
    // Hidden and system files are included, so a leftover temporary changes the result as well.
    // Subfolders are not entered.
    QMap<QString, QByteArray> contents;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        contents.insert(name, readFile(folder + "/" + name));
    return contents;
}

// A frame whose checksum holds but whose key kind (7) this version does not know.
QByteArray frameOfUnknownKind()
{
    // Room for the length field, filled in on the next line: 4 bytes of length, 4 of key and 4 of
    // checksum give 12, stored little-endian.
    QByteArray frame(4, '\0');
    qToLittleEndian(quint32(4 + 4 + 4), frame.data());
    // The explicit size takes the kind byte and the three letters, without the terminating zero.
    frame += QByteArray("\x07new", 4);
    QByteArray crc(4, '\0');
    // The checksum covers the length and the key, so it has to be worked out before its own four
    // bytes are appended.
    qToLittleEndian(crc32Ieee(frame), crc.data());
    return frame + crc;
}

// What a row changes in the kiosk's hosts or folders before the booking.
using Setup = std::function<void(Kiosk &)>;

// The service's settings name the three pictures; the hosts treat each as `art` says.
Setup pictures(const QMap<QString, Art> &art)
{
    // The map is copied into the function because the row is built long before the test calls it.
    return [art](Kiosk &kiosk) { kiosk.serveSettings(art); };
}

// The settings request is answered so.
Setup settingsAnswer(const FakeHttpServer::Response &answer)
{
    return [answer](Kiosk &kiosk) { kiosk.settings = answer; };
}

Setup settingsBody(const QByteArray &json)
{
    // Sent with status 200 and a JSON type, so that the content of the body alone decides the
    // outcome.
    return settingsAnswer({200, json, "application/json"});
}

// The settings come, but only after this long.
Setup settingsDelay(int ms)
{
    // Leaves the body and status of the settings as they are and changes the delay alone.
    return [ms](Kiosk &kiosk) { kiosk.settings.delayMs = ms; };
}

// The probe page answers with this status (all but 200 mean offline), after this long.
Setup probeAnswer(int status, int delayMs = 0)
{
    return [status, delayMs](Kiosk &kiosk) {
        kiosk.probeStatus = status;
        kiosk.probeDelayMs = delayMs;
    };
}

// The order's cache holds a record of an earlier booking; then `more`.
Setup withCachedRecord(const Setup &more)
{
    // The second setup must not be empty, since calling an empty std::function throws.
    return [more](Kiosk &kiosk) {
        kiosk.writeCacheRecord();
        more(kiosk);
    };
}

// How a booking ends.
enum class Booking
{
    // The booking returns false; for the other two values it returns true.
    refused,
    fromService,
    fromCache
};

} // namespace

// QTest columns need their types known to the meta-type system, and these macros have to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Booking)
Q_DECLARE_METATYPE(Art)

class TestDownloadSettings : public QObject
{
    Q_OBJECT

private slots:
    // Every outcome of a booking, online and offline.
    void outcomes_data()
    {
        // The booking has the probe, the settings and then start, strip and inst in turn, so the
        // flags of a refused row show how far it came. A width of 300 is the served strip, 1200
        // the default strip, and 0 means that no template was set.
        QTest::addColumn<Setup>("setup"); // empty: all three pictures served
        QTest::addColumn<Booking>("booking");
        QTest::addColumn<QString>("message"); // empty: unchanged
        QTest::addColumn<QString>("flags");
        QTest::addColumn<qint64>("stripWidth");
        QTest::addColumn<bool>("asksService"); // the probe finds the kiosk online
        QTest::addColumn<QString>("warning");  // after "booking 1234 failed: "; empty: none

        const auto refused = Booking::refused, booked = Booking::fromService;
        const QString none;
        QTest::newRow("all pictures")
            << Setup() << booked << none << "ttt" << 300LL << true << none;
        QTest::newRow("all addresses null")
            << pictures(
                   {{"start.jpg", Art::Null}, {"strip.jpg", Art::Null}, {"inst.jpg", Art::Null}})
            << booked << none << "fff" << 1200LL << true << none;
        // The check fails for the strip alone: the booking succeeds, the inst picture is still
        // fetched, and the default strip is used.
        QTest::newRow("HEAD 200 with text/html")
            << pictures({{"strip.jpg", Art::HtmlHead}}) << booked << none << "tft" << 1200LL << true
            << none;
        // A picture that is gone at the GET is left out too, and is no reason to refuse the
        // booking.
        QTest::newRow("GET 404 after HEAD 200") << pictures({{"inst.jpg", Art::Get404}}) << booked
                                                << none << "ttf" << 300LL << true << none;
        QTest::newRow("pictures on another host")
            << pictures({{"strip.jpg", Art::OtherHost}, {"inst.jpg", Art::OtherHost}}) << booked
            << none << "ttt" << 300LL << true << none;
        QTest::newRow("picture address with a space")
            << pictures({{"strip.jpg", Art::SpaceInAddress}}) << booked << none << "ttt" << 300LL
            << true << none;
        // A transfer that breaks off refuses the booking, unlike a 404. The start picture had been
        // saved before, hence "tff".
        QTest::newRow("GET cut off before its Content-Length")
            << pictures({{"strip.jpg", Art::CutShort}}) << refused << fetchFailed << "tff" << 0LL
            << true << R"(picture \S+/art/strip\.jpg: status 200, then RemoteHostClosedError)";
        QTest::newRow("picture larger than its limit")
            << pictures({{"strip.jpg", Art::Oversized}}) << refused << fetchFailed << "tff" << 0LL
            << true << R"(picture \S+/art/strip\.jpg: body larger than 262144 bytes)";
        // Sent in chunks, so no Content-Length announces the size and the limit has to be noticed
        // while the body arrives.
        QTest::newRow("picture streamed past its limit")
            << pictures({{"strip.jpg", Art::Streamed}}) << refused << fetchFailed << "tff" << 0LL
            << true << R"(picture \S+/art/strip\.jpg: body larger than 262144 bytes)";
        // The padding alone has 1048576 bytes, exactly the limit, and the JSON around it takes the
        // body over.
        QTest::newRow("settings body over 1 MiB")
            << settingsBody("{\"id\": \"ev-big\", \"pad\": \"" + QByteArray(1 << 20, 'x') + "\"}")
            << refused << fetchFailed << "fff" << 0LL << true
            << "settings request: body larger than 1048576 bytes";
        QTest::newRow("GET slower than its time-out")
            << pictures({{"strip.jpg", Art::SlowGet}}) << refused << fetchFailed << "tff" << 0LL
            << true << R"(picture \S+/art/strip\.jpg: no answer within 400 ms)";
        // The strip's flag is already set when the picture turns out not to decode. The '-' leaves
        // the third flag unchecked.
        QTest::newRow("strip that does not decode")
            << pictures({{"strip.jpg", Art::NotAPicture}}) << refused << fetchFailed << "tt-" << 0LL
            << true << R"(\S+/Settings/Strip\.jpg\S* does not decode)";
        // The strip came first and is already in use, so the width is 300 although the booking is
        // refused.
        QTest::newRow("inst that does not decode")
            << pictures({{"inst.jpg", Art::NotAPicture}}) << refused << fetchFailed << "ttt"
            << 300LL << true << R"(\S+/Settings/Inst\.jpg\S* does not decode)";
        // The service has answered, so the cached record is not used in place of an unknown order.
        QTest::newRow("404 with a cache present")
            << withCachedRecord(settingsAnswer({404, "{}", "application/json"})) << refused
            << unknownOrder << "fff" << 0LL << true << none;
        QTest::newRow("status 500") << settingsAnswer({500, "oops"}) << refused << unknownOrder
                                    << "fff" << 0LL << true << none;
        // The answer would come after 2500 ms, past the limit of 1500 ms for the settings.
        QTest::newRow("settings never answer")
            << settingsDelay(2500) << refused << fetchFailed << "fff" << 0LL << true
            << "settings request: no answer within 1500 ms";
        // A number is not converted to text: the id has to be a string.
        QTest::newRow("id is a number") << settingsBody(R"({"id": 1234})") << refused << fetchFailed
                                        << "fff" << 0LL << true << R"("id" is not a string)";
        QTest::newRow("flag is a string")
            << settingsBody(R"({"id": "x", "collect_emails": "true"})") << refused << fetchFailed
            << "fff" << 0LL << true << R"("collect_emails" is not true or false)";
        QTest::newRow("body is not JSON")
            << settingsBody("<html>maintenance</html>") << refused << fetchFailed << "fff" << 0LL
            << true << "the settings are not JSON: .*";
        QTest::newRow("body is an array") << settingsBody("[]") << refused << fetchFailed << "fff"
                                          << 0LL << true << "the settings are not a JSON object";
        // The cached record has no pictures, so the default strip with its width of 1200 is used,
        // and the settings are never requested.
        QTest::newRow("offline with a cache")
            << withCachedRecord(probeAnswer(503)) << Booking::fromCache << none << "fff" << 1200LL
            << false << none;
        QTest::newRow("offline without a cache")
            << probeAnswer(503) << refused << offlineNoCache << "fff" << 0LL << false << none;
        // Success in HTTP terms is not enough; the probe has to answer 200.
        QTest::newRow("probe answers 204: offline")
            << probeAnswer(204) << refused << offlineNoCache << "fff" << 0LL << false << none;
        // The probe page takes longer than the probe may wait.
        QTest::newRow("probe too slow: offline")
            << probeAnswer(200, 2500) << refused << offlineNoCache << "fff" << 0LL << false << none;
    }

    void outcomes()
    {
        QFETCH(Setup, setup);
        QFETCH(Booking, booking);
        QFETCH(QString, message);
        QFETCH(QString, flags);
        QFETCH(qint64, stripWidth);
        QFETCH(bool, asksService);
        QFETCH(QString, warning);
        // A booking from the cache counts as booked just like one from the service.
        const bool booked = booking != Booking::refused;

        Kiosk kiosk;
        // A planted text, so that a row without a message can check that the booking left the old
        // one alone.
        DataModelTestAccess::setErrorMessage(kiosk.model, "earlier");
        // Gives working answers first; the row's setup then overrides what it needs to.
        kiosk.serveSettings({});
        if (setup)
            setup(kiosk);
        // The pattern is anchored at both ends, and QTest fails the case if the warning does not
        // come.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^booking 1234 failed: " + warning + '$'));

        QSignalSpy changed(&kiosk.model, &DataModel::changed);
        QCOMPARE(kiosk.book(), booked);
        QCOMPARE(changed.count(), 1); // once, also when the booking falls back to the cache
        DataModel &m = kiosk.model;
        QCOMPARE(m.errorMessage(), message.isEmpty() ? QString("earlier") : message);
        // Holds for refused bookings too: the order's path is set even when the rest fails.
        QCOMPARE(m.path(Path::order), kiosk.order);
        // For a refused row with "fff" the flags are not compared at all, while '-' skips a single
        // one.
        if (flags != "fff" || booked) // flags a failed booking has set so far
            for (int i = 0; i < 3; ++i)
                if (flags[i] != '-')
                    QCOMPARE(kiosk.flags()[i], flags[i]);
        QCOMPARE(m.templateStripWidth(), stripWidth);

        // Separates the online rows from the offline ones by what the service received, not by
        // what the model reports.
        QCOMPARE(kiosk.requestPaths().contains("GET /api/orders/1234"), asksService);
        if (!booked)
            return;

        // A booked event: the five folders, the pictures it saved, the frame in use.
        const QString day = kiosk.order + "/270506";
        // The entries are compared as a list, so their order counts as well as their values.
        QCOMPARE(m.paths().entries(),
                 (QList<QPair<Path, QString>>{{Path::order, kiosk.order},
                                              {Path::settings, kiosk.settingsFolder},
                                              {Path::strip, day + "/strip_photos"},
                                              {Path::raw, day + "/raw_photos"},
                                              {Path::inst, day + "/inst_photos"}}));
        for (Path role : {Path::strip, Path::raw, Path::inst})
            QVERIFY(QFileInfo(m.path(role)).isDir());
        const QStringList files{"Start.jpg", "Strip.jpg", "Inst.jpg"};
        const QStringList hostFiles{"start.jpg", "strip.jpg", "inst.jpg"};
        for (int i = 0; i < 3; ++i) {
            const QString file = kiosk.settingsFolder + "/" + files[i];
            QCOMPARE(QFile::exists(file), flags[i] == 't');
            // The bytes are compared only after an online booking.
            if (flags[i] == 't' && booking == Booking::fromService) {
                QFile saved(file);
                QVERIFY(saved.open(QIODevice::ReadOnly));
                QCOMPARE(saved.readAll(), kiosk.pictures.value(hostFiles[i]));
            }
        }
        // The saved strip if there is one, and otherwise the default frame from the assets; the
        // width checked above belongs to the same choice.
        const QString frameFile = m.stripImageSaved() ? kiosk.settingsFolder + "/Strip.jpg"
                                                      : kiosk.assets + "/default_strip.jpg";
        QFile frame(frameFile);
        QVERIFY(frame.open(QIODevice::ReadOnly));
        QCOMPARE(m.templateStripBytes(), frame.readAll());

        // The cache record, once written: the model as JSON, camel-case keys.
        QString error;
        // Opens the order's box through the kiosk's own store; a failure to open gives the reason
        // in the error text.
        const auto box = kiosk.cache.store().openBox("1234", &error);
        QVERIFY2(box, qPrintable(error));
        QCOMPARE(box->get("settings"), QString::fromUtf8(m.toJsonText()));
        if (booking == Booking::fromCache) {
            QCOMPARE(m.id(), QString("cached-ev"));
        } else {
            QCOMPARE(m.id(), QString("ev-1234"));
            QCOMPARE(m.collectEmails(), std::optional<bool>(true));
            // The null from the service stays unset and does not turn into false.
            QCOMPARE(m.whiteLabeling(), std::nullopt);
            // The entry names the picture saved last: "ttf" has its last 't' at index 1 and gives
            // Strip.jpg, while "tft" gives Inst.jpg.
            const QString lastSaved =
                flags == "fff" ? QString()
                               : kiosk.settingsFolder + "/" + files[flags.lastIndexOf('t')];
            // A missing entry and an empty one count as the same, which the "fff" rows rely on.
            QCOMPARE(box->get("photoPath").value_or(QString()), lastSaved);
        }
    }

    // The picture requests as the service sees them: HEAD, then GET asking for a JPEG, each at
    // the address the settings give.
    void pictureRequests_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("stripPath");
        QTest::newRow("plain addresses") << pictures({}) << "/art/strip.jpg";
        // As the service writes it: a space stays a space.
        QTest::newRow("address with a space")
            << pictures({{"strip.jpg", Art::SpaceInAddress}}) << "/art/with space/strip.jpg";
    }

    void pictureRequests()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, stripPath);
        Kiosk kiosk;
        setup(kiosk);
        QVERIFY(kiosk.book());
        // Comparing the whole list fixes the order and the number of requests: the probe, the
        // settings, and then a HEAD and a GET per picture, one picture after another.
        QCOMPARE(kiosk.requestPaths(),
                 (QStringList{"GET " + ProbePage::path, "GET /api/orders/1234",
                              "HEAD /art/start.jpg", "GET /art/start.jpg", "HEAD " + stripPath,
                              "GET " + stripPath, "HEAD /art/inst.jpg", "GET /art/inst.jpg"}));
        const auto requests = kiosk.service.requests();
        // Index 3 is the GET of start.jpg, after the probe, the settings and the HEAD.
        QCOMPARE(requests[3].headers.value("accept"), QString("image/jpeg"));
    }

    // The body is read in the character set its content type names; without one JSON is UTF-8
    // and any other type Latin-1.
    void bodyCharacterSet_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("id");

        // The same letter takes the two bytes C3 A9 in UTF-8 and the single byte E9 in Latin-1, so
        // reading a body in the wrong set changes the id.
        const QString cafe = QString::fromUtf8("Caf\xC3\xA9");
        QTest::newRow("utf-8 named")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "application/json; charset=utf-8" << cafe;
        QTest::newRow("quoted name") << QByteArray("{\"id\":\"Caf\xC3\xA9\"}")
                                     << "application/json;charset=\"UTF-8\"" << cafe;
        QTest::newRow("JSON, none named: UTF-8")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "application/json" << cafe;
        QTest::newRow("+json type, none named: UTF-8")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "application/vnd.booth.order+json" << cafe;
        // The media type is recognised whatever its case and with a parameter other than charset
        // behind it.
        QTest::newRow("JSON in capitals with a parameter: UTF-8")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "Application/JSON; profile=order" << cafe;
        QTest::newRow("text, none named: Latin-1")
            << QByteArray("{\"id\":\"Caf\xE9\"}") << "text/plain" << cafe;
        // A name that is not known leads to Latin-1 even for a JSON type, although JSON that names
        // no set is read as UTF-8.
        QTest::newRow("unknown: Latin-1")
            << QByteArray("{\"id\":\"Caf\xE9\"}") << "application/json; charset=klingon" << cafe;
        const QString utf16Json = "{\"id\":\"" + cafe + "\"}";
        // utf16() gives the units in the machine's byte order, so this matches utf-16le on a
        // little-endian machine. The size is doubled because each unit takes two bytes.
        QTest::newRow("utf-16") << QByteArray(reinterpret_cast<const char *>(utf16Json.utf16()),
                                              utf16Json.size() * 2)
                                << "application/json; charset=utf-16le" << cafe;
    }

    void bodyCharacterSet()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(QString, id);
        Kiosk kiosk;
        kiosk.settings = {200, body, contentType};
        QVERIFY(kiosk.book());
        QCOMPARE(kiosk.model.id(), id);
        // The body holds the id alone, and such settings are enough to book.
        QVERIFY(kiosk.model.urlImageStart().isNull()); // a missing key gives null
    }

    // A re-booking that fails leaves the cached order as it was, byte for byte, and the order
    // still books offline with its earlier pictures.
    void failedRebookingKeepsTheCache_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Art>("art");
        QTest::addColumn<QString>("warning"); // after "booking 1234 failed: "
        // The rows fail either at the strip or at the inst picture, so good new pictures may
        // already have arrived before the failure.
        QTest::newRow("strip does not decode")
            << "strip.jpg" << Art::NotAPicture << R"(\S+/Settings/Strip\.jpg\S* does not decode)";
        QTest::newRow("inst does not decode")
            << "inst.jpg" << Art::NotAPicture << R"(\S+/Settings/Inst\.jpg\S* does not decode)";
        QTest::newRow("strip cut off")
            << "strip.jpg" << Art::CutShort
            << R"(picture \S+/art/strip\.jpg: status 200, then RemoteHostClosedError)";
        QTest::newRow("inst larger than its limit")
            << "inst.jpg" << Art::Oversized
            << R"(picture \S+/art/inst\.jpg: body larger than 262144 bytes)";
    }

    void failedRebookingKeepsTheCache()
    {
        QFETCH(QString, file);
        QFETCH(Art, art);
        QFETCH(QString, warning);
        Kiosk kiosk;
        kiosk.serveSettings({});
        // The first booking succeeds and fills the folder that the second one must not touch.
        QVERIFY(kiosk.book());
        // Taken now, because the host's pictures are replaced below.
        const QByteArray strip = kiosk.pictures.value("strip.jpg");
        const QMap<QString, QByteArray> cached = folderContents(kiosk.settingsFolder);
        QVERIFY(cached.contains("Start.jpg") && cached.contains("Inst.jpg"));

        // New pictures for the event, one of them bad.
        kiosk.pictures = {{"start.jpg", solidJpeg(64, 36, Qt::red)},
                          {"strip.jpg", solidJpeg(300, 450, Qt::red)},
                          {"inst.jpg", solidJpeg(200, 200, Qt::red)}};
        // The two other pictures are new and good, and red ones at that: had one of them replaced
        // its cached file, the bytes would differ.
        kiosk.serveSettings({{file, art}});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^booking 1234 failed: " + warning + '$'));
        QVERIFY(!kiosk.book());
        QCOMPARE(kiosk.model.errorMessage(), fetchFailed);
        // The maps are compared whole, so an extra file fails this as surely as a changed or
        // missing one.
        QCOMPARE(folderContents(kiosk.settingsFolder), cached);

        // Takes the kiosk offline, so the next booking has to live from what the failed one left.
        kiosk.probeStatus = 503;
        QVERIFY(kiosk.book());
        QCOMPARE(kiosk.flags(), QString("ttt"));
        // The frame is the strip of the first booking, not the red one.
        QCOMPARE(kiosk.model.templateStripBytes(), strip);
        QCOMPARE(kiosk.model.id(), QString("ev-1234"));
    }

    // A box with a frame this version cannot read fails an offline booking and changes nothing;
    // an online booking moves it aside, whole, and fills a fresh one.
    void unreadableBoxMovedAsideOnline()
    {
        Kiosk kiosk;
        KioskLogRecorder log;
        kiosk.writeCacheRecord();
        const QString boxFile = kiosk.settingsFolder + "/1234.fbox";
        // A readable record followed by a frame of unknown kind: the box must be refused as a
        // whole, not read up to that frame.
        const QByteArray unreadable = readFile(boxFile) + frameOfUnknownKind();
        writeFile(boxFile, unreadable);

        kiosk.probeStatus = 503;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(R"(^cache read failed: cannot open box "1234": )"
                                                R"(frame at offset \d+: unknown key kind 7$)"));
        QVERIFY(!kiosk.book());
        QCOMPARE(kiosk.model.errorMessage(), cacheUnreadable);
        // Offline the box stays where it is, under its own name, with its bytes unchanged and no
        // file beside it.
        QCOMPARE(folderContents(kiosk.settingsFolder),
                 (QMap<QString, QByteArray>{{"1234.fbox", unreadable}}));

        kiosk.probeStatus = 200;
        kiosk.serveSettings({});
        // Date and time, then a counter where the name is already taken.
        const QRegularExpression asideName(R"(^1234\.fbox\.unreadable-\d{8}-\d{6}(-\d+)?$)");
        // The first round moves one box aside; the end of the loop puts the unreadable bytes back,
        // so the second has to move another without overwriting the first.
        for (int round = 1; round <= 2; ++round) {
            log.clear();
            QVERIFY2(kiosk.book(), qPrintable(kiosk.model.errorMessage()));
            const QStringList aside =
                QDir(kiosk.settingsFolder).entryList({"1234.fbox.unreadable-*"}, QDir::Files);
            QCOMPARE(aside.size(), round); // a second one in the same second gets a name too
            for (const QString &name : aside) {
                QVERIFY2(asideName.match(name).hasMatch(), qPrintable(name));
                // Checked for the earlier files as well in the second round.
                QCOMPARE(readFile(kiosk.settingsFolder + "/" + name), unreadable);
            }
            QCOMPARE(log.lines().filter("Unreadable cache box moved aside to ").size(), 1);
            QString error;
            const auto box = kiosk.cache.store().openBox("1234", &error);
            QVERIFY2(box, qPrintable(error));
            // The fresh box holds the record of this booking, so it replaces the old one in full.
            QCOMPARE(box->get("settings"), QString::fromUtf8(kiosk.model.toJsonText()));

            // The store has to let go of the box before its file is overwritten, so that the next
            // booking opens it from disk again.
            kiosk.cache.store().closeBox("1234");
            writeFile(boxFile, unreadable);
        }
    }

    // The order folders under initPath as an operator writes it on Windows: a drive letter,
    // backslashes and a space ("C:\\Kiosk Orders\\"); elsewhere the same folder in the system's
    // own form. The booking makes its folders there and saves its pictures.
    void orderFoldersUnderAnOperatorsInitPath()
    {
        Kiosk kiosk;
        kiosk.serveSettings({});
        // The separator at the end is needed because the path is used as a plain prefix: without
        // it the order would go to "Kiosk Orders1234".
        const QString initPath =
            QDir::toNativeSeparators(kiosk.dir.filePath("Kiosk Orders")) + QDir::separator();
        // A fresh OnlineBooking, without the time-outs and the picture limit that the Kiosk
        // constructor sets.
        kiosk.model.setOnlineBooking(OnlineBooking{&kiosk.network, kiosk.service.url(),
                                                   kiosk.service.url(ProbePage::path), initPath});
        QVERIFY(kiosk.book());
        const QString order = kiosk.dir.filePath("Kiosk Orders/1234");
        // Brought to forward slashes first, since the model keeps the path in the form the
        // operator's prefix gave it.
        QCOMPARE(QDir::cleanPath(QDir::fromNativeSeparators(kiosk.model.path(Path::order))), order);
        for (const char *folder : {"strip_photos", "raw_photos", "inst_photos"})
            QVERIFY2(QFileInfo(order + "/270506/" + folder).isDir(), folder);
        QCOMPARE(readFile(order + "/Settings/Strip.jpg"), kiosk.pictures.value("strip.jpg"));
#ifdef Q_OS_WIN
        QVERIFY2(initPath.at(1) == ':' && initPath.contains('\\'), qPrintable(initPath));
#endif
    }

    // A booking number is digits only: anything else is refused before any request.
    void bookingNumberIsDigitsOnly()
    {
        // The last entry consists of full-width digits, which count as digits in Unicode but are
        // not 0 to 9.
        for (const QString number : {"", "12a4", "../1234", "12 34", "１２"}) {
            Kiosk kiosk;
            QVERIFY(!kiosk.book(number));
            QCOMPARE(kiosk.model.errorMessage(), unknownOrder);
            // Not even the probe page is asked.
            QVERIFY(kiosk.service.requests().isEmpty());
            // The number is checked before a folder is made, so "../1234" cannot lead to one
            // outside the order folders.
            QVERIFY(!QDir(kiosk.initPath).exists());
        }
    }

    // Addresses built from service values keep each value inside one path segment.
    void serviceUrlSegments_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("url");

        // The slash at the end of the base is not doubled.
        QTest::newRow("plain") << "http://h:8/" << QStringList{"api", "orders", "1234"}
                               << "http://h:8/api/orders/1234";
        // The path of the base stays in front of the segments.
        QTest::newRow("base with a path")
            << "https://h/booth" << QStringList{"api", "x.jpg"} << "https://h/booth/api/x.jpg";
        // A '/' inside a value becomes %2F, so "a/b?c#d" stays one segment and starts neither a
        // query nor a fragment.
        QTest::newRow("separators and query")
            << "http://h" << QStringList{"a/b?c#d", "e f"} << "http://h/a%2Fb%3Fc%23d/e%20f";
        // No address keeps these as segments of their own: none is built.
        QTest::newRow("parent segment") << "http://h" << QStringList{"api", ".."} << "";
        QTest::newRow("self segment") << "http://h" << QStringList{".", "x"} << "";
        QTest::newRow("empty segment") << "http://h" << QStringList{"api", ""} << "";
    }

    void serviceUrlSegments()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, segments);
        QFETCH(QString, url);
        // Compared fully encoded, so that the escapes are visible; an address that was not built
        // gives the empty string.
        QCOMPARE(serviceUrl(QUrl(base), segments).toString(QUrl::FullyEncoded), url);
    }
};

QTEST_GUILESS_MAIN(TestDownloadSettings)
#include "tst_download_settings.moc"
