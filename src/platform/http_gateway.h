#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <qcorotask.h>

class QHttpMultiPart;
class QNetworkAccessManager;

// What came back from one HTTP request: the status and body of an answer, or why none came.
struct HttpAnswer
{
    int status = 0; // 0 when no HTTP answer arrived
    QByteArray body;
    QByteArray contentType; // the raw header value, empty when absent
    QString failure;        // transport error or time-out when no answer arrived, for the log

    bool answered() const { return status != 0; }
};

// The one place where the kiosk talks HTTP: every request goes through the shared network
// manager, ends within its time-out, and is logged without user names, passwords or queries.
namespace HttpGateway {

// Sends the request and waits for the whole answer, at most `timeout` (no limit when it is
// negative). A request that runs out of time is aborted. The verb is "GET", "HEAD" or any other
// method, which sends `multipart` (or nothing) as the body.
QCoro::Task<HttpAnswer> send(QNetworkAccessManager *network, QByteArray verb,
                             QNetworkRequest request, std::chrono::milliseconds timeout,
                             QHttpMultiPart *multipart = nullptr);

// The address as it may appear in a log line.
QString loggable(const QUrl &url);

} // namespace HttpGateway
