#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

// A real HTTP server on 127.0.0.1 with an ephemeral port, running on its own thread.
// It records every request; a test decides the answers through a handler.
class FakeHttpServer
{
public:
    struct Request
    {
        QString method;
        QString path;                   // percent-decoded
        QString target;                 // as sent: the path still encoded, with the query
        QMap<QString, QString> headers; // lower-case names
        QByteArray body;                // as it came, a multipart form's too
    };

    struct Response
    {
        int status = 200;
        QByteArray body;
        QString contentType = QStringLiteral("text/plain");
        int delayMs = 0;
        // How the body travels: whole, with its Content-Length; announced with a Content-Length
        // larger than the body, which then stops as the connection closes (a cut-off transfer);
        // or chunked, without a length, the body sent `chunks` times over.
        enum class Delivery
        {
            whole,
            cutShort,
            chunked
        };
        Delivery delivery = Delivery::whole;
        int chunks = 1;
        QMap<QString, QString> headers; // more answer headers, e.g. a redirect's Location
    };

    using Handler = std::function<Response(const Request &)>;

    FakeHttpServer();
    ~FakeHttpServer();

    void setHandler(Handler handler);
    QUrl url(const QString &path = QString()) const;
    int port() const { return m_port; }
    QList<Request> requests() const;
    void clearRequests();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded = false;
    int m_port = 0;
    mutable std::mutex m_mutex;
    Handler m_handler;
    QList<Request> m_requests;
};
