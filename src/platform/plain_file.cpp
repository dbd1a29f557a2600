/*
 * Opens a path for a QFile only if it leads to a regular file with a single name. openPlainFile()
 * first opens a native handle and then examines that handle, not the path, so a swap of the path
 * in between cannot change what was checked. The handle becomes a C descriptor, which the QFile
 * takes over. Until then every failure branch has to close it, and the small helpers supply the
 * refusal texts.
 */
#include "plain_file.h"

#include "platform/system_error_text.h"

#include <QFile>

#ifdef _WIN32
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Returns false in every case, so a caller can report and leave in one statement; a null `error`
// drops the text.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString isLinkText(const QString &path)
{
    return QStringLiteral("%1 is a symbolic link").arg(path);
}

QString notAFileText(const QString &path)
{
    return QStringLiteral("%1 is not a file").arg(path);
}

QString hardLinkText(const QString &path)
{
    return QStringLiteral("%1 has more than one name (a hard link)").arg(path);
}

} // namespace

// Opening for writing creates a missing file, while read-only fails on one. Existing bytes stay
// even if the caller passed Truncate, so a caller who wants an empty file must resize it after
// success. The path is not given to `file`, whose fileName() stays as it was.
bool openPlainFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error)
{
    const bool writes = mode.testFlag(QIODevice::WriteOnly);
    const bool reads = mode.testFlag(QIODevice::ReadOnly);
    // The checks come before Qt sees the file: Truncate would empty whatever it is.
    mode &= ~(QIODevice::Truncate | QIODevice::NewOnly | QIODevice::ExistingOnly);
#ifdef _WIN32
    const DWORD access = (reads ? GENERIC_READ : 0) | (writes ? GENERIC_WRITE : 0);
    // A reparse point (a symbolic link or junction) is opened as itself, never followed.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    writes ? OPEN_ALWAYS : OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD openError = GetLastError(); // before anything else can change it
        // CreateFileW refuses a folder (or a link to one) with "access denied".
        if (openError == ERROR_ACCESS_DENIED) {
            const DWORD attributes =
                GetFileAttributesW(reinterpret_cast<const wchar_t *>(path.utf16()));
            // The link test precedes the folder test because a link to a folder carries both
            // attributes and would otherwise be reported as "not a file".
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                return fail(error, isLinkText(path));
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return fail(error, notAFileText(path));
        }
        return fail(error,
                    QStringLiteral("cannot open %1: %2").arg(path, windowsErrorText(openError)));
    }
    BY_HANDLE_FILE_INFORMATION info;
    QString refusal;
    // GetFileType() turns away pipes and devices. A link count of 2 means that writing here would
    // also change the file under its other name.
    if (!GetFileInformationByHandle(handle, &info) || GetFileType(handle) != FILE_TYPE_DISK)
        refusal = notAFileText(path);
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        refusal = isLinkText(path);
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        refusal = notAFileText(path);
    else if (info.nNumberOfLinks > 1)
        refusal = hardLinkText(path);
    if (!refusal.isEmpty()) {
        CloseHandle(handle);
        return fail(error, refusal);
    }
    const int flags = (reads && writes ? _O_RDWR
                       : writes        ? _O_WRONLY
                                       : _O_RDONLY) |
                      (mode.testFlag(QIODevice::Append) ? _O_APPEND : 0) | _O_BINARY;
    // On success the descriptor owns the handle, and closing it closes both; on failure the handle
    // still has to be closed separately.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        return fail(error, QStringLiteral("cannot open %1").arg(path));
    }
#else
    // Non-blocking, so that a pipe in the file's place cannot hang the caller until fstat()
    // has refused it.
    const int flags = (reads && writes ? O_RDWR
                       : writes        ? O_WRONLY
                                       : O_RDONLY) |
                      (writes ? O_CREAT : 0) | (mode.testFlag(QIODevice::Append) ? O_APPEND : 0) |
                      O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (descriptor < 0) {
        const int openError = errno; // before anything else can change it
        // O_NOFOLLOW makes open() fail with ELOOP when the last part of the path is a link.
        if (openError == ELOOP)
            return fail(error, isLinkText(path));
        if (openError == ENXIO) // a pipe without a reader, a socket
            return fail(error, notAFileText(path));
        return fail(error,
                    QStringLiteral("cannot open %1: %2").arg(path, systemErrorText(openError)));
    }
    struct stat info;
    QString refusal;
    // A folder can be opened read-only, so it is refused here. Once the file has passed, the last
    // branch clears O_NONBLOCK and keeps the other status flags, such as O_APPEND.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        refusal = notAFileText(path);
    else if (info.st_nlink > 1)
        refusal = hardLinkText(path);
    else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
        refusal = QStringLiteral("cannot open %1: %2").arg(path, systemErrorText(errno));
    if (!refusal.isEmpty()) {
        ::close(descriptor);
        return fail(error, refusal);
    }
#endif
    // AutoCloseHandle makes the QFile close the descriptor later, but only if this open succeeds;
    // otherwise it is closed below.
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
        _close(descriptor);
#else
        ::close(descriptor);
#endif
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    }
    return true;
}
