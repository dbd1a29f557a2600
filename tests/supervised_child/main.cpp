// A stand-in for the kiosk under the supervisor in tests: it ticks through the kiosk's own
// SupervisorLink, and each start does what its line of the plan says.
//
//   supervised-child PLAN RECORD
//
// Each start appends one JSON line to RECORD (its process, start time and what the supervisor
// told it) and runs line N of PLAN, N being the number of starts recorded before it (the last
// line once the plan is used up):
//   tick                   ticks until the supervisor asks it to close, then exits with 0
//   exit CODE [after MS]   ticks, then exits with CODE (after 300 ms unless MS is given)
//   abort                  ticks, then aborts after 300 ms (SIGABRT)
//   hang                   ticks, then blocks its UI thread for good after 300 ms
//   worker-wait MS         ticks while a worker thread waits MS, then exits with 0
//   ending CODE [after MS] tells the supervisor after 100 ms that its end is its own, then exits
//                          with CODE (after 300 ms unless MS is given)

#include "health/supervision.h"
#include "health/supervisor_link.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The plan's line for this start, and the start recorded.
QStringList recordStart(const QString &planPath, const QString &recordPath,
                        const SupervisedStart &supervised)
{
    QFile plan(planPath);
    if (!plan.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = plan.readAll().trimmed().split('\n');
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadWrite | QIODevice::Append))
        return {};
    record.seek(0);
    const qsizetype starts = record.readAll().count('\n');
    const QJsonObject line{{QStringLiteral("pid"), QCoreApplication::applicationPid()},
                           {QStringLiteral("startedAt"), QDateTime::currentMSecsSinceEpoch()},
                           {QStringLiteral("supervised"), !supervised.channel.isEmpty()},
                           {QStringLiteral("restartsToday"),
                            supervised.restartsToday ? QJsonValue(*supervised.restartsToday)
                                                     : QJsonValue(QJsonValue::Null)},
                           {QStringLiteral("lastRestart"), supervised.lastRestart},
                           {QStringLiteral("restartsStopped"), supervised.restartsStopped}};
    record.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    record.close();
    const QByteArray step = lines.value(std::min(starts, lines.size() - 1));
    return QString::fromUtf8(step).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: supervised-child PLAN RECORD\n");
        return 2;
    }
    const SupervisedStart supervised =
        SupervisedStart::fromEnvironment(QProcessEnvironment::systemEnvironment());
    const QStringList step = recordStart(arguments.at(1), arguments.at(2), supervised);
    if (step.isEmpty())
        return 2;

    std::unique_ptr<SupervisorLink> link;
    if (!supervised.channel.isEmpty())
        link = std::make_unique<SupervisorLink>(supervised.channel);
    if (link)
        QObject::connect(link.get(), &SupervisorLink::closeRequested, &app,
                         [] { QCoreApplication::exit(0); });

    const QString &what = step.constFirst();
    const auto later = [&app](int ms, auto action) { QTimer::singleShot(ms, &app, action); };
    if (what == QLatin1String("exit")) {
        const int code = step.value(1).toInt();
        const int ms = step.value(2) == QLatin1String("after") ? step.value(3).toInt() : 300;
        later(ms, [code] { QCoreApplication::exit(code); });
    } else if (what == QLatin1String("abort")) {
        later(300, [] { std::abort(); });
    } else if (what == QLatin1String("hang")) {
        later(300, [] {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        });
    } else if (what == QLatin1String("worker-wait")) {
        const int ms = step.value(1).toInt();
        QFuture<void> wait =
            QtConcurrent::run([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        auto *watcher = new QFutureWatcher<void>(&app);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, &app,
                         [] { QCoreApplication::exit(0); });
        watcher->setFuture(wait);
    } else if (what == QLatin1String("ending")) {
        const int code = step.value(1).toInt();
        const int ms = step.value(2) == QLatin1String("after") ? step.value(3).toInt() : 300;
        later(100, [&link] {
            if (link)
                link->tellEnding();
        });
        later(ms, [code] { QCoreApplication::exit(code); });
    } else if (what != QLatin1String("tick")) {
        std::fprintf(stderr, "supervised-child: no such step: %s\n", qUtf8Printable(what));
        return 2;
    }
    return QCoreApplication::exec();
}
