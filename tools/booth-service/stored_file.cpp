/*
 * Replaces a file in one step by filling and syncing a temporary in the target's own folder before
 * it takes the target's name.
 */
#include "stored_file.h"

#include "platform/durable_file.h"
#include "platform/temporary_files.h"

#include <QFile>
#include <QFileInfo>

bool storeWhole(const QString &target, QByteArrayView content, QString *error)
{
    const QFileInfo info(target);
    QFile file(info.path() + QLatin1Char('/') + serviceTemporaryMark +
               temporaryName(info.fileName()));
    // NewOnly fails on an existing file, so another writer's temporary is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = file.errorString();
        return false;
    }
    const bool stored = writeAll(file, content, error) && syncToDisk(file, error);
    file.close(); // Windows renames no file that is open
    if (stored && renameOver(file.fileName(), target, error))
        return true;
    file.remove();
    return false;
}
