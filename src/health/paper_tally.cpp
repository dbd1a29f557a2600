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
    // The count runs on by itself and catches what it throws.
    if (!m_dataFolder.isEmpty())
        count();
}

QCoro::Task<> PaperTally::count()
{
    QPointer<PaperTally> self(this);
    QFuture<Counted> counting = QtConcurrent::run(m_worker, [folder = m_dataFolder] {
        Counted counted;
        try {
            counted.ok = PaperCount(folder).countPrint(&counted.error, &counted.after);
        } catch (const std::exception &error) {
            counted.error = QString::fromUtf8(error.what());
        }
        return counted;
    });
    const Counted counted = co_await counting;
    if (!self)
        co_return;
    if (!counted.ok) {
        if (counted.error != m_problem)
            qCWarning(lcPrinter).noquote()
                << "the print is not counted off the roll:" << counted.error;
        m_problem = counted.error;
        co_return;
    }
    m_problem.clear();
    const PaperReading &after = counted.after;
    if (after.state != PaperReading::State::counted)
        co_return;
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
