#include "delivery/photo_upload.h"
#include "fake_http_server.h"
#include "net/http_gateway.h"
#include "scripted_http_peer.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <qcorotask.h>

namespace {

using namespace std::chrono_literals;

using Response = FakeHttpServer::Response;

// A strip folder and a booth service on loopback that answers as the real one does.
struct Upload
{
    QTemporaryDir folder;
    FakeHttpServer service;
    // Goes after the server, so that its connections are closed before the server stops.
    QNetworkAccessManager network;

    Upload()
    {
        service.setHandler([](const FakeHttpServer::Request &) {
            return Response{200, "stored\n", "text/plain; charset=utf-8"};
        });
    }

    QString strip(const QString &name, const QByteArray &bytes = "strip")
    {
        const QString path = folder.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    bool put(const QString &eventId, const QString &localPath, const QUrl &base,
             std::chrono::milliseconds timeout = 5s)
    {
        return QCoro::waitFor(putPhotoFile(&network, base, eventId, QFileInfo(localPath).fileName(),
                                           localPath, timeout));
    }
    bool put(const QString &eventId, const QString &localPath)
    {
        return put(eventId, localPath, service.url());
    }
};

// Every byte value, and lines that look like the form's own boundary lines.
QByteArray awkwardPhotoBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    bytes += "\r\n--fennic-x\r\n\r\n--fennic-x--\r\n";
    return bytes.repeated(1200); // several chunks of the stream
}

} // namespace

Q_DECLARE_METATYPE(FakeHttpServer::Response)
Q_DECLARE_METATYPE(ScriptedHttpPeer::Ending)

class TestPhotoUpload : public QObject
{
    Q_OBJECT

private slots:
    void multipartBody_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("quotedName");

