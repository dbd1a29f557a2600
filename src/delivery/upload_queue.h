#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// One strip that the booth service has not stored yet.
struct PendingUpload
{
    QString eventId;
    QString fileName;       // the name on the service, which is also the strip's own file name
    QString stripPath;      // absolute
    QDateTime firstFailure; // UTC
    int attempts = 0;       // sends that failed, the first one included
    // Sends in a row that the service refused with an answer that will not change by trying
    // again (a bad request, no such event, a photo too large or not a JPEG to it), and the last
    // such status; the guest's own upload is the first send. After `refusalsBeforeGivingUp` of
    // them the kiosk leaves the entry alone: it stays in the queue, marked refused, for the
    // operator to send by hand. So a service that refuses a strip sees it that many times.
    int refusals = 0;
    int refusedStatus = 0;

    static constexpr int refusalsBeforeGivingUp = 3;
    bool isRefused() const { return refusals >= refusalsBeforeGivingUp; }
    // Whether an answer with this status will be the same at every try.
    static bool isLastingRefusal(int status)
    {
        return status == 400 || status == 404 || status == 413 || status == 415;
    }

    bool operator==(const PendingUpload &) const = default;
    // The same photo of the same event, whatever its attempts.
    bool isSameUpload(const PendingUpload &other) const
    {
        return eventId == other.eventId && fileName == other.fileName;
    }
};

// What a reading of the queue found.
struct UploadQueueContents
{
    QList<PendingUpload> entries;
    // Lines that were skipped and why, the bytes left past the read budget: one text each, for
    // the log. Bounded: after the first few skipped lines one text counts the rest.
    QStringList problems;
    // Lines kept with an optional field that was bad and is taken as absent: one text each, for
    // the log, bounded in the same way. Such a line holds its entry all the same.
    QStringList notes;
    // The queue's bytes past the read budget, left in the file for a later reading once the
    // entries before them are gone.
    qint64 unreadBytes = 0;
    QString error; // the queue could not be read or written; nothing else is set then

    bool ok() const { return error.isEmpty(); }
};

// The uploads of one order folder that failed and wait for another try: the JSON-lines file
// "pending-uploads.jsonl" in the order folder, one entry per line. It is shared by the kiosk and
// `fennictl upload`, so every reading and writing happens under the queue's file lock, which is
// held only for the file operation itself. An append is synced to the disk before it returns;
// a change of entries rewrites the whole file through a temporary file and a rename, so a power
// cut leaves the old queue or the new one.
//
// The file is outside data: it is read up to `maxFileBytes` (the rest stays in the file for
// later), a line longer than `maxLineBytes` or one that is not a valid entry is skipped and
// reported, and the entries around it are kept. A bad optional counter (the refusals) costs no
// entry: it is taken as absent and noted.
class UploadQueue
{
public:
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;
    static constexpr qint64 maxLineBytes = 16 * 1024;
    static constexpr qsizetype maxNameLength = 255;
    static constexpr qsizetype maxPathLength = 4096;
    static constexpr int maxAttempts = 1000000;

    explicit UploadQueue(QString orderFolder,
                         std::chrono::milliseconds lockWait = std::chrono::seconds(2));

    static QString fileName() { return QStringLiteral("pending-uploads.jsonl"); }
    QString filePath() const;
    QString lockPath() const;
    const QString &orderFolder() const { return m_orderFolder; }

    // Why the entry cannot be kept, or an empty text when it can: the event id and the file name
    // must each be a plain name (one path segment of printable characters, not "." or ".."),
    // the strip path absolute and ending in that file name, the time valid, the attempts sane.
    static QString refusal(const PendingUpload &entry);

    // Adds the entry at the end of the queue and syncs it to the disk. False with `error` set
    // when the entry is refused or cannot be written.
    [[nodiscard]] bool append(const PendingUpload &entry, QString *error) const;
    // The entries in the file, in order.
    UploadQueueContents read() const;
    // Reads the queue, lets `change` edit its entries and, when they changed or lines were
    // skipped, writes them back without the skipped lines (the bytes past the budget follow as
    // they were); an empty queue removes the file. Returns the entries after the change.
    UploadQueueContents update(const std::function<void(QList<PendingUpload> &)> &change) const;

private:
    QString m_orderFolder;
    std::chrono::milliseconds m_lockWait;
};
