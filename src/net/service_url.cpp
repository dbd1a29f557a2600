/*
 * Appends encoded segments to the base's path; its scheme, host, port and query carry over.
 */
#include "service_url.h"

QUrl serviceUrl(const QUrl &base, const QStringList &segments)
{
    QString path = base.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    QUrl url = base;
    // Tolerant mode keeps an escape such as "%2F"; DecodedMode would encode its percent sign
    // again.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}
