#pragma once

#include <QByteArrayView>
#include <QString>
#include <chrono>

class QFileDevice;

// Every `error` here may be null: the caller then learns only that the step failed.

// Writes all the bytes into the open file and hands them on to the system (nothing stays in
// Qt's buffer). QFile takes a write that the disk cut short (it filled up part way) for a success
// of fewer bytes, with no cause; writing on brings out the system's cause. False with `error` set
// to it, such as "No space left on device".
[[nodiscard]] bool writeAll(QFileDevice &file, QByteArrayView bytes, QString *error = nullptr);

// Flushes the file's written bytes to the disk itself (fsync / FlushFileBuffers), so that a
// power cut right after cannot take them back. False with `error` set to the system's cause,
// which QFile's errorString() does not know after a failed fsync.
[[nodiscard]] bool syncToDisk(QFileDevice &file, QString *error = nullptr);

// Renames `from` over `to` in one step, also where `to` exists (unlike QFile::rename). False with
// `error` set on failure. On Windows, where a file that a reader holds open cannot be replaced,
// it waits up to renameRetryTime for the reader to let go.
[[nodiscard]] bool renameOver(const QString &from, const QString &to, QString *error);
inline constexpr std::chrono::milliseconds renameRetryTime(1000);

// Writes the bytes to a temporary file beside `path` and renames it over `path`, so the file
// appears whole or not at all, whatever happens to the process. The temporary's name is its own
// (temporaryName(path), created exclusively): two writers of one path never write into each
// other's file, and the last rename wins; one that a crash left is sweepStaleTemporaries()'s. With
// `sync`, the bytes are on the disk itself before the rename. False with `error` set on failure;
// the temporary is removed again.
[[nodiscard]] bool replaceFile(const QString &path, QByteArrayView bytes, bool sync,
                               QString *error);
