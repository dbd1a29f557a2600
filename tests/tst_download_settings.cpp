#include "booth_service/service_url.h"
#include "fake_http_server.h"
#include "local_drive_cache/local_drive_cache.h"
#include "platform/crc32.h"
#include "platform/image_codec.h"
#include "provider/data_model.h"
#include "test_files.h"
#include "utility/kiosk_log.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

namespace {

using namespace std::chrono_literals;

const QString fetchFailed = QStringLiteral("Failed to fetch. Try to repeat, please.");
const QString unknownOrder =
    QStringLiteral("Failed to download settings. Check your ORDER ID, please.");
const QString offlineNoCache =
    QStringLiteral("No internet connection and no cached data for ORDER ID.");
const QString cacheUnreadable = QStringLiteral("Error accessing cached data from local drive.");

// The probe page of a release build, as its host answers it.
const QString probePath = QStringLiteral("/connecttest.txt");
const QByteArray probeText = "Microsoft Connect Test";

// How the picture host treats one of the three event pictures.
enum class Art
{
    Null,
    Served,
    HtmlHead,
    SlowGet,
    Get404,
    NotAPicture,
    OtherHost,
    CutShort,      // GET: 200, then the connection closes before the Content-Length is reached
    Oversized,     // GET: a picture larger than the picture limit, with its Content-Length
    Streamed,      // GET: chunked, past the picture limit
    SpaceInAddress // its address has a space in its path
};

// A kiosk, its folders and a booth service on loopback; time-outs shortened for the tests.
struct Kiosk
{
    FakeHttpServer service;
    FakeHttpServer otherHost;
    QTemporaryDir dir;
    QString assets = dir.filePath("assets");
    QString initPath = dir.filePath("orders/");
    QString order = initPath + "1234";
    QString settingsFolder = order + "/Settings";
    QNetworkAccessManager network;
    LocalDriveCache cache;
    DataModel model{&cache, assets};

    static constexpr qint64 pictureLimit = 256 * 1024;
    int probeStatus = 200;
    FakeHttpServer::Response settings;
    QMap<QString, Art> art; // by file name on the host
    QMap<QString, QByteArray> pictures{{"start.jpg", solidJpeg(64, 36)},
                                       {"strip.jpg", solidJpeg(300, 450)},
                                       {"inst.jpg", solidJpeg(200, 200)}};

    Kiosk()
    {
        QDir().mkpath(assets);
        writeFile(assets + "/default_strip.jpg", solidJpeg(1200, 1800));
        writeFile(assets + "/default_inst.jpg", solidJpeg(1080, 1080));
        model.setToday([] { return QDate(2027, 5, 6); });
        OnlineBooking online{&network, service.url(), service.url(probePath), initPath};
        online.timeouts = {.settings = 1500ms,
                           .probe = 1500ms,
                           .pictureCheck = 1000ms,
                           .pictureGet = 400ms,
                           .fileWrite = 2000ms};
        online.bodyLimits.picture = pictureLimit;
        model.setOnlineBooking(online);
        auto answer = [this](const FakeHttpServer::Request &request) { return respond(request); };
        service.setHandler(answer);
        otherHost.setHandler(answer);
    }

