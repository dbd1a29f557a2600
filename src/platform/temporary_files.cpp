#include "temporary_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

QString temporaryName(const QString &name, QLatin1String suffix)
{
    return QStringLiteral("%1.%2%3")
        .arg(name)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(suffix);
}

bool isTemporaryName(const QString &fileName)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(.+\.[0-9a-f]{16}\.(part|new))")));
    return pattern.match(fileName).hasMatch();
}

QStringList sweepStaleTemporaries(const QString &folder, std::chrono::seconds minimumAge,
                                  QLatin1String prefix)
{
    QStringList deleted;
    if (folder.isEmpty())
        return deleted;
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    // Links are not listed at all: deleting one would be safe, but it is no temporary of ours.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !entry.fileName().startsWith(prefix) ||
            !isTemporaryName(entry.fileName()) || entry.lastModified().toUTC() > staleBefore)
            continue;
        // Should the entry have become a link since, remove() deletes the link, never its target.
        if (QFile::remove(entry.filePath()))
            deleted.append(entry.filePath());
    }
    return deleted;
}
