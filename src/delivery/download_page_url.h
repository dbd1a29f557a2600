#pragma once

#include <QString>
#include <QUrl>

// The address of the download page of the photo `fileName` of the event `eventId`, as the QR
// code on the result screens shows it: <photoBaseUrl>/<eventId>/<fileName>, fully encoded text.
// The id and the name are each one path segment, percent-encoded exactly as the upload encodes
// them (<photoBaseUrl>/api/photos/<eventId>/<fileName>), so the page and the uploaded file
// always name the same photo; an ordinary id and a name such as "1700000000000.jpg" appear
// unchanged. A user name or password in the base address is left out. Empty when no web
// address can be built: a base that is not http(s), or an id or name that cannot be a segment
// ("", ".", "..").
QString downloadPageUrl(const QUrl &photoBaseUrl, const QString &eventId, const QString &fileName);
