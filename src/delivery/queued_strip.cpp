/*
 * Turns one queue entry into a file open for reading, or into the reason it is not sent. The
 * entry's path is first checked as text and cut to its last three steps; these are then walked
 * afresh below the caller's order folder, so the path's own beginning is never opened. On Unix the
 * walk goes from one folder handle to the next and judges the file by its open handle; on Windows
 * it checks each path in turn, then opens the file by name.
 */
#include "queued_strip.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace {

// The day's strip folder, as the order layout names it.
const QLatin1String stripFolderName("strip_photos");

QueuedStrip refused(const QString &why)
{
    return {.refusal = why};
}

#ifdef Q_OS_UNIX
// A failure that may pass: the line stays queued.
QueuedStrip unavailable(int error)
{
    return {.unavailable = QString::fromLocal8Bit(std::strerror(error))};
}

// Opens one step below `folder` without following a link; -1 with errno set on failure.
int openBelow(int folder, const QString &name, int flags)
{
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the file type check on the
    // open handle turns it away afterwards.
    return ::openat(folder, QFile::encodeName(name).constData(),
                    flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

QueuedStrip openWithoutLinks(const QString &orderFolder, const QStringList &steps)
{
    // The order folder is the operator's own (from the configuration): it is taken as it is.
    int folder =
        ::open(QFile::encodeName(orderFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return {.gone = errno == ENOENT};
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const bool last = i == steps.size() - 1;
        const int next = openBelow(folder, steps[i], O_RDONLY | (last ? 0 : O_DIRECTORY));
        // Kept before close(), which may overwrite errno.
        const int error = errno;
        ::close(folder);
        if (next < 0) {
            if (error == ENOENT)
                return {.gone = true};
            if (error == ELOOP || error == ENOTDIR)
                return refused(QStringLiteral("a link or not a folder on the way to the strip"));
            return unavailable(error);
        }
        folder = next;
    }
    struct stat status = {};
    // Asked of the open handle, so the file judged is the file read, even if its name changes
    // hands meanwhile. A link count of 2 means a second name, 0 that the name was deleted after
    // the open.
    if (::fstat(folder, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
        ::close(folder);
        return refused(QStringLiteral("the strip is not a plain file of its own"));
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(folder, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(folder);
        return {.unavailable = file->errorString()};
    }
    return {.file = std::move(file)};
}
#else
// How many names (hard links) the file has; 0 when that cannot be told.
DWORD nameCount(const QString &path)
{
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    return known ? info.nNumberOfLinks : 0;
}

// Without openat, each step is checked before the file is opened.
QueuedStrip openWithoutLinks(const QString &orderFolder, const QStringList &steps)
{
    QString path = orderFolder;
    for (const QString &step : steps) {
        path += QLatin1Char('/') + step;
        const QFileInfo info(path);
        // exists() follows links, so a link to nothing looks absent; the isSymLink() test has it
        // refused below instead of reported as gone.
        if (!info.exists() && !info.isSymLink())
            return {.gone = true};
        if (info.isSymLink() || info.isJunction())
            return refused(QStringLiteral("a link on the way to the strip"));
    }
    if (!QFileInfo(path).isFile() || nameCount(path) > 1)
        return refused(QStringLiteral("the strip is not a plain file of its own"));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) // e.g. a virus scanner holds it
        return {.unavailable = file->errorString()};
    return {.file = std::move(file)};
}
#endif

} // namespace

QueuedStrip openQueuedStrip(const QString &orderFolder, const PendingUpload &entry)
{
    const QString &path = entry.stripPath;
    if (QDir::cleanPath(path) != path)
        return refused(QStringLiteral("the strip path holds \".\" or \"..\" steps"));
    // The last three steps: "/a/240517/strip_photos/x.png" has 4 slashes and splits into 5 parts,
    // the first empty, so mid(2) leaves "240517", "strip_photos" and "x.png". A path with fewer
    // than two slashes gives fewer than three steps and is refused below.
    const QStringList steps = path.split(QLatin1Char('/')).mid(path.count(QLatin1Char('/')) - 2);
    // Anchored, so exactly six digits pass: "240517" does, "2405170" does not.
    static const QRegularExpression day(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6}")));
    if (steps.size() != 3 || !day.match(steps[0]).hasMatch() || steps[1] != stripFolderName ||
        steps[2] != entry.fileName)
        return refused(QStringLiteral("the strip path is not in a strip folder of the order"));
    return openWithoutLinks(QDir::cleanPath(QFileInfo(orderFolder).absoluteFilePath()), steps);
}
