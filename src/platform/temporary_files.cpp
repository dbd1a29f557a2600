#include "temporary_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <functional>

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

bool isTemporaryNameOf(const QString &fileName, const QString &name, QLatin1String suffix)
{
    constexpr qsizetype digits = 16;
    if (fileName.size() != name.size() + 1 + digits + suffix.size() || !fileName.startsWith(name) ||
        fileName.at(name.size()) != QLatin1Char('.') || !fileName.endsWith(suffix))
        return false;
    const QStringView random = QStringView(fileName).mid(name.size() + 1, digits);
    return std::all_of(random.begin(), random.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

namespace {

// Deletes the plain files directly in `folder` whose names `ours` takes and that were last
// changed at least `minimumAge` ago.
QStringList sweep(const QString &folder, std::chrono::seconds minimumAge,
                  const std::function<bool(const QString &)> &ours)
{
    QStringList deleted;
    if (folder.isEmpty())
        return deleted;
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    // Links are not listed at all: deleting one would be safe, but it is no temporary of ours.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || !ours(entry.fileName()) ||
            entry.lastModified().toUTC() > staleBefore)
            continue;
        // Should the entry have become a link since, remove() deletes the link, never its target.
        if (QFile::remove(entry.filePath()))
            deleted.append(entry.filePath());
    }
    return deleted;
}

} // namespace

QStringList sweepStaleTemporaries(const QString &folder, std::chrono::seconds minimumAge,
                                  QLatin1String prefix)
{
    return sweep(folder, minimumAge, [prefix](const QString &name) {
        return name.startsWith(prefix) && isTemporaryName(name);
    });
}

QStringList sweepStaleTemporariesOf(const QString &path, std::chrono::seconds minimumAge)
{
    const QFileInfo file(path);
    return sweep(file.path(), minimumAge, [name = file.fileName()](const QString &entry) {
        return isTemporaryNameOf(entry, name);
    });
}
