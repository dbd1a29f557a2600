#include "http_gateway.h"

#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>
#include <qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcHttp, "fennic.http", QtInfoMsg)

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

QNetworkReply *start(QNetworkAccessManager *network, const QByteArray &verb,
                     const QNetworkRequest &request, QHttpMultiPart *multipart)
{
    if (verb == "GET")
        return network->get(request);
    if (verb == "HEAD")
        return network->head(request);
    if (multipart)
        return network->sendCustomRequest(request, verb, multipart);
    return network->sendCustomRequest(request, verb);
}

} // namespace

QString HttpGateway::loggable(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QCoro::Task<HttpAnswer> HttpGateway::send(QNetworkAccessManager *network, QByteArray verb,
                                          QNetworkRequest request,
                                          std::chrono::milliseconds timeout,
                                          QHttpMultiPart *multipart)
{
    const QString where = QString::fromLatin1(verb) + QLatin1Char(' ') + loggable(request.url());
    std::unique_ptr<QNetworkReply, DeleteLater> reply(start(network, verb, request, multipart));
    if (multipart)
        multipart->setParent(reply.get());

    HttpAnswer answer;
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    if (!finished) {
        reply->abort();
        answer.failure = QStringLiteral("no answer within %1 ms").arg(timeout.count());
        qCInfo(lcHttp).noquote() << where << "failed:" << answer.failure;
        co_return answer;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // The error's name, not Qt's text, which may quote the whole address.
        answer.failure = QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
        qCInfo(lcHttp).noquote() << where << "failed:" << answer.failure;
        co_return answer;
    }
    answer.status = status.toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.body = reply->readAll();
    qCDebug(lcHttp).noquote() << where << "->" << answer.status;
    co_return answer;
}
