#include "local_drive_cache.h"

#include "local_drive_cache/cache_error.h"
#include "platform/file_lock.h"
#include "utility/kiosk_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

// Why the file's frames stop at one whose checksum holds but that cannot be read; empty when they
// do not.
QString unreadableFrame(const QString &dataFile)
{
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return BoxFrame::parse(data, [](const BoxFrame::Entry &) {}).error;
}

// `path` with a suffix naming the time, and a number when that name is taken.
QString unusedAsideName(const QString &path)
{
    const QString stamped =
        path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stamped;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = stamped + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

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

std::shared_ptr<Box> LocalDriveCache::openBoxForDownload(const QString &bookingNumber)
{
    QString error;
    Box::OpenReport report;
    if (std::shared_ptr<Box> box = m_store.openBox(bookingNumber, &error, &report))
        return box;
    if (report.failure != Box::OpenFailure::unreadableFrame ||
        !moveAsideIfUnreadable(bookingNumber))
        throw CacheError(error);
    return openBox(bookingNumber);
}

bool LocalDriveCache::moveAsideIfUnreadable(const QString &bookingNumber)
{
    const Box::Files files = Box::Files::of(m_store.homeFolder(), bookingNumber.toLower());
    // Under the box's lock, looking at the file again: another kiosk may have moved it aside and
    // started a fresh box since the opening failed.
    FileLock lock;
    QString error;
    if (!lock.acquire(files.lock, &error))
        return false;
    const QString why = unreadableFrame(files.data);
    const QString aside = why.isEmpty() ? QString() : unusedAsideName(files.data);
    const bool moved = !aside.isEmpty() && QFile::rename(files.data, aside);
    lock.removeAndRelease();
    if (why.isEmpty())
        return false;
    if (!moved)
        throw CacheError(QStringLiteral("cannot move the unreadable %1 aside").arg(files.data));
    KioskLog::line(QStringLiteral("Unreadable cache box moved aside to %1 (%2)").arg(aside, why));
    return true;
}

std::optional<QString> LocalDriveCache::accessCachedData(const QString &bookingNumber)
{
    const std::optional<QString> settings = openBox(bookingNumber)->get(settingsKey);
    m_store.closeBox(bookingNumber);
    return settings;
}
