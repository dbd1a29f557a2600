#include "kiosk_fixture.h"

#include "probe_page.h"
#include "test_files.h"

#include <QDir>

KioskFixture::KioskFixture() : startPicture(solidJpeg(320, 180, Qt::darkYellow))
{
    for (const QString &folder : {hotFolder, temp, dir.filePath("orders")})
        QDir().mkpath(folder);
    AppConfig config;
    config.initPath = dir.filePath("orders/");
    config.temporaryPicturePath = temp;
    KioskSettings settings;
    settings.settingsBaseUrl = service.url();
    settings.internetProbeUrl = service.url(ProbePage::path);
    settings.hotFolder = hotFolder;
    settings.assetsFolder = KIOSK_ASSETS;
    settings.camera = "simulated";
    context = std::make_unique<AppContext>(config, settings);
    service.setHandler([this](const FakeHttpServer::Request &request) {
        if (request.path == ProbePage::path)
            return ProbePage::answer();
        if (request.path == "/api/orders/1234") {
            const QString start = service.url("/art/start.jpg").toString();
            return FakeHttpServer::Response{
                200, QStringLiteral(R"({"id": "ev", "url_image_start": "%1"})").arg(start).toUtf8(),
                "application/json"};
        }
        if (request.path == "/art/start.jpg")
            return FakeHttpServer::Response{200, startPicture, "image/jpeg"};
        return FakeHttpServer::Response{404, "unknown"};
    });
}

QStringList KioskFixture::settingsRequests() const
{
    QStringList paths;
    for (const auto &request : service.requests())
        if (request.path.startsWith("/api/orders/"))
            paths << request.path;
    return paths;
}
