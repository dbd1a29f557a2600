#include "booth_service_process.h"
#include "headless_chromium.h"
#include "promtool_check.h"
#include "test_files.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <httplib.h>
#include <optional>
#include <thread>

namespace {

// Every file under the folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    // QDir sorts by name unless told otherwise, so two listings of an unchanged tree compare
    // equal. An empty folder adds no entry.
    for (const QFileInfo &info :
         root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            // Inner paths get their folder's name in front on the way back up: 3.jpg in photos/ev
            // becomes "photos/ev/3.jpg".
            for (const QString &inner : filesUnder(info.filePath()))
                files << info.fileName() + "/" + inner;
        } else {
            files << info.fileName();
        }
    }
    return files;
}

// The order of the members matters. The process needs the data path, and the client needs the
// port, which is known only once the process exists. Destruction runs backwards, so the process
// object goes before its folder is deleted.
struct Service
{
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    // The tests choose their sizes around this limit of 4096: bodies of about 3000 bytes must
    // pass, one of 5000 must not.
    BoothServiceProcess process{
        BOOTH_SERVICE_BINARY,
        {"--data", data, "--seed-demo", "--assets", KIOSK_ASSETS, "--upload-limit", "4096"}};
    httplib::Client client{"127.0.0.1", process.url().port()};

    // A multipart form with a part of each name, each holding `bytes`.
    httplib::Result upload(const std::string &path, const std::string &bytes,
                           const QStringList &parts = {"file"})
    {
        // A list, not a map, so {"file", "file"} really sends two parts of the same name. The file
        // name in each part is the same throughout; the stored name has to come from the path.
        httplib::MultipartFormDataItems items;
        for (const QString &part : parts)
            items.push_back({part.toStdString(), bytes, "123.jpg", "image/jpeg"});
        return client.Put(path.c_str(), {}, items);
    }
};

const QString fleetToken = "fleet+Token/2027&x=1";

// A status as the kiosk sends it: busy at an event, its printer stalled (two prints deleted
// unprinted), its paper low, a strip waiting to be sent again and little room on its disks.
QJsonObject kioskStatus(const QString &booth)
{
    QJsonObject status = QJsonDocument::fromJson(R"({
        "version": "1.0.0", "language": "de", "mode": "normal",
        "event": "1234", "bookedAt": "2027-01-03T17:00:00Z", "uptimeSeconds": 3600,
        "screen": "start", "visits": 12, "prints": 10, "uploads": 9,
        "queue": { "waiting": 1, "refused": 0, "oldestAgeSeconds": 95 },
        "hotFolder": { "waiting": 1, "oldestAgeSeconds": 130, "stalled": true,
                       "failing": false, "error": "", "deletedUnprinted": 2 },
        "paper": { "roll": 700, "printed": 690, "left": 10, "low": true },
        "disk": { "ordersFreeBytes": 123456789, "hotFolderFreeBytes": 123456789 },
        "camera": { "present": true, "name": "Canon EOS 250D", "lastError": "", "kind": "dslr",
                    "model": "Canon EOS 250D", "batteryPercent": 64, "liveViewFps": 24.5,
                    "lastShutterToFileMs": 412, "reconnectsToday": 1 },
        "restarts": { "today": 2, "lastCause": "exited with code 3", "stopped": "" },
        "lastError": "", "lastVisitAt": "2027-01-03T17:39:00Z"
    })")
                             .object();
    status.insert("booth", booth);
    return status;
}

// The value at "group.field" or "field", or undefined.
QJsonValue fieldOf(const QJsonObject &status, const QString &path)
{
    const QStringList parts = path.split('.');
    return parts.size() == 1 ? status.value(path)
                             : status.value(parts[0]).toObject().value(parts[1]);
}

// The status with the value at "group.field" or "field" set; an undefined value removes it.
QJsonObject withField(QJsonObject status, const QString &path, const QJsonValue &value)
{
    const QStringList parts = path.split('.');
    if (parts.size() == 1) {
        if (value.isUndefined())
            status.remove(path);
        else
            status.insert(path, value);
        return status;
    }
    QJsonObject group = status.value(parts[0]).toObject();
    if (value.isUndefined())
        group.remove(parts[1]);
    else
        group.insert(parts[1], value);
    status.insert(parts[0], group);
    return status;
}

// A booth with nothing to worry about: printer printing, plenty of paper, queue empty.
QJsonObject fineStatus(const QString &booth)
{
    QJsonObject status = kioskStatus(booth);
    status = withField(
        status, "queue",
        QJsonObject{{"waiting", 0}, {"refused", 0}, {"oldestAgeSeconds", QJsonValue::Null}});
    status = withField(status, "hotFolder",
                       QJsonObject{{"waiting", 0},
                                   {"oldestAgeSeconds", QJsonValue::Null},
                                   {"stalled", false},
                                   {"failing", false},
                                   {"error", ""},
                                   {"deletedUnprinted", 0}});
    status = withField(status, "paper",
                       QJsonObject{{"roll", 700}, {"printed", 200}, {"left", 500}, {"low", false}});
    status = withField(status, "disk",
                       QJsonObject{{"ordersFreeBytes", 52e9}, {"hotFolderFreeBytes", 52e9}});
    return status;
}

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A booth file as the service keeps it (DATA/booths/NAME.json): the status of a booth that
// sent it at `receivedAt` and then fell silent.
void writeBoothFile(const QString &data, const QJsonObject &status, const QDateTime &receivedAt)
{
    QVERIFY(QDir().mkpath(data + "/booths"));
    const QString booth = status.value("booth").toString();
    writeFile(data + "/booths/" + booth + ".json",
              jsonBytes({{"booth", booth},
                         {"receivedAt", receivedAt.toUTC().toString(Qt::ISODateWithMs)},
                         {"status", status}}));
}

// The booth service with a fleet token (or the given arguments) over a data folder of its own,
// which outlives a restart.
struct FleetService
{
    explicit FleetService(QStringList arguments = {"--fleet-token", fleetToken})
        : arguments(std::move(arguments))
    {
        start();
    }

    void start()
    {
        process.emplace(BOOTH_SERVICE_BINARY, QStringList{"--data", data} + arguments);
        client.emplace("127.0.0.1", process->url().port());
        client->set_read_timeout(60);
    }
    void stop()
    {
        client.reset();
        process.reset();
    }

    httplib::Result putStatus(const QString &booth, const QByteArray &body)
    {
        return client->Put(("/booths/" + booth + "/status").toStdString().c_str(),
                           body.toStdString(), "application/json");
    }
    int putStatus(const QJsonObject &status)
    {
        const auto result = putStatus(status.value("booth").toString(), jsonBytes(status));
        return result ? result->status : -int(result.error());
    }

    httplib::Result read(const char *path)
    {
        return client->Get(path, {{"Authorization", "Bearer " + fleetToken.toStdString()}});
    }
    QJsonObject fleet()
    {
        const auto result = read("/fleet.json");
        if (!result || result->status != 200)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    }
    QUrl pageUrl() const
    {
        QUrl url = process->url("/fleet");
        url.setQuery("token=" + QUrl::toPercentEncoding(fleetToken));
        return url;
    }

    QTemporaryDir dir;
    QString data = dir.filePath("data");
    QStringList arguments;
    std::optional<BoothServiceProcess> process;
    std::optional<httplib::Client> client;
};

QStringList boothOrder(const QJsonObject &fleet)
{
    QStringList names;
    for (const QJsonValue &booth : fleet.value("booths").toArray())
        names << booth.toObject().value("booth").toString();
    return names;
}

QJsonObject boothIn(const QJsonObject &fleet, const QString &name)
{
    for (const QJsonValue &booth : fleet.value("booths").toArray()) {
        if (booth.toObject().value("booth").toString() == name)
            return booth.toObject();
    }
    return {};
}

QStringList problemsOf(const QJsonObject &fleet, const QString &name)
{
    QStringList problems;
    for (const QJsonValue &problem : boothIn(fleet, name).value("problems").toArray())
        problems << problem.toString();
    return problems;
}

// A fleet with a booth of each problem, sent heaviest first so that the lightest is the newest:
// a booth late for 10 minutes (its paper low as it last said), the printer stalled, the printer
// failing (as heavy, and newer), the camera missing (and the disk low), the paper out, the
// camera's battery low, uploads refused, the paper low, the disk low, uploads waiting, and one
// that is fine. In the order that the fleet shows them: fleetOfEveryProblemOrder.
void fillFleetOfEveryProblem(FleetService &service)
{
    service.stop();
    writeBoothFile(service.data, withField(fineStatus("a-late"), "paper.left", 24),
                   QDateTime::currentDateTimeUtc().addSecs(-600));
    service.start();
    QVERIFY(service.process->isRunning());
    const QList<QJsonObject> statuses{
        withField(withField(fineStatus("h-stalled"), "hotFolder.stalled", true),
                  "hotFolder.waiting", 3),
        withField(withField(withField(fineStatus("i-failing"), "hotFolder.failing", true),
                            "hotFolder.error", "Access is denied. <b>C:\\DNP\\HotFolder</b>"),
                  "hotFolder.deletedUnprinted", 3),
        withField(withField(withField(fineStatus("g-camera"), "camera.present", false),
                            "disk.ordersFreeBytes", 5e8),
                  "restarts.stopped",
                  "it ended 5 times within 10 min, the last time crashed (signal 11, SIGSEGV)"),
        withField(fineStatus("f-paper-out"), "paper.left", 0),
        withField(fineStatus("k-battery"), "camera.batteryPercent", 12),
        withField(fineStatus("e-refused"), "queue.refused", 1),
        withField(fineStatus("d-paper-low"), "paper.left", 24),
        withField(fineStatus("c-disk"), "disk.hotFolderFreeBytes", 1e8),
        withField(fineStatus("b-waiting"), "queue.waiting", 2),
        fineStatus("j-fine"),
    };
    for (const QJsonObject &status : statuses) {
        QCOMPARE(service.putStatus(status), 204);
        QTest::qWait(20);
    }
}

const QStringList fleetOfEveryProblemOrder{"a-late",      "i-failing", "h-stalled", "g-camera",
                                           "f-paper-out", "k-battery", "e-refused", "d-paper-low",
                                           "c-disk",      "b-waiting", "j-fine"};

// The samples of a metrics exposition: "name{labels}" to value.
QMap<QString, QString> metricSamples(const std::string &exposition)
{
    QMap<QString, QString> samples;
    for (const QString &line : QString::fromStdString(exposition).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype space = line.lastIndexOf(' ');
        samples.insert(line.left(space), line.mid(space + 1));
    }
    return samples;
}

#define SKIP_WITHOUT_DEBIAN_TOOLS()                                                                \
    do {                                                                                           \
        if (QSysInfo::productType() == "windows")                                                  \
            QSKIP("Chromium and promtool are the Debian machine's (scripts/install-deps)");        \
    } while (false)

} // namespace

