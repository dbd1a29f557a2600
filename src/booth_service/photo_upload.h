#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <qcorotask.h>

class QNetworkAccessManager;

// How long one upload may take from the request to the whole answer: a service that accepts the
// connection and never answers must not hold a guest on the processing overlay for ever.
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
