#include "local_drive_cache.h"

#include "local_drive_cache/cache_error.h"

#include <QDir>

void LocalDriveCache::openCacheStore(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    m_store.setHomeFolder(folder);
}

std::shared_ptr<Box> LocalDriveCache::openBox(const QString &bookingNumber)
{
    QString error;
    std::shared_ptr<Box> box = m_store.openBox(bookingNumber, &error);
    if (!box)
        throw CacheError(error);
    return box;
}

std::optional<QString> LocalDriveCache::accessCachedData(const QString &bookingNumber)
{
    const std::optional<QString> settings = openBox(bookingNumber)->get(settingsKey);
    m_store.closeBox(bookingNumber);
    return settings;
}
