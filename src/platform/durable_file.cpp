#include "durable_file.h"

#include "platform/system_error_text.h"
#include "platform/temporary_files.h"

#include <QFile>
#include <QFileDevice>
#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <QDeadlineTimer>
#include <QDir>
#include <io.h>
#include <string>
#include <windows.h>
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
    // A QFile opened by its name has no C runtime descriptor on Windows (handle() is -1): then a
    // handle of our own flushes it, as FlushFileBuffers writes out all of the file's cached data,
    // whichever handle wrote it.
    bool synced = false;
    if (file.handle() >= 0) {
        synced = FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
    } else {
        const std::wstring path = QDir::toNativeSeparators(file.fileName()).toStdWString();
        const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        synced = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
        const DWORD syncError = GetLastError();
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        SetLastError(syncError);
    }
    return synced || fail(error, windowsErrorText(GetLastError()));
#else
    const bool synced = ::fsync(file.handle()) == 0;
    // errno at once: nothing in QFile knows of this call.
    return synced || fail(error, systemErrorText(errno));
#endif
}

bool renameOver(const QString &from, const QString &to, QString *error)
{
#ifdef _WIN32
    // Windows refuses to replace a file that someone has open without FILE_SHARE_DELETE (every
    // QFile reader, a virus scanner, the search indexer): they hold it for moments, so the rename
    // is tried again for a while before it counts as failed. Write-through: the rename is on the
    // disk when it returns.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    const QDeadlineTimer deadline(renameRetryTime);
    for (;;) {
        if (MoveFileExW(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD renameError = GetLastError();
        const bool held = renameError == ERROR_ACCESS_DENIED ||
                          renameError == ERROR_SHARING_VIOLATION ||
                          renameError == ERROR_LOCK_VIOLATION;
        if (!held || deadline.hasExpired())
            return fail(error, windowsErrorText(renameError));
        Sleep(10);
    }
#else
    std::error_code renameError;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), renameError);
    // The system's message is in its local encoding.
    return !renameError || fail(error, QString::fromLocal8Bit(renameError.message()));
#endif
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
