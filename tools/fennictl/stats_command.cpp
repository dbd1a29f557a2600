/*
 * Prints an order's visit statistics as a table of days with a total, followed by the present
 * state of its upload queue. The figures come from two sources read one after the other: the visit
 * log, which gives the table and the sentence on failed uploads, and the queue, which gives the
 * last line. A log that cannot be read ends the command with exit code 1, whereas an unreadable
 * queue is only reported, since the table has been printed by then.
 */
#include "stats_command.h"

#include "delivery/upload_queue.h"
#include "provider/visit_log.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl stats: %s\n", qUtf8Printable(message));
    return 1;
}

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

// One row of the table: a label, then the five columns right-aligned under their headings.
QString row(const QString &label, const QStringList &cells)
{
    // Both paddings widen but never cut. An ISO date takes 10 of the 12 characters, and a number
    // longer than 9 digits pushes the rest of its row to the right instead of losing digits.
    QString line = label.leftJustified(12);
    for (const QString &cell : cells)
        line += cell.rightJustified(9);
    return line;
}

// Turns a day's or the total's counts into cells for the overload above. Their order must match
// the headings that runStatsCommand prints.
QString row(const QString &label, const DayTotals &totals)
{
    QStringList cells;
    for (const int count :
         {totals.visits, totals.prints, totals.uploads, totals.failedUploads, totals.queuedUploads})
        cells.append(QString::number(count));
    return row(label, cells);
}

// The failed uploads of all days in words: the queued ones are among them, not beside them,
// and are what was handed to the queue then, not what waits in it now.
QString failedUploads(const DayTotals &total)
{
    if (total.failedUploads == 0)
        return QStringLiteral("uploads that failed during the visits: none");
    // Subtracting works because the queued uploads are a part of the failed ones: 5 failed and 3
    // queued give "3 of them handed to the upload queue, 2 not".
    const QString handed =
        total.queuedUploads == total.failedUploads
            ? QStringLiteral("all of them handed to the upload queue")
            : QStringLiteral("%1 of them handed to the upload queue, %2 not")
                  .arg(QString::number(total.queuedUploads),
                       QString::number(total.failedUploads - total.queuedUploads));
    return QStringLiteral("uploads that failed during the visits: %1 (%2)")
        .arg(QString::number(total.failedUploads), handed);
}

} // namespace

const CommandHelp statsHelp{
    .name = "stats",
    .arguments = "ORDER_FOLDER",
    .summary = "visits, prints and uploads per day from the order's visit log,\n"
               "and the strips its upload queue holds now",
};

int runStatsCommand(const QStringList &arguments)
{
    if (asksForHelp(arguments))
        return printHelp(statsHelp);
    if (arguments.size() != 2)
        return fail(QStringLiteral("usage: fennictl stats ORDER_FOLDER"));
    const QString orderFolder = arguments.at(1);
    if (!QFileInfo(orderFolder).isDir())
        return fail(QStringLiteral("no order folder %1").arg(orderFolder));

    QString error;
    const std::optional<VisitLogContents> log = readVisitLog(orderFolder, &error);
    if (!log)
        return fail(error);

    print(QStringLiteral("visits in %1, by local day").arg(visitLogPath(orderFolder)));
    print(row(QStringLiteral("day"),
              {QStringLiteral("visits"), QStringLiteral("prints"), QStringLiteral("uploads"),
               QStringLiteral("failed"), QStringLiteral("queued")}));
    // Sums the same five counts that row prints; a count added to the table has to be added in the
    // loop too, or its total stays at its initial value. The day of this object is left unset, as
    // its row is labelled "total".
    DayTotals total;
    for (const DayTotals &day : dailyTotals(log->visits)) {
        print(row(day.day.toString(Qt::ISODate), day));
        total.visits += day.visits;
        total.prints += day.prints;
        total.uploads += day.uploads;
        total.failedUploads += day.failedUploads;
        total.queuedUploads += day.queuedUploads;
    }
    print(row(QStringLiteral("total"), total));
    print(QStringLiteral("failed: uploads that did not reach the booth service during the visit; "
                         "queued: of those, the ones then handed to the upload queue, which a "
                         "strip leaves once sent"));
    print(failedUploads(total));
    // Tells the operator how many lines of the log are not part of the figures above.
    print(QStringLiteral("skipped lines: %1").arg(log->skippedLines));

    // What the queue holds now: the log tells what happened during each visit, not since.
    const UploadQueueContents queue = UploadQueue(orderFolder).read();
    if (!queue.ok()) {
        print(QStringLiteral("upload queue: cannot be read (%1)").arg(queue.error));
        return 0;
    }
    // Refused entries are still in the queue's list, so they are counted here and taken off its
    // size below: 7 entries with 2 refused print as 5 waiting and 2 refused.
    const auto refused =
        std::count_if(queue.entries.cbegin(), queue.entries.cend(),
                      [](const PendingUpload &entry) { return entry.isRefused(); });
    // The closing remark warns that both numbers may be too low, because bytes were left unread or
    // the queue had problems.
    print(QStringLiteral("upload queue now: %1 waiting to be sent again, %2 refused by the "
                         "service (not sent again until sent by hand with fennictl upload)%3")
              .arg(QString::number(queue.entries.size() - refused), QString::number(refused),
                   (queue.unreadBytes > 0 || !queue.problems.isEmpty())
                       ? QStringLiteral("; the queue was not read whole")
                       : QString()));
    return 0;
}
