#include "health/printer_watch.h"
#include "kiosk_log_recorder.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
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
    QStringList unprintedLines() const
    {
        return log.lines().filter(QRegularExpression("^Print deleted unprinted: "));
    }
    QStringList hotFolderLines() const
    {
        return log.lines().filter(QRegularExpression("^Hot folder "));
    }
    QSignalSpy unprinted{&watch, &PrinterWatch::printDeletedUnprinted};
};

// What lies in the hot folder when the kiosk clears it.
enum class Entry
{
    notOurs,     // a JPEG the watch knows nothing of
    beingCopied, // a print whose copy has begun and not ended yet
    copyFailed,  // a file under the name of a print whose copy failed
    young,       // a print copied, not stalled yet
    stalled,     // a print copied that has stalled
};

} // namespace

Q_DECLARE_METATYPE(std::optional<PrinterWatch::State>)

class TestPrinterWatch : public QObject
{
    Q_OBJECT

private slots:
    // A print the printer takes, at once or late, or never; with or without the kiosk's own
    // clearing at a visit's start in between, which leaves a print that has not stalled yet and
    // deletes one that has: the states the watch goes through, each logged once.
    void stateFollowsThePrint_data()
    {
        QTest::addColumn<std::optional<State>>("clearedIn"); // none: no clearing
        QTest::addColumn<std::optional<State>>("takenIn");   // none: the printer never takes it
        QTest::addColumn<bool>("deleted");                   // by the clearing, unprinted
        QTest::addColumn<QList<State>>("states");

        const std::optional<State> none;
        QTest::newRow("taken at once")
            << none << std::optional(State::fine) << false << QList<State>{};
        QTest::newRow("taken while waiting") << none << std::optional(State::waiting) << false
                                             << QList<State>{State::waiting, State::fine};
        QTest::newRow("taken once stalled")
            << none << std::optional(State::stalled) << false
            << QList<State>{State::waiting, State::stalled, State::fine};
        // Not judged yet: the clearing leaves it, and the printer may still come to it.
        QTest::newRow("cleared by the kiosk at once, then taken")
            << std::optional(State::fine) << std::optional(State::fine) << false << QList<State>{};
        QTest::newRow("cleared by the kiosk while waiting, then taken")
            << std::optional(State::waiting) << std::optional(State::waiting) << false
            << QList<State>{State::waiting, State::fine};
        QTest::newRow("cleared by the kiosk at once, never taken")
            << std::optional(State::fine) << none << false
            << QList<State>{State::waiting, State::stalled};
        QTest::newRow("cleared by the kiosk while waiting, never taken")
            << std::optional(State::waiting) << none << false
            << QList<State>{State::waiting, State::stalled};
        // Judged: the clearing deletes it as a print the printer never took.
        QTest::newRow("cleared by the kiosk once stalled")
            << std::optional(State::stalled) << none << true
            << QList<State>{State::waiting, State::stalled};
    }

    void stateFollowsThePrint()
    {
        QFETCH(std::optional<State>, clearedIn);
        QFETCH(std::optional<State>, takenIn);
        QFETCH(bool, deleted);
        QFETCH(QList<State>, states);
        HotFolder folder;
        const QString print = "1709287200000.jpg";
        folder.copy(print);
        if (clearedIn) {
            if (*clearedIn != State::fine)
                QTRY_COMPARE(folder.watch.state(), *clearedIn);
            QCOMPARE(QCoro::waitFor(folder.watch.clearHotFolder()),
                     deleted ? QStringList{print} : QStringList{});
            QCOMPARE(QFileInfo::exists(folder.dir.filePath(print)), !deleted);
        }
        if (takenIn) {
            if (*takenIn != State::fine)
                QTRY_COMPARE(folder.watch.state(), *takenIn);
            folder.take(print);
        }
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
        QCOMPARE(folder.unprinted.size(), deleted ? 1 : 0);
        QCOMPARE(folder.unprintedLines().size(), deleted ? 1 : 0);
        if (!deleted)
            return;
        QCOMPARE(folder.unprinted[0][0].toString(), print);
        QVERIFY2(folder.unprintedLines()[0].startsWith("Print deleted unprinted: " + print +
                                                       " lay in the hot folder "),
                 qPrintable(folder.unprintedLines()[0]));

        // A print the kiosk deleted unprinted counts until the printer takes another one.
        const HotFolderStatus cleared = folder.watch.status();
        QCOMPARE(cleared.waiting, 1);
        QVERIFY(cleared.stalled);
        folder.copy("1709287300000.jpg");
        folder.take("1709287300000.jpg");
        QTRY_COMPARE(folder.watch.state(), State::fine);
        QCOMPARE(folder.watch.status().waiting, 0);
        QCOMPARE(folder.printerLines().size(), expected.size() + 1);
    }

