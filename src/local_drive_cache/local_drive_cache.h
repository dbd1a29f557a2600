#pragma once

#include "local_drive_cache/box_store/box_store.h"

#include <QString>
#include <memory>
#include <optional>

// The offline cache: one box per booking in the order's Settings folder, holding the settings
// record ("settings") and the path of the last picture saved ("photoPath").
class LocalDriveCache
{
public:
    static inline const QString settingsKey = QStringLiteral("settings");
    static inline const QString photoPathKey = QStringLiteral("photoPath");

    // Creates the folder if needed and makes it the store's home folder for boxes opened next.
    void openCacheStore(const QString &folder);
    // The box of a booking, opened in the current home folder (or the one already open).
    // Throws CacheError.
    std::shared_ptr<Box> openBox(const QString &bookingNumber);
    // The same for a download that fills the box anew: a box whose file holds a frame this
    // version cannot read (written by a newer one, say) is moved aside to NAME.fbox.unreadable-
    // TIME, nothing deleted, and a fresh box is opened in its place. Throws CacheError.
    std::shared_ptr<Box> openBoxForDownload(const QString &bookingNumber);
    // The cached settings text of a booking, or nothing when the box holds none. The box is
    // closed afterwards, so no lock file of it remains. Throws CacheError.
    std::optional<QString> accessCachedData(const QString &bookingNumber);

    BoxStore &store() { return m_store; }

private:
    // Renames the data file aside when it (still) holds an unreadable frame; false when it does
    // not. Throws CacheError when it cannot be moved.
    [[nodiscard]] bool moveAsideIfUnreadable(const QString &bookingNumber);

    BoxStore m_store;
};
