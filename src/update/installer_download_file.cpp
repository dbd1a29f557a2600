/*
 * Collects a download's bytes in a temporary file and swaps it into place in one step. The calls
 * run open(), then write() for each chunk, then commit(); m_created and m_committed tell the
 * destructor whether a file is left to delete. A separate static sweep finds abandoned files by
 * the name pattern the constructor gives them.
 */
#include "installer_download_file.h"

#include "platform/durable_file.h"
#include "utility/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Shared by the name and the sweep's pattern: 64 bits fill 16 hex digits, zero-padded, so 0xab
// ends in "00ab".
constexpr int randomDigits = 16;

// A name beside the final one that no other download picks.
QString temporaryNameFor(const QString &finalPath)
{
    return QStringLiteral("%1.%2.part")
        .arg(finalPath)
        .arg(QRandomGenerator::global()->generate64(), randomDigits, 16, QLatin1Char('0'));
}

} // namespace

InstallerDownloadFile::InstallerDownloadFile(const QString &finalPath)
    : m_finalPath(finalPath), m_file(temporaryNameFor(finalPath))
{}

InstallerDownloadFile::~InstallerDownloadFile()
{
    // After a failed open(), a file at that name belongs to someone else and must stay.
    if (m_created && !m_committed)
        m_file.remove();
}

bool InstallerDownloadFile::open(QString *error)
{
    // Created here and now: never a file or a link that lies there already.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    m_created = true;
    return true;
}

bool InstallerDownloadFile::write(QByteArrayView chunk)
{
    // A short write counts as failure.
    return m_file.isOpen() && !m_committed &&
           m_file.write(chunk.data(), chunk.size()) == chunk.size();
}

bool InstallerDownloadFile::commit(QString *error)
{
    if (!m_file.isOpen() || m_committed) {
        if (error)
            *error = QStringLiteral("the file is not open");
        return false;
    }
    QString why;
    // Synced before the rename, or a power loss could leave the final name on incomplete data. The
    // error text is read before close() resets it.
    const bool synced = syncToDisk(m_file);
    if (!synced)
        why = m_file.errorString();
    m_file.close();
    // A rename replaces the name's directory entry, a link's too, and never follows it.
    if (synced && renameOver(m_file.fileName(), m_finalPath, &why)) {
        m_committed = true;
        return true;
    }
    m_file.remove();
    m_created = false;
    if (error)
        *error = why;
    return false;
}

void InstallerDownloadFile::removeLeftovers(const QString &folder, const QString &namePrefix,
                                            const QString &nameSuffix,
                                            std::chrono::seconds minimumAge)
{
    // With "App-" and ".exe", "App-1.2.exe.", 16 hex digits and ".part" match; escaping keeps the
    // dots literal.
    const QRegularExpression temporaryName(QRegularExpression::anchoredPattern(
        QStringLiteral("%1.+%2\\.[0-9a-f]{%3}\\.part")
            .arg(QRegularExpression::escape(namePrefix), QRegularExpression::escape(nameSuffix))
            .arg(randomDigits)));
    // At 12:00 with 3600 seconds, a file modified at 11:30 stays and one from 10:59 goes.
    const QDateTime untouchedSince = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {QStringLiteral("*.part")},
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!temporaryName.match(entry.fileName()).hasMatch() || entry.isSymLink() ||
            !entry.isFile() || entry.lastModified() > untouchedSince)
            continue;
        if (QFile::remove(entry.filePath()))
            qCInfo(lcUpdate).noquote() << "removed an unfinished download:" << entry.filePath();
    }
}
