/*
 * Sends the booth's status by HTTP PUT, one beat at a time. The interval timer and the zero-wait
 * timer both lead to beat(), which gathers the body, sends it, lets judge() log the outcome and
 * then starts the next interval. A request that meets a beat in flight only sets m_again, which
 * the end of that beat turns into one more.
 */
#include "heartbeat.h"

#include "health/booth_status.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QNetworkRequest>
#include <QPointer>

Heartbeat::Heartbeat(QNetworkAccessManager *network, QUrl statusUrl, StatusSource source,
                     HeartbeatTimings timings, QObject *parent)
    : QObject(parent), m_network(network), m_statusUrl(std::move(statusUrl)),
      m_source(std::move(source)), m_timings(timings)
{
    // A beat runs on by itself and catches what it throws.
    m_everyTimer.callOnTimeout(this, [this] {
        // The timeout is given to the request, not to the gathering before it, so a beat may
        // outlast the interval. The tick is then remembered instead of starting a second beat
        // beside the first.
        if (m_inFlight)
            m_again = true;
        else
            beat();
    });
    m_soonTimer.setSingleShot(true);
    // A wait of 0 fires when control returns to the event loop, so several requests made within
    // one handler find the timer already active and share a beat.
    m_soonTimer.setInterval(0);
    m_soonTimer.callOnTimeout(this, [this] {
        if (m_inFlight)
            m_again = true;
        else
            beat();
    });
}

void Heartbeat::start()
{
    if (m_running)
        return;
    // Has to be set before beatSoon(), which does nothing while it is false.
    m_running = true;
    m_everyTimer.start(interval());
    beatSoon();
}

void Heartbeat::stop()
{
    // A beat in flight is not cancelled: it still ends in judge() and beatEnded(), but starts no
    // timer once this is false.
    m_running = false;
    m_again = false;
    m_everyTimer.stop();
    m_soonTimer.stop();
}

void Heartbeat::beatSoon()
{
    if (!m_running || m_unknownRoute)
        return;
    if (m_inFlight)
        m_again = true;
    else if (!m_soonTimer.isActive())
        m_soonTimer.start();
}

void Heartbeat::setTimings(HeartbeatTimings timings)
{
    m_timings = timings;
    // Starting an active timer again counts the new interval from now. A stopped timer stays
    // stopped, and start() picks up the new waits.
    if (m_everyTimer.isActive())
        m_everyTimer.start(interval());
}

QCoro::Task<> Heartbeat::beat()
{
    // The object may be destroyed while the coroutine is suspended, so no member may be touched
    // after a co_await until this pointer has been checked.
    QPointer<Heartbeat> self(this);
    m_inFlight = true;
    // Requests made up to here are met by this beat, as its body is gathered below. Those that
    // come during the gathering or sending set the flag anew.
    m_again = false;
    m_soonTimer.stop();
    HttpAnswer answer;
    try {
        // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
        QCoro::Task<QByteArray> gathering = m_source();
        const QByteArray body = co_await std::move(gathering);
        if (!self)
            co_return;
        QNetworkRequest request(m_statusUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        // The status goes to the service it is meant for, or nowhere: a redirect followed would
        // hand it to another origin, or turn the PUT into a GET whose 404 would read as a service
        // without heartbeats.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QCoro::Task<HttpAnswer> sending =
            HttpGateway::send(m_network, "PUT", request, HttpGateway::Timeouts(m_timings.timeout),
                              HttpGateway::discardBody, body);
        answer = co_await std::move(sending);
    } catch (const std::exception &error) {
        // A beat that could not be made is a failed beat; the next one comes all the same.
        answer.failure = QString::fromUtf8(error.what());
    } catch (...) {
        answer.failure = QStringLiteral("the status could not be gathered");
    }
    // Also reached after an exception, which may have arrived when the object was already gone.
    if (!self)
        co_return;
    m_inFlight = false;
    // Has to run before interval() is read: with the default timings a 404 makes the next wait
    // 600000 ms instead of 60000.
    judge(answer);
    // The next beat in its interval after this one, the one asked for meanwhile at once.
    if (m_running)
        m_everyTimer.start(interval());
    emit beatEnded(answer.status);
    if (m_again && m_running && !m_unknownRoute)
        m_soonTimer.start();
    m_again = false;
}

void Heartbeat::judge(const HttpAnswer &answer)
{
    const QString address = HttpGateway::loggable(m_statusUrl);
    const bool unknownRoute = answer.status == 404 || answer.status == 405;
    if (unknownRoute != m_unknownRoute) {
        m_unknownRoute = unknownRoute;
        // The wait is told in minutes and may be a fraction: 600000 ms gives 10, 90000 ms gives
        // 1.5.
        if (unknownRoute)
            KioskLog::line(QStringLiteral("Heartbeat: the booth service does not take the booth's "
                                          "status at %1 (status %2); trying again every %3 min")
                               .arg(address)
                               .arg(answer.status)
                               .arg(m_timings.unknownRouteEvery.count() / 60000.0));
        else
            qCInfo(lcHeartbeat).noquote() << "the booth service answers the status at" << address
                                          << "again, status" << answer.status;
    }
    // m_failure keeps its text here, so the answers 500, 404, 500 log the failure with 500 once,
    // with the two changes of the route after it.
    if (unknownRoute)
        return;
    const bool delivered = answer.status >= 200 && answer.status < 300;
    const bool redirected = answer.status >= 300 && answer.status < 400;
    const QString target = answer.redirect.isEmpty() ? QStringLiteral("no address")
                                                     : HttpGateway::loggable(answer.redirect);
    QString failure;
    if (redirected)
        failure = QStringLiteral("status %1, a redirect to %2")
                      .arg(QString::number(answer.status), target);
    else if (!delivered)
        failure =
            answer.answered() ? QStringLiteral("status %1").arg(answer.status) : answer.failure;
    // The text doubles as the memory of the last outcome. It starts empty, which means delivered,
    // so a first beat that succeeds logs nothing and a repeated failure is told once.
    if (failure == m_failure)
        return;
    m_failure = failure;
    if (delivered)
        qCInfo(lcHeartbeat).noquote() << "the status reaches" << address << "again";
    else if (redirected)
        KioskLog::line(QStringLiteral("Heartbeat: the booth service redirects the booth's status "
                                      "at %1 to %2 (status %3); the kiosk follows no redirect and "
                                      "keeps sending to %1")
                           .arg(address, target, QString::number(answer.status)));
    else
        qCInfo(lcHeartbeat).noquote() << "the status did not reach" << address << "-" << failure;
}
