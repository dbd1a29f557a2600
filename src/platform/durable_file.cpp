#include "durable_file.h"

#include <QFile>
#include <QFileDevice>
#include <QRandomGenerator>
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

// A name beside `path` that no other writer picks.
QString temporaryNameFor(const QString &path)
{
    return QStringLiteral("%1.%2.part")
        .arg(
            path,
            QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0'));
}

} // namespace

bool syncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
#ifdef _WIN32
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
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
    QFile file(temporaryNameFor(path));
    // Created here and now: never a file that another writer still has open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(error, file.errorString());
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() &&
                         (sync ? syncToDisk(file) : file.flush());
    const QString writeError = file.errorString();
    file.close();
    QString renameError;
    if (written && renameOver(file.fileName(), path, &renameError))
        return true;
    file.remove();
    return fail(error, written ? renameError : writeError);
}
