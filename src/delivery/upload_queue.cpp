#include "upload_queue.h"

#include "platform/durable_file.h"
#include "platform/file_lock.h"
#include "platform/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Skipped lines reported one by one; past them, one text counts the rest, so a file of garbage
// cannot flood the log.
constexpr int reportedSkips = 10;
constexpr qint64 copyChunkBytes = 64 * 1024;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// One path segment a service address or a folder cannot be steered by.
QString nameRefusal(const char *what, const QString &name)
{
    const QString field = QString::fromLatin1(what);
    if (name.isEmpty())
        return field + QStringLiteral(" is empty");
    if (name.size() > UploadQueue::maxNameLength)
        return field +
               QStringLiteral(" is longer than %1 characters").arg(UploadQueue::maxNameLength);
    if (name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        hasControlCharacter(name))
        return field + QStringLiteral(" is not a plain name");
    return {};
}

QJsonObject toJson(const PendingUpload &entry)
{
    QJsonObject object{
        {QStringLiteral("eventId"), entry.eventId},
        {QStringLiteral("fileName"), entry.fileName},
        {QStringLiteral("stripPath"), entry.stripPath},
        {QStringLiteral("firstFailure"), entry.firstFailure.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("attempts"), entry.attempts}};
    // Only on entries the service has refused, so other lines stay as they always were.
    if (entry.refusals > 0) {
        object.insert(QStringLiteral("refusals"), entry.refusals);
        object.insert(QStringLiteral("refusedStatus"), entry.refusedStatus);
    }
    return object;
}

// A whole number from 0 to `most` under `key`, 0 when the key is absent; nothing when it is
// something else.
std::optional<int> countAt(const QJsonObject &object, const char *key, int most, bool required)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() && !required)
        return 0;
    const double count = value.toDouble(-1);
    if (!value.isDouble() || count != std::floor(count) || count < 0 || count > most)
        return std::nullopt;
    return int(count);
}

QByteArray toLine(const PendingUpload &entry)
{
    return QJsonDocument(toJson(entry)).toJson(QJsonDocument::Compact) + '\n';
}

// The entry on one line of the file, or why the line is none. An optional counter that is not a
// whole number in its range is taken as absent, so the strip keeps its place in the queue; what
// was taken so is added to `notes`.
std::optional<PendingUpload> fromLine(QByteArrayView line, QString *why, QStringList *notes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not JSON (%1)").arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        *why = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    for (const char *key : {"eventId", "fileName", "stripPath", "firstFailure"}) {
        if (!object.value(QLatin1String(key)).isString()) {
            *why = QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key));
            return std::nullopt;
        }
    }
    const QString outOfRange = QStringLiteral("\"%1\" is not a whole number in its range");
    const std::optional<int> attempts = countAt(object, "attempts", UploadQueue::maxAttempts, true);
    if (!attempts) {
        *why = outOfRange.arg(QLatin1String("attempts"));
        return std::nullopt;
    }
    auto optionalCount = [&](const char *key, int most) {
        const std::optional<int> count = countAt(object, key, most, false);
        if (!count)
            *notes << outOfRange.arg(QLatin1String(key)) + QStringLiteral(", taken as absent");
        return count.value_or(0);
    };
    const int refusals = optionalCount("refusals", UploadQueue::maxAttempts);
    const int refusedStatus = optionalCount("refusedStatus", 999);
    PendingUpload entry{
        object.value(QLatin1String("eventId")).toString(),
        object.value(QLatin1String("fileName")).toString(),
        object.value(QLatin1String("stripPath")).toString(),
        QDateTime::fromString(object.value(QLatin1String("firstFailure")).toString(),
                              Qt::ISODateWithMs)
            .toUTC(),
        *attempts,
        refusals,
        refusedStatus};
    *why = UploadQueue::refusal(entry);
    if (!why->isEmpty())
        return std::nullopt;
    return entry;
}

// The queue's lock for the length of one file operation. Its holders keep it for milliseconds,
// so a taken lock is waited for, up to the queue's lock wait. The lock file goes with the lock.
class QueueLock
{
public:
    ~QueueLock() { m_lock.removeAndRelease(); }

    bool take(const QString &path, std::chrono::milliseconds wait, QString *error)
    {
        return m_lock.acquire(path, wait, error);
    }

private:
    FileLock m_lock;
};