    // What a clearing at a visit's start deletes: whatever JPEG is not the kiosk's print, and
    // of the kiosk's prints those it has judged (stalled), counted as deleted unprinted. A print
    // on its way in (its copy has begun) stays, and so does one that has not waited to its stall
    // threshold; a print whose copy failed is none.
    void whatAClearingDeletes_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("counted"); // as a print deleted unprinted
        QTest::newRow("not the kiosk's") << Entry::notOurs << true << false;
        QTest::newRow("being copied") << Entry::beingCopied << false << false;
        QTest::newRow("whose copy failed") << Entry::copyFailed << true << false;
        QTest::newRow("copied, not stalled yet") << Entry::young << false << false;
        QTest::newRow("copied, stalled") << Entry::stalled << true << true;
    }

    void whatAClearingDeletes()
    {
        QFETCH(Entry, entry);
        QFETCH(bool, deleted);
        QFETCH(bool, counted);
        HotFolder folder;
        const QString name = "1709287200000.jpg";
        const QString path = folder.dir.filePath(name);
        switch (entry) {
        case Entry::notOurs:
            writeFile(path, "an earlier run's print");
            break;
        case Entry::beingCopied:
            folder.watch.noteCopying(name);
            writeFile(path, solidJpeg(30, 90)); // whole already, and not noted yet
            break;
        case Entry::copyFailed:
            folder.watch.noteCopying(name);
            QTest::ignoreMessage(QtWarningMsg, "copying into the hot folder fails: disk full");
            folder.watch.noteCopyFailed(name, "disk full");
            writeFile(path, "another program's");
            break;
        case Entry::young:
            folder.copy(name);
            break;
        case Entry::stalled:
            folder.copy(name);
            QTRY_COMPARE(folder.watch.state(), State::stalled);
            break;
        }
        QCOMPARE(QCoro::waitFor(folder.watch.clearHotFolder()),
                 deleted ? QStringList{name} : QStringList{});
        QCOMPARE(QFileInfo::exists(path), !deleted);
        QCOMPARE(folder.unprinted.size(), counted ? 1 : 0);
        QCOMPARE(folder.unprintedLines().size(), counted ? 1 : 0);
    }

    // The kiosk's clearing and the watch's look at the folder at the same moment, many times
    // over: the look must not take a print the clearing deleted for one the printer took, so
    // the stalled printer never turns fine.
    void clearingDuringALookIsNoPrintTaken()
    {
        QTemporaryDir dir;
        PrinterWatch watch(dir.path(),
                           {.waitingAfter = 2ms, .stalledAfter = 4ms, .checkEvery = 1ms});
        QSignalSpy changes(&watch, &PrinterWatch::stateChanged);
        QSignalSpy unprinted(&watch, &PrinterWatch::printDeletedUnprinted);
        const int rounds = 300;
        for (int round = 0; round < rounds; ++round) {
            const QString name = QString::number(1709287200000 + round) + ".jpg";
            writeFile(dir.filePath(name), "print");
            watch.notePrint(name);
            // Cleared as soon as it is old enough, while the looks go on every millisecond.
            QElapsedTimer clearing;
            clearing.start();
            while (!QCoro::waitFor(watch.clearHotFolder()).contains(name)) {
                QVERIFY(clearing.elapsed() < 10000);
                QTest::qWait(1);
            }
            QVERIFY2(watch.state() != State::fine, qPrintable(QString::number(round)));
        }
        QCOMPARE(unprinted.size(), rounds);
        QTest::qWait(20); // looks after the last clearing
        QCOMPARE(watch.state(), State::stalled);
        QList<State> states;
        for (const QList<QVariant> &change : changes)
            states << change[0].value<State>();
        QCOMPARE(states, (QList<State>{State::waiting, State::stalled}));
    }

    // Guests one after another while the printer takes nothing, at the kiosk's own pace scaled
    // down (1 s to 10 ms: waiting after 60 s, stalled after 120 s, a visit every 45 s, each
    // starting with the clearing): six prints. None is deleted before the watch has judged it,
    // the status says waiting and stalled, the log says so, and the prints deleted unprinted are
    // counted.
    void guestsKeepComingWhileThePrinterStalls()
    {
        const PrinterWatchTimings scaled{
            .waitingAfter = 600ms, .stalledAfter = 1200ms, .checkEvery = 50ms};
        HotFolder folder;
        folder.watch.setTimings(scaled);
        QHash<QString, QElapsedTimer> copied;
        QSet<QString> deletedEarly;
        connect(&folder.watch, &PrinterWatch::printDeletedUnprinted, this,
                [&](const QString &name) {
                    if (copied[name].elapsed() < scaled.stalledAfter.count())
                        deletedEarly.insert(name);
                });
        for (int visit = 0; visit < 6; ++visit) {
            QHash<QString, qint64> ageAtClearing;
            for (auto print = copied.cbegin(); print != copied.cend(); ++print)
                ageAtClearing.insert(print.key(), print.value().elapsed());
            const QStringList deleted = QCoro::waitFor(folder.watch.clearHotFolder());
            // Those well within their stall threshold stayed.
            for (auto age = ageAtClearing.cbegin(); age != ageAtClearing.cend(); ++age)
                if (age.value() < scaled.stalledAfter.count() - 50)
                    QVERIFY2(!deleted.contains(age.key()), qPrintable(age.key()));
            const QString name = QString::number(1709287200000 + visit) + ".jpg";
            folder.copy(name);
            copied[name].start();
            QTest::qWait(450);
        }
        QVERIFY2(deletedEarly.isEmpty(), qPrintable(QStringList(deletedEarly.values()).join(' ')));
        const HotFolderStatus status = folder.watch.status();
        QVERIFY(status.waiting >= 1);
        QVERIFY(status.stalled);
        QCOMPARE(folder.watch.state(), State::stalled);
        QCOMPARE(folder.states(), (QList<State>{State::waiting, State::stalled}));
        QCOMPARE(folder.printerLines().size(), 2);
        // Three or so of the six were deleted, each counted and logged; the rest lie there.
        QVERIFY(folder.unprinted.size() >= 1);
        QCOMPARE(folder.unprintedLines().size(), folder.unprinted.size());
        QCOMPARE(filesIn(folder.dir.path()).size() + folder.unprinted.size(), 6);
    }

    // A copy into the hot folder that fails makes it failing, with the cause, logged once; a
    // copy that works ends it, logged once too.
    void copyFailuresShowUntilACopyWorks()
    {
        HotFolder folder;
        QSignalSpy copying(&folder.watch, &PrinterWatch::copyingChanged);
        const QString missing = "The folder C:/DNP/Hot Folder/Prints/4x6_2IN does not exist";
        QVERIFY(!folder.watch.status().failing);
        QCOMPARE(folder.watch.status().error, QString());

        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("copying into the hot folder fails: " + missing));
        folder.watch.noteCopying("1.jpg");
        folder.watch.noteCopyFailed("1.jpg", missing);
        folder.watch.noteCopying("2.jpg");
        folder.watch.noteCopyFailed("2.jpg", missing); // the same again: no news
        HotFolderStatus status = folder.watch.status();
        QVERIFY(status.failing);
        QCOMPARE(status.error, missing);
        QCOMPARE(status.waiting, 0);
        QCOMPARE(copying.size(), 1);
        QCOMPARE(copying[0][0].toBool(), true);
        QCOMPARE(folder.hotFolderLines(),
                 QStringList{"Hot folder failing: " + missing +
                             ": PRINT fails until the kiosk can write there"});

        const QString denied = "Cannot write into the folder C:/DNP: Access is denied.";
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("copying into the hot folder fails: " + denied));
        folder.watch.noteCopyFailed("3.jpg", denied);
        QCOMPARE(folder.watch.status().error, denied);
        QCOMPARE(copying.size(), 2);

        folder.copy("4.jpg");
        status = folder.watch.status();
        QVERIFY(!status.failing);
        QCOMPARE(status.error, QString());
        QCOMPARE(copying.size(), 3);
        QCOMPARE(copying[2][0].toBool(), false);
        QCOMPARE(folder.hotFolderLines().size(), 3);
        QCOMPARE(folder.hotFolderLines().last(),
                 QString("Hot folder fine: prints are copied into it again"));
        folder.copy("5.jpg");
        QCOMPARE(copying.size(), 3);
        QVERIFY(folder.printerLines().isEmpty()); // the printer itself is fine all along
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
