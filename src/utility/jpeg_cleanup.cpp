/*
 * Lists the folder once, then removes the matching files one by one, so deletions don't disturb
 * the loop.
 */
#include "jpeg_cleanup.h"

#include <QDir>
#include <QFile>

QStringList deleteAllFilesInFolder(const QString &folder, const KeepFile &keep)
{
    QStringList deleted;
    const QDir dir(folder);
    if (!dir.exists())
        return deleted;
    // Links are followed: a link to a file counts as a file.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QString path = entry.filePath();
        if (!path.endsWith(QLatin1String(".jpeg")) && !path.endsWith(QLatin1String(".jpg")))
            continue;
        // An empty `keep` is tested before the call, because calling an empty std::function
        // throws.
        if (keep && keep(entry.fileName()))
            continue;
        if (!QFile::remove(path))
            return deleted;
        deleted.append(entry.fileName());
    }
    return deleted;
}
