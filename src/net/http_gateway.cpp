#include "http_gateway.h"

#include "utility/log_categories.h"

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <memory>
#include <qcoronetworkreply.h>

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// What a request sends: nothing, a multipart body or bytes.
struct RequestBody
{
    QHttpMultiPart *multipart = nullptr;
    std::optional<QByteArray> bytes;
};

QNetworkReply *start(QNetworkAccessManager *network, const QByteArray &verb,
                     const QNetworkRequest &request, const RequestBody &body)
{
    if (verb == "GET")
        return network->get(request);
    if (verb == "HEAD")
        return network->head(request);
    if (body.multipart)
        return network->sendCustomRequest(request, verb, body.multipart);
    if (body.bytes)
        return network->sendCustomRequest(request, verb, *body.bytes);
    return network->sendCustomRequest(request, verb);
}

// The error's name, not Qt's text, which may quote the whole address.
QString errorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(
        QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// Qt reports an error status (400 and up) as an error of the reply too: that is an answer, even
// when the connection breaks off after it (a service refusing a large upload answers 413 and
// closes the connection in the middle of it). Below 400 any error means the exchange itself broke
// off, even when a status had arrived.
bool exchangeFailed(QNetworkReply::NetworkError error, int status)
{
    return error != QNetworkReply::NoError && status < 400;
}

// Qt's own buffer of a reply's body, between the network and the reader: bounded, so a peer
// that sends faster than the reader takes fills the socket, not the memory.
constexpr qint64 replyReadBuffer = 256 * 1024;

// Takes the body of a reply as it arrives, keeping it or dropping it, and aborts the reply once
// it shows to be larger than the limit: by its Content-Length, or by the bytes that came.
struct BodyReader
{
    QNetworkReply *reply;
    QByteArray verb;
    qint64 maxBytes;
    bool keep;
    QByteArray body;
    qint64 received = 0; // kept or dropped
    bool overLimit = false;

    // Reads along until the reply is deleted; the reply's signals keep the reader alive.
    static std::shared_ptr<BodyReader> attach(QNetworkReply *reply, QByteArray verb,
                                              qint64 maxBytes)
    {
        const bool keep = maxBytes != HttpGateway::discardBody;
        auto reader = std::make_shared<BodyReader>(
            reply, std::move(verb), keep ? maxBytes : HttpGateway::discardedBodyLimit, keep);
        reply->setReadBufferSize(replyReadBuffer);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [reader] { reader->checkDeclaredLength(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reader] { reader->take(); });
        return reader;
    }

    // The body's length as the answer announces it, when it counts bytes as they come: a HEAD
    // answer's length is that of the body a GET would get, and a compressed body, unpacked as
    // it is read, has a length of its own.
    std::optional<qint64> declaredLength() const
    {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (verb == "HEAD" || !declared.isValid() ||
            (!encoding.isEmpty() && encoding != "identity"))
            return std::nullopt;
        return declared.toLongLong();
    }
    void checkDeclaredLength()
    {
        if (const std::optional<qint64> declared = declaredLength();
            declared && *declared > maxBytes)
            abort();
    }
    void take()
    {
        if (overLimit || !reply->isOpen()) // an aborted reply has nothing more to give
            return;
        const qint64 available = reply->bytesAvailable();
        if (received + available > maxBytes)
            return abort();
        if (keep)
            body += reply->read(available);
        else
            reply->skip(available);
        received += available;
    }
    // True when the body stopped before the length its answer announced.
    bool cutShort() const
    {
        const std::optional<qint64> declared = declaredLength();
        return declared && received < *declared;
    }
    void abort()
    {
        overLimit = true;
        body.clear();
        reply->abort(); // finishes the reply at once
    }
};

// Aborts the reply when fewer than the floor's bytes have gone out and come in over a stall
// window: silence and a trickle alike.
class StallWatch
{
public:
    StallWatch(QNetworkReply *reply, std::chrono::milliseconds stall, qint64 floor)
    {
        if (stall < std::chrono::milliseconds(0))
            return;
        m_timer.setInterval(stall);
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_timer,
                         [this](qint64 sent) { m_sent = std::max(m_sent, sent); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &m_timer,
                         [this](qint64 received) { m_received = std::max(m_received, received); });
        QObject::connect(&m_timer, &QTimer::timeout, reply, [this, reply, floor] {
            const qint64 moved = m_sent + m_received;
            if (moved - m_movedBefore >= floor) {
                m_movedBefore = moved;
                return;
            }
            m_stalled = true;
            m_timer.stop();
            reply->abort();
        });
        m_timer.start();
    }
    bool stalled() const { return m_stalled; }

private:
    QTimer m_timer;
    qint64 m_sent = 0;
    qint64 m_received = 0;
    qint64 m_movedBefore = 0; // at the start of the current window
    bool m_stalled = false;
};

} // namespace

