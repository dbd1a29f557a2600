#pragma once

#include "path_role.h"

#include <QDate>
#include <QLatin1String>
#include <QString>

// The folders and files of an order on disk. All paths use "/" as the separator.
namespace OrderLayout {

// The event's pictures, as a booking saves them in the Settings folder.
inline constexpr QLatin1String startPictureName("Start.jpg");
inline constexpr QLatin1String stripPictureName("Strip.jpg");
inline constexpr QLatin1String instPictureName("Inst.jpg");

// A booking number is one or more of the digits 0 to 9, so an order folder stays inside initPath.
[[nodiscard]] bool isBookingNumber(const QString &text);
// initPath followed directly by the booking number: no separator is inserted.
QString orderFolder(const QString &initPath, const QString &bookingNumber);
QString settingsFolder(const QString &orderFolder);
// The file `name` (one of the picture names above) in the Settings folder.
QString settingsFile(const QString &settingsFolder, QLatin1String name);
// The day's folder name, "yyMMdd" in the local calendar.
QString dateStamp(const QDate &day);
QString stripFolder(const QString &orderFolder, const QDate &day);
QString rawFolder(const QString &orderFolder, const QDate &day);
QString instFolder(const QString &orderFolder, const QDate &day);

// Exactly the five folder roles of a booked order, in the order order, settings, strip, raw, inst.
PathMap bookedPaths(const QString &orderFolder, const QDate &day);

} // namespace OrderLayout