class TestBoothService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifdef Q_OS_UNIX
        // A service that closes a connection the client still sends on must fail the row, not
        // end the run (cpp-httplib's client sends without MSG_NOSIGNAL).
        std::signal(SIGPIPE, SIG_IGN);
#endif
        // The fleet's token comes from the tests alone.
        qunsetenv("FENNIC_FLEET_TOKEN");
    }

    void demoEventIsServed()
    {
        Service service;
        QVERIFY2(service.process.isRunning(), qPrintable(service.process.errorOutput()));
        const auto settings = service.client.Get("/api/orders/1234");
        QVERIFY(settings);
        QCOMPARE(settings->status, 200);
        const QJsonObject event =
            QJsonDocument::fromJson(QByteArray::fromStdString(settings->body)).object();
        QCOMPARE(event.value("id").toString(), QString("demo-1234"));
        for (const char *key : {"url_image_start", "url_image_strip", "url_image_inst"}) {
            // The event holds full URLs. Their port must be the one this process listens on; after
            // that the path alone is enough, as the client has its own host and port.
            const QUrl picture(event.value(key).toString());
            QCOMPARE(picture.port(), service.process.url().port());
            const auto head = service.client.Head(picture.path().toUtf8().constData());
            QVERIFY(head);
            QCOMPARE(head->status, 200);
            QCOMPARE(QString::fromStdString(head->get_header_value("Content-Type")),
                     QString("image/jpeg"));
            const auto get = service.client.Get(picture.path().toUtf8().constData());
            // FF D8 is how every JPEG starts, so this looks at the content itself and not just at
            // its declared type.
            QCOMPARE(QByteArray::fromStdString(get->body).left(2), QByteArray("\xFF\xD8"));
        }
        QCOMPARE(service.client.Get("/api/orders/99")->status, 404);
        QCOMPARE(service.client.Get("/")->status, 200);
    }

    // The demo event's start picture lies behind every result screen's panel, strip and buttons
    // and behind the capture screen's photos: the middle of the screen and its bottom band. There
    // it is the plain backdrop, so no word of its own shows through or under them.
    void demoStartPictureKeepsClearOfTheScreens()
    {
        Service service;
        QVERIFY2(service.process.isRunning(), qPrintable(service.process.errorOutput()));
        const QJsonObject event =
            QJsonDocument::fromJson(
                QByteArray::fromStdString(service.client.Get("/api/orders/1234")->body))
                .object();
        const QUrl address(event.value("url_image_start").toString());
        const auto get = service.client.Get(address.path().toUtf8().constData());
        QVERIFY(get && get->status == 200);
        const QImage start = QImage::fromData(QByteArray::fromStdString(get->body));
        const QImage backdrop(QString(KIOSK_ASSETS) + "/background.jpg");
        QCOMPARE(start.size(), backdrop.size());
        const int width = start.width(), height = start.height();
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            const bool bottomBand = y >= height * 80 / 100;
            for (int x = bottomBand ? 0 : width * 18 / 100;
                 x < (bottomBand ? width : width * 82 / 100); ++x) {
                const QRgb a = start.pixel(x, y), b = backdrop.pixel(x, y);
                differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))}) > 16;
            }
        }
        QCOMPARE(differing, 0);
    }

    void uploadAndDownloadPage()
    {
        Service service;
        QVERIFY(service.process.isRunning());
        const std::string strip(3000, 'x');
        const auto stored = service.upload("/api/photos/demo-1234/1700000000000.jpg", strip);
        QVERIFY(stored);
        QCOMPARE(stored->status, 200);
        // What follows /api/photos in the URL is also the path below the data folder's photos.
        QCOMPARE(readFile(service.data + "/photos/demo-1234/1700000000000.jpg"),
                 QByteArray::fromStdString(strip));

        // The same event and file name without the /api/photos prefix gives an HTML page, whose
        // image points back to the stored photo.
        const auto page = service.client.Get("/demo-1234/1700000000000.jpg");
        QCOMPARE(page->status, 200);
        QVERIFY(page->get_header_value("Content-Type").starts_with("text/html"));
        QVERIFY(page->body.find("<img src=\"/api/photos/demo-1234/1700000000000.jpg\"") !=
                std::string::npos);
        QVERIFY(page->body.find("name=\"viewport\"") != std::string::npos);
        QCOMPARE(service.client.Get("/api/photos/demo-1234/1700000000000.jpg")->body, strip);
        QCOMPARE(service.client.Get("/demo-1234/missing.jpg")->status, 404);
    }

    // An upload's temporary that a crash left behind goes with the next upload to its event,
    // once it is old enough that no live upload can be writing it. Uploads are never swept,
    // whatever their names look like.
    void leftoverTemporariesAreSwept()
    {
        Service service;
        QVERIFY(service.process.isRunning());
        const QString folder = service.data + "/photos/demo-1234/";
        QVERIFY(QDir().mkpath(folder));
        const QString crashed = folder + "~1.jpg.0123456789abcdef.part";
        const QString writing = folder + "~2.jpg.fedcba9876543210.part";
        writeFile(crashed, "half");
        writeFile(writing, "half");
        ageFile(crashed, std::chrono::hours(1));
        const QStringList temporaryLike = {"guest.0123456789abcdef.part",
                                           "guest.0123456789abcdef.new"};
        for (const QString &name : temporaryLike) {
            QCOMPARE(
                service.upload("/api/photos/demo-1234/" + name.toStdString(), "stored")->status,
                200);
            ageFile(folder + name, std::chrono::hours(1));
        }

        QCOMPARE(service.upload("/api/photos/demo-1234/3.jpg", "strip")->status, 200);
        QCOMPARE(filesUnder(folder),
                 QStringList({"3.jpg", "guest.0123456789abcdef.new", "guest.0123456789abcdef.part",
                              "~2.jpg.fedcba9876543210.part"}));
        QCOMPARE(readFile(folder + "guest.0123456789abcdef.part"), QByteArray("stored"));
    }

    // Unsafe names, malformed bodies and oversized uploads are refused and write nothing.
    void refusedUploads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind"); // raw, big, huge, or the names of the form's parts
        QTest::addColumn<int>("status");

        QTest::newRow("dot-dot id") << "/api/photos/../x.jpg"
                                    << "file" << 400;
        QTest::newRow("dot-dot inside") << "/api/photos/a..b/x.jpg"
                                        << "file" << 400;
        QTest::newRow("dot file") << "/api/photos/ev/."
                                  << "file" << 400;
        QTest::newRow("encoded separator") << "/api/photos/..%2F..%2Fetc/x.jpg"
                                           << "file" << 404;
        QTest::newRow("space in name") << "/api/photos/ev/a%20b.jpg"
                                       << "file" << 400;
        QTest::newRow("too large") << "/api/photos/ev/big.jpg"
                                   << "big" << 413;
        // More than the connection holds while the service answers: it reads the rest and drops
        // it, so the client, still sending, gets the answer rather than a reset.
        QTest::newRow("too large, a strip's size") << "/api/photos/ev/big.jpg"
                                                   << "huge" << 413;
        QTest::newRow("bad name, a strip's size") << "/api/photos/a..b/x.jpg"
                                                  << "huge" << 400;
        QTest::newRow("nowhere, a strip's size") << "/api/elsewhere"
                                                 << "huge" << 404;
        QTest::newRow("no file part") << "/api/photos/ev/x.jpg"
                                      << "other" << 400;
        // The parts would be stored run together, or beside the photo as if they were of it.
        QTest::newRow("two file parts") << "/api/photos/ev/x.jpg"
                                        << "file,file" << 400;
        QTest::newRow("file and another part") << "/api/photos/ev/x.jpg"
                                               << "file,note" << 400;
        QTest::newRow("another part before the file") << "/api/photos/ev/x.jpg"
                                                      << "note,file" << 400;
        QTest::newRow("not multipart") << "/api/photos/ev/x.jpg"
                                       << "raw" << 400;
        // Uploads in progress are stored under names like this one.
        QTest::newRow("upload in progress") << "/api/photos/ev/~x.jpg.AbC123"
                                            << "file" << 400;
        // Names Windows keeps for its devices, whatever the case and the extension.
        QTest::newRow("device as the id") << "/api/photos/CON/x.jpg"
                                          << "file" << 400;
        QTest::newRow("device as the file") << "/api/photos/ev/nul.jpg"
                                            << "file" << 400;
        QTest::newRow("device with two extensions") << "/api/photos/ev/Com1.tar.gz"
                                                    << "file" << 400;
    }

    void refusedUploads()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(int, status);
        Service service;
        QVERIFY(service.process.isRunning());
        const QStringList before = filesUnder(service.dir.path());

        const std::string target = path.toStdString();
        httplib::Result result =
            kind == "raw"    ? service.client.Put(target.c_str(), "jpeg bytes", "image/jpeg")
            : kind == "big"  ? service.upload(target, std::string(5000, 'x'))
            : kind == "huge" ? service.upload(target, std::string(2 * 1024 * 1024, 'x'))
                             : service.upload(target, "jpeg bytes", kind.split(','));
        QVERIFY2(result, httplib::to_string(result.error()).c_str());
        QCOMPARE(result->status, status);
        QCOMPARE(filesUnder(service.dir.path()), before);
    }

    // Each upload has a temporary file of its own: parallel uploads of one name all succeed, the
    // file holds one whole upload, and nothing else is left beside it.
    void parallelUploadsOfOneName()
    {
        Service service;
        QVERIFY(service.process.isRunning());
        std::vector<std::string> bodies;
        // Bodies 0 and 26 both repeat 'a' but end in "0" and "26", so all differ. The longest has
        // 3002 bytes, within the upload limit.
        for (int i = 0; i < 40; ++i)
            bodies.push_back(std::string(3000, char('a' + i % 26)) + std::to_string(i));
        // Sized before the threads start: each writes its own element, so no lock is needed.
        std::vector<int> statuses(bodies.size(), 0);
        std::vector<std::thread> uploads;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // The index is copied because the loop moves on; everything else outlives the joins
            // and is captured by reference.
            uploads.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", service.process.url().port());
                client.set_read_timeout(60); // each upload is synced to disk, slow on a busy one
                const httplib::MultipartFormDataItems items{
                    {"file", bodies[i], "123.jpg", "image/jpeg"}};
                const auto result = client.Put("/api/photos/ev/same.jpg", {}, items);
                // A request without a response leaves the negated error code, which cannot be
                // mistaken for an HTTP status.
                statuses[i] = result ? result->status : -int(result.error());
            });
        }
        // Joined before any check: a failing check returns, and destroying a thread that is still
        // joinable ends the program.
        for (std::thread &upload : uploads)
            upload.join();

        QCOMPARE(statuses, std::vector<int>(bodies.size(), 200));
        const std::string stored = readFile(service.data + "/photos/ev/same.jpg").toStdString();
        QVERIFY(std::find(bodies.begin(), bodies.end(), stored) != bodies.end());
        QCOMPARE(filesUnder(service.data + "/photos/ev"), QStringList{"same.jpg"});
    }

    // A body declared far larger than the service would ever read is not read at all: the
    // connection is closed at once, and the service serves on.
    void endlessUploadIsCutOff()
    {
        Service service;
        QVERIFY(service.process.isRunning());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(service.process.url().port()));
        QVERIFY(client.waitForConnected());
        client.write("PUT /api/photos/ev/x.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: multipart/form-data; boundary=b\r\n"
                     "Content-Length: 1000000000000\r\n\r\n--b\r\n");
        // Sends as long as the connection takes it. The socket is polled here rather than
        // left to the event loop's notifications, which Wine sometimes never gives for a
        // connection its peer has reset.
        QElapsedTimer sending;
        sending.start();
        while (client.state() == QAbstractSocket::ConnectedState && sending.elapsed() < 60000) {
            client.write(QByteArray(4096, 'x'));
            client.waitForBytesWritten(10);
            if (client.waitForReadyRead(10))
                client.readAll();
        }
        QCOMPARE(client.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(service.client.Get("/")->status, 200);
        QVERIFY(filesUnder(service.data + "/photos").isEmpty());
    }

    // Connections that send part of a header, then one more line now and then, each hold a
    // worker; ten of them must not keep an ordinary request from its answer.
    void slowClientsLeaveRoomForOthers()
    {
        Service service;
        QVERIFY(service.process.isRunning());
        const quint16 port = quint16(service.process.url().port());
        std::vector<std::unique_ptr<QTcpSocket>> slowClients;
        for (int i = 0; i < 10; ++i) {
            auto &socket = slowClients.emplace_back(std::make_unique<QTcpSocket>());
            socket->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(socket->waitForConnected());
            // The blank line that would end the header is missing, so the request stays
            // unfinished.
            socket->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        // Within the service's read time-out, so the stalled requests stay open.
        QTimer trickle;
        // Fires only while this thread handles events, which the QTRY check at the end does as it
        // waits.
        connect(&trickle, &QTimer::timeout, [&slowClients] {
            for (const auto &socket : slowClients)
                socket->write("X-Slow: 1\r\n");
        });
        trickle.start(1000);

        // A socket driven by events, since a blocking HTTP call on this thread would keep the
        // timer from firing.
        QTcpSocket client;
        QByteArray reply;
        connect(&client, &QTcpSocket::readyRead, [&] { reply += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected());
        client.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QTRY_VERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());
    }

    // A status is kept as sent, with the service's own time of receiving it, in the booth's own
    // file, written whole; a restart reads it back.
    void statusIsKeptAcrossARestart()
    {
        FleetService service;
        QVERIFY2(service.process->isRunning(), qPrintable(service.process->errorOutput()));
        const QJsonObject sent = kioskStatus("booth-07");
        const QDateTime before = QDateTime::currentDateTimeUtc();
        QCOMPARE(service.putStatus(sent), 204);
        const QDateTime after = QDateTime::currentDateTimeUtc();

        const QJsonObject kept = boothIn(service.fleet(), "booth-07");
        QVERIFY(kept.value("status").toObject() == sent);
        const QDateTime receivedAt =
            QDateTime::fromString(kept.value("receivedAt").toString(), Qt::ISODateWithMs);
        QVERIFY2(receivedAt >= before.addMSecs(-1) && receivedAt <= after.addMSecs(1),
                 qPrintable(kept.value("receivedAt").toString()));
        const QStringList problems{"printerStalled", "paperLow", "diskLow", "uploadsWaiting"};
        QCOMPARE(problemsOf(service.fleet(), "booth-07"), problems);
        QCOMPARE(filesUnder(service.data + "/booths"), QStringList{"booth-07.json"});

        service.stop();
        service.start();
        QVERIFY(service.process->isRunning());
        const QJsonObject again = boothIn(service.fleet(), "booth-07");
        QVERIFY(again.value("status").toObject() == sent);
        QCOMPARE(again.value("receivedAt"), kept.value("receivedAt"));
        QCOMPARE(again.value("problemsSince"), kept.value("problemsSince"));
        QCOMPARE(problemsOf(service.fleet(), "booth-07"), problems);
    }

    // Nothing a kiosk sends is taken as it stands: numbers are clamped, texts cut, times made
    // UTC; what is missing is null, what is unknown is dropped. What is kept, the next start reads
    // again as it was.
    void statusFieldsAreClampedAndCut_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("sent"); // undefined: left out
        QTest::addColumn<QJsonValue>("kept"); // undefined: not kept at all

        const QJsonValue missing = QJsonValue::Undefined;
        QTest::newRow("negative count") << "visits" << QJsonValue(-5) << QJsonValue(0);
        QTest::newRow("count past 10^9") << "prints" << QJsonValue(1e12) << QJsonValue(1e9);
        QTest::newRow("fraction of a count") << "uploads" << QJsonValue(2.7) << QJsonValue(2);
        QTest::newRow("age past 10^9")
            << "queue.oldestAgeSeconds" << QJsonValue(1e15) << QJsonValue(1e9);
        QTest::newRow("bytes past 2^53")
            << "disk.ordersFreeBytes" << QJsonValue(1e300) << QJsonValue(9007199254740992.0);
        QTest::newRow("bytes of a large disk")
            << "disk.hotFolderFreeBytes" << QJsonValue(5e12) << QJsonValue(5e12);
        QTest::newRow("long text")
            << "lastError" << QJsonValue(QString(500, 'x')) << QJsonValue(QString(200, 'x'));
        // The 200th character would be the first half of an emoji.
        QTest::newRow("text cut before a pair")
            << "camera.name" << QJsonValue(QString(199, 'a') + QString::fromUtf8("😀"))
            << QJsonValue(QString(199, 'a'));
        QTest::newRow("time with an offset")
            << "bookedAt" << QJsonValue("2027-01-03T18:40:00+01:00")
            << QJsonValue("2027-01-03T17:40:00Z");
        QTest::newRow("the last second of year 9999 in UTC")
            << "bookedAt" << QJsonValue("9999-12-31T09:59:59-14:00")
            << QJsonValue("9999-12-31T23:59:59Z");
        QTest::newRow("the first second of year 1")
            << "lastVisitAt" << QJsonValue("0001-01-01T00:00:00Z")
            << QJsonValue("0001-01-01T00:00:00Z");
        QTest::newRow("time before 1970")
            << "lastVisitAt" << QJsonValue("1900-01-01T00:00:00+01:00")
            << QJsonValue("1899-12-31T23:00:00Z");
        QTest::newRow("fraction of a second")
            << "bookedAt" << QJsonValue("2027-01-03T17:40:00.999Z")
            << QJsonValue("2027-01-03T17:40:00Z");
        // An older kiosk does not tell whether its copies into the hot folder fail.
        QTest::newRow("hot folder of an older kiosk")
            << "hotFolder"
            << QJsonValue(QJsonObject{{"waiting", 1}, {"oldestAgeSeconds", 130}, {"stalled", true}})
            << QJsonValue(QJsonObject{{"waiting", 1},
                                      {"oldestAgeSeconds", 130},
                                      {"stalled", true},
                                      {"failing", QJsonValue::Null},
                                      {"error", QJsonValue::Null},
                                      {"deletedUnprinted", QJsonValue::Null}});
        QTest::newRow("reason of a failing copy cut")
            << "hotFolder.error" << QJsonValue(QString(300, 'e')) << QJsonValue(QString(200, 'e'));
        QTest::newRow("battery above 100 %")
            << "camera.batteryPercent" << QJsonValue(250) << QJsonValue(100);
        QTest::newRow("battery below 0 %")
            << "camera.batteryPercent" << QJsonValue(-3) << QJsonValue(0);
        QTest::newRow("battery of a fraction")
            << "camera.batteryPercent" << QJsonValue(19.6) << QJsonValue(20);
        QTest::newRow("live view's pace to a tenth")
            << "camera.liveViewFps" << QJsonValue(29.97) << QJsonValue(30.0);
        QTest::newRow("live view's pace past 1000")
            << "camera.liveViewFps" << QJsonValue(1e9) << QJsonValue(1000);
        QTest::newRow("camera of an older kiosk")
            << "camera"
            << QJsonValue(
                   QJsonObject{{"present", true}, {"name", "Logitech C920"}, {"lastError", ""}})
            << QJsonValue(QJsonObject{{"present", true},
                                      {"name", "Logitech C920"},
                                      {"lastError", ""},
                                      {"kind", QJsonValue::Null},
                                      {"model", QJsonValue::Null},
                                      {"batteryPercent", QJsonValue::Null},
                                      {"liveViewFps", QJsonValue::Null},
                                      {"lastShutterToFileMs", QJsonValue::Null},
                                      {"reconnectsToday", QJsonValue::Null}});
        QTest::newRow("field left out") << "paper.left" << missing << QJsonValue(QJsonValue::Null);
        QTest::newRow("group left out") << "disk" << missing << QJsonValue(QJsonValue::Null);
        QTest::newRow("group null")
            << "camera" << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null);
        QTest::newRow("booth left out") << "booth" << missing << QJsonValue("booth-07");
        QTest::newRow("unknown field") << "extra" << QJsonValue(QJsonObject{{"a", 1}}) << missing;
        QTest::newRow("unknown field in a group") << "queue.extra" << QJsonValue(5) << missing;
    }

    void statusFieldsAreClampedAndCut()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, sent);
        QFETCH(QJsonValue, kept);
        FleetService service;
        QVERIFY(service.process->isRunning());
        const QJsonObject status = withField(kioskStatus("booth-07"), field, sent);
        const auto result = service.putStatus("booth-07", jsonBytes(status));
        QVERIFY(result);
        QCOMPARE(result->status, 204);

        const QJsonObject stored = boothIn(service.fleet(), "booth-07").value("status").toObject();
        QVERIFY2(fieldOf(stored, field) == kept, qPrintable(jsonBytes(stored)));
        // The other fields are as sent.
        QVERIFY2(withField(stored, field, QJsonValue::Undefined) ==
                     withField(kioskStatus("booth-07"), field, QJsonValue::Undefined),
                 qPrintable(jsonBytes(stored)));

        service.stop();
        service.start();
        QVERIFY(service.process->isRunning());
        const QJsonObject again = boothIn(service.fleet(), "booth-07").value("status").toObject();
        QVERIFY2(again == stored, qPrintable(service.process->errorOutput()));
    }

    // A status of exactly the limit is taken; the byte past it is refused (a row below).
    void statusOfTheLimitIsTaken()
    {
        FleetService service;
        QVERIFY(service.process->isRunning());
        QByteArray body = jsonBytes(kioskStatus("booth-07"));
        body.insert(1, QByteArray(16384 - body.size(), ' '));
        QCOMPARE(body.size(), 16384);
        const auto result = service.putStatus("booth-07", body);
        QVERIFY(result);
        QCOMPARE(result->status, 204);
    }

    // Bad statuses and bad names are refused, naming what is wrong, and leave nothing behind. The
    // service knows Booth-07, whose name differs from the rows' booth-07 only in case: a good
    // status for booth-07 is refused with 409, a bad one for its fault, and Booth-07 stays as it
    // was.
    void refusedStatuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer"); // a part of the answer's text

        const QString path = "/booths/booth-07/status";
        const QByteArray good = jsonBytes(kioskStatus("booth-07"));
        auto with = [](const QString &field, const QJsonValue &value) {
            return jsonBytes(withField(kioskStatus("booth-07"), field, value));
        };
        QTest::newRow("not JSON") << path << QByteArray(R"({"visits": 1,)") << 400 << "not JSON";
        QTest::newRow("empty body") << path << QByteArray() << 400 << "not JSON";
        QTest::newRow("an array") << path << QByteArray("[1, 2]") << 400 << "one JSON object";
        QTest::newRow("a text") << path << QByteArray(R"("booth-07")") << 400 << "JSON";
        QTest::newRow("nested past the parser's depth")
            << path << QByteArray(5000, '[') + QByteArray(5000, ']') << 400 << "not JSON";
        QTest::newRow("nested where a count belongs")
            << path << "{\"visits\": " + QByteArray(500, '[') + "1" + QByteArray(500, ']') + "}"
            << 400 << "visits: expected a number";
        QTest::newRow("nested inside a group")
            << path
            << "{\"queue\": {\"waiting\": " + QByteArray(500, '[') + QByteArray(500, ']') + "}}"
            << 400 << "queue.waiting: expected a number";
        QTest::newRow("count as a text") << path << with("visits", "12") << 400 << "visits";
        QTest::newRow("text as a number") << path << with("event", 1234) << 400 << "event";
        QTest::newRow("flag as a number")
            << path << with("hotFolder.stalled", 1) << 400 << "hotFolder.stalled";
        QTest::newRow("group as an array")
            << path << with("paper", QJsonArray{700, 10}) << 400 << "paper: expected an object";
        QTest::newRow("time without a zone")
            << path << with("bookedAt", "2027-01-03T17:00:00") << 400 << "bookedAt";
        QTest::newRow("not a time")
            << path << with("lastVisitAt", "yesterday") << 400 << "lastVisitAt";
        // Kept in UTC, whose text has the years 1 to 9999: past them the next start could not
        // read the booth's file again.
        QTest::newRow("time past year 9999 in UTC")
            << path << with("bookedAt", "9999-12-31T23:00:00-14:00") << 400 << "bookedAt";
        QTest::newRow("time before year 1 in UTC")
            << path << with("lastVisitAt", "0001-01-01T00:30:00+01:00") << 400 << "lastVisitAt";
        QTest::newRow("year 0") << path << with("bookedAt", "0000-06-01T12:00:00Z") << 400
                                << "bookedAt: expected a time with its zone";
        QTest::newRow("year 10000")
            << path << with("bookedAt", "10000-01-01T00:00:00Z") << 400 << "bookedAt";
        QTest::newRow("year before 0")
            << path << with("lastVisitAt", "-0001-01-01T00:00:00Z") << 400 << "lastVisitAt";
        QTest::newRow("offset past a day")
            << path << with("bookedAt", "2027-01-03T17:40:00+25:00") << 400 << "bookedAt";
        QTest::newRow("failing as a text")
            << path << with("hotFolder.failing", "yes") << 400 << "hotFolder.failing";
        QTest::newRow("copy's reason as a flag")
            << path << with("hotFolder.error", false) << 400 << "hotFolder.error";
        QTest::newRow("prints deleted unprinted as a text")
            << path << with("hotFolder.deletedUnprinted", "3") << 400
            << "hotFolder.deletedUnprinted: expected a number";
        QTest::newRow("another booth's name")
            << path << with("booth", "booth-08") << 400 << "booth: \"booth-08\"";
        QTest::newRow("a byte over 16 KiB")
            << path << good + QByteArray(16385 - good.size(), ' ') << 413 << "too large";
        // More than the connection holds while the service answers: it reads the rest and
        // drops it, so the client, still sending, gets the answer rather than a reset.
        QTest::newRow("a strip's size")
            << path << QByteArray(2 * 1024 * 1024, ' ') << 413 << "too large";
        QTest::newRow("dot-dot name") << "/booths/../status" << good << 400 << "bad booth name";
        QTest::newRow("dot name") << "/booths/./status" << good << 400 << "bad booth name";
        QTest::newRow("encoded dot-dot")
            << "/booths/%2e%2e/status" << good << 400 << "bad booth name";
        QTest::newRow("encoded separator")
            << "/booths/..%2f..%2fetc/status" << good << 404 << "not found";
        QTest::newRow("encoded separator in a name")
            << "/booths/booth%2F07/status" << good << 404 << "not found";
        QTest::newRow("separator") << "/booths/a/b/status" << good << 404 << "not found";
        QTest::newRow("backslash")
            << "/booths/..%5C..%5Cetc/status" << good << 400 << "bad booth name";
        QTest::newRow("markup in a name")
            << "/booths/%3Cscript%3Ealert(1)%3C%2Fscript%3E%22x/status" << good << 404
            << "not found";
        QTest::newRow("quote in a name")
            << "/booths/x%22y/status" << good << 400 << "bad booth name";
        QTest::newRow("space in a name")
            << "/booths/booth%2007/status" << good << 400 << "bad booth name";
        QTest::newRow("temporary's mark")
            << "/booths/~booth-07/status" << good << 400 << "bad booth name";
        QTest::newRow("name of 65")
            << "/booths/" + QString(65, 'b') + "/status" << good << 400 << "bad booth name";
        // Names Windows keeps for its devices, whatever the case and the extension.
        for (const char *device : {"CON", "prn", "Aux", "NUL", "nul.json", "COM1", "com9.x.y",
                                   "COM0", "lpt1", "LPT9", "Lpt0.txt"})
            QTest::newRow(qPrintable(QString("device ") + device))
                << "/booths/" + QString(device) + "/status" << jsonBytes(kioskStatus(device)) << 400
                << "bad booth name: Windows keeps it for a device";
        QTest::newRow("name differing only in case")
            << path << good << 409 << "the service knows this booth as Booth-07";
        QTest::newRow("name in capitals")
            << "/booths/BOOTH-07/status" << jsonBytes(kioskStatus("BOOTH-07")) << 409
            << "as Booth-07";
    }

    void refusedStatuses()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, answer);
        FleetService service;
        QVERIFY(service.process->isRunning());
        const QJsonObject known = fineStatus("Booth-07");
        QCOMPARE(service.putStatus(known), 204);
        const QStringList before = filesUnder(service.dir.path());

        const auto result =
            service.client->Put(path.toStdString().c_str(), body.toStdString(), "application/json");
        QVERIFY2(result, httplib::to_string(result.error()).c_str());
        QCOMPARE(result->status, status);
        QVERIFY2(QString::fromStdString(result->body).contains(answer), result->body.c_str());
        QCOMPARE(filesUnder(service.dir.path()), before);
        QCOMPARE(boothOrder(service.fleet()), QStringList{"Booth-07"});
        QVERIFY(boothIn(service.fleet(), "Booth-07").value("status").toObject() == known);
        // A name of 64 is a booth's, and the known booth's own name updates it.
        QCOMPARE(service.putStatus(kioskStatus(QString(64, 'b'))), 204);
        QCOMPARE(service.putStatus(kioskStatus("Booth-07")), 204);
    }

    // The service keeps 1000 booths: the next one is refused, those it knows are still taken,
    // and a restart keeps the same limit.
    void boothPastTheThousandthIsRefused()
    {
        FleetService service;
        QVERIFY(service.process->isRunning());
        std::vector<int> statuses(1000, 0);
        std::vector<std::thread> senders;
        for (int sender = 0; sender < 8; ++sender) {
            senders.emplace_back([&, sender] {
                httplib::Client client("127.0.0.1", service.process->url().port());
                client.set_read_timeout(60);
                for (std::size_t i = sender; i < statuses.size(); i += 8) {
                    const auto result =
                        client.Put(("/booths/booth-" + std::to_string(i) + "/status").c_str(), "{}",
                                   "application/json");
                    statuses[i] = result ? result->status : -int(result.error());
                }
            });
        }
        for (std::thread &sender : senders)
            sender.join();
        QCOMPARE(statuses, std::vector<int>(1000, 204));

        const auto refused = service.putStatus("booth-1000", "{}");
        QVERIFY(refused);
        QCOMPARE(refused->status, 429);
        QVERIFY(!QFile::exists(service.data + "/booths/booth-1000.json"));
        QCOMPARE(service.putStatus(kioskStatus("booth-999")), 204);

        service.stop();
        service.start();
        QCOMPARE(service.fleet().value("booths").toArray().size(), 1000);
        QCOMPARE(service.putStatus("booth-1000", "{}")->status, 429);
        QCOMPARE(service.putStatus(kioskStatus("booth-0")), 204);
    }

    // Booth names are told apart without regard to case, as Windows tells their files apart: a
    // second booth whose name differs only in case is refused, the first keeps its name and its
    // exact name still updates it, and a restart reads every booth back. A name that only begins
    // like a device's is a booth's.
    void boothNamesAreToldApartWithoutCase()
    {
        FleetService service;
        QVERIFY(service.process->isRunning());
        QCOMPARE(service.putStatus(kioskStatus("Booth1")), 204);
        for (const QString twin : {"booth1", "BOOTH1", "bOoTh1"}) {
            const auto result = service.putStatus(twin, jsonBytes(kioskStatus(twin)));
            QVERIFY(result);
            QCOMPARE(result->status, 409);
            QVERIFY2(QString::fromStdString(result->body).contains("as Booth1"),
                     result->body.c_str());
        }
        const QJsonObject updated = withField(kioskStatus("Booth1"), "visits", 13);
        QCOMPARE(service.putStatus(updated), 204);
        const QStringList others{"booth10", "CONSOLE", "COM10", "LPT", "nul_", "Aux-2", "con-1.x"};
        for (const QString &name : others)
            QCOMPARE(service.putStatus(fineStatus(name)), 204);

        QStringList files{"Booth1.json"};
        for (const QString &name : others)
            files << name + ".json";
        QStringList stored = filesUnder(service.data + "/booths");
        stored.sort();
        files.sort();
        QCOMPARE(stored, files);
        service.stop();
        service.start();
        QVERIFY(service.process->isRunning());
        QStringList names = boothOrder(service.fleet());
        names.sort();
        QStringList expected = QStringList{"Booth1"} + others;
        expected.sort();
        QCOMPARE(names, expected);
        QVERIFY(boothIn(service.fleet(), "Booth1").value("status").toObject() == updated);
        QCOMPARE(service.putStatus(kioskStatus("booth1")), 409);
    }

    // A booth file that cannot be read is skipped with one line naming it; the others are read,
    // the service starts, and the next status of that booth replaces the file. Of two files whose
    // names differ only in case (left by a service before it told them apart so) the first by
    // name is read.
    void damagedBoothFilesAreSkipped()
    {
        FleetService service;
        QVERIFY(service.process->isRunning());
        QCOMPARE(service.putStatus(kioskStatus("good")), 204);
        service.stop();

        const QString booths = service.data + "/booths/";
        writeFile(booths + "cut.json", readFile(booths + "good.json").left(100));
        writeFile(booths + "huge.json", "{\"pad\": \"" + QByteArray(70 * 1024, 'x') + "\"}");
        writeBoothFile(service.data, withField(kioskStatus("wrong-type"), "visits", "many"),
                       QDateTime::currentDateTimeUtc());
        writeFile(booths + "bad name!.json", readFile(booths + "good.json"));
        writeFile(booths + "~good.json.0123456789abcdef.part", "half");
        QStringList damaged{"cut.json", "huge.json", "wrong-type.json", "bad name!.json"};
        QStringList read{"good"};
        // Windows keeps none of these as a file of its own.
        if (QSysInfo::productType() != "windows") {
            writeBoothFile(service.data, fineStatus("Twin"), QDateTime::currentDateTimeUtc());
            writeBoothFile(service.data, fineStatus("twin"), QDateTime::currentDateTimeUtc());
            writeBoothFile(service.data, fineStatus("con"), QDateTime::currentDateTimeUtc());
            damaged << "twin.json"
                    << "con.json";
            read << "Twin";
        }
        service.start();
        QVERIFY(service.process->isRunning());

        QCOMPARE(boothOrder(service.fleet()), read);
        // Each skipped file has its line before the service says it listens.
        QString log;
        QTRY_VERIFY_WITH_TIMEOUT(
            (log += service.process->errorOutput()).count("skipped") >= damaged.size(), 10000);
        const QStringList skipped =
            log.split('\n', Qt::SkipEmptyParts).filter("booth file").filter("skipped");
        QCOMPARE(skipped.size(), damaged.size());
        for (const QString &name : damaged)
            QVERIFY2(!skipped.filter("/" + name + " skipped").isEmpty(), qPrintable(log));
        if (damaged.contains("twin.json"))
            QVERIFY2(!skipped.filter("differs only in case from Twin").isEmpty(), qPrintable(log));

        QCOMPARE(service.putStatus(kioskStatus("cut")), 204);
        service.stop();
        service.start();
        QCOMPARE(boothOrder(service.fleet()), QStringList({"cut", "good"}) + read.mid(1));
    }

    // Reading the fleet needs the token the service was started with, by header or by query;
    // without one configured the fleet's routes are not there. A status needs no token.
    void fleetNeedsTheToken_data()
    {
        QTest::addColumn<QString>("configured"); // "", "option" or "environment"
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<QString>("query"); // null: no ?token
        QTest::addColumn<int>("status");

        const QString none;
        const QString bearer = "Bearer " + fleetToken;
        QTest::newRow("off") << "" << none << none << 404;
        QTest::newRow("off, a token sent") << "" << bearer << fleetToken << 404;
        QTest::newRow("nothing sent") << "option" << none << none << 401;
        QTest::newRow("wrong bearer") << "option"
                                      << "Bearer wrong" << none << 401;
        QTest::newRow("the token's start") << "option"
                                           << "Bearer " + fleetToken.chopped(1) << none << 401;
        QTest::newRow("the token and more") << "option" << bearer + "x" << none << 401;
        QTest::newRow("the token without its scheme") << "option" << fleetToken << none << 401;
        QTest::newRow("another scheme")
            << "option"
            << "Basic " + QString::fromLatin1(fleetToken.toUtf8().toBase64()) << none << 401;
        QTest::newRow("wrong query") << "option" << none << "wrong" << 401;
        QTest::newRow("empty query") << "option" << none << "" << 401;
        QTest::newRow("bearer") << "option" << bearer << none << 200;
        QTest::newRow("bearer, scheme in lower case") << "option"
                                                      << "bearer " + fleetToken << none << 200;
        QTest::newRow("query") << "option" << none << fleetToken << 200;
        QTest::newRow("right query, wrong bearer") << "option"
                                                   << "Bearer wrong" << fleetToken << 200;
        QTest::newRow("environment: bearer") << "environment" << bearer << none << 200;
        QTest::newRow("environment: wrong") << "environment"
                                            << "Bearer wrong" << none << 401;
    }

    void fleetNeedsTheToken()
    {
        QFETCH(QString, configured);
        QFETCH(QString, authorization);
        QFETCH(QString, query);
        QFETCH(int, status);
        if (configured == "environment")
            qputenv("FENNIC_FLEET_TOKEN", fleetToken.toUtf8());
        FleetService service(configured == "option" ? QStringList{"--fleet-token", fleetToken}
                                                    : QStringList{});
        qunsetenv("FENNIC_FLEET_TOKEN");
        QVERIFY(service.process->isRunning());
        QCOMPARE(service.putStatus(kioskStatus("secret-booth")), 204);

        httplib::Headers headers;
        if (!authorization.isNull())
            headers.emplace("Authorization", authorization.toStdString());
        const QString suffix =
            query.isNull() ? QString() : "?token=" + QUrl::toPercentEncoding(query);
        const QMap<QString, QString> types{
            {"/fleet", "text/html; charset=utf-8"},
            {"/fleet.json", "application/json; charset=utf-8"},
            {"/metrics", "text/plain; version=0.0.4; charset=utf-8"}};
        for (auto route = types.begin(); route != types.end(); ++route) {
            const auto result =
                service.client->Get((route.key() + suffix).toStdString().c_str(), headers);
            QVERIFY(result);
            QCOMPARE(result->status, status);
            const QString body = QString::fromStdString(result->body);
            if (status == 200) {
                QCOMPARE(QString::fromStdString(result->get_header_value("Content-Type")),
                         route.value());
                QVERIFY(body.contains("secret-booth"));
            } else {
                QVERIFY2(body.size() < 20 && !body.contains("booth"), qPrintable(body));
            }
            if (status == 401) {
                QVERIFY(QString::fromStdString(result->get_header_value("WWW-Authenticate"))
                            .startsWith("Bearer"));
            }
        }
        QVERIFY(!service.process->errorOutput().contains(fleetToken));
    }

    // A port that something else listens on stops the start at once, with exit code 1 and one
    // line naming the address: whoever started the service (scripts/run) sees it end, and no
    // client is ever served by a service that shares its port with another.
    void takenPortStopsTheStart_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("another program") << "program";
        QTest::newRow("another booth service") << "booth service";
    }

    void takenPortStopsTheStart()
    {
        QFETCH(QString, holder);
        QTcpServer program;
        QTemporaryDir firstData;
        std::optional<BoothServiceProcess> service;
        quint16 port = 0;
        if (holder == "program") {
            QVERIFY(program.listen(QHostAddress::LocalHost));
            port = program.serverPort();
        } else {
            service.emplace(BOOTH_SERVICE_BINARY, QStringList{"--data", firstData.path()});
            QVERIFY2(service->isRunning(), qPrintable(service->errorOutput()));
            port = service->url().port();
        }

        QTemporaryDir dir;
        QProcess second;
        second.start(BOOTH_SERVICE_BINARY, {"--data", dir.path(), "--seed-demo", "--assets",
                                            KIOSK_ASSETS, "--port", QString::number(port)});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        // The C runtime's text mode ends each line with CR LF on Windows.
        const QString error = QString::fromUtf8(second.readAllStandardError())
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QVERIFY2(error.endsWith(
                     QStringLiteral("booth-service: cannot listen on 127.0.0.1:%1\n").arg(port)),
                 qPrintable(error));
        // It wrote nothing: the demo event is seeded only once the port is the service's.
        QVERIFY(filesUnder(dir.path()).isEmpty());
    }

    // scripts/run starts the kiosk only once the demo's service listens: a service that ends
    // first ends the run with one line, naming the port's holder when the port was taken.
    void demoRunWaitsForTheService_data()
    {
        QTest::addColumn<QString>("holder");   // "none", "this test" or "this test, no ss"
        QTest::addColumn<QStringList>("more"); // the service's further arguments
        QTest::addColumn<QString>("error");    // HOLDER and LOG stand for their texts
        QTest::newRow("port free") << "none" << QStringList{} << "";
        QTest::newRow("port taken")
            << "this test" << QStringList{}
            << "scripts/run: port PORT on 127.0.0.1 is taken by HOLDER: stop it, then run "
               "scripts/run again\n";
        QTest::newRow("port taken, no ss to tell by whom")
            << "this test, no ss" << QStringList{}
            << "scripts/run: port PORT on 127.0.0.1 is taken by another program: stop it, then "
               "run scripts/run again\n";
        QTest::newRow("service refuses its arguments")
            << "none" << QStringList{"--upload-limit", "0"}
            << "scripts/run: the booth service did not start: booth-service: --upload-limit "
               "must be a positive number of bytes (see LOG)\n";
    }

    void demoRunWaitsForTheService()
    {
#ifdef Q_OS_WIN
        QSKIP("scripts/run is the Debian machine's");
#else
        QFETCH(QString, holder);
        QFETCH(QStringList, more);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTcpServer program;
        quint16 port = 0; // the service picks a free one
        if (holder != "none") {
            QVERIFY(program.listen(QHostAddress::LocalHost));
            port = program.serverPort();
        }
        if (holder == "this test" && QStandardPaths::findExecutable("ss").isEmpty())
            QSKIP("ss (iproute2) is not installed");
        if (holder == "this test, no ss") {
            // An ss that cannot tell, as on a system without iproute2.
            QVERIFY(QDir().mkpath(dir.filePath("bin")));
            writeFile(dir.filePath("bin/ss"), "#!/bin/sh\nexit 127\n");
            QVERIFY(
                QFile::setPermissions(dir.filePath("bin/ss"), QFile::ReadOwner | QFile::ExeOwner));
            environment.insert("PATH", dir.filePath("bin") + ":" + environment.value("PATH"));
        }
        const QString log = dir.filePath("booth-service.log");
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(
            "bash",
            QStringList{"-c",
                        "source \"$0\"; trap 'kill ${demo_service:-} 2>/dev/null || true' EXIT; "
                        "start_demo_service \"$@\"; echo \"listening $demo_service\"",
                        DEMO_SERVICE_SCRIPT, BOOTH_SERVICE_BINARY, QString::number(port), log,
                        "--data", dir.filePath("data")} +
                more);
        QVERIFY(run.waitForFinished(120000));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        const QString err = QString::fromUtf8(run.readAllStandardError());
        if (error.isEmpty()) {
            QCOMPARE(run.exitCode(), 0);
            QVERIFY2(err.isEmpty(), qPrintable(err));
            QVERIFY2(out.startsWith("listening "), qPrintable(out));
            QVERIFY2(readFile(log).contains("listening on http://127.0.0.1:"),
                     readFile(log).constData());
            // The run's end stops the service: nothing is left running.
            const QString service = "/proc/" + out.mid(10).trimmed();
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(service), 30000);
            return;
        }
        QFile comm("/proc/self/comm");
        QVERIFY(comm.open(QIODevice::ReadOnly));
        const QString self = QStringLiteral("%1 (pid %2)")
                                 .arg(QString::fromUtf8(comm.readAll().trimmed()))
                                 .arg(QCoreApplication::applicationPid());
        QCOMPARE(run.exitCode(), 1);
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QCOMPARE(err, QString(error)
                          .replace("PORT", QString::number(port))
                          .replace("HOLDER", self)
                          .replace("LOG", log));
