#include "http_gateway.h"

#include "utility/log_categories.h"

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

// Qt reports an error status (400 and up) as an error of the reply too: that is an answer. Any
// other error means the exchange itself broke off, even when a status had arrived.
bool exchangeFailed(QNetworkReply::NetworkError error, int status)
{
    using Reply = QNetworkReply;
    if (error == Reply::NoError)
        return false;
    if (status < 400)
        return true;
    return (error >= Reply::ConnectionRefusedError && error <= Reply::UnknownNetworkError) ||
           (error >= Reply::ProxyConnectionRefusedError && error <= Reply::ProxyTimeoutError) ||
           error == Reply::UnknownProxyError || error == Reply::ProtocolFailure;
}

// Takes the body of a reply as it arrives and aborts the reply once it shows to be larger than
// the limit: by its Content-Length, or by the bytes that came.
struct BodyReader
{
    QNetworkReply *reply;
    QByteArray verb;
    qint64 maxBytes;
    QByteArray body;
    bool overLimit = false;

    // Reads along until the reply is deleted; the reply's signals keep the reader alive.
    static std::shared_ptr<BodyReader> attach(QNetworkReply *reply, QByteArray verb,
                                              qint64 maxBytes)
    {
        auto reader = std::make_shared<BodyReader>(reply, std::move(verb), maxBytes);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [reader] { reader->checkDeclaredLength(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reader] { reader->take(); });
        return reader;
    }

    void checkDeclaredLength()
    {
        // A HEAD answer's length is that of the body a GET would get.
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes != HttpGateway::discardBody && verb != "HEAD" && declared.isValid() &&
            declared.toLongLong() > maxBytes)
            abort();
    }
    void take()
    {
        if (overLimit)
            return;
        if (maxBytes == HttpGateway::discardBody) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        if (body.size() + reply->bytesAvailable() > maxBytes)
            return abort();
        body += reply->readAll();
    }
    void abort()
    {
        overLimit = true;
        body.clear();
        reply->abort(); // finishes the reply at once
    }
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
                                 QNetworkRequest request, std::chrono::milliseconds timeout,
                                 qint64 maxBodyBytes, RequestBody body)
{
    using HttpGateway::loggable;
    const QString where = QString::fromLatin1(verb) + QLatin1Char(' ') + loggable(request.url());
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(network, verb, request, body));
    if (body.multipart)
        body.multipart->setParent(reply.get());
    const std::shared_ptr<BodyReader> reader = BodyReader::attach(reply.get(), verb, maxBodyBytes);

    HttpAnswer answer;
    auto fail = [&](const QString &why) {
        answer.failure = why;
        qCInfo(lcHttp).noquote() << where << "failed:" << why;
        return answer;
    };
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    if (!finished) {
        reply->abort();
        co_return fail(QStringLiteral("no answer within %1 ms").arg(timeout.count()));
    }
    reader->take(); // what came with the end of the reply
    if (reader->overLimit)
        co_return fail(QStringLiteral("body larger than %1 bytes").arg(maxBodyBytes));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return fail(errorName(reply->error()));
    if (exchangeFailed(reply->error(), status.toInt()))
        co_return fail(QStringLiteral("status %1, then %2")
                           .arg(status.toInt())
                           .arg(errorName(reply->error())));
    answer.status = status.toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.body = std::move(reader->body);
    qCDebug(lcHttp).noquote() << where << "->" << answer.status;
    co_return answer;
}

} // namespace

QCoro::Task<HttpAnswer> HttpGateway::send(QNetworkAccessManager *network, QByteArray verb,
                                          QNetworkRequest request,
                                          std::chrono::milliseconds timeout, qint64 maxBodyBytes,
                                          QHttpMultiPart *multipart)
{
    return exchange(network, std::move(verb), std::move(request), timeout, maxBodyBytes,
                    {.multipart = multipart});
}

QCoro::Task<HttpAnswer> HttpGateway::send(QNetworkAccessManager *network, QByteArray verb,
                                          QNetworkRequest request,
                                          std::chrono::milliseconds timeout, qint64 maxBodyBytes,
                                          QByteArray body)
{
    return exchange(network, std::move(verb), std::move(request), timeout, maxBodyBytes,
                    {.bytes = std::move(body)});
}
