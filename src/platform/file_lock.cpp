#include "file_lock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef _WIN32
#include "platform/system_error_text.h"

#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A holder deletes its file before unlocking it, so a file that was replaced again at every
// attempt means someone plays with the path: give up.
constexpr int openAttempts = 8;

#ifdef _WIN32
const wchar_t *nativePath(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// Opens the file at `path` itself: a link is opened as the link, never followed.
HANDLE openAtPath(const QString &path, DWORD access, DWORD disposition)
{
    return CreateFileW(nativePath(path), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the last call that failed with ERROR_ACCESS_DENIED met a file that a holder has
// deleted but still holds open (where the file system keeps the name until the last handle
// closes: before Windows 10's POSIX deletion, or on FAT): the holder lets go in a moment, as for
// a held lock. Any other denial is final.
bool isDeletePending()
{
    using GetLastNtStatus = LONG(WINAPI *)();
    // Through void (*)(), the type that any function pointer may be cast to and back.
    static const auto getLastNtStatus =
        reinterpret_cast<GetLastNtStatus>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    constexpr LONG statusDeletePending = LONG(0xC0000056);
    return getLastNtStatus && getLastNtStatus() == statusDeletePending;
}

bool isFolder(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(nativePath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isLink(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    return !GetFileInformationByHandle(handle, &info) ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether the open file is still the one at `path`. Deleting a file that is open takes its name
// away at once (or leaves it pending until the last handle closes), so a holder's deletion can
// leave an opener with a file that guards nothing.
bool isAtPath(HANDLE handle, const QString &path)
{
    const HANDLE atPath = openAtPath(path, 0, OPEN_EXISTING); // attributes only
    if (atPath == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION locked, current;
    const bool same = GetFileInformationByHandle(handle, &locked) &&
                      GetFileInformationByHandle(atPath, &current) &&
                      locked.dwVolumeSerialNumber == current.dwVolumeSerialNumber &&
                      locked.nFileIndexHigh == current.nFileIndexHigh &&
                      locked.nFileIndexLow == current.nFileIndexLow;
    CloseHandle(atPath);
    return same;
}
#else
bool isAtPath(int handle, const QByteArray &path)
{
    struct stat locked, atPath;
    return ::fstat(handle, &locked) == 0 && ::lstat(path.constData(), &atPath) == 0 &&
           locked.st_dev == atPath.st_dev && locked.st_ino == atPath.st_ino;
}
#endif

} // namespace

bool FileLock::acquire(const QString &path, QString *error)
{
    return tryAcquire(path, error) == Attempt::locked;
}

bool FileLock::acquire(const QString &path, std::chrono::milliseconds wait, QString *error)
{
    const QDeadlineTimer deadline(wait);
    for (;;) {
        const Attempt attempt = tryAcquire(path, error);
        if (attempt != Attempt::heldByAnother)
            return attempt == Attempt::locked;
        // Holders keep a lock for moments; a failure of any other kind would only come again.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
}

FileLock::Attempt FileLock::tryAcquire(const QString &path, QString *error)
{
    release();
    auto fail = [&](Attempt attempt, const QString &why) {
        if (error)
            *error = why;
        release();
        return attempt;
    };
#ifdef _WIN32
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        m_handle = openAtPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        if (m_handle == INVALID_HANDLE_VALUE) {
            const DWORD openError = GetLastError(); // before anything else can change it
            const bool deletePending = openError == ERROR_ACCESS_DENIED && isDeletePending();
            m_handle = invalidHandle;
            // A holder that opened the file without sharing it lets go in a moment too.
            if (openError == ERROR_SHARING_VIOLATION || deletePending)
                return fail(Attempt::heldByAnother,
                            QStringLiteral("%1 is locked by another process").arg(path));
            // CreateFileW refuses a folder with "access denied".
            return fail(Attempt::failed,
                        QStringLiteral("cannot open lock file %1: %2")
                            .arg(path, openError == ERROR_ACCESS_DENIED && isFolder(path)
                                           ? QStringLiteral("it is a folder")
                                           : windowsErrorText(openError)));
        }
        if (isLink(m_handle))
            return fail(
                Attempt::failed,
                QStringLiteral("cannot open lock file %1: it is a symbolic link").arg(path));
        beforeLocking();
        OVERLAPPED whole = {};
        if (!LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole)) {
            const DWORD lockError = GetLastError();
            if (lockError == ERROR_LOCK_VIOLATION)
                return fail(Attempt::heldByAnother,
                            QStringLiteral("%1 is locked by another process").arg(path));
            return fail(
                Attempt::failed,
                QStringLiteral("cannot lock %1: %2").arg(path, windowsErrorText(lockError)));
        }
        if (isAtPath(m_handle, path)) {
            m_path = path;
            return Attempt::locked;
        }
        release();
    }
#else
    const QByteArray nativePath = QFile::encodeName(path);
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        m_handle = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_handle < 0) {
            const int openError = errno;
            m_handle = invalidHandle;
            return fail(Attempt::failed,
                        QStringLiteral("cannot open lock file %1: %2")
                            .arg(path, openError == ELOOP
                                           ? QStringLiteral("it is a symbolic link")
                                           : QString::fromLocal8Bit(std::strerror(openError))));
        }
        beforeLocking();
        if (::flock(m_handle, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            if (lockError == EWOULDBLOCK || lockError == EAGAIN)
                return fail(Attempt::heldByAnother,
                            QStringLiteral("%1 is locked by another process").arg(path));
            return fail(Attempt::failed,
                        QStringLiteral("cannot lock %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(lockError))));
        }
        // The holder before may have deleted the file between our opening and locking it;
        // then whoever opens the path now gets another file, so this one guards nothing.
        if (isAtPath(m_handle, nativePath)) {
            m_path = path;
            return Attempt::locked;
        }
        release();
    }
#endif
    return fail(Attempt::failed,
                QStringLiteral("lock file %1 was replaced at every attempt to lock it").arg(path));
}

void FileLock::removeAndRelease()
{
    if (!isHeld())
        return;
        // Deleted before unlocking: an opener that still gets this file sees it is no longer at
        // the path once it has locked it.
#ifdef _WIN32
    DeleteFileW(nativePath(m_path));
#else
    ::unlink(QFile::encodeName(m_path).constData());
#endif
    release();
}

void FileLock::release()
{
    if (m_handle == invalidHandle)
        return;
#ifdef _WIN32
    OVERLAPPED whole = {};
    UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(m_handle);
#else
    ::flock(m_handle, LOCK_UN);
    ::close(m_handle);
#endif
    m_handle = invalidHandle;
    m_path.clear();
}

bool FileLock::isTaken(const QString &path)
{
#ifdef _WIN32
    const Handle handle = openAtPath(path, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    if (isLink(handle)) {
        CloseHandle(handle);
        return false;
    }
    OVERLAPPED whole = {};
    const bool taken = !LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   MAXDWORD, MAXDWORD, &whole);
    if (!taken)
        UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(handle);
    return taken;
#else
    // Non-blocking, so that a FIFO in the file's place cannot hang the caller.
    const int handle =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0)
        return false;
    const bool taken = ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(handle); // lets go of the lock if it was taken here
    return taken;
#endif
}
