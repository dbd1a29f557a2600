#include "folder_cleanup.h"

#include "local_drive_cache/folder_helpers.h"
#include "utility/jpeg_cleanup.h"

#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Destroyed at the process's exit, which waits for its thread: a thread left idle there keeps a
// Windows process from ending under Wine.
Q_GLOBAL_STATIC(QThreadPool, cleanupPool)

QThreadPool *cleanupThread()
{
    QThreadPool *pool = cleanupPool();
    pool->setMaxThreadCount(1); // in the order asked
    return pool;
}

} // namespace

QFuture<QStringList> FolderCleanup::deleteJpegs(const QString &folder, KeepFile keep)
{
    return QtConcurrent::run(cleanupThread(), [folder, keep = std::move(keep)] {
        return deleteAllFilesInFolder(folder, keep);
    });
}

QFuture<void> FolderCleanup::deleteLeftoverTemporaries(const QString &folder)
{
    return QtConcurrent::run(cleanupThread(), [folder] { ::deleteLeftoverTemporaries(folder); });
}
