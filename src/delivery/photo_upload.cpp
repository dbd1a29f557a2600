#include "photo_upload.h"

#include "net/http_gateway.h"
#include "net/service_url.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <array>
#include <memory>

namespace {

// A fresh boundary for every request, from letters, digits, "-" and "_" only, so the
// Content-Type header carries it as a plain token. (Qt's own is Base64 and may hold a "/".)
QByteArray freshBoundary()
{
    std::array<quint32, 6> random;
    QRandomGenerator::global()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char *>(random.data()), sizeof random);
    return "fennic-" +
           bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A name inside the part's quoted header value: a line break or a quote must not end it.
QByteArray quotedName(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    bytes.replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
    return '"' + bytes + '"';
}

} // namespace

QCoro::Task<bool> putPhotoFile(QNetworkAccessManager *network, QUrl photoBaseUrl, QString eventId,
                               QString fileName, QString localPath,
                               std::chrono::milliseconds timeout)
{
    // The task is made before it is awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<int> sending = sendPhotoFile(network, std::move(photoBaseUrl), std::move(eventId),
                                             std::move(fileName), std::move(localPath), timeout);
    co_return co_await std::move(sending) == 200;
}

QCoro::Task<int> sendPhotoFile(QNetworkAccessManager *network, QUrl photoBaseUrl, QString eventId,
                               QString fileName, QString localPath,
                               std::chrono::milliseconds timeout)
{
    auto file = std::make_unique<QFile>(localPath);
    if (!file->open(QIODevice::ReadOnly))
        co_return 0;
    QCoro::Task<int> sending = uploadPhoto(network, std::move(photoBaseUrl), std::move(eventId),
                                           std::move(fileName), std::move(file), timeout);
    co_return co_await std::move(sending);
}

QCoro::Task<int> uploadPhoto(QNetworkAccessManager *network, QUrl photoBaseUrl, QString eventId,
                             QString fileName, std::unique_ptr<QIODevice> photo,
                             HttpGateway::Timeouts timeouts)
{
    const QUrl url = serviceUrl(
        photoBaseUrl, {QStringLiteral("api"), QStringLiteral("photos"), eventId, fileName});
    const std::optional<QUrl> address = HttpGateway::webAddress(url.toString(QUrl::FullyEncoded));
    if (!address || !photo || !photo->isReadable())
        co_return 0;

    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    // The photo is streamed while the request goes out, a chunk at a time.
    QHttpPart part;
    part.setRawHeader("content-type", "image/jpeg");
    part.setRawHeader("content-disposition",
                      "form-data; name=\"file\"; filename=" + quotedName(fileName));
    photo->setParent(multipart.get());
    part.setBodyDevice(photo.release());
    multipart->append(part);
    const QByteArray boundary = freshBoundary();
    multipart->setBoundary(boundary);

    QNetworkRequest request(*address);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=" + boundary));
    // A redirect would be followed with a GET, whose 200 would pass for a stored photo.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The answer's body is read to its end and dropped: only its status tells.
    QCoro::Task<HttpAnswer> sending = HttpGateway::send(
        network, "PUT", request, timeouts, HttpGateway::discardBody, multipart.release());
    co_return (co_await std::move(sending)).status;
}
