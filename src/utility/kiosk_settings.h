#pragma once

#include <QString>
#include <QUrl>

// The settings of the build that the kiosk's parts receive by constructor. main.cpp fills it
// from the generated build settings; tests fill it with loopback addresses and temp folders.
struct KioskSettings
{
    QUrl settingsBaseUrl;
    QUrl photoBaseUrl;
    QUrl internetProbeUrl;
    QString hotFolder;
    QString assetsFolder;
    QString camera = QStringLiteral("auto");
    bool fullScreen = true;
};
