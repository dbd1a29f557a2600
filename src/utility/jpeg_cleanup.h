#pragma once

#include <QString>
#include <QStringList>

// Deletes the JPEG files directly in the folder: names ending in ".jpg" or ".jpeg", compared
// case-sensitively (so "c.JPG" stays), no subfolders. Used for the printer's hot folder and the
// camera's picture folder. A missing folder or a file that cannot be deleted ends it silently,
// leaving the files not reached yet. Returns the names of the files deleted.
QStringList deleteAllFilesInFolder(const QString &folder);
