#pragma once

#include <QUrl>
#include <chrono>
#include <qcorotask.h>

class QNetworkAccessManager;

// Whether the kiosk is online: the platform's own view of the network first, then one GET of a
// well-known page that must answer 200 in time.
class ConnectivityProbe
{
public:
    ConnectivityProbe(QNetworkAccessManager *network, QUrl probeUrl,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

    QCoro::Task<bool> isOnline() const;

private:
    // False only when the platform knows for certain that there is no network.
    bool platformReportsNetwork() const;

    QNetworkAccessManager *m_network;
    QUrl m_probeUrl;
    std::chrono::milliseconds m_timeout;
};
