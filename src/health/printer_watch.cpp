#include "printer_watch.h"

#include "platform/file_workers.h"
#include "utility/folder_cleanup.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <qcorofuture.h>

namespace {

using Clock = std::chrono::steady_clock;

qint64 wholeSeconds(Clock::duration age)
{
    return std::chrono::duration_cast<std::chrono::seconds>(age).count();
}

// The files among `names` that lie in the folder now.
QSet<QString> presentIn(const QString &folder, const QStringList &names)
{
    QSet<QString> present;
    for (const QString &name : names)
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            present.insert(name);
    return present;
}

} // namespace

PrinterWatch::PrinterWatch(QString hotFolder, PrinterWatchTimings timings, QObject *parent)
    : QObject(parent), m_hotFolder(std::move(hotFolder)), m_timings(timings)
{
    m_timer.setInterval(m_timings.checkEvery);
    // A look runs on by itself; it throws nothing (stat calls and a set).
    m_timer.callOnTimeout(this, [this] {
        if (!m_looking)
            look();
    });
}

void PrinterWatch::setTimings(PrinterWatchTimings timings)
{
    m_timings = timings;
    m_timer.setInterval(timings.checkEvery);
    judge();
}

void PrinterWatch::notePrint(const QString &fileName)
{
    // A copy under a name already followed replaced that file.
    m_prints.removeIf([&](const Print &print) { return print.fileName == fileName; });
    if (m_prints.size() >= maxFollowedPrints)
        m_prints.removeFirst();
    m_prints.append({fileName, Clock::now(), true});
    if (!m_timer.isActive())
        m_timer.start();
}

QCoro::Task<QStringList> PrinterWatch::clearHotFolder()
{
    QPointer<PrinterWatch> self(this);
    QFuture<QStringList> deleting = FolderCleanup::deleteJpegs(m_hotFolder);
    const QStringList deleted = co_await deleting;
    if (!self)
        co_return deleted;
    const Clock::time_point now = Clock::now();
    // One that had not waited yet tells nothing: the printer may simply not have come to it.
    m_prints.removeIf([&](const Print &print) {
        return print.inFolder && deleted.contains(print.fileName) &&
               now - print.copiedAt < m_timings.waitingAfter;
    });
    for (Print &print : m_prints)
        if (deleted.contains(print.fileName))
            print.inFolder = false;
    judge();
    co_return deleted;
}

QCoro::Task<> PrinterWatch::look()
{
    QPointer<PrinterWatch> self(this);
    QStringList lookedFor;
    for (const Print &print : std::as_const(m_prints))
        if (print.inFolder)
            lookedFor.append(print.fileName);
    if (lookedFor.isEmpty()) // only prints cleared away unprinted: their ages alone change
        co_return judge();
    m_looking = true;
    // A few stat calls, off the UI thread all the same: the hot folder may lie on a slow drive.
    QFuture<QSet<QString>> looking = FileWorkers::run(
        [folder = m_hotFolder, lookedFor] { return presentIn(folder, lookedFor); });
    const QSet<QString> present = co_await looking;
    if (!self)
        co_return;
    m_looking = false;
    // Gone by itself: the printing software took it. Those cleared meanwhile are marked already.
    const qsizetype before = m_prints.size();
    m_prints.removeIf([&](const Print &print) {
        return print.inFolder && lookedFor.contains(print.fileName) &&
               !present.contains(print.fileName);
    });
    // The printer prints again: what the kiosk cleared away unprinted before says no more.
    if (m_prints.size() < before)
        m_prints.removeIf([](const Print &print) { return !print.inFolder; });
    judge();
}

HotFolderStatus PrinterWatch::status() const
{
    HotFolderStatus status;
    const Clock::time_point now = Clock::now();
    for (const Print &print : m_prints) {
        const Clock::duration age = now - print.copiedAt;
        if (age < m_timings.waitingAfter)
            continue;
        ++status.waiting;
        status.oldestAgeSeconds = std::max(status.oldestAgeSeconds.value_or(0), wholeSeconds(age));
        status.stalled = status.stalled || age > m_timings.stalledAfter;
    }
    return status;
}

void PrinterWatch::judge()
{
    if (m_prints.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    const HotFolderStatus now = status();
    const State state = now.stalled       ? State::stalled
                        : now.waiting > 0 ? State::waiting
                                          : State::fine;
    if (state == m_state)
        return;
    m_state = state;
    logChange(now);
    emit stateChanged(state);
}

void PrinterWatch::logChange(const HotFolderStatus &status) const
{
    const qint64 oldest = status.oldestAgeSeconds.value_or(0);
    QString line;
    switch (m_state) {
    case State::fine:
        line = QStringLiteral("Printer fine: the prints are taken from the hot folder");
        break;
    case State::waiting:
        line = QStringLiteral("Printer waiting: %1 print(s) not taken from the hot folder %2 s "
                              "after the copy, the oldest copied %3 s ago")
                   .arg(status.waiting)
                   .arg(wholeSeconds(m_timings.waitingAfter))
                   .arg(oldest);
        break;
    case State::stalled:
        line = QStringLiteral("Printer stalled: %1 print(s) not taken from the hot folder, the "
                              "oldest copied %2 s ago: check the paper, the ribbon, the door and "
                              "that the printing software runs")
                   .arg(status.waiting)
                   .arg(oldest);
        break;
    }
    qCInfo(lcPrinter).noquote() << stateName(m_state) << "-" << status.waiting
                                << "print(s) waiting, the oldest for" << oldest << "s";
    KioskLog::line(line);
}

QString PrinterWatch::stateName(State state)
{
    switch (state) {
    case State::fine:
        return QStringLiteral("fine");
    case State::waiting:
        return QStringLiteral("waiting");
    case State::stalled:
        return QStringLiteral("stalled");
    }
    return {};
}
