#include "file_lock.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        m_handle = invalidHandle;
        return fail(
            QStringLiteral("cannot open lock file %1 (error %2)").arg(path).arg(GetLastError()));
    }
    OVERLAPPED whole = {};
    if (!LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole))
        return fail(QStringLiteral("%1 is locked by another process").arg(path));
#else
    m_handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_handle < 0) {
        m_handle = invalidHandle;
        return fail(QStringLiteral("cannot open lock file %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (::flock(m_handle, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("%1 is locked by another process").arg(path));
    // Emptied only once it is ours.
    [[maybe_unused]] const int truncated = ::ftruncate(m_handle, 0);
#endif
    return true;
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
}
