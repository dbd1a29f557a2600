// The supervisor as a real process over real kiosk stand-ins (supervised-child, which ticks
// through the kiosk's own SupervisorLink), and the kiosk's end of the channel on its own.

#include "health/supervision.h"
#include "health/supervisor_link.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>

namespace {

bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Ended and waiting to be reaped by its parent (or by init, for an orphan).
bool processIsZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) == "Z";
}

// One supervisor over the test child, in a folder of its own.
struct SupervisedRun
{
    QTemporaryDir dir;
    QProcess supervisor;
    QString output;

    void start(const QStringList &plan, const QStringList &options)
    {
        QFile planFile(dir.filePath(QStringLiteral("plan")));
        QVERIFY(planFile.open(QIODevice::WriteOnly));
        planFile.write(plan.join(QLatin1Char('\n')).toUtf8() + '\n');
        planFile.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.remove(QString::fromLatin1(Supervision::channelVariable));
        supervisor.setProcessEnvironment(environment);
        supervisor.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&supervisor, &QProcess::readyRead, &supervisor,
                         [this] { output += QString::fromUtf8(supervisor.readAll()); });
        supervisor.start(QStringLiteral(SUPERVISOR_BINARY),
                         QStringList{QStringLiteral("--kiosk"), QStringLiteral(CHILD_BINARY)} +
                             options +
                             QStringList{QStringLiteral("--"), planFile.fileName(),
                                         dir.filePath(QStringLiteral("record"))});
        QVERIFY(supervisor.waitForStarted());
    }

    // What each start of the child recorded, in order.
    QList<QJsonObject> starts() const
    {
        QFile record(dir.filePath(QStringLiteral("record")));
        QList<QJsonObject> lines;
        if (!record.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : record.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        return lines;
    }

    qint64 pidOfStart(int index) const
    {
        return qint64(starts().value(index).value(QStringLiteral("pid")).toDouble());
    }

    bool waitForEnd()
    {
        if (!supervisor.waitForFinished(60000))
            return false;
        output += QString::fromUtf8(supervisor.readAll());
        return true;
    }

    // The supervisor's log lines, read back from its file (its output has the child's too).
    QStringList logLines() const
    {
        QStringList lines;
        const QDir logs(dir.filePath(QStringLiteral("data/Fennic/FennicApp/logs")));
        for (const QString &name : logs.entryList({QStringLiteral("supervisor-*.log")})) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                lines +=
                    QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return lines;
    }

    QStringList restartLines() const
    {
        return logLines().filter(QRegularExpression(QStringLiteral("Supervisor: restart \\d+")));
    }
};

const QStringList quickRestarts{QStringLiteral("--back-off"), QStringLiteral("0.05")};

} // namespace

class SupervisorTest : public QObject
{
    Q_OBJECT

private slots:
    void restartsAfterAnEndNotChosen_data()
    {
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("signalFromOutside"); // 0: none
        QTest::addColumn<QString>("cause");

        const QStringList afterwardsClosed{QStringLiteral("exit 0")};
        const QStringList shortSilence = quickRestarts + QStringList{"--silence", "1"};
        QTest::newRow("abort") << (QStringList{"abort"} + afterwardsClosed) << quickRestarts << 0
                               << "crashed (signal 6, SIGABRT)";
        QTest::newRow("killed") << (QStringList{"tick"} + afterwardsClosed) << quickRestarts
                                << int(SIGKILL) << "crashed (signal 9, SIGKILL)";
        QTest::newRow("terminated by another")
            << (QStringList{"tick"} + afterwardsClosed) << quickRestarts << int(SIGTERM)
            << "crashed (signal 15, SIGTERM)";
        QTest::newRow("exit code 3") << (QStringList{"exit 3"} + afterwardsClosed) << quickRestarts
                                     << 0 << "exited with code 3";
        QTest::newRow("exit code 1") << (QStringList{"exit 1"} + afterwardsClosed) << quickRestarts
                                     << 0 << "exited with code 1";
        QTest::newRow("UI thread blocked")
            << (QStringList{"hang"} + afterwardsClosed) << shortSilence << 0
            << "hung (no alive tick for 1 s): killed";
        QTest::newRow("stopped (SIGSTOP)")
            << (QStringList{"tick"} + afterwardsClosed) << shortSilence << int(SIGSTOP)
            << "hung (no alive tick for 1 s): killed";
    }

    // The kiosk starts again, told how many restarts there were today and why the last one.
    void restartsAfterAnEndNotChosen()
    {
        QFETCH(QStringList, plan);
        QFETCH(QStringList, options);
        QFETCH(int, signalFromOutside);
        QFETCH(QString, cause);

        SupervisedRun run;
        run.start(plan, options);
        QTRY_VERIFY_WITH_TIMEOUT(run.starts().size() >= 1, 20000);
        const qint64 first = run.pidOfStart(0);
        if (signalFromOutside != 0) {
            // A tick or two first: the kiosk has connected and is seen alive.
            QTest::qWait(300);
            QCOMPARE(::kill(pid_t(first), signalFromOutside), 0);
        }
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.supervisor.exitCode(), 0); // the second run closed deliberately

