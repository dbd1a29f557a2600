#pragma once

#include <QString>

// The texts the operator sees when a booking does not go through, each written once here.
namespace BookingTexts {

// The booking form: the keypad's number is empty.
inline const QString emptyNumber = QStringLiteral("The provided BOOKING NUMBER is empty.");
// The service does not know the number, or the number is not digits only.
inline const QString unknownOrder =
    QStringLiteral("Failed to download settings. Check your ORDER ID, please.");
// The download of the settings or the pictures failed.
inline const QString fetchFailed = QStringLiteral("Failed to fetch. Try to repeat, please.");
// Online, the download raised something unforeseen and the order has no cache.
inline const QString downloadUnavailable = QStringLiteral(
    "Connection available, but unable to download settings. Check ORDER ID or contact support.");
inline const QString offlineNoCache =
    QStringLiteral("No internet connection and no cached data for ORDER ID.");
inline const QString cacheUnreadable =
    QStringLiteral("Error accessing cached data from local drive.");

} // namespace BookingTexts
