#include "folder_cleanup.h"

#include "local_drive_cache/folder_helpers.h"
#include "utility/jpeg_cleanup.h"

#include <QThreadPool>
#include <QtConcurrent>

namespace {

QThreadPool *cleanupThread()
{
    static QThreadPool *const thread = [] {
        auto *pool = new QThreadPool; // lives for the whole run
        pool->setMaxThreadCount(1);   // in the order asked
        return pool;
    }();
    return thread;
}

} // namespace

QFuture<QStringList> FolderCleanup::deleteJpegs(const QString &folder)
{
    return QtConcurrent::run(cleanupThread(), [folder] { return deleteAllFilesInFolder(folder); });
}

QFuture<void> FolderCleanup::deleteLeftoverTemporaries(const QString &folder)
{
    return QtConcurrent::run(cleanupThread(), [folder] { ::deleteLeftoverTemporaries(folder); });
}