// A queue file that is there must be a plain file: a link or a FIFO in its place is not read.
bool isReadablePlace(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return fail(error, QStringLiteral("%1 is not a plain file").arg(path));
    return true;
}

struct QueueFile
{
    UploadQueueContents contents;
    qint64 unreadFrom = -1; // where the bytes past the budget begin, -1 when all was read
    int skipped = 0;        // lines of the part read that hold no entry
};

QueueFile readQueueFile(const QString &path)
{
    QueueFile queue;
    UploadQueueContents &contents = queue.contents;
    if (!isReadablePlace(path, &contents.error))
        return queue;
    QFile file(path);
    if (!file.exists())
        return queue;
    if (!file.open(QIODevice::ReadOnly)) {
        contents.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return queue;
    }
    const qint64 size = file.size();
    QByteArray bytes = file.read(std::min(size, UploadQueue::maxFileBytes));
    if (size > UploadQueue::maxFileBytes) {
        // Read up to the last whole line within the budget; the rest waits in the file. A line
        // that fills the whole budget is cut there: no entry is that long, and the rest of it
        // is skipped in its turn, so the queue behind it is reached all the same.
        const qint64 lastLineEnd = bytes.lastIndexOf('\n') + 1;
        queue.unreadFrom = lastLineEnd > 0 ? lastLineEnd : bytes.size();
        bytes.truncate(queue.unreadFrom);
        contents.unreadBytes = size - queue.unreadFrom;
        contents.problems << QStringLiteral("%1 bytes past the first %2 are left for later")
                                 .arg(QString::number(contents.unreadBytes),
                                      QString::number(UploadQueue::maxFileBytes));
    }

    int &skipped = queue.skipped;
    auto skip = [&](qsizetype lineNumber, const QString &why) {
        if (++skipped <= reportedSkips)
            contents.problems
                << QStringLiteral("line %1 skipped: %2").arg(QString::number(lineNumber), why);
    };
    int noted = 0; // lines kept with a field taken as absent
    auto note = [&](qsizetype lineNumber, const QStringList &what) {
        if (++noted <= reportedSkips)
            contents.notes << QStringLiteral("line %1: %2")
                                  .arg(QString::number(lineNumber),
                                       what.join(QStringLiteral("; ")));
    };
    qsizetype lineNumber = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size(); // a last line cut short by a power cut
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start).trimmed();
        start = end + 1;
        ++lineNumber;
        if (line.isEmpty())
            continue;
        if (line.size() > UploadQueue::maxLineBytes) {
            skip(lineNumber, QStringLiteral("longer than %1 bytes").arg(UploadQueue::maxLineBytes));
            continue;
        }
        QString why;
        QStringList notes;
        if (std::optional<PendingUpload> entry = fromLine(line, &why, &notes)) {
            contents.entries << *entry;
            if (!notes.isEmpty())
                note(lineNumber, notes);
        } else {
            skip(lineNumber, why);
        }
    }
    if (skipped > reportedSkips)
        contents.problems << QStringLiteral("%1 more lines skipped").arg(skipped - reportedSkips);
    if (noted > reportedSkips)
        contents.notes << QStringLiteral("%1 more lines with a field taken as absent")
                              .arg(noted - reportedSkips);
    return queue;
}

// The entries, then the bytes of `source` from `from` on, into a new file that replaces `path`.
bool writeWithTail(const QString &path, const QByteArray &head, const QString &source, qint64 from,
                   QString *error)
{
    QFile out(temporaryName(path));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(error, out.errorString());
    QFile in(source);
    QString writeError;
    bool written =
        in.open(QIODevice::ReadOnly) && in.seek(from) && writeAll(out, head, &writeError);
    while (written && !in.atEnd()) {
        const QByteArray chunk = in.read(copyChunkBytes);
        written = !chunk.isEmpty() && writeAll(out, chunk, &writeError);
    }
    written = written && syncToDisk(out, &writeError);
    if (in.error() != QFile::NoError)
        writeError = in.errorString();
    in.close(); // it is `path` itself, and Windows replaces no file that is open
    out.close();
    if (written && renameOver(out.fileName(), path, error))
        return true;
    out.remove();
    return written ? false : fail(error, writeError); // renameOver has told why
}

