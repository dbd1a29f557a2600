#include "fake_http_server.h"

#include "listen_backlog.h"

#include <httplib.h>
#include <utility>

namespace {

// httplib splits a multipart body into its parts and keeps none of its bytes. The fake records
// bodies as they came, so it hides a multipart type from httplib under this name until then.
const char *const hiddenContentType = "X-Fake-Multipart-Content-Type";

} // namespace

FakeHttpServer::FakeHttpServer() : m_server(std::make_unique<httplib::Server>())
{
    m_server->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        // The server's own request, not const there: httplib hands it over as const only.
        auto &headers = const_cast<httplib::Request &>(request).headers;
        const auto type = headers.find("Content-Type");
        if (type != headers.end() && type->second.starts_with("multipart/form-data")) {
            headers.emplace(hiddenContentType, type->second);
            headers.erase(type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto serve = [this](const httplib::Request &request, httplib::Response &response) {
        Request recorded{QString::fromStdString(request.method),
                         QString::fromStdString(request.path),
                         QString::fromStdString(request.target),
                         {},
                         QByteArray::fromStdString(request.body)};
        for (const auto &[name, value] : request.headers)
            recorded.headers.insert(name == hiddenContentType
                                        ? QStringLiteral("content-type")
                                        : QString::fromStdString(name).toLower(),
                                    QString::fromStdString(value));
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.append(recorded);
            handler = m_handler;
        }
        const Response answer = handler ? handler(recorded) : Response{};
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        response.status = answer.status;
        for (const auto &[name, value] : answer.headers.asKeyValueRange())
            response.set_header(name.toStdString(), value.toStdString());
        const std::string body = answer.body.toStdString();
        const std::string type = answer.contentType.toStdString();
        switch (answer.delivery) {
        case Response::Delivery::whole:
            response.set_content(body, type);
            break;
        case Response::Delivery::cutShort:
            // A provider that fails once the body is out makes the server close the connection.
            response.set_content_provider(
                body.size() + 1000, type,
                [body, sent = false](size_t, size_t, httplib::DataSink &sink) mutable {
                    return !std::exchange(sent, true) && sink.write(body.data(), body.size());
                });
            break;
        case Response::Delivery::chunked:
            response.set_chunked_content_provider(
                type, [body, left = answer.chunks](size_t, httplib::DataSink &sink) mutable {
                    if (left-- > 0)
                        return sink.write(body.data(), body.size());
                    sink.done();
                    return true;
                });
            break;
        }
    };
    // HEAD requests are answered by the GET route, without a body. Any path, even one whose
    // decoded form holds a line break.
    const std::string anyPath = R"([\s\S]*)";
    m_server->Get(anyPath, serve);
    m_server->Post(anyPath, serve);
    m_server->Put(anyPath, serve);
    m_server->Delete(anyPath, serve);
    // The socket listens once bound, so requests queue up until the thread accepts them.
    m_port = bindWithBacklog(*m_server, "127.0.0.1", 0, CPPHTTPLIB_LISTEN_BACKLOG);
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
    // httplib's stop() does nothing until the accept loop runs: a server destroyed before then
    // would wait for its thread for ever. So the loop runs before the server is handed out.
    while (!m_server->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    m_server->stop();
    m_thread.join();
}

void FakeHttpServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

QUrl FakeHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}
