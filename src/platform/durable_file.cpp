#include "durable_file.h"

#include "platform/system_error_text.h"
#include "platform/temporary_files.h"

#include <QFile>
#include <QFileDevice>
#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Empties Qt's write buffer into the system. One flush() writes the buffer once: a short write
// fails it with no cause, so it goes on while it gets bytes out; the write that gets none has the
// system's cause.
bool flushAll(QFileDevice &file, QString *error)
{
    for (qint64 left = file.bytesToWrite(); !file.flush();) {
        const qint64 nowLeft = file.bytesToWrite();
        if (nowLeft == 0 || nowLeft >= left)
            return fail(error, file.errorString());
        left = nowLeft;
    }
    return true;
}

} // namespace

bool writeAll(QFileDevice &file, QByteArrayView bytes, QString *error)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            // A buffered write may fail in flushing what the buffer held before it, with no
            // cause: flushing on brings it out.
            QString cause = file.errorString();
            if (file.bytesToWrite() > 0 && flushAll(file, &cause))
                cause = file.errorString();
            return fail(error, cause);
        }
        done += written;
    }
    return flushAll(file, error);
}

bool syncToDisk(QFileDevice &file, QString *error)
{
    if (!flushAll(file, error))
        return false;
#ifdef _WIN32
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    // errno at once: nothing in QFile knows of this call.
    return synced || fail(error, systemErrorText(errno));
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), renameError);
    // The system's message is in its local encoding (the ANSI code page on Windows).
    return !renameError || fail(error, QString::fromLocal8Bit(renameError.message()));
}

bool replaceFile(const QString &path, QByteArrayView bytes, bool sync, QString *error)
{
    QFile file(temporaryName(path));
    // Created here and now: never a file that another writer still has open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(error, file.errorString());
    QString writeError;
    const bool written =
        writeAll(file, bytes, &writeError) && (!sync || syncToDisk(file, &writeError));
    file.close();
    QString renameError;
    if (written && renameOver(file.fileName(), path, &renameError))
        return true;
    file.remove();
    return fail(error, written ? renameError : writeError);
}
