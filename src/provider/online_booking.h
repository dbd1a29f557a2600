#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <chrono>

class QNetworkAccessManager;
class AppConfig;
struct KioskSettings;

// What a booking needs to reach the booth service. Tests shorten the time-outs and limits.
struct OnlineBooking
{
    struct Timeouts
    {
        // The settings request: a service that accepts the connection and never answers must
        // not leave the operator facing a spinner until the kiosk restarts.
        std::chrono::milliseconds settings = std::chrono::seconds(30);
        std::chrono::milliseconds probe = std::chrono::seconds(5);
        std::chrono::milliseconds pictureCheck = std::chrono::seconds(2); // HEAD
        std::chrono::milliseconds pictureGet = std::chrono::seconds(5);
        std::chrono::milliseconds fileWrite = std::chrono::seconds(5);
    };

    // The largest answer bodies taken. A larger one fails its request before it fills memory: an
    // address that streams without end must not take the kiosk's memory.
    struct BodyLimits
    {
        qint64 settings = qint64(1) << 20; // 1 MiB
        qint64 picture = qint64(50) << 20; // 50 MiB
    };

    QNetworkAccessManager *network = nullptr;
    QUrl settingsBaseUrl;
    QUrl internetProbeUrl;
    QString initPath;
    Timeouts timeouts;
    BodyLimits bodyLimits;
};

// How the kiosk books, from its configuration and build settings: the booking form and
// `fennictl book` use this one wiring, so the tool books exactly as the kiosk does.
OnlineBooking kioskOnlineBooking(QNetworkAccessManager *network, const KioskSettings &settings,
                                 const AppConfig &config);
