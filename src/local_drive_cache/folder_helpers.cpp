/*
 * Creates folders, reads whole files and replaces files by way of staged copies, reporting
 * failures as CacheError. For a replacement, the caller asks stagingName for a name, writes the
 * file there itself, and calls commit to rename it into place. The list of staged files links
 * these steps: the destructor deletes whatever is still on it.
 */
#include "folder_helpers.h"

#include "local_drive_cache/cache_error.h"
#include "platform/durable_file.h"
#include "utility/kiosk_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

QString createDirectory(const QString &path)
{
    if (path.isEmpty())
        throw CacheError(QStringLiteral("Directory name cannot be empty"));
    if (doesDirectoryExist(path)) {
        KioskLog::line(QStringLiteral("Directory already exists"));
        return path;
    }
    if (!QDir().mkpath(path)) {
        // The path was not a folder above, so if it exists now something else most likely occupies
        // it.
        const QString cause = QFileInfo::exists(path)
                                  ? QStringLiteral("%1 exists and is not a folder").arg(path)
                                  : QStringLiteral("cannot create %1").arg(path);
        KioskLog::line(QStringLiteral("Error: ") + cause);
        throw CacheError(QStringLiteral("Failed to create directory: ") + cause);
    }
    KioskLog::line(QStringLiteral("Directory Created: ") + path);
    return path;
}

bool doesDirectoryExist(const QString &path)
{
    return QFileInfo(path).isDir();
}

QByteArray readImageFromLocalPath(const QString &path)
{
    if (!QFileInfo::exists(path))
        KioskLog::line(QStringLiteral("File does not exist at the path: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CacheError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

StagedFiles::~StagedFiles()
{
    // After a full commit the list is empty; after a throw it is intact, and the staging files not
    // yet renamed are deleted here.
    for (const Staged &file : std::as_const(m_files))
        QFile::remove(file.staging);
}

QString StagedFiles::stagingName(const QString &fileName)
{
    // Random, so that two bookings of one order never write into each other's files.
    const QString name =
        QStringLiteral("%1.%2.new")
            .arg(fileName, QString::number(QRandomGenerator::global()->generate64(), 16)
                               .rightJustified(16, u'0'));
    // Both paths lie under the same folder, so commit() needs only a rename.
    m_files.append({m_folder + QLatin1Char('/') + name, m_folder + QLatin1Char('/') + fileName});
    return name;
}

QStringList StagedFiles::commit()
{
    QStringList replaced;
    for (const Staged &file : std::as_const(m_files)) {
        // A name that was handed out but never written leaves its target alone and out of the
        // result.
        if (!QFileInfo::exists(file.staging))
            continue;
        QString error;
        if (!renameOver(file.staging, file.final, &error))
            throw CacheError(QStringLiteral("Cannot replace %1: %2").arg(file.final, error));
        replaced.append(file.final);
    }
    m_files.clear();
    return replaced;
}
