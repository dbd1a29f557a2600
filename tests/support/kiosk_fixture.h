#pragma once

#include "app/app_context.h"
#include "fake_http_server.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A kiosk's AppContext as the screens see it: its folders in a temporary folder (hot folder,
// camera pictures, orders), the bundled assets, the simulated camera, and the booth service on
// loopback, which serves the probe page and event 1234 with a start picture.
struct KioskFixture
{
    KioskFixture();

    // The settings requests the service has seen, in order.
    QStringList settingsRequests() const;

    QTemporaryDir dir;
    FakeHttpServer service;
    QString hotFolder = dir.filePath("hot");
    QString temp = dir.filePath("temp");
    QByteArray startPicture;
    std::unique_ptr<AppContext> context;
};
