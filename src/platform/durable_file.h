#pragma once

#include <QByteArrayView>
#include <QString>

class QFileDevice;

// Every `error` here may be null: the caller then learns only that the step failed.

// Flushes the file's written bytes to the disk itself (fsync / FlushFileBuffers), so that a
// power cut right after cannot take them back.
[[nodiscard]] bool syncToDisk(QFileDevice &file);

// Renames `from` over `to` in one step, also where `to` exists (unlike QFile::rename). False with
// `error` set on failure.
[[nodiscard]] bool renameOver(const QString &from, const QString &to, QString *error);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so the file
// appears whole or not at all, whatever happens to the process. The temporary's name is its own
// (random, created exclusively, ending in ".part"): two writers of one path never write into
// each other's file, and the last rename wins. With `sync`, the bytes are on the disk itself
// before the rename. False with `error` set on failure; the temporary is removed again.
[[nodiscard]] bool replaceFile(const QString &path, QByteArrayView bytes, bool sync,
                               QString *error);
