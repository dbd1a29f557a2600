/*
 * Builds a complete kiosk around one loopback HTTP server: the constructor makes the folders,
 * points the service URLs of the settings at that server, creates the AppContext and then installs
 * the handler that plays the booth service. The handler reads its switches at each request, so a
 * test can change the answers while the context runs. The request lists are filtered from what the
 * server recorded, and there is no crash reporter until a test starts one.
 */
#include "kiosk_fixture.h"

#include "crash/crash_reporter.h"
#include "probe_page.h"
#include "test_files.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

KioskFixture::KioskFixture() : startPicture(solidJpeg(320, 180, Qt::darkYellow))
{
    for (const QString &folder : {hotFolder, temp, dir.filePath("orders")})
        QDir().mkpath(folder);
    AppConfig config;
    config.initPath = dir.filePath("orders/");
    config.temporaryPicturePath = temp;
    KioskSettings settings;
    settings.settingsBaseUrl = service.url();
    settings.photoBaseUrl = service.url();
    settings.internetProbeUrl = service.url(ProbePage::path);
    settings.hotFolder = hotFolder;
    settings.assetsFolder = KIOSK_ASSETS;
    settings.camera = "simulated";
    context = std::make_unique<AppContext>(config, settings);
    // Runs on the service's thread. The switches are atomic for that reason; startPicture is not,
    // so change it only while no request can be under way.
    service.setHandler([this](const FakeHttpServer::Request &request) {
        if (request.path == ProbePage::path)
            return ProbePage::answer();
        if (request.path == "/api/orders/1234") {
            QJsonObject event;
            // Without an id the key is absent from the JSON, not present and empty.
            if (eventHasId)
                event.insert("id", "ev");
            if (eventHasStartPicture)
                event.insert("url_image_start", service.url("/art/start.jpg").toString());
            return FakeHttpServer::Response{200, QJsonDocument(event).toJson(), "application/json"};
        }
        if (request.path == "/art/start.jpg")
            return FakeHttpServer::Response{200, startPicture, "image/jpeg"};
        // The status is read once, so the code and the text agree even if the test changes it
        // meanwhile.
        if (request.method == "PUT" && request.path.startsWith("/api/photos/")) {
            // As the booth service answers: a short plain text.
            const int status = uploadStatus;
            return FakeHttpServer::Response{status,
                                            status == 200 ? "stored\n" : "cannot store the photo\n",
                                            "text/plain; charset=utf-8", uploadDelayMs};
        }
        return FakeHttpServer::Response{404, "unknown"};
    });
}

// Defaulted here because unique_ptr needs the complete CrashReporter, which the header only
// declares.
KioskFixture::~KioskFixture() = default;

QStringList KioskFixture::settingsRequests() const
{
    QStringList paths;
    for (const auto &request : service.requests())
        if (request.path.startsWith("/api/orders/"))
            paths << request.path;
    return paths;
}

QStringList KioskFixture::uploadRequests() const
{
    QStringList paths;
    for (const auto &request : service.requests())
        if (request.method == "PUT" && request.path.startsWith("/api/photos/"))
            paths << request.path;
    return paths;
}

CrashReporter *KioskFixture::startCrashReporter()
{
    m_crashReporter = std::make_unique<CrashReporter>(
        CrashReporter::Options{.reportFolder = crashReportFolder}, &m_crashNetwork);
    QString error;
    // A failed start ends the process, so the caller gets a started reporter, still owned by the
    // fixture.
    if (!m_crashReporter->start(&error))
        qFatal("the crash reporter did not start: %s", qPrintable(error));
    return m_crashReporter.get();
}

QStringList KioskFixture::crashReports() const
{
    return QDir(crashReportFolder).entryList({QStringLiteral("*.envelope")}, QDir::Files);
}
