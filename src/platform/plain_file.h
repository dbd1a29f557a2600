#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// Opens the file at `path` into `file` only when it is a plain file with that one name: a
// symbolic link there is never followed (not even a dangling one, which would create its
// target), a pipe, device or folder is refused without waiting for a writer, and so is a file
// with a second name (a hard link), which could be any file on the disk. A file that is not
// there is created when `mode` writes (never when it only reads); it is never emptied. `mode`:
// ReadOnly, or ReadWrite or WriteOnly, each with Append or not. False with `error` (when given)
// set: "<path> is a symbolic link", "<path> is not a file", "<path> has more than one name (a
// hard link)" or "cannot open <path>: " and the system's cause.
[[nodiscard]] bool openPlainFile(QFile &file, const QString &path, QIODevice::OpenMode mode,
                                 QString *error);
