#pragma once

#include <QCoreApplication>
#include <QString>

// The texts the operator sees when a booking does not go through, each written once here, in
// the language on screen.
namespace BookingTexts {

// The booking form: the keypad's number is empty.
inline QString emptyNumber()
{
    return QCoreApplication::translate("BookingTexts", "The provided BOOKING NUMBER is empty.");
}
// The service does not know the number, or the number is not digits only.
inline QString unknownOrder()
{
    return QCoreApplication::translate("BookingTexts",
                                       "Failed to download settings. Check your ORDER ID, please.");
}
// The download of the settings or the pictures failed.
inline QString fetchFailed()
{
    return QCoreApplication::translate("BookingTexts", "Failed to fetch. Try to repeat, please.");
}
// Online, the download raised something unforeseen and the order has no cache.
inline QString downloadUnavailable()
{
    return QCoreApplication::translate("BookingTexts",
                                       "Connection available, but unable to download settings. "
                                       "Check ORDER ID or contact support.");
}
inline QString offlineNoCache()
{
    return QCoreApplication::translate("BookingTexts",
                                       "No internet connection and no cached data for ORDER ID.");
}
inline QString cacheUnreadable()
{
    return QCoreApplication::translate("BookingTexts",
                                       "Error accessing cached data from local drive.");
}

// The supervisor stopped restarting a kiosk that kept ending; `what` tells how it ended.
inline QString restartsStopped(const QString &what)
{
    return QCoreApplication::translate("BookingTexts",
                                       "The kiosk kept ending and is no longer restarted by "
                                       "itself: %1. Check the camera, the printer and the "
                                       "kiosk's log, then book the event again.")
        .arg(what);
}

} // namespace BookingTexts
