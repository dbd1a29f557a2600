#include "file_lock.h"

#include <QFile>

#ifdef _WIN32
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

#ifndef _WIN32
// A holder deletes its file before unlocking it, so a file that was replaced again at every
// attempt means someone plays with the path: give up.
constexpr int openAttempts = 8;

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
    release();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        release();
        return false;
    };
#ifdef _WIN32
    m_handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        m_handle = invalidHandle;
        return fail(
            QStringLiteral("cannot open lock file %1 (error %2)").arg(path).arg(GetLastError()));
    }
    beforeLocking();
    OVERLAPPED whole = {};
    if (!LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole))
        return fail(QStringLiteral("%1 is locked by another process").arg(path));
    m_path = path;
    return true;
#else
    const QByteArray nativePath = QFile::encodeName(path);
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        m_handle = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_handle < 0) {
            m_handle = invalidHandle;
            return fail(QStringLiteral("cannot open lock file %1: %2")
                            .arg(path, errno == ELOOP
                                           ? QStringLiteral("it is a symbolic link")
                                           : QString::fromLocal8Bit(std::strerror(errno))));
        }
        beforeLocking();
        if (::flock(m_handle, LOCK_EX | LOCK_NB) != 0)
            return fail(QStringLiteral("%1 is locked by another process").arg(path));
        // The holder before may have deleted the file between our opening and locking it;
        // then whoever opens the path now gets another file, so this one guards nothing.
        if (isAtPath(m_handle, nativePath)) {
            m_path = path;
            return true;
        }
        release();
    }
    return fail(QStringLiteral("lock file %1 was replaced at every attempt to lock it").arg(path));
#endif
}

void FileLock::removeAndRelease()
{
    if (!isHeld())
        return;
        // Deleted before unlocking: an opener that still gets this file sees it is no longer at
        // the path once it has locked it.
#ifdef _WIN32
    DeleteFileW(reinterpret_cast<const wchar_t *>(m_path.utf16()));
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
    const Handle handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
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
