#pragma once

#include "net/http_gateway.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <qcorotask.h>

class QNetworkAccessManager;

// How often the kiosk tells the booth service its state: `every` while the service takes the
// status, `unknownRouteEvery` while it answers that it knows no such thing (404, 405: an
// operator's own service that has no heartbeats), and how long one beat may take.
struct HeartbeatTimings
{
    std::chrono::milliseconds every{60000};
    std::chrono::milliseconds unknownRouteEvery{600000};
    std::chrono::milliseconds timeout{10000};
};

// Sends the booth's status to the booth service: `PUT <status address>` with the JSON body that
// the status source gathers when the beat goes out, so each beat carries the newest state. Beats
// come every `every`, and at once when the kiosk asks (a booking, a visit, a change of the
// printer or the camera). Nothing of it waits on the UI thread or delays a guest, and beats never
// pile up: one is in flight at most, and a request meanwhile makes one more beat when it ends.
//
// A service that answers 404 or 405 gets one log line and from then on a beat every
// `unknownRouteEvery` only, the kiosk's requests included, until it takes one. No redirect is
// followed: a 3xx is a failed beat, told in one log line naming where it points. Other failures
// are logged (fennic.heartbeat) when they change, and the beats go on as before.
class Heartbeat : public QObject
{
    Q_OBJECT

public:
    // The body of a beat, gathered when it goes out.
    using StatusSource = std::function<QCoro::Task<QByteArray>()>;

    Heartbeat(QNetworkAccessManager *network, QUrl statusUrl, StatusSource source,
              HeartbeatTimings timings = {}, QObject *parent = nullptr);

    // Beats at once and every `every` from then on.
    void start();
    void stop();
    // A beat as soon as the event loop comes round (several asks at once make one beat); one
    // more when the beat in flight ends. Nothing before start() or while the service knows no
    // heartbeats.
    void beatSoon();
    // The waits from the next beat on.
    void setTimings(HeartbeatTimings timings);

    bool isInFlight() const { return m_inFlight; }
    // The service answered 404 or 405 last.
    bool knowsNoHeartbeats() const { return m_unknownRoute; }
    const QUrl &statusUrl() const { return m_statusUrl; }

signals:
    // A beat has ended with the service's status, 0 when no answer came.
    void beatEnded(int status);

private:
    QCoro::Task<> beat();
    void judge(const HttpAnswer &answer);
    std::chrono::milliseconds interval() const
    {
        return m_unknownRoute ? m_timings.unknownRouteEvery : m_timings.every;
    }

    QNetworkAccessManager *m_network;
    QUrl m_statusUrl;
    StatusSource m_source;
    HeartbeatTimings m_timings;
    QTimer m_everyTimer;
    QTimer m_soonTimer;
    bool m_running = false;
    bool m_inFlight = false;
    bool m_again = false;
    bool m_unknownRoute = false;
    QString m_failure; // how the last beat failed; empty when it was delivered
};