        const QList<QJsonObject> starts = run.starts();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts[0]["supervised"].toBool(), true);
        QCOMPARE(starts[0]["restartsToday"].toInt(), 0);
        QCOMPARE(starts[0]["lastRestart"].toString(), QString());
        QCOMPARE(starts[1]["restartsToday"].toInt(), 1);
        QCOMPARE(starts[1]["lastRestart"].toString(), cause);
        QCOMPARE(starts[1]["restartsStopped"].toString(), QString());
        const QStringList restarts = run.restartLines();
        QCOMPARE(restarts.size(), 1);
        QVERIFY2(restarts[0].contains("restart 1 today: the kiosk " + cause),
                 qPrintable(restarts[0]));
        QVERIFY(processGone(first)); // a hung kiosk is not left behind
    }

    void endsTheSupervisionWhenTheEndIsChosen_data()
    {
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<int>("signalToSupervisor"); // 0: none
        QTest::addColumn<bool>("kioskStopped");      // the kiosk hangs when the signal comes
        QTest::addColumn<QString>("end");

        QTest::newRow("window closed") << QStringList{"exit 0"} << 0 << false
                                       << "the kiosk exited with code 0 after a deliberate close; "
                                          "the supervisor ends";
        QTest::newRow("installer ends it") << QStringList{"ending 3"} << 0 << false
                                           << "the kiosk exited with code 3 after a deliberate "
                                              "close; the supervisor ends";
        QTest::newRow("installer ends it at once")
            << QStringList{"ending 3 after 100"} << 0 << false
            << "the kiosk exited with code 3 after a "
               "deliberate close; the supervisor ends";
        QTest::newRow("SIGTERM") << QStringList{"tick"} << int(SIGTERM) << false
                                 << "the kiosk exited with code 0; the supervisor ends";
        QTest::newRow("SIGINT") << QStringList{"tick"} << int(SIGINT) << false
                                << "the kiosk exited with code 0; the supervisor ends";
        QTest::newRow("SIGTERM, kiosk hung")
            << QStringList{"tick"} << int(SIGTERM) << true
            << "the kiosk crashed (signal 9, SIGKILL); the supervisor ends";
    }

    // No restart, and the supervisor ends with the kiosk.
    void endsTheSupervisionWhenTheEndIsChosen()
    {
        QFETCH(QStringList, plan);
        QFETCH(int, signalToSupervisor);
        QFETCH(bool, kioskStopped);
        QFETCH(QString, end);

        SupervisedRun run;
        run.start(plan, quickRestarts + QStringList{"--close-grace", "0.5"});
        QTRY_VERIFY_WITH_TIMEOUT(run.starts().size() >= 1, 20000);
        const qint64 kiosk = run.pidOfStart(0);
        if (signalToSupervisor != 0) {
            QTest::qWait(300); // connected
            if (kioskStopped)
                QCOMPARE(::kill(pid_t(kiosk), SIGSTOP), 0);
            QCOMPARE(::kill(pid_t(run.supervisor.processId()), signalToSupervisor), 0);
        }
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.supervisor.exitCode(), 0);
        QCOMPARE(run.starts().size(), 1);
        QCOMPARE(run.restartLines(), QStringList());
        QVERIFY2(run.logLines().last().endsWith(end), qPrintable(run.logLines().join('\n')));
        QVERIFY(processGone(kiosk));
    }

    // A supervisor that is killed takes the kiosk along: a new one never meets an old kiosk.
    void aKilledSupervisorTakesTheKioskAlong()
    {
        SupervisedRun run;
        run.start({"tick"}, quickRestarts);
        QTRY_VERIFY_WITH_TIMEOUT(run.starts().size() >= 1, 20000);
        const qint64 kiosk = run.pidOfStart(0);
        run.supervisor.kill();
        QVERIFY(run.waitForEnd());
        // The kiosk is no child of the test: gone once the system has ended it, not reaped here.
        QTRY_VERIFY(processGone(kiosk) || processIsZombie(kiosk));
    }

    // A worker that waits more than twice the silence bound is no hang: the UI thread ticks on.
    // (The bound leaves the child's start, under the sanitizers on a busy machine, its time.)
    void aLongWaitOnAWorkerIsNoHang()
    {
        SupervisedRun run;
        run.start({"worker-wait 5000"}, quickRestarts + QStringList{"--silence", "2"});
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.supervisor.exitCode(), 0);
        QCOMPARE(run.starts().size(), 1);
        QCOMPARE(run.restartLines(), QStringList());
    }

    // The waits double up to the longest, and a steady run starts them afresh.
    void backOffGrows()
    {
        SupervisedRun run;
        run.start({"exit 1", "exit 1", "exit 1", "exit 1 after 1500", "exit 0"},
                  {"--back-off", "0.2", "--longest-back-off", "0.4", "--steady-run", "1"});
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.supervisor.exitCode(), 0);
        const QStringList restarts = run.restartLines();
        QCOMPARE(restarts.size(), 4);
        const QList<double> waits{0.2, 0.4, 0.4, 0.2};
        const QList<QJsonObject> starts = run.starts();
        QCOMPARE(starts.size(), 5);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(restarts[i].endsWith(QStringLiteral("it starts again in %1 s").arg(waits[i])),
                     qPrintable(restarts[i]));
            // Each start came after its wait at least (the run before it lasted some more).
            const double gap =
                starts[i + 1]["startedAt"].toDouble() - starts[i]["startedAt"].toDouble();
            QVERIFY2(gap >= waits[i] * 1000, qPrintable(QString::number(gap)));
            QCOMPARE(starts[i + 1]["restartsToday"].toInt(), i + 1);
        }
    }

    // Five ends within the window: no more restarts; the kiosk starts once more, told what
    // happened, and when that run ends the supervisor ends too.
    void aCrashLoopStopsRestartsAndShowsWhatHappened()
    {
        SupervisedRun run;
        run.start({"exit 1"}, {"--back-off", "0.05", "--longest-back-off", "0.1"});
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.supervisor.exitCode(), 1);
        const QList<QJsonObject> starts = run.starts();
        QCOMPARE(starts.size(), 6);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(starts[i]["restartsToday"].toInt(), i);
            QCOMPARE(starts[i]["restartsStopped"].toString(), QString());
        }
        QCOMPARE(starts[5]["restartsToday"].toInt(), 4);
        QCOMPARE(starts[5]["restartsStopped"].toString(),
                 "it ended 5 times within 10 min, the last time exited with code 1");
        QCOMPARE(run.restartLines().size(), 4);
        const QStringList lines = run.logLines();
        QCOMPARE(lines.filter("restarts stop, it ended 5 times within 10 min").size(), 1);
        QVERIFY2(lines.last().endsWith("restarts have stopped: the supervisor ends"),
                 qPrintable(lines.join('\n')));
    }

    // Ends further apart than the window make no loop: the restarts go on.
    void endsSpreadWiderThanTheWindowAreNoLoop()
    {
        SupervisedRun run;
        run.start({"exit 1", "exit 1", "exit 1", "exit 1", "exit 1", "exit 1", "exit 0"},
                  {"--back-off", "0.3", "--longest-back-off", "0.3", "--loop-window", "0.5"});
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.supervisor.exitCode(), 0);
        QCOMPARE(run.starts().size(), 7);
        QCOMPARE(run.restartLines().size(), 6);
    }

    // A kiosk without a supervisor has no channel and sends nothing.
    void aKioskStartedByHandHasNoChannel()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("FENNIC_RESTARTS_TODAY"), QStringLiteral("3"));
        const SupervisedStart start = SupervisedStart::fromEnvironment(environment);
        QCOMPARE(start.channel, QString());
        QCOMPARE(start.restartsToday, std::nullopt);
    }

    // A supervisor that takes nothing from the channel never stalls the kiosk's thread, and
    // what waits unsent stays within a few words.
    void theKioskNeverWaitsOnASupervisorThatStoppedReading()
    {
        QLocalServer server;
        QVERIFY(server.listen(
            QStringLiteral("tst-supervisor-%1").arg(QCoreApplication::applicationPid())));
        // Ticks as fast as the event loop turns, to fill the socket's buffers quickly.
        SupervisorLink link(server.fullServerName(), std::chrono::milliseconds(0));
        QTRY_VERIFY(server.hasPendingConnections());
        QLocalSocket *supervisorEnd = server.nextPendingConnection(); // never read
        QVERIFY(supervisorEnd);
        QTRY_VERIFY_WITH_TIMEOUT(link.unsentBytes() > 0, 60000); // the system takes no more
        int turns = 0;
        QTimer other;
        other.callOnTimeout([&] {
            ++turns;
            QVERIFY(link.unsentBytes() <= SupervisorLink::maxUnsentBytes);
        });
        other.start(1);
        QTRY_VERIFY_WITH_TIMEOUT(turns >= 200, 60000); // the thread goes on with its work
        QVERIFY(link.unsentBytes() <= SupervisorLink::maxUnsentBytes);
        link.tellEnding(); // still handed over, never waited for
        QVERIFY(link.unsentBytes() <= SupervisorLink::maxUnsentBytes + 8);
        delete supervisorEnd;
    }

    // The supervisor's "close" reaches the kiosk's link as a close request.
    void theSupervisorsCloseReachesTheKiosk()
    {
        QLocalServer server;
        QVERIFY(server.listen(
            QStringLiteral("tst-supervisor-close-%1").arg(QCoreApplication::applicationPid())));
        SupervisorLink link(server.fullServerName());
        QTRY_VERIFY(server.hasPendingConnections());
        QLocalSocket *supervisorEnd = server.nextPendingConnection();
        int closes = 0;
        connect(&link, &SupervisorLink::closeRequested, this, [&] { ++closes; });
        supervisorEnd->write("clo");
        supervisorEnd->flush();
        QTest::qWait(50);
        QCOMPARE(closes, 0); // a word comes whole
        supervisorEnd->write("se\nalive\nclose\n");
        QTRY_COMPARE(closes, 2);
        delete supervisorEnd;
    }
};

QTEST_GUILESS_MAIN(SupervisorTest)
#include "tst_supervisor.moc"
