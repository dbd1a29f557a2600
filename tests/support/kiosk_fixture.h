#pragma once

#include "app/app_context.h"
#include "fake_http_server.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

class CrashReporter;

// A kiosk's AppContext as the screens see it: its folders in a temporary folder (hot folder,
// camera pictures, orders), the bundled assets, the simulated camera, and the booth service on
// loopback, which serves the probe page and event 1234 (id "ev") with a start picture, and takes
// photo uploads with the status and delay the test sets.
struct KioskFixture
{
    KioskFixture();
    ~KioskFixture();

    // The settings requests the service has seen, in order.
    QStringList settingsRequests() const;
    // The paths of the photo uploads the service has seen, in order.
    QStringList uploadRequests() const;

    // Starts the process's crash reporter, without a DSN: its reports stay as files in
    // crashReportFolder. It stops with the fixture.
    CrashReporter *startCrashReporter();
    // The reports written so far.
    QStringList crashReports() const;

    QTemporaryDir dir;
    FakeHttpServer service;
    QString hotFolder = dir.filePath("hot");
    QString temp = dir.filePath("temp");
    QString crashReportFolder = dir.filePath("crash-reports");
    QByteArray startPicture;
    // Whether event 1234 has a start picture (read on the service's thread).
    std::atomic<bool> eventHasStartPicture = true;
    // Whether event 1234 has an id: it may have none, and then no upload can name it.
    std::atomic<bool> eventHasId = true;
    // How the service answers an upload (read on its own thread).
    std::atomic<int> uploadStatus = 200;
    std::atomic<int> uploadDelayMs = 0;
    std::unique_ptr<AppContext> context;

private:
    QNetworkAccessManager m_crashNetwork;
    std::unique_ptr<CrashReporter> m_crashReporter;
};