    FakeHttpServer::Response respond(const FakeHttpServer::Request &request) const
    {
        if (request.path == probePath)
            return {probeStatus, probeStatus == 200 ? probeText : QByteArray()};
        if (request.path == "/api/orders/1234")
            return settings;
        const QString name = request.path.section('/', -1);
        const bool head = request.method == "HEAD";
        const FakeHttpServer::Response picture{200, pictures.value(name), "image/jpeg"};
        // The picture sent again and again, to past the limit: it would still decode.
        const int repeats = int(pictureLimit / qMax(picture.body.size(), qsizetype(1))) + 2;
        switch (art.value(name, Art::Served)) {
        case Art::HtmlHead:
            return {200, "<html></html>", "text/html"};
        case Art::SlowGet:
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
        art = pictureArt;
        QJsonObject object{{"id", "ev-1234"},
                           {"collect_emails", true},
                           {"gdpr_enabled", false},
                           {"white_labeling", QJsonValue::Null}};
        const QList<QPair<QString, QString>> keys{{"url_image_start", "start.jpg"},
                                                  {"url_image_strip", "strip.jpg"},
                                                  {"url_image_inst", "inst.jpg"}};
        for (const auto &[key, file] : keys) {
            const Art how = pictureArt.value(file, Art::Served);
            const FakeHttpServer &host = how == Art::OtherHost ? otherHost : service;
            // As the service writes it: a space stays a space.
            const QString path = (how == Art::SpaceInAddress ? "/art/with space/" : "/art/") + file;
            const QString address = QString("http://127.0.0.1:%1%2").arg(host.port()).arg(path);
            object.insert(key,
                          how == Art::Null ? QJsonValue(QJsonValue::Null) : QJsonValue(address));
        }
        settings = {200, QJsonDocument(object).toJson(), "application/json"};
    }

    void writeCacheRecord()
    {
        BoxStore store;
        store.setHomeFolder(settingsFolder);
        QString error;
        const auto box = store.openBox("1234", &error);
        QVERIFY2(box, qPrintable(error));
        QVERIFY(box->put("settings",
                         R"({"id":"cached-ev","urlImageStart":null,)"
                         R"("urlImageStrip":null,"urlImageInst":null,)"
                         R"("collectEmails":false,"gdprEnabled":true,)"
                         R"("whiteLabeling":false})",
                         &error));
    }

    bool book(const QString &number = "1234")
    {
        return QCoro::waitFor(model.downloadSettings(number));
    }

    QStringList requestPaths() const
    {
        QStringList paths;
        for (const auto &request : service.requests())
            paths.append(request.method + " " + request.path);
        return paths;
    }

    QString flags() const
    {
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
    QMap<QString, QByteArray> contents;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        contents.insert(name, readFile(folder + "/" + name));
    return contents;
}

// A frame whose checksum holds but whose key kind (7) this version does not know.
QByteArray frameOfUnknownKind()
{
    QByteArray frame(4, '\0');
    qToLittleEndian(quint32(4 + 4 + 4), frame.data());
    frame += QByteArray("\x07new", 4);
    QByteArray crc(4, '\0');
    qToLittleEndian(crc32Ieee(frame), crc.data());
    return frame + crc;
}

} // namespace

class TestDownloadSettings : public QObject
{
    Q_OBJECT

private slots:
    // Every outcome of a booking, online and offline.
    void outcomes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("booked");
        QTest::addColumn<QString>("message"); // "" means unchanged
        QTest::addColumn<QString>("flags");
        QTest::addColumn<qint64>("stripWidth");

        QTest::newRow("all pictures") << "all" << true << ""
                                      << "ttt" << 300LL;
        QTest::newRow("all addresses null") << "null" << true << ""
                                            << "fff" << 1200LL;
        QTest::newRow("HEAD 200 with text/html") << "html" << true << ""
                                                 << "tft" << 1200LL;
        QTest::newRow("GET 404 after HEAD 200") << "get404" << true << ""
                                                << "ttf" << 300LL;
        QTest::newRow("pictures on another host") << "otherhost" << true << ""
                                                  << "ttt" << 300LL;
        QTest::newRow("picture address with a space") << "spaced" << true << ""
                                                      << "ttt" << 300LL;
        QTest::newRow("GET cut off before its Content-Length")
            << "cutget" << false << fetchFailed << "tff" << 0LL;
        QTest::newRow("picture larger than its limit")
            << "oversized" << false << fetchFailed << "tff" << 0LL;
        QTest::newRow("picture streamed past its limit")
            << "streamed" << false << fetchFailed << "tff" << 0LL;
        QTest::newRow("settings body over 1 MiB")
            << "bigsettings" << false << fetchFailed << "fff" << 0LL;
        QTest::newRow("GET slower than its time-out")
            << "slowget" << false << fetchFailed << "tff" << 0LL;
        QTest::newRow("strip that does not decode")
            << "badstrip" << false << fetchFailed << "tt-" << 0LL;
        QTest::newRow("inst that does not decode")
            << "badinst" << false << fetchFailed << "ttt" << 300LL;
        QTest::newRow("404 with a cache present")
            << "404cached" << false << unknownOrder << "fff" << 0LL;
        QTest::newRow("status 500") << "500" << false << unknownOrder << "fff" << 0LL;
        QTest::newRow("settings never answer") << "silent" << false << fetchFailed << "fff" << 0LL;
        QTest::newRow("id is a number") << "idnumber" << false << fetchFailed << "fff" << 0LL;
        QTest::newRow("flag is a string") << "flagtext" << false << fetchFailed << "fff" << 0LL;
        QTest::newRow("body is not JSON") << "notjson" << false << fetchFailed << "fff" << 0LL;
        QTest::newRow("body is an array") << "array" << false << fetchFailed << "fff" << 0LL;
        QTest::newRow("offline with a cache") << "offlinecached" << true << ""
                                              << "fff" << 1200LL;
        QTest::newRow("offline without a cache")
            << "offline" << false << offlineNoCache << "fff" << 0LL;
        QTest::newRow("probe answers 204: offline")
            << "offline204" << false << offlineNoCache << "fff" << 0LL;
        QTest::newRow("probe too slow: offline")
            << "slowprobe" << false << offlineNoCache << "fff" << 0LL;
    }