bool writeQueueFile(const QString &path, const QList<PendingUpload> &entries, qint64 unreadFrom,
                    QString *error)
{
    if (entries.isEmpty() && unreadFrom < 0) {
        QFile file(path);
        return !file.exists() || file.remove() || fail(error, file.errorString());
    }
    QByteArray bytes;
    for (const PendingUpload &entry : entries)
        bytes += toLine(entry);
    if (unreadFrom < 0)
        return replaceFile(path, bytes, true, error);
    return writeWithTail(path, bytes, path, unreadFrom, error);
}

} // namespace

UploadQueue::UploadQueue(QString orderFolder, std::chrono::milliseconds lockWait)
    : m_orderFolder(std::move(orderFolder)), m_lockWait(lockWait)
{}

QString UploadQueue::filePath() const
{
    return m_orderFolder + QLatin1Char('/') + fileName();
}

QString UploadQueue::lockPath() const
{
    return m_orderFolder + QStringLiteral("/pending-uploads.lock");
}

QString UploadQueue::refusal(const PendingUpload &entry)
{
    if (QString why = nameRefusal("the event id", entry.eventId); !why.isEmpty())
        return why;
    if (QString why = nameRefusal("the file name", entry.fileName); !why.isEmpty())
        return why;
    if (entry.stripPath.size() > maxPathLength || hasControlCharacter(entry.stripPath) ||
        !QDir::isAbsolutePath(entry.stripPath) ||
        QFileInfo(entry.stripPath).fileName() != entry.fileName)
        return QStringLiteral("the strip path is not an absolute path ending in the file name");
    if (!entry.firstFailure.isValid())
        return QStringLiteral("the time of the first failure is not a valid time");
    if (entry.attempts < 0 || entry.attempts > maxAttempts)
        return QStringLiteral("the attempts are not from 0 to %1").arg(maxAttempts);
    return {};
}

bool UploadQueue::append(const PendingUpload &entry, QString *error) const
{
    if (const QString why = refusal(entry); !why.isEmpty())
        return fail(error, QStringLiteral("refused: ") + why);
    if (!QFileInfo(m_orderFolder).isDir())
        return fail(error, QStringLiteral("the order folder %1 is not there").arg(m_orderFolder));
    QueueLock lock;
    if (!lock.take(lockPath(), m_lockWait, error) || !isReadablePlace(filePath(), error))
        return false;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadWrite))
        return fail(error, file.errorString());
    const qint64 size = file.size();
    QByteArray bytes = toLine(entry);
    // A last line cut short by a power cut stays a line of its own, never the start of this one.
    char last = '\n';
    if (size > 0 && !(file.seek(size - 1) && file.getChar(&last)))
        return fail(error, file.errorString());
    if (last != '\n')
        bytes.prepend('\n');
    if (!file.seek(size))
        return fail(error, file.errorString());
    return writeAll(file, bytes, error) && syncToDisk(file, error);
}

UploadQueueContents UploadQueue::read() const
{
    // Nothing queued: no lock needed (and no lock file made).
    if (!QFileInfo::exists(filePath()) && !QFileInfo(filePath()).isSymLink())
        return {};
    QueueLock lock;
    UploadQueueContents failed;
    if (!lock.take(lockPath(), m_lockWait, &failed.error))
        return failed;
    return readQueueFile(filePath()).contents;
}

UploadQueueContents
UploadQueue::update(const std::function<void(QList<PendingUpload> &)> &change) const
{
    if (!QFileInfo::exists(filePath()) && !QFileInfo(filePath()).isSymLink())
        return {};
    QueueLock lock;
    UploadQueueContents failed;
    if (!lock.take(lockPath(), m_lockWait, &failed.error))
        return failed;
    QueueFile queue = readQueueFile(filePath());
    if (!queue.contents.ok())
        return queue.contents;
    QList<PendingUpload> entries = queue.contents.entries;
    change(entries);
    // Skipped lines are dropped here too, so the queue behind them comes within the budget.
    if (entries == queue.contents.entries && queue.skipped == 0)
        return queue.contents;
    if (!writeQueueFile(filePath(), entries, queue.unreadFrom, &failed.error))
        return failed;
    queue.contents.entries = entries;
    return queue.contents;
}
