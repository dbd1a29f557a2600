/*
 * Builds an order's paths by joining strings, without looking at the disk. The order folder is the
 * root: Settings lies directly below it, the three photo folders one level deeper under the day's
 * stamp.
 */
#include "order_layout.h"

#include <algorithm>

namespace OrderLayout {

bool isBookingNumber(const QString &text)
{
    // The explicit range refuses digits of other scripts, which QChar::isDigit would accept. The
    // empty check is needed because all_of is true for an empty text.
    return !text.isEmpty() &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString orderFolder(const QString &initPath, const QString &bookingNumber)
{
    // An initPath of "/orders/" and number "42" give "/orders/42"; without the trailing slash the
    // result is "/orders42".
    return initPath + bookingNumber;
}

QString settingsFolder(const QString &orderFolder)
{
    return orderFolder + QStringLiteral("/Settings");
}

QString settingsFile(const QString &settingsFolder, QLatin1String name)
{
    return settingsFolder + QLatin1Char('/') + name;
}

QString dateStamp(const QDate &day)
{
    // 1 March 2024 gives "240301".
    return day.toString(QStringLiteral("yyMMdd"));
}

static QString datedFolder(const QString &orderFolder, const QDate &day, QLatin1String name)
{
    return orderFolder + QLatin1Char('/') + dateStamp(day) + QLatin1Char('/') + name;
}

QString stripFolder(const QString &orderFolder, const QDate &day)
{
    return datedFolder(orderFolder, day, QLatin1String("strip_photos"));
}

QString rawFolder(const QString &orderFolder, const QDate &day)
{
    return datedFolder(orderFolder, day, QLatin1String("raw_photos"));
}

QString instFolder(const QString &orderFolder, const QDate &day)
{
    return datedFolder(orderFolder, day, QLatin1String("inst_photos"));
}

PathMap bookedPaths(const QString &orderFolder, const QDate &day)
{
    return {{Path::order, orderFolder},
            {Path::settings, settingsFolder(orderFolder)},
            {Path::strip, stripFolder(orderFolder, day)},
            {Path::raw, rawFolder(orderFolder, day)},
            {Path::inst, instFolder(orderFolder, day)}};
}

} // namespace OrderLayout
