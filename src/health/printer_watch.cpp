#include "printer_watch.h"

#include "platform/file_workers.h"
#include "utility/folder_cleanup.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QFileInfo>
#include <QMutex>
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

// The names of the prints a clearing leaves where they are. The UI thread changes them, the
// cleanup thread asks right before each deletion: a print announced before its copy is never
// deleted by a clearing that was asked for earlier but comes to the file only now.
class PrinterWatch::KeptNames
{
public:
    void keep(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_names.insert(name);
    }
    void release(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_names.remove(name);
    }
    bool contains(const QString &name) const
    {
        QMutexLocker lock(&m_mutex);
        return m_names.contains(name);
    }

private:
    mutable QMutex m_mutex;
    QSet<QString> m_names;
};

PrinterWatch::PrinterWatch(QString hotFolder, PrinterWatchTimings timings, QObject *parent)
    : QObject(parent), m_hotFolder(std::move(hotFolder)), m_timings(timings),
      m_kept(std::make_shared<KeptNames>())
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

void PrinterWatch::noteCopying(const QString &fileName)
{
    m_kept->keep(fileName);
}

void PrinterWatch::notePrint(const QString &fileName)
{
    // A copy under a name already followed replaced that file.
    m_prints.removeIf([&](const Print &print) { return print.fileName == fileName; });
    if (m_prints.size() >= maxFollowedPrints)
        m_kept->release(m_prints.takeFirst().fileName);
    m_prints.append({fileName, Clock::now(), QDateTime::currentDateTimeUtc()});
    m_kept->keep(fileName);
    if (!m_timer.isActive())
        m_timer.start();
    if (!m_copyFailure)
        return;
    m_copyFailure.reset();
    qCInfo(lcPrinter) << "copying into the hot folder works again";
    KioskLog::line(QStringLiteral("Hot folder fine: prints are copied into it again"));
    emit copyingChanged(false);
}

void PrinterWatch::noteCopyFailed(const QString &fileName, const QString &cause)
{
    const bool followed = std::any_of(m_prints.cbegin(), m_prints.cend(), [&](const Print &print) {
        return print.fileName == fileName && !print.cleared;
    });
    if (!followed)
        m_kept->release(fileName);
    if (m_copyFailure == cause)
        return;
    m_copyFailure = cause;
    qCWarning(lcPrinter).noquote() << "copying into the hot folder fails:" << cause;
    KioskLog::line(QStringLiteral("Hot folder failing: %1: PRINT fails until the kiosk can write "
                                  "there")
                       .arg(cause));
    emit copyingChanged(true);
}

QCoro::Task<QStringList> PrinterWatch::clearHotFolder()
{
    QPointer<PrinterWatch> self(this);
    ++m_clearingsUnderway;
    ++m_clearingsBegun;
    // Judged by now: a print older than its stall threshold goes as one the printer never took.
    const Clock::time_point now = Clock::now();
    for (const Print &print : std::as_const(m_prints))
        if (!print.cleared && now - print.copiedAt > m_timings.stalledAfter)
            m_kept->release(print.fileName);
    QFuture<QStringList> deleting = FolderCleanup::deleteJpegs(
        m_hotFolder, [kept = m_kept](const QString &name) { return kept->contains(name); });
    const QStringList deleted = co_await deleting;
    if (!self)
        co_return deleted;
    --m_clearingsUnderway;
    const QSet<QString> gone(deleted.cbegin(), deleted.cend());
    const Clock::time_point clearedAt = Clock::now();
    QList<Print> unprinted;
    for (Print &print : m_prints) {
        if (print.cleared || !gone.contains(print.fileName))
            continue;
        print.cleared = true;
        unprinted.append(print);
    }
    for (const Print &print : std::as_const(unprinted)) {
        const qint64 age = wholeSeconds(clearedAt - print.copiedAt);
        qCWarning(lcPrinter).noquote() << "print deleted unprinted:" << print.fileName
                                       << "- not taken by the printer" << age << "s after its copy";
        KioskLog::line(QStringLiteral("Print deleted unprinted: %1 lay in the hot folder %2 s and "
                                      "the printer did not take it")
                           .arg(print.fileName)
                           .arg(age));
    }
    judge();
    for (const Print &print : std::as_const(unprinted))
        emit printDeletedUnprinted(print.fileName, print.copiedAtUtc);
    co_return deleted;
}

QCoro::Task<> PrinterWatch::look()
{
    QPointer<PrinterWatch> self(this);
    // A clearing under way may be deleting followed prints: what a look saw go would tell nothing.
    if (m_clearingsUnderway > 0)
        co_return judge();
    QStringList lookedFor;
    for (const Print &print : std::as_const(m_prints))
        if (!print.cleared)
            lookedFor.append(print.fileName);
    if (lookedFor.isEmpty()) // only prints cleared away unprinted: their ages alone change
        co_return judge();
    m_looking = true;
    const quint64 clearingsBefore = m_clearingsBegun;
    // A few stat calls, off the UI thread all the same: the hot folder may lie on a slow drive.
    QFuture<QSet<QString>> looking = FileWorkers::run(
        [folder = m_hotFolder, lookedFor] { return presentIn(folder, lookedFor); });
    const QSet<QString> present = co_await looking;
    if (!self)
        co_return;
    m_looking = false;
    // A clearing began meanwhile: a print missing now may be its doing, so the look says nothing.
    if (m_clearingsBegun != clearingsBefore)
        co_return judge();
    // Gone by itself: the printing software took it.
    const qsizetype before = m_prints.size();
    m_prints.removeIf([&](const Print &print) {
        const bool taken = !print.cleared && lookedFor.contains(print.fileName) &&
                           !present.contains(print.fileName);
        if (taken)
            m_kept->release(print.fileName);
        return taken;
    });
    // The printer prints again: what the kiosk cleared away unprinted before says no more.
    if (m_prints.size() < before)
        m_prints.removeIf([](const Print &print) { return print.cleared; });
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
    status.failing = m_copyFailure.has_value();
    status.error = m_copyFailure.value_or(QString());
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
