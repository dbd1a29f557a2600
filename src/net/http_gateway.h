#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcorotask.h>

class QHttpMultiPart;
class QNetworkAccessManager;

// What came back from one HTTP request: the status and whole body of an answer, or why none
// came.
struct HttpAnswer
{
    int status = 0; // 0 when the request failed
    QByteArray body;
    QByteArray contentType; // the raw header value, empty when absent
    QString failure;        // why the request failed, for the log
    qint64 bodyBytes = 0;   // of the body that came, kept or dropped, until the end or the abort
    // Where a redirect (3xx) points: its Location, resolved against the request's address. Empty
    // for other answers and for a redirect without a Location. Followed only by a request whose
    // redirect policy says so.
    QUrl redirect;

    bool answered() const { return status != 0; }
};

// The one place where the kiosk talks HTTP: every request goes through the shared network
// manager, ends within its time-out, takes at most its body limit, and is logged without user
// names, passwords or queries.
namespace HttpGateway {

// How long a request may take: `total` from the start to the whole answer, and `stall`, a
// window of time in which fewer than `stallFloor` bytes went out and came in together. A slow
// link that still moves is waited for; a peer that keeps the exchange alive with a byte now and
// then is not. Negative: no limit.
struct Timeouts
{
    Timeouts(std::chrono::milliseconds total, std::chrono::milliseconds stall = noLimit,
             qint64 stallFloor = defaultStallFloor)
        : total(total), stall(stall), stallFloor(stallFloor)
    {}
    static constexpr std::chrono::milliseconds noLimit{-1};
    // Far below any uplink that still works (a strip of 2 MB at this pace would take days).
    static constexpr qint64 defaultStallFloor = 1024;

    std::chrono::milliseconds total;
    std::chrono::milliseconds stall;
    qint64 stallFloor;
};

// Sends the request and waits for the whole answer within `timeouts`. The verb is "GET", "HEAD"
// or any other method, which sends `multipart` (or nothing) as the body. The request fails
// (status 0) when no answer arrives in time, when the exchange breaks off after the status (a
// closed connection, a body shorter than its Content-Length), or when the body would pass
// `maxBodyBytes`: it is aborted as soon as that shows, so no more than the limit is ever read.
// With `discardBody` as the limit the body is read to its end and dropped, up to
// `discardedBodyLimit` bytes: for a caller that looks only at the status.
inline constexpr qint64 discardBody = -1;
inline constexpr qint64 discardedBodyLimit = 64 * 1024;
QCoro::Task<HttpAnswer> send(QNetworkAccessManager *network, QByteArray verb,
                             QNetworkRequest request, Timeouts timeouts, qint64 maxBodyBytes,
                             QHttpMultiPart *multipart = nullptr);
// The same, sending `body` as the request's body (e.g. a POST of one document).
QCoro::Task<HttpAnswer> send(QNetworkAccessManager *network, QByteArray verb,
                             QNetworkRequest request, Timeouts timeouts, qint64 maxBodyBytes,
                             QByteArray body);

// A web address (http or https) read from text the way the network manager reads it: tolerant
// of spaces and other characters it encodes. Nothing for other schemes: the network manager would
// also read local files and resources.
std::optional<QUrl> webAddress(const QString &text);

// The address as it may appear in a log line.
QString loggable(const QUrl &url);

} // namespace HttpGateway
