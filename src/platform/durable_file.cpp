#include "durable_file.h"

#include <QFile>
#include <QFileDevice>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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

bool replaceFile(const QString &path, QByteArrayView bytes, bool sync, QString *error)
{
    const QString partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() &&
                         (sync ? syncToDisk(file) : file.flush());
    if (!written)
        *error = file.errorString();
    file.close();
    std::error_code renameError;
    if (written)
        std::filesystem::rename(std::filesystem::path(partial.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), renameError);
    if (!written || renameError) {
        if (renameError)
            *error = QString::fromStdString(renameError.message());
        QFile::remove(partial);
        return false;
    }
    return true;
}
