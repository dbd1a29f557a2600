#include "connectivity_probe.h"

#include "net/http_gateway.h"

#include <QHostAddress>
#include <QNetworkInformation>

namespace {

// The probe needs the status only; a page larger than this is not the probe page.
constexpr qint64 probeBodyLimit = 64 * 1024;

} // namespace

ConnectivityProbe::ConnectivityProbe(QNetworkAccessManager *network, QUrl probeUrl,
                                     std::chrono::milliseconds timeout)
    : m_network(network), m_probeUrl(std::move(probeUrl)), m_timeout(timeout)
{}

bool ConnectivityProbe::platformReportsNetwork() const
{
    // A probe page on this machine (the demo's and the tests' service) needs no network.
    const QHostAddress host(m_probeUrl.host());
    if (host.isLoopback() || m_probeUrl.host() == QLatin1String("localhost"))
        return true;
    // Without a backend (none on this platform, or its service is not running) the GET decides.
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return true;
    return QNetworkInformation::instance()->reachability() !=
           QNetworkInformation::Reachability::Disconnected;
}

QCoro::Task<bool> ConnectivityProbe::isOnline() const
{
    if (!platformReportsNetwork())
        co_return false;
    QNetworkRequest request(m_probeUrl);
    // The task is made before it is awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<HttpAnswer> asking =
        HttpGateway::send(m_network, "GET", request, m_timeout, probeBodyLimit);
    const HttpAnswer answer = co_await std::move(asking);
    co_return answer.status == 200;
}
