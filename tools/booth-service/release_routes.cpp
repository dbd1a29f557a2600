/*
 * Answers three chained GET routes in the manner of GitHub's releases: the release JSON names a
 * download path, that path redirects, and the path it redirects to sends the bytes. The routes
 * share one tag, one asset name and one installer, fixed when they are registered, so the listed
 * size and digest match what is sent. Owner and repository only pass from the request into the
 * download link. Without a tag only the first route is registered, and it answers 404.
 */
#include "release_routes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>

namespace {

const char *const jsonType = "application/json; charset=utf-8";

// GitHub's answer for a path it does not know.
void answerNotFound(httplib::Response &response)
{
    response.status = 404;
    response.set_content(
        R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest","status":"404"})",
        jsonType);
}

} // namespace

// Whole lines are added until 64 KiB is reached, so the size runs a little over: tag "1.2.0" gives
// a 37-byte line, and 1772 of them make 65564 bytes. The same tag yields the same bytes, so the
// digest stays stable.
QByteArray demoInstaller(const QString &tag)
{
    const QByteArray line = "Fennic demo installer, version " + tag.toUtf8() + "\n";
    QByteArray bytes;
    while (bytes.size() < 64 * 1024)
        bytes += line;
    return bytes;
}

void addReleaseRoutes(httplib::Server &server, const QString &tag, const QString &asset,
                      const QByteArray &installerFile, const QUrl &publicUrl)
{
    if (tag.isEmpty()) {
        // A repository without releases.
        server.Get(R"(/repos/([^/]+)/([^/]+)/releases/latest)",
                   [](const httplib::Request &, httplib::Response &response) {
                       answerNotFound(response);
                   });
        return;
    }
    // Made once here; the handlers below capture by value, since they run after this call has
    // returned and its reference parameters may be gone.
    const QByteArray installer = installerFile.isEmpty() ? demoInstaller(tag) : installerFile;
    const std::string tagText = tag.toStdString(), assetText = asset.toStdString();

    server.Get(R"(/repos/([^/]+)/([^/]+)/releases/latest)", [=](const httplib::Request &request,
                                                                httplib::Response &response) {
        // matches[0] is the whole path, so the groups count from 1.
        const QString owner = QString::fromStdString(request.matches[1]);
        const QString repo = QString::fromStdString(request.matches[2]);
        // For owner "a", repository "b", tag "1.2.0" and asset "setup.bin" the link is publicUrl
        // plus "/a/b/releases/download/1.2.0/setup.bin", which the next route matches.
        const QString download = publicUrl.toString() + QLatin1Char('/') + owner +
                                 QLatin1Char('/') + repo + QStringLiteral("/releases/download/") +
                                 tag + QLatin1Char('/') + asset;
        const QJsonObject file{
            {QStringLiteral("name"), asset},
            {QStringLiteral("content_type"), QStringLiteral("application/octet-stream")},
            {QStringLiteral("size"), installer.size()},
            {QStringLiteral("digest"),
             QStringLiteral("sha256:") +
                 QString::fromLatin1(
                     QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("browser_download_url"), download},
        };
        const QJsonObject release{
            {QStringLiteral("tag_name"), tag},
            {QStringLiteral("name"), tag},
            {QStringLiteral("draft"), false},
            {QStringLiteral("prerelease"), false},
            {QStringLiteral("assets"), QJsonArray{file}},
        };
        response.set_content(QJsonDocument(release).toJson().toStdString(), jsonType);
    });

    // GitHub sends release files from another host; here another path stands for it.
    server.Get(R"(/([^/]+)/([^/]+)/releases/download/([^/]+)/([^/]+))",
               [=](const httplib::Request &request, httplib::Response &response) {
                   if (request.matches[3] != tagText || request.matches[4] != assetText)
                       return answerNotFound(response);
                   response.status = 302;
                   // A path without a host, so the client resolves it against the host it has just
                   // asked.
                   response.set_header("Location", "/release-assets/" + tagText + "/" + assetText);
                   response.set_content("<html><body>You are being redirected.</body></html>",
                                        "text/html; charset=utf-8");
               });

    server.Get(R"(/release-assets/([^/]+)/([^/]+))",
               [=](const httplib::Request &request, httplib::Response &response) {
                   if (request.matches[1] != tagText || request.matches[2] != assetText)
                       return answerNotFound(response);
                   response.set_content(installer.toStdString(), "application/octet-stream");
               });
}
