#pragma once

class QFileDevice;

// Flushes the file's written bytes to the disk itself (fsync / FlushFileBuffers), so that a
// power cut right after cannot take them back.
bool syncToDisk(QFileDevice &file);

#include <QByteArrayView>
#include <QString>

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so the file
// appears whole or not at all, whatever happens to the process. With `sync`, the bytes are on
// the disk itself before the rename. False with `error` set on failure; nothing is left behind.
bool replaceFile(const QString &path, QByteArrayView bytes, bool sync, QString *error);
