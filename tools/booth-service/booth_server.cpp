#include "booth_server.h"

#include "download_page.h"
#include "fleet_store.h"
#include "listen_backlog.h"
#include "platform/temporary_files.h"
#include "release_routes.h"
#include "safe_names.h"
#include "stored_file.h"
#include "upload_body.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <httplib.h>

namespace {

std::string contentTypeOf(const std::string &file)
{
    const QString suffix = QFileInfo(QString::fromStdString(file)).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return "image/jpeg";
    if (suffix == QLatin1String("png"))
        return "image/png";
    if (suffix == QLatin1String("gif"))
        return "image/gif";
    if (suffix == QLatin1String("webp"))
        return "image/webp";
    if (suffix == QLatin1String("json"))
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

void answerText(httplib::Response &response, int status, const std::string &text)
{
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Serves a file of the data folder, or 404.
void answerFile(httplib::Response &response, const QString &path, const std::string &type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return answerText(response, 404, "not found");
    const QByteArray bytes = file.readAll();
    response.set_content(bytes.toStdString(), type);
}

} // namespace

BoothServer::BoothServer(QString dataFolder, std::size_t uploadLimit, FleetSettings fleet)
    : m_data(std::move(dataFolder)), m_limits(uploadLimit), m_fleet(std::move(fleet)),
      m_fleetStore(std::make_shared<FleetStore>(QDir(m_data).filePath(QStringLiteral("booths")))),
      m_server(std::make_unique<httplib::Server>())
{
    m_fleetStore->load();
    // What cpp-httplib reads of a body by itself; a body declared larger it would read to its
    // end without a bound of time. Every route that takes a body reads it itself (UploadLimits).
    m_server->set_payload_max_length(m_limits.drainBytes);
    // Every connection holds a worker while its request is read, so a few clients that send
    // slowly or not at all must neither wait long nor take all the workers.
    m_server->set_read_timeout(5);
    m_server->set_write_timeout(5);
    m_server->set_keep_alive_timeout(5);
    // One request a connection: what is left of a refused upload's body past the drain's bounds
    // must never be read as the next request, and cpp-httplib keeps a connection open whatever
    // the answer's headers say. (The kiosk makes a few requests a visit; nothing is lost.)
    m_server->set_keep_alive_max_count(1);
    m_server->new_task_queue = [] { return new httplib::ThreadPool(workerCount); };
    route();
}

BoothServer::~BoothServer() = default;

int BoothServer::bind(const QString &host, int port)
{
    return bindWithBacklog(*m_server, host.toStdString(), port, CPPHTTPLIB_LISTEN_BACKLOG);
}

void BoothServer::serveRelease(const QString &tag, const QString &asset, const QUrl &publicUrl)
{
    addReleaseRoutes(*m_server, tag, asset, publicUrl);
}

void BoothServer::listen()
{
    m_server->listen_after_bind();
}

void BoothServer::stop()
{
    m_server->stop();
}

void BoothServer::route()
{
    const QString data = m_data;
    auto path = [data](const QString &relative) { return QDir(data).filePath(relative); };

    addFleetRoutes(*m_server, m_fleetStore, m_fleet);

    // The root page answers 200: the demo kiosk uses it as its connectivity probe.
    m_server->Get("/", [](const httplib::Request &, httplib::Response &response) {
        answerText(response, 200, "booth service");
    });

    m_server->Get(R"(/api/orders/([^/]+))",
                  [path](const httplib::Request &request, httplib::Response &response) {
                      const std::string booking = request.matches[1];
                      if (!isSafeName(booking))
                          return answerText(response, 400, "bad booking number");
                      answerFile(response,
                                 path(QStringLiteral("events/") + QString::fromStdString(booking) +
                                      QStringLiteral(".json")),
                                 "application/json; charset=utf-8");
                  });

    // GET routes answer HEAD too, with the same headers and no body.
    m_server->Get(R"(/artwork/([^/]+))", [path](const httplib::Request &request,
                                                httplib::Response &response) {
        const std::string name = request.matches[1];
        if (!isSafeName(name))
            return answerText(response, 400, "bad name");
        answerFile(response, path(QStringLiteral("artwork/") + QString::fromStdString(name)),
                   contentTypeOf(name));
    });

    m_server->Get(R"(/api/photos/([^/]+)/([^/]+))",
                  [path](const httplib::Request &request, httplib::Response &response) {
                      const std::string id = request.matches[1], file = request.matches[2];
                      if (!isSafeName(id) || !isSafeName(file))
                          return answerText(response, 400, "bad name");
                      answerFile(response,
                                 path(QStringLiteral("photos/") + QString::fromStdString(id) +
                                      QLatin1Char('/') + QString::fromStdString(file)),
                                 contentTypeOf(file));
                  });

    // Read as a stream, so an upload past the limit is refused without being held in memory.
    const UploadLimits limits = m_limits;
    m_server->Put(
        R"(/api/photos/([^/]+)/([^/]+))",
        [path, limits](const httplib::Request &request, httplib::Response &response,
                       const httplib::ContentReader &read) {
            const std::string id = request.matches[1], file = request.matches[2];
            const bool safeNames = isSafeName(id) && isSafeName(file);
            const UploadBody body = readUploadBody(request, read, limits, safeNames);
            if (!safeNames)
                return answerText(response, 400, "bad name");
            if (body.tooLarge)
                return answerText(response, 413, "too large");
            if (!body.taken)
                return answerText(response, 400, "expected a multipart form of one part \"file\"");

            const QString folder = path(QStringLiteral("photos/") + QString::fromStdString(id));
            QString error;
            if (QDir().mkpath(folder)) {
                // What a crash left in the middle of an upload; stored uploads are never touched.
                sweepStaleTemporaries(folder, staleTemporaryAge, serviceTemporaryMark);
            }
            if (!QDir(folder).exists() ||
                !storeWhole(folder + QLatin1Char('/') + QString::fromStdString(file),
                            QByteArrayView(body.content.data(), qsizetype(body.content.size())),
                            &error)) {
                std::fprintf(stderr, "booth-service: cannot store %s/%s: %s\n", id.c_str(),
                             file.c_str(), qPrintable(error));
                return answerText(response, 500, "cannot store the photo");
            }
            answerText(response, 200, "stored");
        });

    // The guests' download page, the address in the QR code.
    m_server->Get(R"(/([^/]+)/([^/]+))", [path](const httplib::Request &request,
                                                httplib::Response &response) {
        const std::string id = request.matches[1], file = request.matches[2];
        const bool present =
            isSafeName(id) && isSafeName(file) &&
            QFileInfo::exists(path(QStringLiteral("photos/") + QString::fromStdString(id) +
                                   QLatin1Char('/') + QString::fromStdString(file)));
        response.status = present ? 200 : 404;
        response.set_content(present ? downloadPage(id, file) : missingStripPage(),
                             "text/html; charset=utf-8");
    });

    // A body sent anywhere else is read and dropped within the same bounds, never held.
    const auto nowhere = [limits](const httplib::Request &request, httplib::Response &response,
                                  const httplib::ContentReader &read) {
        readUploadBody(request, read, limits, false);
        answerText(response, 404, "not found");
    };
    m_server->Put(".*", nowhere);
    m_server->Post(".*", nowhere);
    m_server->Patch(".*", nowhere);
    m_server->Delete(".*", nowhere);
}