    void outcomes()
    {
        QFETCH(QString, setup);
        QFETCH(bool, booked);
        QFETCH(QString, message);
        QFETCH(QString, flags);
        QFETCH(qint64, stripWidth);

        Kiosk kiosk;
        kiosk.model.setErrorMessage("earlier");
        kiosk.serveSettings({});
        const QMap<QString, QMap<QString, Art>> pictureSetups{
            {"null", {{"start.jpg", Art::Null}, {"strip.jpg", Art::Null}, {"inst.jpg", Art::Null}}},
            {"html", {{"strip.jpg", Art::HtmlHead}}},
            {"get404", {{"inst.jpg", Art::Get404}}},
            {"otherhost", {{"strip.jpg", Art::OtherHost}, {"inst.jpg", Art::OtherHost}}},
            {"slowget", {{"strip.jpg", Art::SlowGet}}},
            {"badstrip", {{"strip.jpg", Art::NotAPicture}}},
            {"badinst", {{"inst.jpg", Art::NotAPicture}}},
            {"spaced", {{"strip.jpg", Art::SpaceInAddress}}},
            {"cutget", {{"strip.jpg", Art::CutShort}}},
            {"oversized", {{"strip.jpg", Art::Oversized}}},
            {"streamed", {{"strip.jpg", Art::Streamed}}}};
        if (pictureSetups.contains(setup))
            kiosk.serveSettings(pictureSetups.value(setup));
        if (setup == "404cached" || setup == "offlinecached") {
            QDir().mkpath(kiosk.settingsFolder);
            kiosk.writeCacheRecord();
        }
        const QMap<QString, QByteArray> bodies{
            {"idnumber", R"({"id": 1234})"},
            {"flagtext", R"({"id": "x", "collect_emails": "true"})"},
            {"notjson", "<html>maintenance</html>"},
            {"array", "[]"},
            {"bigsettings", "{\"id\": \"ev-big\", \"pad\": \"" + QByteArray(1 << 20, 'x') + "\"}"}};
        if (bodies.contains(setup))
            kiosk.settings = {200, bodies.value(setup), "application/json"};
        if (setup == "404cached")
            kiosk.settings = {404, "{}", "application/json"};
        if (setup == "500")
            kiosk.settings = {500, "oops"};
        if (setup == "silent")
            kiosk.settings.delayMs = 2500;
        if (setup.startsWith("offline"))
            kiosk.probeStatus = setup == "offline204" ? 204 : 503;
        if (setup == "slowprobe") // the probe page takes longer than the probe may wait
            kiosk.service.setHandler([&kiosk](const FakeHttpServer::Request &request) {
                auto answer = kiosk.respond(request);
                if (request.path == probePath)
                    answer.delayMs = 2500;
                return answer;
            });

        QCOMPARE(kiosk.book(), booked);
        DataModel &m = kiosk.model;
        QCOMPARE(m.errorMessage(), message.isEmpty() ? QString("earlier") : message);
        QCOMPARE(m.path(Path::order), kiosk.order);
        if (flags != "fff" || booked) // flags a failed booking has set so far
            for (int i = 0; i < 3; ++i)
                if (flags[i] != '-')
                    QCOMPARE(kiosk.flags()[i], flags[i]);
        QCOMPARE(m.templateStripWidth(), stripWidth);

        const QStringList requests = kiosk.requestPaths();
        const bool askedService = requests.contains("GET /api/orders/1234");
        QCOMPARE(askedService, !setup.startsWith("offline") && setup != "slowprobe");
        if (setup == "spaced")
            QVERIFY(requests.contains("GET /art/with space/strip.jpg"));
        if (!booked)
            return;

        // A booked event: the five folders, the pictures it saved, the frame in use.
        const QString day = kiosk.order + "/270506";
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
            if (flags[i] == 't' && !setup.startsWith("offline")) {
                QFile saved(file);
                QVERIFY(saved.open(QIODevice::ReadOnly));
                QCOMPARE(saved.readAll(), kiosk.pictures.value(hostFiles[i]));
            }
        }
        const QString frameFile = m.stripImageSaved() ? kiosk.settingsFolder + "/Strip.jpg"
                                                      : kiosk.assets + "/default_strip.jpg";
        QFile frame(frameFile);
        QVERIFY(frame.open(QIODevice::ReadOnly));
        QCOMPARE(m.templateStripBytes(), frame.readAll());

