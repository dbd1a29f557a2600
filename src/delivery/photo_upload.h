#pragma once

#include "net/http_gateway.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <qcorotask.h>

class QIODevice;
class QNetworkAccessManager;

// How long one upload may take from the request to the whole answer, unless its caller says: a
// service that accepts the connection and never answers must not hold an upload for ever. (A
// guest's own upload waits less, guestUploadWait; `fennictl upload` takes this by default.)
inline constexpr std::chrono::milliseconds photoUploadTimeout = std::chrono::seconds(60);

// Sends the finished strip at `localPath` to the booth service as the photo `fileName` of the
// event `eventId`: one multipart PUT to <photoBaseUrl>/api/photos/<eventId>/<fileName>, each value
// one path segment. True exactly when the service answers 200. Every failure of input or output
// (no readable file, an address that cannot be built, no connection, no answer within `timeout`)
// and every other status give false; nothing is thrown for them and no request is sent without
// the file.
QCoro::Task<bool> putPhotoFile(QNetworkAccessManager *network, QUrl photoBaseUrl, QString eventId,
                               QString fileName, QString localPath,
                               std::chrono::milliseconds timeout = photoUploadTimeout);
// The same upload, giving the service's status (200: stored), or 0 when none came or no request
// could be sent: for a caller that tells a refusal from a failure.
QCoro::Task<int> sendPhotoFile(QNetworkAccessManager *network, QUrl photoBaseUrl, QString eventId,
                               QString fileName, QString localPath,
                               std::chrono::milliseconds timeout = photoUploadTimeout);

// The same upload of a photo already open for reading (at its start), streamed as it goes: the
// service's status, or 0 when none came (or no request could be sent), within `timeouts`.
QCoro::Task<int> uploadPhoto(QNetworkAccessManager *network, QUrl photoBaseUrl, QString eventId,
                             QString fileName, std::unique_ptr<QIODevice> photo,
                             HttpGateway::Timeouts timeouts);
