#pragma once

#include "utility/message_error.h"

#include <QString>
#include <qcorotask.h>

// A copy that failed: "Error copying file: " followed by the cause, in plain words ("The folder
// C:/DNP/Hot Folder/Prints/4x6_2IN does not exist", or a step and the system's reason).
inline constexpr QLatin1String copyFileErrorPrefix("Error copying file: ");
struct CopyFileErrorKind
{
    static constexpr char name[] = "CopyFileError";
};
using CopyFileError = MessageError<CopyFileErrorKind>;

// Copies the file `source` to `destination`, byte for byte, in a worker thread. A file already
// at `destination` is deleted first. The bytes go to a hidden temporary file of this copy's own
// in the destination's folder (".<name>.<random>.part"), which is renamed to `destination` once
// it is complete: a program that watches the folder, such as the printer's hot-folder software,
// never picks up a half-written JPEG. On failure no temporary file is left behind (one that a
// crash leaves is sweepStaleTemporaries()'s). Memory stays at one chunk, whatever the file's
// size. Throws CopyFileError.
QCoro::Task<> copyFile(QString source, QString destination);

// The cause of a failed copy without the prefix: "The folder ... does not exist".
QString copyFailureCause(const CopyFileError &error);
