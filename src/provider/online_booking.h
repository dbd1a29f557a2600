#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

// What a booking needs to reach the booth service. Tests shorten the time-outs.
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

    QNetworkAccessManager *network = nullptr;
    QUrl settingsBaseUrl;
    QUrl internetProbeUrl;
    QString initPath;
    Timeouts timeouts;
};
