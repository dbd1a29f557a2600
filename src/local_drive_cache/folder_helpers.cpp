#include "folder_helpers.h"

#include "local_drive_cache/cache_error.h"
#include "utility/kiosk_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString createDirectory(const QString &path)
{
    if (path.isEmpty())
        throw CacheError(QStringLiteral("Directory name cannot be empty"));
    if (doesDirectoryExist(path)) {
        KioskLog::line(QStringLiteral("Directory already exists"));
        return path;
    }
    if (!QDir().mkpath(path)) {
        const QString cause = QFileInfo::exists(path)
                                  ? QStringLiteral("%1 exists and is not a folder").arg(path)
                                  : QStringLiteral("cannot create %1").arg(path);
        KioskLog::line(QStringLiteral("Error: ") + cause);
        throw CacheError(QStringLiteral("Failed to create directory: ") + cause);
    }
    KioskLog::line(QStringLiteral("Directory Created: ") + path);
    return path;
}

bool doesDirectoryExist(const QString &path)
{
    return QFileInfo(path).isDir();
}

QByteArray readImageFromLocalPath(const QString &path)
{
    if (!QFileInfo::exists(path))
        KioskLog::line(QStringLiteral("File does not exist at the path: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CacheError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}