        QTest::newRow("capture name")
            << "1767225600123.jpg"
            << "/api/photos/ev-7/1767225600123.jpg" << QByteArray("\"1767225600123.jpg\"");
        QTest::newRow("quote and line break in the name")
            << "a\"b\r\nc.jpg"
            << "/api/photos/ev-7/a%22b%0D%0Ac.jpg" << QByteArray("\"a%22b%0D%0Ac.jpg\"");
    }

    // The request on the wire, byte for byte.
    void multipartBody()
    {
#ifdef Q_OS_WIN
        if (QByteArray(QTest::currentDataTag()).contains("quote"))
            QSKIP("Windows file names hold no quotes or line breaks");
#endif
        QFETCH(QString, fileName);
        QFETCH(QString, path);
        QFETCH(QByteArray, quotedName);
        Upload upload;
        const QByteArray photo = awkwardPhotoBytes();
        const QString local = upload.strip(fileName, photo);

        QVERIFY(upload.put("ev-7", local));
        QVERIFY(upload.put("ev-7", local));

        const QList<FakeHttpServer::Request> requests = upload.service.requests();
        QCOMPARE(requests.size(), 2);
        QStringList boundaries;
        for (const FakeHttpServer::Request &request : requests) {
            QCOMPARE(request.method, "PUT");
            QCOMPARE(request.target, path);
            const QRegularExpressionMatch type =
                QRegularExpression("^multipart/form-data; boundary=([A-Za-z0-9+_.-]{1,70})$")
                    .match(request.headers.value("content-type"));
            QVERIFY2(type.hasMatch(), qPrintable(request.headers.value("content-type")));
            const QByteArray boundary = type.captured(1).toLatin1();
            boundaries << type.captured(1);

            const QByteArray expected = "--" + boundary + "\r\n" + "content-type: image/jpeg\r\n" +
                                        "content-disposition: form-data; name=\"file\"; "
                                        "filename=" +
                                        quotedName + "\r\n" + "\r\n" + photo + "\r\n" + "--" +
                                        boundary + "--\r\n";
            QCOMPARE(request.body.size(), expected.size());
            QVERIFY(request.body == expected);
            QCOMPARE(request.headers.value("content-length"), QString::number(expected.size()));
            QVERIFY(!request.headers.contains("transfer-encoding"));
        }
        QVERIFY2(boundaries[0] != boundaries[1], "a fresh boundary for every request");
        QCOMPARE(readFile(local), photo); // the strip stays in place
    }

    void status_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("stored");

        QTest::newRow("200") << Response{200, "stored\n"} << true;
        QTest::newRow("201") << Response{201, "created\n"} << false;
        QTest::newRow("204") << Response{204} << false;
        QTest::newRow("404") << Response{404, "not found\n"} << false;
        QTest::newRow("500") << Response{500, "cannot store the photo\n"} << false;
        // Followed, the redirect would turn into a GET of a page that answers 200.
        Response redirect{303, "see other\n"};
        redirect.headers = {{"Location", "/elsewhere"}};
        QTest::newRow("303 to a page") << redirect << false;
        // The body is read to its end but never held, up to a cap no upload's answer comes near.
        QTest::newRow("200 with a longer answer")
            << Response{200, QByteArray(1024, 'x'),       "text/plain",
                        0,   Response::Delivery::chunked, 16}
            << true;
        QTest::newRow("200 with an answer past the cap")
            << Response{200, QByteArray(1024, 'x'),       "text/plain",
                        0,   Response::Delivery::chunked, 1000}
            << false;
    }

    // Only a 200 means that the photo was stored.
    void status()
    {
        QFETCH(Response, answer);
        QFETCH(bool, stored);
        Upload upload;
        upload.service.setHandler([answer](const FakeHttpServer::Request &request) {
            return request.method == "PUT" ? answer : Response{200, "<html></html>", "text/html"};
        });

        QCOMPARE(upload.put("ev-7", upload.strip("1.jpg")), stored);
        QCOMPARE(upload.service.requests().size(), 1);
    }

    void brokenAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<ScriptedHttpPeer::Ending>("ending");
        QTest::addColumn<int>("runs");   // the cut-short answers race with the reader
        QTest::addColumn<int>("status"); // what the exchange gives: 0 for none
        using Ending = ScriptedHttpPeer::Ending;

        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
        QTest::newRow("short body then reset") << head + "stor" << Ending::reset << 12 << 0;
        QTest::newRow("short body then FIN") << head + "stor" << Ending::close << 12 << 0;
        QTest::newRow("headers then reset") << head << Ending::reset << 12 << 0;
        QTest::newRow("headers then FIN") << head << Ending::close << 12 << 0;
        QTest::newRow("endless chunked body")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << Ending::endlessChunks << 2 << 0;
        // A refusal is an answer however the connection ends: the retry queue counts it.
        QTest::newRow("413 cut short then reset")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 100\r\n\r\ntoo")
            << Ending::reset << 4 << 413;
        QTest::newRow("413 cut short then silence")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 100\r\n\r\ntoo")
            << Ending::silence << 1 << 413;
    }

    // A 200 whose answer breaks off is no proof that the photo was stored, and an answer that
    // never ends is not read without end.
    void brokenAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(ScriptedHttpPeer::Ending, ending);
        QFETCH(int, runs);
        QFETCH(int, status);
        Upload upload;
        ScriptedHttpPeer peer({.answer = answer, .ending = ending});
        const QString strip = upload.strip("1.jpg");
        // A silent peer's exchange ends only by the time-out.
        const std::chrono::milliseconds timeout =
            ending == ScriptedHttpPeer::Ending::silence ? 500ms : 5s;

        for (int run = 0; run < runs; ++run) {
            QVERIFY2(!upload.put("ev-7", strip, peer.url(), timeout),
                     qPrintable(QString::number(run)));
            QNetworkRequest request(peer.url());
            const HttpAnswer reply = QCoro::waitFor(
                HttpGateway::send(&upload.network, "PUT", request, HttpGateway::Timeouts(timeout),
                                  HttpGateway::discardBody, QByteArray("photo")));
            QCOMPARE(reply.status, status);
            auto photo = std::make_unique<QFile>(strip);
            QVERIFY(photo->open(QIODevice::ReadOnly));
            QCOMPARE(QCoro::waitFor(uploadPhoto(&upload.network, peer.url(), "ev-7", "1.jpg",
                                                std::move(photo), HttpGateway::Timeouts(timeout))),
                     status);
            QVERIFY2(reply.bodyBytes <= HttpGateway::discardedBodyLimit,
                     qPrintable(QString::number(reply.bodyBytes)));
        }
    }

    void unreachableService_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("service down") << false;
        QTest::newRow("service never answers") << true;
    }

    // No answer ends in false: at once on a closed port, after the time-out on a silent one.
    void unreachableService()
    {
        QFETCH(bool, listening);
        Upload upload;
        QTcpServer silent; // accepts connections and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const quint16 port = silent.serverPort();
        if (!listening)
            silent.close();

        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QVERIFY(!upload.put("ev-7", upload.strip("1.jpg"), base, 300ms));
    }

    // A send without a total limit (the retry queue's) still ends once nothing moves.
    void stalledExchangeEnds()
    {
        Upload upload;
        QTcpServer silent; // accepts the upload and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        auto photo = std::make_unique<QFile>(upload.strip("1.jpg"));
        QVERIFY(photo->open(QIODevice::ReadOnly));

        const int status = QCoro::waitFor(
            uploadPhoto(&upload.network, base, "ev-7", "1.jpg", std::move(photo),
                        HttpGateway::Timeouts(HttpGateway::Timeouts::noLimit, 300ms)));
        QCOMPARE(status, 0);
    }

    void noFileNoRequest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "gone.jpg";
        QTest::newRow("a folder") << "folder.jpg";
    }

    void noFileNoRequest()
    {
        QFETCH(QString, name);
        Upload upload;
        QVERIFY(QDir(upload.folder.path()).mkdir("folder.jpg"));

        QVERIFY(!upload.put("ev-7", upload.folder.filePath(name)));
        QVERIFY(upload.service.requests().isEmpty());
    }

    void eventIdStaysOneSegment_data()
    {
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QString>("path"); // empty: no request, false

        QTest::newRow("slash") << "a/b"
                               << "/api/photos/a%2Fb/1.jpg";
        QTest::newRow("query") << "a?b=c"
                               << "/api/photos/a%3Fb%3Dc/1.jpg";
        QTest::newRow("fragment") << "a#b"
                                  << "/api/photos/a%23b/1.jpg";
        QTest::newRow("climbing") << "../../x"
                                  << "/api/photos/..%2F..%2Fx/1.jpg";
        QTest::newRow("space and percent") << "a b%2F"
                                           << "/api/photos/a%20b%252F/1.jpg";
        // No address can keep these as a segment: the client resolves them.
        QTest::newRow("parent") << ".."
                                << "";
        QTest::newRow("self") << "."
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    // The event id comes from the service: it never changes where the photo goes but its own
    // segment.
    void eventIdStaysOneSegment()
    {
        QFETCH(QString, eventId);
        QFETCH(QString, path);
        Upload upload;

        QCOMPARE(upload.put(eventId, upload.strip("1.jpg")), !path.isEmpty());
        const QList<FakeHttpServer::Request> requests = upload.service.requests();
        if (path.isEmpty()) {
            QVERIFY(requests.isEmpty());
        } else {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests[0].target, path);
        }
    }
};

QTEST_GUILESS_MAIN(TestPhotoUpload)
#include "tst_photo_upload.moc"
