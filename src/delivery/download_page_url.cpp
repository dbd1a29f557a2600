#include "download_page_url.h"

#include "net/http_gateway.h"
#include "net/service_url.h"

QString downloadPageUrl(const QUrl &photoBaseUrl, const QString &eventId, const QString &fileName)
{
    const QUrl url = serviceUrl(photoBaseUrl, {eventId, fileName});
    if (url.isEmpty())
        return {};
    // A user name or password in the base address is for the upload, never for every guest's
    // phone: the page's address carries none.
    const QString text = url.toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo);
    // The same check the upload makes of its address: a phone can open only a web page.
    if (!HttpGateway::webAddress(text))
        return {};
    return text;
}
