#pragma once

#include <QString>
#include <QUrl>

// Where newer builds of the kiosk are published: a GitHub-style release host. Addresses must be
// https; plain http is taken only for this machine (tests, the demo).
struct ReleaseSettings
{
    QUrl apiUrl;  // the REST API's root; empty turns the update check off
    QUrl siteUrl; // the site that serves the releases' files
    QString owner;
    QString repo;
    QString asset = QStringLiteral("troviksoft.exe"); // the installer attached to each release
    QString signer; // the installer's required Authenticode signer (Windows); empty: not checked
};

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
    QString version;         // this build's version, e.g. "1.0.0"
    ReleaseSettings release; // where newer builds come from
    QString downloadsFolder; // where a newer build's installer is saved
    QString dataFolder;      // the kiosk's data folder on this PC (the paper count); empty: none
};
