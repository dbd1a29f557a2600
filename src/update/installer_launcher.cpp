// What each system allows between an installer's check and its start, in a folder that other
// programs of the user can write to:
//
// - Windows: the file is opened with share mode FILE_SHARE_READ alone before it is hashed and
//   stays open until the URL launcher has returned. While that handle is open, the system refuses
//   every other open for writing and for deletion, so the file can be neither changed nor
//   deleted, renamed, or replaced by a rename over its name; a file that another program holds
//   open for writing cannot be opened that way and is not started. The hash and the signature
//   check read through that handle; the launcher's own open for reading and executing is
//   allowed.
// - Linux and other POSIX systems: nothing can keep another process of the user from writing,
//   renaming or replacing the file (no share modes; locks are advisory). The file is opened
//   without following a link and hashed from that descriptor; right before the hand-over the
//   name must still lead to that very file (device and inode), with its size and its change and
//   modification times unchanged. What remains open is the moment between that last look and
//   the launcher's own open of the path, in another process, and a rewrite in place within one
//   tick of the file system's clock.

#include "installer_launcher.h"

#include "utility/log_categories.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <string>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qsizetype readChunkBytes = 256 * 1024;

#ifndef Q_OS_WIN
// What identifies a file and shows a change of its content.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}
#endif

} // namespace

struct CheckedInstaller::HeldFile
{
#ifdef Q_OS_WIN
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~HeldFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
#else
    int descriptor = -1;
    struct stat identity = {}; // when it was opened
    ~HeldFile()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
#endif

    // Opens the file for reading, a regular file and not a link. Nothing, with the reason in
    // `why`, when that fails.
    static std::unique_ptr<HeldFile> open(const QString &path, QString *why)
    {
        auto file = std::make_unique<HeldFile>();
#ifdef Q_OS_WIN
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        // FILE_SHARE_READ alone: no one else may write, delete or rename it while it is open.
        // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened itself, and refused below.
        file->handle =
            CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file->handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            *why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                       ? QStringLiteral("is missing")
                   : error == ERROR_SHARING_VIOLATION
                       ? QStringLiteral("is open in another program")
                       : QStringLiteral("cannot be opened (error %1)").arg(quint32(error));
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info = {};
        if (GetFileType(file->handle) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(file->handle, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
            *why = QStringLiteral("is not a plain file");
            return nullptr;
        }
#else
        // O_NOFOLLOW: a link is refused; O_NONBLOCK: a pipe put there does not block the open.
        file->descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file->descriptor < 0) {
            *why = errno == ENOENT ? QStringLiteral("is missing")
                   : errno == ELOOP
                       ? QStringLiteral("is a link")
                       : QStringLiteral("cannot be opened: %1").arg(qt_error_string(errno));
            return nullptr;
        }
        if (::fstat(file->descriptor, &file->identity) != 0 || !S_ISREG(file->identity.st_mode)) {
            *why = QStringLiteral("is not a plain file");
            return nullptr;
        }
#endif
        return file;
    }

    // The SHA-256 of the open file's bytes; empty when they cannot be read.
    QByteArray sha256() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray chunk(readChunkBytes, Qt::Uninitialized);
#ifdef Q_OS_WIN
        LARGE_INTEGER start = {};
        if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN))
            return {};
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(handle, chunk.data(), DWORD(chunk.size()), &read, nullptr))
                return {};
            if (read == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), qsizetype(read)));
        }
#else
        for (off_t offset = 0;;) {
            const ssize_t read = ::pread(descriptor, chunk.data(), size_t(chunk.size()), offset);
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                return {};
            if (read == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), qsizetype(read)));
            offset += read;
        }
#endif
        return hash.result();
    }

    // Whether `path` still names this file, unchanged since it was opened.
    bool isStillAt(const QString &path) const
    {
#ifdef Q_OS_WIN
        Q_UNUSED(path); // the open handle keeps it from being changed, deleted or renamed
        return true;
#else
        struct stat now = {};
        return ::lstat(QFile::encodeName(path).constData(), &now) == 0 && sameFile(now, identity);
#endif
    }
};

CheckedInstaller::CheckedInstaller(QString path, std::unique_ptr<HeldFile> file)
    : m_path(std::move(path)), m_file(std::move(file))
{}

CheckedInstaller::~CheckedInstaller() = default;

std::unique_ptr<CheckedInstaller> CheckedInstaller::check(const QString &path,
                                                          const QByteArray &expectedSha256,
                                                          const QString &expectedSigner)
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QString why;
    std::unique_ptr<HeldFile> file = HeldFile::open(absolutePath, &why);
    if (!file) {
        qCInfo(lcUpdate).noquote() << "the installer" << path << why << "and is not started";
        return nullptr;
    }
    if (expectedSha256.isEmpty() || file->sha256() != expectedSha256) {
        qCWarning(lcUpdate).noquote()
            << "the installer" << path << "changed since its download and is not started";
        return nullptr;
    }
#ifdef Q_OS_WIN
    if (!expectedSigner.isEmpty() &&
        !hasTrustedSignature(absolutePath, file->handle, expectedSigner)) {
        qCWarning(lcUpdate).noquote() << "the installer" << path << "is not signed by"
                                      << expectedSigner << "and is not started";
        return nullptr;
    }
#else
    Q_UNUSED(expectedSigner); // only Windows installers carry Authenticode signatures
#endif
    return std::unique_ptr<CheckedInstaller>(new CheckedInstaller(absolutePath, std::move(file)));
}

bool CheckedInstaller::start()
{
    if (!m_file->isStillAt(m_path)) {
        qCWarning(lcUpdate).noquote()
            << "the installer" << m_path << "was replaced after its check and is not started";
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_path))) {
        qCInfo(lcUpdate).noquote() << "the system did not open the installer" << m_path;
        return false;
    }
    return true;
}

bool launchInstaller(const QString &path, const QByteArray &expectedSha256,
                     const QString &expectedSigner)
{
    const std::unique_ptr<CheckedInstaller> installer =
        CheckedInstaller::check(path, expectedSha256, expectedSigner);
    return installer && installer->start(); // held open until the launcher has returned
}
