/*
 * Runs each change to the paper count on the worker pool and logs what comes of it. The two public
 * methods only pick a step and start change(), which hands that step a PaperCount on the data
 * folder and awaits the result. A failure is then logged and remembered, while a print made is
 * checked for passing a mark.
 */
#include "paper_tally.h"

#include "health/paper_count.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QPointer>
#include <QtConcurrent>
#include <qcorofuture.h>

namespace {

struct Counted
{
    bool ok = false;
    QString error;
    PaperReading after;
};

} // namespace

PaperTally::PaperTally(QString dataFolder, QThreadPool *worker, QObject *parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_worker(worker)
{}

void PaperTally::countPrint()
{
    // The change runs on by itself and catches what it throws.
    if (!m_dataFolder.isEmpty())
        change(Change::printMade, [](const PaperCount &count, QString *error, PaperReading *after) {
            return count.countPrint(error, after);
        });
}

void PaperTally::givePrintBack(const QDateTime &countedAt)
{
    if (!m_dataFolder.isEmpty())
        change(Change::printGivenBack,
               [countedAt](const PaperCount &count, QString *error, PaperReading *after) {
                   return count.givePrintBack(countedAt, error, after);
               });
}

QCoro::Task<> PaperTally::change(Change kind, Step step)
{
    // The tally may be destroyed while the worker counts, so no member is touched after the wait
    // until this is checked.
    QPointer<PaperTally> self(this);
    // The folder and the step are copied into the lambda: the worker never reaches into the tally.
    QFuture<Counted> counting = QtConcurrent::run(m_worker, [folder = m_dataFolder, step] {
        Counted counted;
        try {
            counted.ok = step(PaperCount(folder), &counted.error, &counted.after);
        } catch (const std::exception &error) {
            // `ok` is still false here, so a throw is handled below like a failure the step
            // reports.
            counted.error = QString::fromUtf8(error.what());
        }
        return counted;
    });
    const Counted counted = co_await counting;
    if (!self)
        co_return;
    if (!counted.ok) {
        // The same cause in a row is logged once; a success clears it, so a later failure is
        // logged anew.
        if (counted.error != m_problem)
            qCWarning(lcPrinter).noquote()
                << (kind == Change::printMade ? "the print is not counted off the roll:"
                                              : "the print is not given back to the roll:")
                << counted.error;
        m_problem = counted.error;
        co_return;
    }
    m_problem.clear();
    const PaperReading &after = counted.after;
    // The marks are news as the prints made pass them, not as a print given back goes under one.
    if (after.state != PaperReading::State::counted || kind != Change::printMade)
        co_return;
    // No earlier reading is stored: the one before this print is the same with one print less. If
    // 91 prints are low and 90 are not, the 91st logs the line; at the 92nd both readings are low
    // and nothing is logged.
    PaperReading before = after;
    --before.printed;
    if (after.isLow() && !before.isLow())
        KioskLog::line(QStringLiteral("Paper low: %1 of %2 prints left; have a fresh roll at hand")
                           .arg(after.left().value_or(0))
                           .arg(after.roll));
    else if (after.isOverdrawn() && !before.isOverdrawn())
        KioskLog::line(QStringLiteral("Paper count unknown: %1 prints made from a roll of %2; "
                                      "record the roll put in with fennictl printer loaded N")
                           .arg(after.printed)
                           .arg(after.roll));
}