        // The cache record, once written: the model as JSON, camel-case keys.
        QString error;
        const auto box = kiosk.cache.store().openBox("1234", &error);
        QVERIFY2(box, qPrintable(error));
        QCOMPARE(box->get("settings"), QString::fromUtf8(m.toJsonText()));
        if (setup == "offlinecached") {
            QCOMPARE(m.id(), QString("cached-ev"));
        } else {
            QCOMPARE(m.id(), QString("ev-1234"));
            QCOMPARE(m.collectEmails(), std::optional<bool>(true));
            QCOMPARE(m.whiteLabeling(), std::nullopt);
            const QString lastSaved =
                flags == "fff" ? QString()
                               : kiosk.settingsFolder + "/" + files[flags.lastIndexOf('t')];
            QCOMPARE(box->get("photoPath").value_or(QString()), lastSaved);
        }
    }

    // The picture requests as the service sees them: HEAD, then GET asking for a JPEG.
    void pictureRequests()
    {
        Kiosk kiosk;
        kiosk.serveSettings({});
        QVERIFY(kiosk.book());
        QCOMPARE(kiosk.requestPaths(),
                 (QStringList{"GET " + probePath, "GET /api/orders/1234", "HEAD /art/start.jpg",
                              "GET /art/start.jpg", "HEAD /art/strip.jpg", "GET /art/strip.jpg",
                              "HEAD /art/inst.jpg", "GET /art/inst.jpg"}));
        const auto requests = kiosk.service.requests();
        QCOMPARE(requests[3].headers.value("accept"), QString("image/jpeg"));
    }

    // The body is read in the character set its content type names; without one JSON is UTF-8
    // and any other type Latin-1.
    void bodyCharacterSet_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("id");

