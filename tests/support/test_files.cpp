/*
 * Helpers that read, write, list, age and link files, with Windows and POSIX branches behind the
 * same calls, plus a one-colour JPEG from the kiosk's own codec. Failed writes and ageing are
 * recorded as QtTest failures, while reading and linking report through their return values.
 */
#include "test_files.h"

#include "imaging/image_codec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder)
{
    // Folders are listed beside files. The sort is case-sensitive, so "B" comes before "a".
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // On failure the macro returns from this helper only: the test is marked failed, but its own
    // code goes on after the call.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

void ageFile(const QString &path, std::chrono::seconds age)
{
#ifdef Q_OS_WIN
    // MinGW's std::filesystem cannot set a folder's time: through a handle that opens folders.
    const HANDLE handle =
        CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    QVERIFY2(handle != INVALID_HANDLE_VALUE, qPrintable(path));
    FILETIME written;
    // The null arguments, here and in SetFileTime, leave the creation and access times out of it.
    GetFileTime(handle, nullptr, nullptr, &written);
    ULARGE_INTEGER time{{written.dwLowDateTime, written.dwHighDateTime}};
    // One minute is 600000000 units.
    time.QuadPart -= ULONGLONG(age.count()) * 10000000; // in 100 ns
    written = {time.LowPart, time.HighPart};
    const bool set = SetFileTime(handle, nullptr, nullptr, &written);
    // Closed before the check, because a failing QVERIFY2 returns at once and would leak the
    // handle.
    CloseHandle(handle);
    QVERIFY2(set, qPrintable(path));
#else
    const std::filesystem::path native(path.toStdU16String());
    std::error_code error;
    std::filesystem::last_write_time(native, std::filesystem::last_write_time(native) - age, error);
    QVERIFY2(!error, qPrintable(path));
#endif
}

QByteArray solidJpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return ImageCodec::encodeJpeg(image);
}

bool makeSymbolicLink(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    // Developer mode lets a user without the privilege make links.
    const DWORD unprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // Windows keeps file and folder links apart, so the kind is taken from the target; one that
    // does not exist is linked as a file.
    const DWORD folder = QFileInfo(target).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    const std::wstring linkPath = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring targetPath = QDir::toNativeSeparators(target).toStdWString();
    const bool made =
        CreateSymbolicLinkW(linkPath.c_str(), targetPath.c_str(), folder | unprivileged) != 0;
    // Wine answers success and leaves nothing behind that is a link.
    if (made && QFileInfo(link).isSymLink())
        return true;
    // Whatever was left under the link's name is removed, so a caller told false can use the name
    // again.
    if (made)
        QFile::remove(link);
    return false;
#else
    return QFile::link(target, link);
#endif
}

bool makeHardLink(const QString &path, const QString &link)
{
#ifdef Q_OS_WIN
    // Windows takes the new name first, the POSIX call the existing path first.
    return CreateHardLinkW(QDir::toNativeSeparators(link).toStdWString().c_str(),
                           QDir::toNativeSeparators(path).toStdWString().c_str(), nullptr) != 0;
#else
    return ::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

bool runsUnderWine()
{
#ifdef Q_OS_WIN
    // ntdll is loaded in every Windows process, and Wine's own adds this export, so finding it
    // tells the two apart.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}