std::optional<QUrl> HttpGateway::webAddress(const QString &text)
{
    const QUrl address(text, QUrl::TolerantMode);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return std::nullopt;
    return address;
}

QString HttpGateway::loggable(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

namespace {

// One request from start to end, as send() describes it.
QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager *network, QByteArray verb,
                                 QNetworkRequest request, HttpGateway::Timeouts timeouts,
                                 qint64 maxBodyBytes, RequestBody body)
{
    using HttpGateway::loggable;
    const QString where = QString::fromLatin1(verb) + QLatin1Char(' ') + loggable(request.url());
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(network, verb, request, body));
    if (body.multipart)
        body.multipart->setParent(reply.get());
    const std::shared_ptr<BodyReader> reader = BodyReader::attach(reply.get(), verb, maxBodyBytes);
    const StallWatch stallWatch(reply.get(), timeouts.stall, timeouts.stallFloor);

    HttpAnswer answer;
    auto fail = [&](const QString &why) {
        answer.failure = why;
        answer.bodyBytes = reader->received;
        qCInfo(lcHttp).noquote() << where << "failed:" << why;
        return answer;
    };
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeouts.total);
    if (!finished)
        reply->abort();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A refusal is an answer even when the rest of it never comes (a peer that answers 413 and
    // then neither sends nor closes, or a reset that the system does not report).
    const bool refused = status.isValid() && status.toInt() >= 400;
    if (!finished && !refused)
        co_return fail(QStringLiteral("no answer within %1 ms").arg(timeouts.total.count()));
    if (stallWatch.stalled() && !refused)
        co_return fail(QStringLiteral("fewer than %1 bytes sent and received in %2 ms")
                           .arg(QString::number(timeouts.stallFloor),
                                QString::number(timeouts.stall.count())));
    reader->take(); // what came with the end of the reply
    if (reader->overLimit)
        co_return fail(QStringLiteral("body larger than %1 bytes").arg(reader->maxBytes));

    if (!status.isValid())
        co_return fail(errorName(reply->error()));
    if (exchangeFailed(reply->error(), status.toInt()))
        co_return fail(QStringLiteral("status %1, then %2")
                           .arg(QString::number(status.toInt()), errorName(reply->error())));
    if (status.toInt() < 400 && reader->cutShort())
        co_return fail(QStringLiteral("status %1, then the body ended after %2 of %3 bytes")
                           .arg(QString::number(status.toInt()), QString::number(reader->received),
                                reply->header(QNetworkRequest::ContentLengthHeader).toString()));
    answer.status = status.toInt();
    answer.bodyBytes = reader->received;
    answer.contentType = reply->rawHeader("Content-Type");
    if (answer.status >= 300 && answer.status < 400 && reply->hasRawHeader("Location"))
        answer.redirect = request.url().resolved(
            QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::TolerantMode));
    answer.body = std::move(reader->body);
    qCDebug(lcHttp).noquote() << where << "->" << answer.status;
    co_return answer;
}

} // namespace

QCoro::Task<HttpAnswer> HttpGateway::send(QNetworkAccessManager *network, QByteArray verb,
                                          QNetworkRequest request, Timeouts timeouts,
                                          qint64 maxBodyBytes, QHttpMultiPart *multipart)
{
    return exchange(network, std::move(verb), std::move(request), timeouts, maxBodyBytes,
                    {.multipart = multipart});
}

QCoro::Task<HttpAnswer> HttpGateway::send(QNetworkAccessManager *network, QByteArray verb,
                                          QNetworkRequest request, Timeouts timeouts,
                                          qint64 maxBodyBytes, QByteArray body)
{
    return exchange(network, std::move(verb), std::move(request), timeouts, maxBodyBytes,
                    {.bytes = std::move(body)});
}