#endif
    }

    // A token that no header could carry stops the start, without echoing it.
    void unusableTokenStopsTheStart_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << "";
        QTest::newRow("with a space") << "two words";
        QTest::newRow("with a line break") << "line\nbreak";
    }

    void unusableTokenStopsTheStart()
    {
        QFETCH(QString, token);
        FleetService service({"--fleet-token", token});
        QVERIFY(!service.process->isRunning());
        const QString error = service.process->errorOutput();
        QVERIFY2(error.contains("fleet token"), qPrintable(error));
        if (!token.isEmpty())
            QVERIFY(!error.contains(token));
    }

    // Booths come by their heaviest problem, those of one weight the newest problem first (a
    // problem that stands keeps the time it began), then the booths without problems. A booth
    // that sent nothing for the threshold is late; a booth file from before the start counts from
    // its own time.
    void problemsAndTheirOrder()
    {
        FleetService service;
        service.stop();
        const QDateTime tenMinutesAgo = QDateTime::currentDateTimeUtc().addSecs(-600);
        writeBoothFile(service.data, fineStatus("silent"), tenMinutesAgo);
        service.start();
        QVERIFY(service.process->isRunning());

        const QJsonObject paperLow = withField(fineStatus("paper"), "paper.left", 70);
        QCOMPARE(service.putStatus(paperLow), 204);
        const QString paperSince =
            boothIn(service.fleet(), "paper").value("problemsSince")["paperLow"].toString();
        QTest::qWait(20);
        QCOMPARE(service.putStatus(withField(fineStatus("stalled"), "hotFolder.stalled", true)),
                 204);
        QCOMPARE(service.putStatus(fineStatus("fine")), 204);
        QCOMPARE(service.putStatus(withField(paperLow, "booth", "paper2")), 204);
        QTest::qWait(20);
        QCOMPARE(service.putStatus(withField(paperLow, "visits", 13)), 204);

        const QJsonObject fleet = service.fleet();
        QCOMPARE(boothOrder(fleet), QStringList({"silent", "stalled", "paper2", "paper", "fine"}));
        QCOMPARE(problemsOf(fleet, "stalled"), QStringList{"printerStalled"});
        QCOMPARE(problemsOf(fleet, "paper"), QStringList{"paperLow"});
        QCOMPARE(boothIn(fleet, "paper").value("problemsSince")["paperLow"].toString(), paperSince);
        QCOMPARE(problemsOf(fleet, "silent"), QStringList{"late"});
        QVERIFY(boothIn(fleet, "silent").value("secondsSinceHeartbeat").toInteger() >= 600);
        QCOMPARE(problemsOf(fleet, "fine"), QStringList{});
    }

    // The fleet shows its booths by weight, not by age, in its JSON and its metrics as on its
    // page: a problem that needs help now (late, printer stalled or failing, camera missing,
    // paper out) above any that needs it soon (camera battery low, uploads refused, paper low,
    // disk low, uploads waiting), and a booth's own problems the heaviest first.
    void problemsInOrderOfWeight()
    {
        FleetService service;
        fillFleetOfEveryProblem(service);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject fleet = service.fleet();
        QCOMPARE(boothOrder(fleet), fleetOfEveryProblemOrder);
        QStringList help;
        for (const QJsonValue &booth : fleet.value("booths").toArray())
            help << booth.toObject().value("help").toString("none");
        QCOMPARE(help, QStringList({"now", "now", "now", "now", "now", "soon", "soon", "soon",
                                    "soon", "soon", "none"}));
        QCOMPARE(problemsOf(fleet, "k-battery"), QStringList{"cameraBatteryLow"});
        QCOMPARE(problemsOf(fleet, "a-late"), QStringList({"late", "paperLow"}));
        QCOMPARE(problemsOf(fleet, "g-camera"), QStringList({"cameraMissing", "diskLow"}));
        QCOMPARE(problemsOf(fleet, "i-failing"), QStringList{"printerFailing"});

        const std::string metrics = service.read("/metrics")->body;
        QStringList inExposition;
        for (const QString &line : QString::fromStdString(metrics).split('\n')) {
            if (line.startsWith("fennic_booth_up{"))
                inExposition << line.section('"', 1, 1);
        }
        QCOMPARE(inExposition, fleetOfEveryProblemOrder);
        const QMap<QString, QString> samples = metricSamples(metrics);
        QCOMPARE(samples.value("fennic_booth_printer_failing{booth=\"i-failing\"}"), "1");
        QCOMPARE(samples.value("fennic_booth_printer_failing{booth=\"h-stalled\"}"), "0");
        QCOMPARE(samples.value("fennic_booth_prints_deleted_unprinted{booth=\"i-failing\"}"), "3");
    }

    // What the service counts as a problem, one field at a time from a booth that has none.
    void problemOfEachField_data()
    {
        QTest::addColumn<QString>("field"); // empty: the value is the whole status
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QStringList>("problems");

        QTest::newRow("printer stalled")
            << "hotFolder.stalled" << QJsonValue(true) << QStringList{"printerStalled"};
        QTest::newRow("prints waiting, not stalled")
            << "hotFolder.waiting" << QJsonValue(2) << QStringList{};
        QTest::newRow("paper at 10 % of 700")
            << "paper.left" << QJsonValue(70) << QStringList{"paperLow"};
        QTest::newRow("paper above 10 % of 700") << "paper.left" << QJsonValue(71) << QStringList{};
        QTest::newRow("paper at the floor of 30 on a roll of 200")
            << "paper" << QJsonValue(QJsonObject{{"roll", 200}, {"left", 30}})
            << QStringList{"paperLow"};
        QTest::newRow("paper above the floor of 30 on a roll of 200")
            << "paper" << QJsonValue(QJsonObject{{"roll", 200}, {"left", 31}}) << QStringList{};
        QTest::newRow("paper at 30 on a roll not told")
            << "paper" << QJsonValue(QJsonObject{{"left", 30}}) << QStringList{"paperLow"};
        QTest::newRow("paper count unknown")
            << "paper.left" << QJsonValue(QJsonValue::Null) << QStringList{};
        QTest::newRow("uploads waiting")
            << "queue.waiting" << QJsonValue(1) << QStringList{"uploadsWaiting"};
        QTest::newRow("uploads refused")
            << "queue.refused" << QJsonValue(2) << QStringList{"uploadsRefused"};
        QTest::newRow("orders' disk low")
            << "disk.ordersFreeBytes" << QJsonValue(1073741823.0) << QStringList{"diskLow"};
        QTest::newRow("hot folder's disk low")
            << "disk.hotFolderFreeBytes" << QJsonValue(0) << QStringList{"diskLow"};
        QTest::newRow("a GiB free")
            << "disk.ordersFreeBytes" << QJsonValue(1073741824.0) << QStringList{};
        QTest::newRow("camera missing")
            << "camera.present" << QJsonValue(false) << QStringList{"cameraMissing"};
        QTest::newRow("camera unknown")
            << "camera" << QJsonValue(QJsonValue::Null) << QStringList{};
        QTest::newRow("camera battery under 20 %")
            << "camera.batteryPercent" << QJsonValue(19) << QStringList{"cameraBatteryLow"};
        QTest::newRow("camera battery flat")
            << "camera.batteryPercent" << QJsonValue(0) << QStringList{"cameraBatteryLow"};
        QTest::newRow("camera battery at 20 %")
            << "camera.batteryPercent" << QJsonValue(20) << QStringList{};
        QTest::newRow("camera battery not reported")
            << "camera.batteryPercent" << QJsonValue(QJsonValue::Null) << QStringList{};
        QTest::newRow("printer failing")
            << "hotFolder.failing" << QJsonValue(true) << QStringList{"printerFailing"};
        QTest::newRow("printer failing and stalled")
            << "hotFolder"
            << QJsonValue(QJsonObject{{"waiting", 2}, {"stalled", true}, {"failing", true}})
            << QStringList{"printerStalled", "printerFailing"};
        QTest::newRow("a reason, not failing")
            << "hotFolder.error" << QJsonValue("Access is denied.") << QStringList{};
        QTest::newRow("prints deleted unprinted")
            << "hotFolder.deletedUnprinted" << QJsonValue(4) << QStringList{};
        QTest::newRow("paper out") << "paper.left" << QJsonValue(0) << QStringList{"paperOut"};
        QTest::newRow("a print left") << "paper.left" << QJsonValue(1) << QStringList{"paperLow"};
        // The heaviest first, whatever the order of the status's fields.
        QTest::newRow("everything")
            << ""
            << QJsonValue(
                   QJsonObject{{"queue", QJsonObject{{"waiting", 3}, {"refused", 1}}},
                               {"disk", QJsonObject{{"ordersFreeBytes", 0}}},
                               {"paper", QJsonObject{{"left", 0}}},
                               {"camera", QJsonObject{{"present", false}, {"batteryPercent", 3}}},
                               {"hotFolder", QJsonObject{{"stalled", true}, {"failing", true}}}})
            << QStringList{"printerStalled",   "printerFailing", "cameraMissing", "paperOut",
                           "cameraBatteryLow", "uploadsRefused", "diskLow",       "uploadsWaiting"};
    }

    void problemOfEachField()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QStringList, problems);
        FleetService service;
        QVERIFY(service.process->isRunning());
        // No field: the value is the whole status.
        const QJsonObject status = field.isEmpty() ? withField(value.toObject(), "booth", "booth")
                                                   : withField(fineStatus("booth"), field, value);
        QCOMPARE(service.putStatus(status), 204);
        QCOMPARE(problemsOf(service.fleet(), "booth"), problems);
    }

    // A booth turns late once it sends nothing for the threshold, and back with its next status.
    void boothTurnsLateWithoutAHeartbeat()
    {
        FleetService service({"--fleet-token", fleetToken, "--late-after-seconds", "3"});
        QVERIFY(service.process->isRunning());
        QCOMPARE(service.putStatus(fineStatus("quiet")), 204);
        QCOMPARE(problemsOf(service.fleet(), "quiet"), QStringList{});
        QTRY_COMPARE_WITH_TIMEOUT(problemsOf(service.fleet(), "quiet"), QStringList{"late"}, 20000);
        QCOMPARE(
            metricSamples(service.read("/metrics")->body).value("fennic_booth_up{booth=\"quiet\"}"),
            QString("0"));
        QCOMPARE(service.putStatus(fineStatus("quiet")), 204);
        QCOMPARE(problemsOf(service.fleet(), "quiet"), QStringList{});
        QCOMPARE(
            metricSamples(service.read("/metrics")->body).value("fennic_booth_up{booth=\"quiet\"}"),
            QString("1"));
    }

    // /metrics is what Prometheus reads: its own checker passes it, empty or with booths of
    // every kind, and each gauge holds the booth's value.
    void metricsPassPromtool()
    {
        SKIP_WITHOUT_DEBIAN_TOOLS();
        FleetService service;
        service.stop();
        writeBoothFile(service.data, fineStatus("silent"),
                       QDateTime::currentDateTimeUtc().addSecs(-600));
        service.start();
        QVERIFY(service.process->isRunning());
        const auto empty = service.read("/metrics");
        bool ran = false;

        QCOMPARE(service.putStatus(kioskStatus("booth-07")), 204);
        QJsonObject unknown{{"booth", "new_kiosk.2"}, {"paper", QJsonObject{{"roll", 700}}}};
        QCOMPARE(service.putStatus(unknown), 204);
        QCOMPARE(service.putStatus(withField(fineStatus("vast"), "disk.ordersFreeBytes", 1e300)),
                 204);
        const auto metrics = service.read("/metrics");
        QVERIFY(metrics);
        QCOMPARE(metrics->status, 200);
        QCOMPARE(QString::fromStdString(metrics->get_header_value("Content-Type")),
                 QString("text/plain; version=0.0.4; charset=utf-8"));
        const QString problems = promtoolProblems(QByteArray::fromStdString(metrics->body), &ran);
        QVERIFY2(ran, qPrintable(problems));
        QVERIFY2(problems.isEmpty(), qPrintable(problems + "\n" + metrics->body.c_str()));

        const QMap<QString, QString> samples = metricSamples(metrics->body);
        const QMap<QString, QString> expected{
            {"fennic_fleet_booths", "4"},
            // Bytes to the last one, the most a status keeps (2^53) too.
            {"fennic_booth_disk_free_bytes{booth=\"vast\",drive=\"orders\"}", "9007199254740992"},
            {"fennic_booth_up{booth=\"booth-07\"}", "1"},
            {"fennic_booth_up{booth=\"silent\"}", "0"},
            {"fennic_booth_up{booth=\"new_kiosk.2\"}", "1"},
            {"fennic_booth_prints_left{booth=\"booth-07\"}", "10"},
            {"fennic_booth_prints_left{booth=\"silent\"}", "500"},
            {"fennic_booth_printer_stalled{booth=\"booth-07\"}", "1"},
            {"fennic_booth_printer_failing{booth=\"booth-07\"}", "0"},
            {"fennic_booth_prints_deleted_unprinted{booth=\"booth-07\"}", "2"},
            {"fennic_booth_prints_deleted_unprinted{booth=\"silent\"}", "0"},
            {"fennic_booth_hot_folder_waiting{booth=\"booth-07\"}", "1"},
            {"fennic_booth_queue_waiting{booth=\"booth-07\"}", "1"},
            {"fennic_booth_queue_refused{booth=\"booth-07\"}", "0"},
            {"fennic_booth_camera_present{booth=\"booth-07\"}", "1"},
            {"fennic_booth_camera_battery_percent{booth=\"booth-07\"}", "64"},
            {"fennic_booth_camera_live_view_fps{booth=\"booth-07\"}", "24.5"},
            {"fennic_booth_camera_shutter_to_file_seconds{booth=\"booth-07\"}", "0.412"},
            {"fennic_booth_camera_reconnects_today{booth=\"booth-07\"}", "1"},
            {"fennic_booth_camera_info{booth=\"booth-07\",kind=\"dslr\",model=\"Canon EOS 250D\"}",
             "1"},
            {"fennic_booth_visits{booth=\"booth-07\"}", "12"},
            {"fennic_booth_disk_free_bytes{booth=\"booth-07\",drive=\"orders\"}", "123456789"},
            {"fennic_booth_disk_free_bytes{booth=\"booth-07\",drive=\"hotFolder\"}", "123456789"},
            {"fennic_booth_disk_free_bytes{booth=\"silent\",drive=\"orders\"}", "52000000000"},
        };
        for (auto sample = expected.begin(); sample != expected.end(); ++sample)
            QVERIFY2(samples.value(sample.key()) == sample.value(), qPrintable(sample.key()));
        QVERIFY(samples.value("fennic_booth_heartbeat_age_seconds{booth=\"silent\"}").toInt() >=
                600);
        // What a booth does not know has no sample, rather than a made-up 0.
        for (const QString &name : samples.keys()) {
            if (name.contains("new_kiosk.2"))
                QVERIFY2(name.startsWith("fennic_booth_up") ||
                             name.startsWith("fennic_booth_heartbeat_age_seconds"),
                         qPrintable(name));
        }

        QVERIFY(empty);
        const QString emptyProblems =
            promtoolProblems(QByteArray::fromStdString(empty->body), &ran);
        QVERIFY2(ran && emptyProblems.isEmpty(), qPrintable(emptyProblems));
    }

    // The page as a browser reads it: a kiosk's texts show as text, never as markup (no script
    // or picture element comes of them), and the page reloads itself with its token. It runs no
    // script at all, as its policy says.
    void fleetPageInABrowser()
    {
        SKIP_WITHOUT_DEBIAN_TOOLS();
        QVERIFY2(!HeadlessChromium::binary().isEmpty(),
                 "chromium is not on PATH (scripts/install-deps installs it)");
        FleetService service;
        QVERIFY(service.process->isRunning());
        const QString script = "<script>alert(1)</script>\"x";
        QJsonObject hostile = kioskStatus("booth-07");
        hostile = withField(hostile, "camera.name", script);
        hostile = withField(hostile, "event", "\"><img src=x onerror=alert(2)>");
        hostile = withField(hostile, "lastError", "</td></tr></table><script>alert(3)</script>");
        hostile = withField(hostile, "version", "1.0 & <b>bold</b>");
        hostile = withField(hostile, "screen", "start' onmouseover='alert(4)");
        QCOMPARE(service.putStatus(hostile), 204);
        QCOMPARE(service.putStatus(fineStatus("booth-08")), 204);

        const auto direct = service.client->Get(
            ("/fleet?token=" + QUrl::toPercentEncoding(fleetToken)).toStdString().c_str());
        QVERIFY(direct && direct->status == 200);
        const QString policy =
            QString::fromStdString(direct->get_header_value("Content-Security-Policy"));
        QVERIFY2(policy.startsWith("default-src 'none'"), qPrintable(policy));
        QVERIFY(!policy.contains("script-src"));

        QString error;
        const QString dom = QString::fromUtf8(HeadlessChromium::dumpDom(service.pageUrl(), &error));
        QVERIFY2(!dom.isEmpty(), qPrintable(error));
        QVERIFY2(dom.contains("booth-08"), qPrintable(dom));
        // A text node is written back with <, > and & escaped, an element as markup.
        QVERIFY2(dom.contains("&lt;script&gt;alert(1)&lt;/script&gt;\"x"), qPrintable(dom));
        QVERIFY(dom.contains("\"&gt;&lt;img src=x onerror=alert(2)&gt;"));
        QVERIFY(dom.contains("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;script&gt;alert(3)"));
        QVERIFY(dom.contains("1.0 &amp; &lt;b&gt;bold&lt;/b&gt;"));
        QVERIFY(dom.contains("start' onmouseover='alert(4)"));
        for (const char *element : {"<script", "<img", "<b>", "onmouseover=\""})
            QVERIFY2(!dom.contains(element, Qt::CaseInsensitive), element);
        QCOMPARE(dom.count("<tr class="), 2);

        // The reload keeps the token, which takes the same page again.
        const QRegularExpressionMatch refresh =
            QRegularExpression("http-equiv=\"refresh\" content=\"30; url=([^\"]+)\"").match(dom);
        QVERIFY2(refresh.hasMatch(), qPrintable(dom));
        const QUrl reload =
            service.pageUrl().resolved(QUrl(refresh.captured(1).replace("&amp;", "&")));
        QCOMPARE(reload, service.pageUrl());
        QCOMPARE(service.client
                     ->Get(reload.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                               .toStdString()
                               .c_str())
                     ->status,
                 200);
        // A page read with the header reloads as it is, no token put in its address.
        const auto byHeader = service.read("/fleet");
        QVERIFY(byHeader && byHeader->status == 200);
        QVERIFY2(byHeader->body.find("http-equiv=\"refresh\" content=\"30\"") != std::string::npos,
                 byHeader->body.substr(0, 600).c_str());
    }

    // The page in a browser shows the booths by weight, each problem beside the words of how soon
    // it needs help (in its colour, for those who can tell colours apart), a late booth's values
    // greyed, the printer's reason for failing as text; on a phone's width it starts with one
    // line for each booth that needs help, the heaviest first, each leading to the booth's card.
    void fleetPageShowsWeightAndUrgency()
    {
        SKIP_WITHOUT_DEBIAN_TOOLS();
        QVERIFY2(!HeadlessChromium::binary().isEmpty(),
                 "chromium is not on PATH (scripts/install-deps installs it)");
        FleetService service;
        fillFleetOfEveryProblem(service);
        if (QTest::currentTestFailed())
            return;
        QString error;
        const QString dom = QString::fromUtf8(HeadlessChromium::dumpDom(service.pageUrl(), &error));
        QVERIFY2(!dom.isEmpty(), qPrintable(error));

        // The rows by weight, each marked by how soon it needs help, a late one as late.
        QStringList rows, marks;
        const QRegularExpression rowStart("<tr class=\"([a-z ]+)\" id=\"([^\"]+)\">");
        for (const QRegularExpressionMatch &row : rowStart.globalMatch(dom)) {
            marks << row.captured(1);
            rows << row.captured(2);
        }
        QCOMPARE(rows, fleetOfEveryProblemOrder);
        QCOMPARE(marks, QStringList({"now late", "now", "now", "now", "now", "soon", "soon", "soon",
                                     "soon", "soon", "fine"}));
        // A row's problems under the words of how soon, the heaviest first.
        const auto rowOf = [&dom](const QString &booth) {
            const qsizetype start = dom.indexOf("id=\"" + booth + "\">");
            return dom.mid(start, dom.indexOf("</tr>", start) - start);
        };
        QVERIFY2(rowOf("a-late").contains(QRegularExpression(
                     "<span class=\"urgency\">Help now</span><ul><li>No heartbeat "
                     "for 1\\d&nbsp;min</li></ul></div><div class=\"problems "
                     "soon\"><span class=\"urgency\">Help soon</span><ul><li>"
                     "Paper low: 24 left</li></ul>")),
                 qPrintable(rowOf("a-late")));
        QVERIFY2(
            rowOf("g-camera")
                .contains(
                    "<div class=\"problems now\"><span class=\"urgency\">Help now</span><ul><li>"
                    "Camera missing</li></ul></div><div class=\"problems soon\"><span "
                    "class=\"urgency\">Help soon</span><ul><li>Disk low</li></ul></div>"),
            qPrintable(rowOf("g-camera")));
        QVERIFY(rowOf("h-stalled").contains("<li>Printer stalled</li>"));
        // A camera battery under 20 %: help soon, its level marked in the camera's cell.
        const QString battery = rowOf("k-battery");
        QVERIFY2(battery.contains("<div class=\"problems soon\"><span class=\"urgency\">Help "
                                  "soon</span><ul><li>Camera battery 12&nbsp;%</li></ul></div>"),
                 qPrintable(battery));
        QVERIFY2(battery.contains("<span class=\"line\"><span class=\"warn\">battery "
                                  "12&nbsp;%</span></span>"),
                 qPrintable(battery));
        // A battery above it shows unmarked, with the camera's kind, pace, shutter-to-file time
        // and reconnections.
        const QString fine = rowOf("j-fine");
        QVERIFY2(fine.contains("<span class=\"line\">battery 64&nbsp;%</span>"), qPrintable(fine));
        QVERIFY(fine.contains("<small>dslr</small>"));
        QVERIFY(fine.contains("<span class=\"line\">live view 24.5&nbsp;fps</span>"));
        QVERIFY(fine.contains("<span class=\"line\">shutter to file 412&nbsp;ms</span>"));
        QVERIFY(fine.contains("<small>1 reconnect today</small>"));
        // The supervisor's restarts today and the last cause; marked when it stopped restarting.
        QVERIFY2(rowOf("j-fine").contains(
                     "<td data-label=\"Restarts\"><div>2&nbsp;today<small>last: exited with code "
                     "3</small></div></td>"),
                 qPrintable(rowOf("j-fine")));
        QVERIFY2(
            rowOf("g-camera")
                .contains("2&nbsp;today, <span class=\"bad\">stopped</span><small>it ended 5 times "
                          "within 10 min, the last time crashed (signal 11, SIGSEGV)</small>"),
            qPrintable(rowOf("g-camera")));
        // The system's reason for the failing copy as text, and the prints deleted unprinted.
        const QString failing = rowOf("i-failing");
        QVERIFY2(failing.contains("<li>Printer failing</li>"), qPrintable(failing));
        QVERIFY(failing.contains("<small>Access is denied. &lt;b&gt;C:\\DNP\\HotFolder&lt;/b&gt;"
                                 "</small>"));
        QVERIFY(failing.contains("<small>3 prints deleted unprinted</small>"));
        QVERIFY(!dom.contains("<b>C:"));
        QVERIFY(rowOf("j-fine").contains("<span class=\"urgency\">OK</span>"));

        // At a phone's width the page starts with a line for each booth that needs help, leading
        // to its card; at a desktop's it has the table alone.
        const QByteArray page = QByteArray::fromStdString(service.read("/fleet")->body);
        const auto linesAt = [&page, &error](QSize size) {
            return HeadlessChromium::renderedText(page, size, &error)
                .replace(QChar(0xa0), ' ')
                .split('\n', Qt::SkipEmptyParts);
        };
        const QStringList phone = linesAt(QSize(390, 844));
        QVERIFY2(phone.size() > 12, qPrintable(error));
        QCOMPARE(phone[0], "Booth fleet");
        QVERIFY2(phone[1].startsWith("11 booths · 5 need help now, 5 soon · "),
                 qPrintable(phone[1]));
        QVERIFY2(QRegularExpression("^HELP NOW a-late No heartbeat for 1\\d min and 1 more$")
                     .match(phone[2])
                     .hasMatch(),
                 qPrintable(phone[2]));
        QCOMPARE(
            phone.mid(3, 9),
            QStringList(
                {"HELP NOW i-failing Printer failing", "HELP NOW h-stalled Printer stalled",
                 "HELP NOW g-camera Camera missing and 1 more", "HELP NOW f-paper-out Paper out",
                 "HELP SOON k-battery Camera battery 12 %", "HELP SOON e-refused 1 upload refused",
                 "HELP SOON d-paper-low Paper low: 24 left", "HELP SOON c-disk Disk low",
                 "HELP SOON b-waiting 2 uploads waiting"}));
        QCOMPARE(phone[12], "a-late");
        QStringList lines;
        for (const QRegularExpressionMatch &line :
             QRegularExpression("<li class=\"(now|soon)\"><a href=\"#([^\"]+)\">").globalMatch(dom))
            lines << line.captured(2);
        QCOMPARE(lines, fleetOfEveryProblemOrder.mid(0, 10));

        const QStringList desktop = linesAt(QSize(1440, 900));
        QVERIFY2(desktop.size() > 3, qPrintable(error));
        QVERIFY2(desktop[2].startsWith("BOOTH\tEVENT"), qPrintable(desktop.join('\n')));
        QVERIFY2(desktop.filter(QRegularExpression("^HELP (NOW|SOON) \\S")).isEmpty(),
                 qPrintable(desktop.join('\n')));
    }

    // The page at a phone's and a desktop's width, with a few booths as an operator sees them on
    // a Saturday evening: saved under FENNIC_SCREENSHOTS as fleet-phone.png, fleet-phone-all.png
    // and fleet-desktop.png (scripts/screenshots copies them to docs/screenshots/).
    void fleetPageScreenshots()
    {
        SKIP_WITHOUT_DEBIAN_TOOLS();
        QVERIFY2(!HeadlessChromium::binary().isEmpty(),
                 "chromium is not on PATH (scripts/install-deps installs it)");
        FleetService service;
        service.stop();
        QJsonObject silent = fineStatus("booth-03");
        silent = withField(silent, "event", "2291");
        silent = withField(silent, "screen", "capture");
        silent = withField(silent, "visits", 41);
        silent = withField(silent, "paper.left", 310);
        silent = withField(silent, "lastVisitAt",
                           QDateTime::currentDateTimeUtc().addSecs(-7 * 60).toString(Qt::ISODate));
        writeBoothFile(service.data, silent, QDateTime::currentDateTimeUtc().addSecs(-6 * 60));
        service.start();
        QVERIFY(service.process->isRunning());

        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        const QString aMinuteAgo =
            QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODate);
        QJsonObject paper = fineStatus("booth-07");
        paper = withField(paper, "paper.left", 24);
        paper = withField(paper, "paper.printed", 676);
        paper = withField(paper, "visits", 188);
        paper = withField(paper, "lastVisitAt", aMinuteAgo);
        QCOMPARE(service.putStatus(paper), 204);
        QTest::qWait(20);

        QJsonObject stalled = fineStatus("booth-12");
        stalled = withField(stalled, "event", "2304");
        stalled = withField(stalled, "language", "fr");
        stalled = withField(stalled, "screen", "printAndQr");
        stalled = withField(stalled, "hotFolder",
                            QJsonObject{{"waiting", 3},
                                        {"oldestAgeSeconds", 250},
                                        {"stalled", true},
                                        {"failing", false},
                                        {"error", ""},
                                        {"deletedUnprinted", 2}});
        stalled = withField(stalled, "queue",
                            QJsonObject{{"waiting", 2}, {"refused", 0}, {"oldestAgeSeconds", 140}});
        stalled = withField(stalled, "paper.left", 512);
        stalled = withField(stalled, "visits", 57);
        stalled = withField(stalled, "lastError",
                            "Print copy is still in the hot folder after 60 s: 1767460800123.jpg");
        stalled = withField(stalled, "lastVisitAt", now);

        QJsonObject failing = fineStatus("booth-05");
        failing = withField(failing, "event", "2301");
        failing = withField(failing, "screen", "printOnly");
        failing = withField(failing, "mode", "printOnly");
        failing = withField(failing, "visits", 23);
        failing = withField(failing, "paper.left", 455);
        failing = withField(failing, "hotFolder.failing", true);
        failing = withField(failing, "hotFolder.error",
                            "Cannot copy the print into D:\\HotFolder: the folder does not exist");
        failing = withField(failing, "lastError", "Print copy failed: the folder does not exist");
        failing = withField(failing, "lastVisitAt", aMinuteAgo);
        QCOMPARE(service.putStatus(failing), 204);
        QTest::qWait(20);
        QCOMPARE(service.putStatus(stalled), 204);

        QJsonObject fine = fineStatus("booth-02");
        fine = withField(fine, "event", "2287");
        fine = withField(fine, "mode", "qrOnly");
        fine = withField(fine, "paper", QJsonValue::Null);
        fine = withField(fine, "visits", 96);
        fine = withField(fine, "camera.name", "Logitech BRIO");
        fine = withField(fine, "lastVisitAt", aMinuteAgo);
        QCOMPARE(service.putStatus(fine), 204);

        QCOMPARE(boothOrder(service.fleet()),
                 QStringList({"booth-03", "booth-12", "booth-05", "booth-07", "booth-02"}));
        const QString saveIn = qEnvironmentVariable("FENNIC_SCREENSHOTS");
        QTemporaryDir shots;
        // The phone's first screen, and the whole page at its width.
        for (const auto &[name, size] : {std::pair{"fleet-phone.png", QSize(390, 844)},
                                         std::pair{"fleet-phone-all.png", QSize(390, 2400)},
                                         std::pair{"fleet-desktop.png", QSize(1440, 900)}}) {
            const QString file = shots.filePath(name);
            QString error;
            QVERIFY2(HeadlessChromium::screenshot(service.pageUrl(), size, file, &error),
                     qPrintable(error));
            const QImage shot(file);
            QCOMPARE(shot.size(), size);
            if (!saveIn.isEmpty()) {
                QFile::remove(saveIn + "/" + name);
                QVERIFY(QFile::copy(file, saveIn + "/" + name));
            }
        }
    }
};

// Sockets and the timer need an application object for their events, but no GUI.
QTEST_GUILESS_MAIN(TestBoothService)
#include "tst_booth_service.moc"