        const QString cafe = QString::fromUtf8("Caf\xC3\xA9");
        QTest::newRow("utf-8 named")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "application/json; charset=utf-8" << cafe;
        QTest::newRow("quoted name") << QByteArray("{\"id\":\"Caf\xC3\xA9\"}")
                                     << "application/json;charset=\"UTF-8\"" << cafe;
        QTest::newRow("JSON, none named: UTF-8")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "application/json" << cafe;
        QTest::newRow("+json type, none named: UTF-8")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "application/vnd.booth.order+json" << cafe;
        QTest::newRow("JSON in capitals with a parameter: UTF-8")
            << QByteArray("{\"id\":\"Caf\xC3\xA9\"}") << "Application/JSON; profile=order" << cafe;
        QTest::newRow("text, none named: Latin-1")
            << QByteArray("{\"id\":\"Caf\xE9\"}") << "text/plain" << cafe;
        QTest::newRow("unknown: Latin-1")
            << QByteArray("{\"id\":\"Caf\xE9\"}") << "application/json; charset=klingon" << cafe;
        const QString utf16Json = "{\"id\":\"" + cafe + "\"}";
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
        QVERIFY(kiosk.model.urlImageStart().isNull()); // a missing key gives null
    }

    // A re-booking that fails leaves the cached order as it was, byte for byte, and the order
    // still books offline with its earlier pictures.
    void failedRebookingKeepsTheCache_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("art");
        QTest::newRow("strip does not decode") << "strip.jpg" << int(Art::NotAPicture);
        QTest::newRow("inst does not decode") << "inst.jpg" << int(Art::NotAPicture);
        QTest::newRow("strip cut off") << "strip.jpg" << int(Art::CutShort);
        QTest::newRow("inst larger than its limit") << "inst.jpg" << int(Art::Oversized);
    }

    void failedRebookingKeepsTheCache()
    {
        QFETCH(QString, file);
        QFETCH(int, art);
        Kiosk kiosk;
        kiosk.serveSettings({});
        QVERIFY(kiosk.book());
        const QByteArray strip = kiosk.pictures.value("strip.jpg");
        const QMap<QString, QByteArray> cached = folderContents(kiosk.settingsFolder);
        QVERIFY(cached.contains("Start.jpg") && cached.contains("Inst.jpg"));

        // New pictures for the event, one of them bad.
        kiosk.pictures = {{"start.jpg", solidJpeg(64, 36, Qt::red)},
                          {"strip.jpg", solidJpeg(300, 450, Qt::red)},
                          {"inst.jpg", solidJpeg(200, 200, Qt::red)}};
        kiosk.serveSettings({{file, Art(art)}});
        QVERIFY(!kiosk.book());
        QCOMPARE(kiosk.model.errorMessage(), fetchFailed);
        QCOMPARE(folderContents(kiosk.settingsFolder), cached);

        kiosk.probeStatus = 503;
        QVERIFY(kiosk.book());
        QCOMPARE(kiosk.flags(), QString("ttt"));
        QCOMPARE(kiosk.model.templateStripBytes(), strip);
        QCOMPARE(kiosk.model.id(), QString("ev-1234"));
    }

    // A box with a frame this version cannot read fails an offline booking and changes nothing;
    // an online booking moves it aside, whole, and fills a fresh one.
    void unreadableBoxMovedAsideOnline()
    {
        Kiosk kiosk;
        QStringList log;
        KioskLog::setLineObserver([&log](const QString &line) { log.append(line); });
        QDir().mkpath(kiosk.settingsFolder);
        kiosk.writeCacheRecord();
        const QString boxFile = kiosk.settingsFolder + "/1234.fbox";
        const QByteArray unreadable = readFile(boxFile) + frameOfUnknownKind();
        writeFile(boxFile, unreadable);

        kiosk.probeStatus = 503;
        QVERIFY(!kiosk.book());
        QCOMPARE(kiosk.model.errorMessage(), cacheUnreadable);
        QCOMPARE(folderContents(kiosk.settingsFolder),
                 (QMap<QString, QByteArray>{{"1234.fbox", unreadable}}));

        kiosk.probeStatus = 200;
        kiosk.serveSettings({});
        const QRegularExpression asideName(R"(^1234\.fbox\.unreadable-\d{8}-\d{6}(-\d+)?$)");
        for (int round = 1; round <= 2; ++round) {
            log.clear();
            QVERIFY2(kiosk.book(), qPrintable(kiosk.model.errorMessage()));
            const QStringList aside =
                QDir(kiosk.settingsFolder).entryList({"1234.fbox.unreadable-*"}, QDir::Files);
            QCOMPARE(aside.size(), round); // a second one in the same second gets a name too
            for (const QString &name : aside) {
                QVERIFY2(asideName.match(name).hasMatch(), qPrintable(name));
                QCOMPARE(readFile(kiosk.settingsFolder + "/" + name), unreadable);
            }
            QCOMPARE(log.filter("Unreadable cache box moved aside to ").size(), 1);
            QString error;
            const auto box = kiosk.cache.store().openBox("1234", &error);
            QVERIFY2(box, qPrintable(error));
            QCOMPARE(box->get("settings"), QString::fromUtf8(kiosk.model.toJsonText()));

            kiosk.cache.store().closeBox("1234");
            writeFile(boxFile, unreadable);
        }
        KioskLog::setLineObserver(nullptr);
    }

    // A booking number is digits only: anything else is refused before any request.
    void bookingNumberIsDigitsOnly()
    {
        for (const QString number : {"", "12a4", "../1234", "12 34", "１２"}) {
            Kiosk kiosk;
            QVERIFY(!kiosk.book(number));
            QCOMPARE(kiosk.model.errorMessage(), unknownOrder);
            QVERIFY(kiosk.service.requests().isEmpty());
            QVERIFY(!QDir(kiosk.initPath).exists());
        }
    }

    // Addresses built from service values keep each value inside one path segment.
    void serviceUrlSegments_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("url");

        QTest::newRow("plain") << "http://h:8/" << QStringList{"api", "orders", "1234"}
                               << "http://h:8/api/orders/1234";
        QTest::newRow("base with a path")
            << "https://h/booth" << QStringList{"api", "x.jpg"} << "https://h/booth/api/x.jpg";
        QTest::newRow("separators and query")
            << "http://h" << QStringList{"a/b?c#d", "e f"} << "http://h/a%2Fb%3Fc%23d/e%20f";
    }

    void serviceUrlSegments()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, segments);
        QFETCH(QString, url);
        QCOMPARE(serviceUrl(QUrl(base), segments).toString(QUrl::FullyEncoded), url);
    }
};

QTEST_GUILESS_MAIN(TestDownloadSettings)
#include "tst_download_settings.moc"
