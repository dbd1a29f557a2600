#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Whether a file of the given name (without its folder) is to stay. Asked right before the file
// would be deleted, on the deleting thread: what it answers then counts.
using KeepFile = std::function<bool(const QString &fileName)>;

// Deletes the JPEG files directly in the folder: names ending in ".jpg" or ".jpeg", compared
// case-sensitively (so "c.JPG" stays), no subfolders, none that `keep` keeps. Used for the
// printer's hot folder and the camera's picture folder. A missing folder or a file that cannot be
// deleted ends it silently, leaving the files not reached yet. Returns the names of the files
// deleted.
QStringList deleteAllFilesInFolder(const QString &folder, const KeepFile &keep = {});
