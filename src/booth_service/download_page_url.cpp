#include "download_page_url.h"

#include "booth_service/service_url.h"
#include "platform/http_gateway.h"

QString downloadPageUrl(const QUrl &photoBaseUrl, const QString &eventId, const QString &fileName)
{
    const QUrl url = serviceUrl(photoBaseUrl, {eventId, fileName});
    if (url.isEmpty())
        return {};
    const QString text = url.toString(QUrl::FullyEncoded);
    // The same check the upload makes of its address: a phone can open only a web page.
    if (!HttpGateway::webAddress(text))
        return {};
    return text;
}
