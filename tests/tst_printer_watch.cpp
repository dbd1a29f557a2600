#include "health/printer_watch.h"
#include "kiosk_log_recorder.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using State = PrinterWatch::State;

// Short thresholds on real timers: waiting 300 ms after the copy, stalled after 700 ms.
const PrinterWatchTimings shortTimings{
    .waitingAfter = 300ms, .stalledAfter = 700ms, .checkEvery = 20ms};

// A hot folder in a temporary folder and the watch over it, with its state changes and the
// kiosk's log lines recorded.
struct HotFolder
{
    QTemporaryDir dir;
    PrinterWatch watch{dir.path(), shortTimings};
    QSignalSpy changes{&watch, &PrinterWatch::stateChanged};
    KioskLogRecorder log;

    // The kiosk copies a print into the folder.
    void copy(const QString &name)
    {
        writeFile(dir.filePath(name), solidJpeg(30, 90));
        watch.notePrint(name);
    }
    // The printing software takes it.
    void take(const QString &name) { QVERIFY(QFile::remove(dir.filePath(name))); }

    QList<State> states() const
    {
        QList<State> states;
        for (const QList<QVariant> &change : changes)
            states << change[0].value<State>();
        return states;
    }
    QStringList printerLines() const { return log.lines().filter(QRegularExpression("^Printer ")); }
};

} // namespace

class TestPrinterWatch : public QObject
{
    Q_OBJECT

private slots:
    // A print the printer takes, at once or late, or never; or one that the kiosk's own
    // clearing at the next visit's start takes away: the states the watch goes through, each
    // logged once.
    void stateFollowsThePrint_data()
    {
        QTest::addColumn<State>("goneAfter"); // the state in which the print leaves the folder
        QTest::addColumn<bool>("byTheKiosk"); // cleared by the kiosk, not taken by the printer
        QTest::addColumn<QList<State>>("states");

        QTest::newRow("taken at once") << State::fine << false << QList<State>{};
        QTest::newRow("taken while waiting")
            << State::waiting << false << QList<State>{State::waiting, State::fine};
        QTest::newRow("taken once stalled")
            << State::stalled << false << QList<State>{State::waiting, State::stalled, State::fine};
        // It may simply not have been the printer's turn yet: nothing is known of the printer.
        QTest::newRow("cleared by the kiosk at once") << State::fine << true << QList<State>{};
        // Not printed for all its wait: the printer stays in doubt, and stalls as time goes on.
        QTest::newRow("cleared by the kiosk while waiting")
            << State::waiting << true << QList<State>{State::waiting, State::stalled};
        QTest::newRow("cleared by the kiosk once stalled")
            << State::stalled << true << QList<State>{State::waiting, State::stalled};
    }

    void stateFollowsThePrint()
    {
        QFETCH(State, goneAfter);
        QFETCH(bool, byTheKiosk);
        QFETCH(QList<State>, states);
        HotFolder folder;
        folder.copy("1709287200000.jpg");
        if (goneAfter != State::fine)
            QTRY_COMPARE(folder.watch.state(), goneAfter);
        if (byTheKiosk)
            QCOMPARE(QCoro::waitFor(folder.watch.clearHotFolder()),
                     QStringList{"1709287200000.jpg"});
        else
            folder.take("1709287200000.jpg");
        // Past the stall threshold and a few looks more, whatever came before.
        QTest::qWait(int((shortTimings.stalledAfter + 200ms).count()));
        QCOMPARE(folder.states(), states);
        QCOMPARE(folder.watch.state(), states.isEmpty() ? State::fine : states.last());

        QStringList expected;
        for (State state : states)
            expected << "Printer " + PrinterWatch::stateName(state) + ":";
        const QStringList lines = folder.printerLines();
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));

        // A print the kiosk cleared away unprinted counts until the printer takes another one.
        if (byTheKiosk && !states.isEmpty()) {
            const HotFolderStatus cleared = folder.watch.status();
            QCOMPARE(cleared.waiting, 1);
            QVERIFY(cleared.stalled);
            folder.copy("1709287300000.jpg");
            folder.take("1709287300000.jpg");
            QTRY_COMPARE(folder.watch.state(), State::fine);
            QCOMPARE(folder.watch.status().waiting, 0);
            QCOMPARE(folder.printerLines().size(), expected.size() + 1);
        }
    }

    // What the heartbeat reports: the prints waiting, the oldest one's age, and the stall.
    void statusCountsTheWaitingPrints()
    {
        HotFolder folder;
        QCOMPARE(folder.watch.status().waiting, 0);
        QCOMPARE(folder.watch.status().oldestAgeSeconds, std::nullopt);
        folder.copy("1.jpg");
        QTest::qWait(int((shortTimings.waitingAfter / 2).count()));
        folder.copy("2.jpg");
        folder.copy("3.jpg");
        // Only the first has waited yet.
        QTRY_COMPARE(folder.watch.state(), State::waiting);
        HotFolderStatus status = folder.watch.status();
        QVERIFY(status.waiting >= 1 && !status.stalled);
        QCOMPARE(status.oldestAgeSeconds, 0); // whole seconds: under one

        folder.take("2.jpg");
        QTRY_COMPARE(folder.watch.state(), State::stalled);
        status = folder.watch.status();
        QCOMPARE(status.waiting, 2);
        QVERIFY(status.stalled);
        // One print taken shows the printer prints again, but the two left stay stalled.
        QCOMPARE(folder.states(), (QList<State>{State::waiting, State::stalled}));
        folder.take("1.jpg");
        folder.take("3.jpg");
        QTRY_COMPARE(folder.watch.state(), State::fine);
        QCOMPARE(folder.watch.status().waiting, 0);
    }

    // Only the kiosk's own prints are followed: other files in the folder, and the kiosk's
    // clearing of them, change nothing.
    void otherFilesAreNotPrints()
    {
        HotFolder folder;
        writeFile(folder.dir.filePath("left-over.jpg"), "an earlier run's print");
        writeFile(folder.dir.filePath("notes.txt"), "the operator's");
        QTest::qWait(int((shortTimings.stalledAfter + 200ms).count()));
        QCOMPARE(folder.watch.state(), State::fine);
        QCOMPARE(QCoro::waitFor(folder.watch.clearHotFolder()), QStringList{"left-over.jpg"});
        QCOMPARE(filesIn(folder.dir.path()), QStringList{"notes.txt"});
        QVERIFY(folder.states().isEmpty());
        QVERIFY(folder.printerLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPrinterWatch)
#include "tst_printer_watch.moc"
