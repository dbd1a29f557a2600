#include "booth_service_process.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <httplib.h>
#include <thread>

namespace {

// Every file under the folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    const QDir root(folder);
    for (const QFileInfo &info :
         root.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            for (const QString &inner : filesUnder(info.filePath()))
                files << info.fileName() + "/" + inner;
        } else {
            files << info.fileName();
        }
    }
    return files;
}

struct Service
{
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    BoothServiceProcess process{
        BOOTH_SERVICE_BINARY,
        {"--data", data, "--seed-demo", "--assets", KIOSK_ASSETS, "--upload-limit", "4096"}};
    httplib::Client client{"127.0.0.1", process.url().port()};

    // A multipart form with a part of each name, each holding `bytes`.
    httplib::Result upload(const std::string &path, const std::string &bytes,
                           const QStringList &parts = {"file"})
    {
        httplib::MultipartFormDataItems items;
        for (const QString &part : parts)
            items.push_back({part.toStdString(), bytes, "123.jpg", "image/jpeg"});
        return client.Put(path.c_str(), {}, items);
    }
};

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
            const QUrl picture(event.value(key).toString());
            QCOMPARE(picture.port(), service.process.url().port());
            const auto head = service.client.Head(picture.path().toUtf8().constData());
            QVERIFY(head);
            QCOMPARE(head->status, 200);
            QCOMPARE(QString::fromStdString(head->get_header_value("Content-Type")),
                     QString("image/jpeg"));
            const auto get = service.client.Get(picture.path().toUtf8().constData());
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
        QCOMPARE(readFile(service.data + "/photos/demo-1234/1700000000000.jpg"),
                 QByteArray::fromStdString(strip));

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
        for (int i = 0; i < 40; ++i)
            bodies.push_back(std::string(3000, char('a' + i % 26)) + std::to_string(i));
        std::vector<int> statuses(bodies.size(), 0);
        std::vector<std::thread> uploads;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            uploads.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", service.process.url().port());
                client.set_read_timeout(60); // each upload is synced to disk, slow on a busy one
                const httplib::MultipartFormDataItems items{
                    {"file", bodies[i], "123.jpg", "image/jpeg"}};
                const auto result = client.Put("/api/photos/ev/same.jpg", {}, items);
                statuses[i] = result ? result->status : -int(result.error());
            });
        }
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
        QTimer sending; // as long as the connection takes it
        connect(&sending, &QTimer::timeout, [&client] { client.write(QByteArray(4096, 'x')); });
        sending.start(10);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 60000);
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
            socket->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        // Within the service's read time-out, so the stalled requests stay open.
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, [&slowClients] {
            for (const auto &socket : slowClients)
                socket->write("X-Slow: 1\r\n");
        });
        trickle.start(1000);

        QTcpSocket client;
        QByteArray reply;
        connect(&client, &QTcpSocket::readyRead, [&] { reply += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected());
        client.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QTRY_VERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());
    }
};

QTEST_GUILESS_MAIN(TestBoothService)
#include "tst_booth_service.moc"
