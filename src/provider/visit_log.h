#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <optional>

// One finished guest visit, as the visit log keeps it: the figures an operator bills by and
// checks the printer's media by.
struct VisitRecord
{
    // The kiosk's output mode during the visit.
    enum class Mode
    {
        normal,
        printOnly,
        qrOnly
    };
    // Whether the strip reached the booth service: `none` when the mode does not upload, `queued`
    // when the upload failed and the retry queue took the strip, `no` when it failed and nothing
    // will send it again.
    enum class Upload
    {
        none,
        yes,
        no,
        queued
    };

    // What became of an upload that was tried.
    static Upload uploadOutcome(bool uploaded, bool queued)
    {
        if (uploaded)
            return Upload::yes;
        return queued ? Upload::queued : Upload::no;
    }

    QDateTime time; // when the visit ended; written in UTC
    Mode mode = Mode::normal;
    bool printed = false;
    Upload uploaded = Upload::none;
    qint64 processingMs = 0; // how long the kiosk worked on the visit's pictures

    bool operator==(const VisitRecord &) const = default;
};

// The visits of one order: a JSON-lines file in the order folder, one line per visit, only ever
// appended to.
inline constexpr QLatin1String visitLogName("visits.jsonl");
QString visitLogPath(const QString &orderFolder);

// The record as one line of JSON, without the line end:
// {"time":"2024-03-01T14:30:00.000Z","mode":"normal","printed":true,"uploaded":"yes",
//  "processingMs":1234}
QByteArray encodeVisit(const VisitRecord &record);
// A line read back; nothing when it is not a whole record (a write cut short, an edit).
std::optional<VisitRecord> decodeVisit(QByteArrayView line);

// Appends the record as one line to the log in the order folder (creating the log, not the
// folder) and syncs it to the disk, so a power cut right after keeps it. A line that an earlier
// write left unfinished stays a line of its own: the new record never joins it. False with
// `error` (when given) set on failure.
[[nodiscard]] bool appendVisit(const QString &orderFolder, const VisitRecord &record,
                               QString *error);

// What a reader of the log holds at most: the log is outside data like any file on disk.
struct VisitLogBudget
{
    qint64 maxFileBytes = 64 * 1024 * 1024; // some 400,000 visits
    qint64 maxLineBytes = 4096;
};

struct VisitLogContents
{
    QList<VisitRecord> visits; // in the log's order
    int skippedLines = 0;      // lines that are not a record, or longer than the budget
};

// Reads the log of the order folder; a missing log holds no visits. A line that is not a whole
// record is skipped and counted, whatever it holds; blank lines are ignored. Nothing, with
// `error` (when given) set, when the log cannot be read or is larger than the budget.
std::optional<VisitLogContents> readVisitLog(const QString &orderFolder, QString *error,
                                             const VisitLogBudget &budget = {});

// The totals of one day in the local calendar.
struct DayTotals
{
    QDate day;
    int visits = 0;
    int prints = 0;
    int uploads = 0;       // strips that reached the booth service during the visit
    int failedUploads = 0; // strips that did not, the queued ones included
    int queuedUploads = 0; // of the failed ones, those left to be sent again

    bool operator==(const DayTotals &) const = default;
};

// The visits' totals per local day, earliest day first.
QList<DayTotals> dailyTotals(const QList<VisitRecord> &visits);
