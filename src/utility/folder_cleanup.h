#pragma once

#include "utility/jpeg_cleanup.h"

#include <QFuture>
#include <QString>
#include <QStringList>

// The clearing of the kiosk's working folders (the printer's hot folder, the camera's picture
// folder) off the UI thread: on some disks a deletion waits tens of milliseconds for the file
// system's block discards, right when a guest has tapped. The cleanups run on one thread of
// their own, one after another in the order asked, so a cleanup a screen awaits has also let
// every earlier one finish.
namespace FolderCleanup {

// deleteAllFilesInFolder(folder, keep) on the cleanup thread; the names deleted.
QFuture<QStringList> deleteJpegs(const QString &folder, KeepFile keep = {});
// deleteLeftoverTemporaries(folder) on the cleanup thread.
QFuture<void> deleteLeftoverTemporaries(const QString &folder);

} // namespace FolderCleanup
