#include "health/paper_count.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using State = PaperReading::State;

QByteArray countFile(qint64 roll, qint64 printed)
{
    return QStringLiteral(R"({"roll":%1,"printed":%2,"loadedAt":"2027-01-03T17:00:00Z"})")
        .arg(roll)
        .arg(printed)
        .toUtf8();
}

// A child that counts prints until it is killed, saying "counted N" after each count returned.
int runCountingChild(const QString &folder)
{
    const PaperCount count(folder);
    for (qint64 counted = 1;; ++counted) {
        QString error;
        PaperReading after;
        if (!count.countPrint(&error, &after)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("counted %lld\n", static_cast<long long>(after.printed));
        std::fflush(stdout);
    }
}

} // namespace

class TestPaperCount : public QObject
{
    Q_OBJECT

private slots:
    // The operator loads a roll; each print counts one off it.
    void loadAndCountDown()
    {
        QTemporaryDir dir;
        const PaperCount count(dir.filePath("data"));
        QCOMPARE(count.read().state, State::notLoaded);
        QString error;
        QVERIFY2(count.load(700, &error), qPrintable(error));
        PaperReading reading = count.read();
        QCOMPARE(reading.state, State::counted);
        QCOMPARE(reading.roll, 700);
        QCOMPARE(reading.printed, 0);
        QCOMPARE(reading.left(), 700);
        QVERIFY(reading.loadedAt.isValid());
        QVERIFY(qAbs(reading.loadedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        for (int i = 0; i < 3; ++i)
            QVERIFY2(count.countPrint(&error), qPrintable(error));
        reading = count.read();
        QCOMPARE(reading.printed, 3);
        QCOMPARE(reading.left(), 697);
        // Nothing else stays in the folder: no lock, no temporary.
        QCOMPARE(filesIn(dir.filePath("data")), QStringList{PaperCount::fileName()});

        // A fresh roll starts afresh.
        QVERIFY(count.load(400, &error));
        QCOMPARE(count.read().left(), 400);
    }

    // No roll recorded: a print counts nothing and leaves nothing behind.
    void noRollCountsNothing()
    {
        QTemporaryDir dir;
        const PaperCount count(dir.path());
        QString error;
        QVERIFY(count.countPrint(&error));
        QCOMPARE(filesIn(dir.path()), QStringList());
        QCOMPARE(count.read().left(), std::nullopt);
        QVERIFY(!count.read().isLow());
    }

    void rollSizes_data()
    {
        QTest::addColumn<int>("roll");
        QTest::addColumn<bool>("taken");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("10000") << 10000 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("-700") << -700 << false;
        QTest::newRow("10001") << 10001 << false;
    }

    void rollSizes()
    {
        QFETCH(int, roll);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QString error;
        QCOMPARE(PaperCount(dir.path()).load(roll, &error), taken);
        QCOMPARE(QFileInfo::exists(dir.filePath(PaperCount::fileName())), taken);
        if (!taken)
            QVERIFY2(error.contains("1 to 10000"), qPrintable(error));
    }

    // Low at 10 % of the roll or 30 prints, whichever is more; more prints than the roll holds
    // is a count nobody knows.
    void lowAndUnknown_data()
    {
        QTest::addColumn<int>("roll");
        QTest::addColumn<int>("printed");
        QTest::addColumn<std::optional<qint64>>("left");
        QTest::addColumn<bool>("low");
        QTest::newRow("700, 71 left") << 700 << 629 << std::optional<qint64>(71) << false;
        QTest::newRow("700, 70 left: 10 %") << 700 << 630 << std::optional<qint64>(70) << true;
        QTest::newRow("100, 31 left") << 100 << 69 << std::optional<qint64>(31) << false;
        QTest::newRow("100, 30 left: the floor") << 100 << 70 << std::optional<qint64>(30) << true;
        QTest::newRow("10, none left") << 10 << 10 << std::optional<qint64>(0) << true;
        QTest::newRow("10000, 1001 left") << 10000 << 8999 << std::optional<qint64>(1001) << false;
        QTest::newRow("10000, 1000 left") << 10000 << 9000 << std::optional<qint64>(1000) << true;
        QTest::newRow("700, one more than the roll")
            << 700 << 701 << std::optional<qint64>() << false;
    }

    void lowAndUnknown()
    {
        QFETCH(int, roll);
        QFETCH(int, printed);
        QFETCH(std::optional<qint64>, left);
        QFETCH(bool, low);
        QTemporaryDir dir;
        writeFile(dir.filePath(PaperCount::fileName()), countFile(roll, printed));
        const PaperReading reading = PaperCount(dir.path()).read();
        QCOMPARE(reading.state, State::counted);
        QCOMPARE(reading.left(), left);
        QCOMPARE(reading.isLow(), low);
        QCOMPARE(reading.isOverdrawn(), !left.has_value());
    }

    // Counting on past the roll: the count goes on, the prints left are unknown.
    void countingPastTheRoll()
    {
        QTemporaryDir dir;
        const PaperCount count(dir.path());
        QString error;
        QVERIFY(count.load(2, &error));
        PaperReading after;
        for (int i = 0; i < 3; ++i)
            QVERIFY(count.countPrint(&error, &after));
        QCOMPARE(after.printed, 3);
        QVERIFY(after.isOverdrawn());
        QCOMPARE(count.read().left(), std::nullopt);
    }

    // A print the kiosk deleted from the hot folder unprinted goes back to the roll it was
    // counted off; never to a roll loaded after it, never below none.
    void givePrintBack_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the count file; null: none
        QTest::addColumn<QDateTime>("countedAt");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("printed"); // after; -1: no count
        const QDateTime afterLoading(QDate(2027, 1, 3), QTime(18, 0), Qt::UTC);
        const QDateTime beforeLoading(QDate(2027, 1, 3), QTime(16, 59, 59), Qt::UTC);
        QTest::newRow("a print of this roll")
            << countFile(700, 5) << afterLoading << true << 5LL - 1;
        QTest::newRow("the roll's one print") << countFile(700, 1) << afterLoading << true << 0LL;
        QTest::newRow("none counted") << countFile(700, 0) << afterLoading << true << 0LL;
        QTest::newRow("counted before this roll was loaded")
            << countFile(700, 5) << beforeLoading << true << 5LL;
        QTest::newRow("the roll's loading unknown")
            << QByteArray(R"({"roll":700,"printed":5})") << beforeLoading << true << 4LL;
        QTest::newRow("no roll recorded") << QByteArray() << afterLoading << true << -1LL;
        QTest::newRow("a damaged count") << QByteArray("roll=700") << afterLoading << false << -1LL;
    }

    void givePrintBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QDateTime, countedAt);
        QFETCH(bool, ok);
        QFETCH(qint64, printed);
        QTemporaryDir dir;
        const PaperCount count(dir.path());
        if (!bytes.isNull())
            writeFile(count.filePath(), bytes);
        QString error;
        PaperReading after;
        QCOMPARE(count.givePrintBack(countedAt, &error, &after), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (printed >= 0) {
            QCOMPARE(after.printed, printed);
            QCOMPARE(count.read().printed, printed);
            QCOMPARE(count.read().roll, 700);
        } else {
            QCOMPARE(count.read().left(), std::nullopt);
        }
        // Nothing else is left, and nothing is made where there was nothing.
        QCOMPARE(filesIn(dir.path()),
                 bytes.isNull() ? QStringList() : QStringList{PaperCount::fileName()});
        if (!ok)
            QCOMPARE(readFile(count.filePath()), bytes);
    }

    // The temporaries that killed writers left beside the count go at the next change of the
    // count, a print's or a roll's, once they are old enough that no live writer has them;
    // anything else of the data folder stays, whatever it looks like.
    void leftoverTemporariesAreSwept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder"); // a folder of that name, not a file
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("load"); // the change is a roll loaded, not a print counted
        QTest::addColumn<bool>("swept");
        const QString leftover = "paper-count.json.0123456789abcdef.part";
        QTest::newRow("old, at a print") << leftover << false << 11 << false << true;
        QTest::newRow("old, at a roll") << leftover << false << 11 << true << true;
        QTest::newRow("young: a writer may still have it")
            << leftover << false << 9 << false << false;
        QTest::newRow("another file's")
            << "pending-uploads.jsonl.0123456789abcdef.part" << false << 60 << false << false;
        QTest::newRow("hidden") << "." + leftover << false << 60 << false << false;
        QTest::newRow("longer name") << "x" + leftover << false << 60 << false << false;
        QTest::newRow("more after it") << leftover + ".txt" << false << 60 << false << false;
        QTest::newRow("upper-case digits")
            << "paper-count.json.0123456789ABCDEF.part" << false << 60 << false << false;
        QTest::newRow("15 digits")
            << "paper-count.json.0123456789abcde.part" << false << 60 << false << false;
        QTest::newRow("17 digits")
            << "paper-count.json.0123456789abcdef0.part" << false << 60 << false << false;
        QTest::newRow("another suffix")
            << "paper-count.json.0123456789abcdef.new" << false << 60 << false << false;
        QTest::newRow("no digits") << "paper-count.json.part" << false << 60 << false << false;
        QTest::newRow("a folder of its name") << leftover << true << 60 << false << false;
    }

    void leftoverTemporariesAreSwept()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(int, ageMinutes);
        QFETCH(bool, load);
        QFETCH(bool, swept);
        QTemporaryDir dir;
        const PaperCount count(dir.path());
        QString error;
        QVERIFY(count.load(700, &error));
        const QString path = dir.filePath(name);
        if (folder)
            QVERIFY(QDir().mkpath(path));
        else
            writeFile(path, R"({"roll":70)");
        ageFile(path, std::chrono::minutes(ageMinutes));
        QVERIFY2(load ? count.load(400, &error) : count.countPrint(&error), qPrintable(error));
        QCOMPARE(QFileInfo::exists(path), !swept);
        QCOMPARE(count.read().printed, load ? 0 : 1);
    }

    // A damaged file is a clear error, counts as unknown, is never written over by a print, and
    // gives way to the next roll loaded.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << "not a paper count";
        QTest::newRow("not JSON") << QByteArray("roll=700") << "not a paper count";
        QTest::newRow("cut short by hand") << countFile(700, 5).left(20) << "not a paper count";
        QTest::newRow("an array") << QByteArray("[700,5]") << "not a paper count";
        QTest::newRow("no roll") << QByteArray(R"({"printed":5})") << "\"roll\"";
        QTest::newRow("roll 0") << countFile(0, 5) << "\"roll\" is not a whole number from 1";
        QTest::newRow("roll past 10000") << countFile(10001, 5) << "\"roll\"";
        QTest::newRow("roll a fraction")
            << QByteArray(R"({"roll":700.5,"printed":5})") << "\"roll\"";
        QTest::newRow("roll as text") << QByteArray(R"({"roll":"700","printed":5})") << "\"roll\"";
        QTest::newRow("printed negative") << countFile(700, -1) << "\"printed\"";
        QTest::newRow("printed missing") << QByteArray(R"({"roll":700})") << "\"printed\"";
        QTest::newRow("printed huge")
            << QByteArray(R"({"roll":700,"printed":1e300})") << "\"printed\"";
        QTest::newRow("larger than 4 KiB")
            << countFile(700, 5) + QByteArray(5000, ' ') << "larger than 4096 bytes";
        QTest::newRow("deeply nested")
            << "{\"roll\":700,\"printed\":5,\"x\":" + QByteArray(2000, '[') +
                   QByteArray(2000, ']') + "}"
            << "not a paper count";
    }

    void damagedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const PaperCount count(dir.path());
        writeFile(count.filePath(), bytes);
        const PaperReading reading = count.read();
        QCOMPARE(reading.state, State::damaged);
        QVERIFY2(reading.error.contains(error), qPrintable(reading.error));
        QCOMPARE(reading.left(), std::nullopt);

        QString why;
        QVERIFY(!count.countPrint(&why));
        QCOMPARE(why, reading.error);
        QCOMPARE(readFile(count.filePath()), bytes);
        QVERIFY(count.load(700, &why));
        QCOMPARE(count.read().left(), 700);
    }

    // What lies in the count's place and is no plain file is not read (and is not followed
    // when the next roll is written).
    void notAPlainFile()
    {
        QTemporaryDir dir;
        const PaperCount count(dir.filePath("data"));
        QVERIFY(QDir().mkpath(count.filePath())); // a folder in its place
        QCOMPARE(count.read().state, State::damaged);
        QString error;
        QVERIFY(!count.countPrint(&error));
        QVERIFY(QFileInfo(count.filePath()).isDir());

        QTemporaryDir other;
        const QString elsewhere = other.filePath("someone-elses.json");
        writeFile(elsewhere, countFile(700, 5));
        QVERIFY(QDir(count.filePath()).removeRecursively());
        SYMBOLIC_LINK_OR_SKIP(elsewhere, count.filePath());
        const PaperReading reading = count.read();
        QCOMPARE(reading.state, State::damaged);
        QVERIFY2(reading.error.contains("symbolic link"), qPrintable(reading.error));
        QVERIFY(count.load(400, &error));
        QCOMPARE(readFile(elsewhere), countFile(700, 5));
        QCOMPARE(count.read().left(), 400);
    }

    // The kiosk and fennictl change the count at the same time: no count is lost. Threads of
    // one process and two more processes, each with its own lock of the file.
    void concurrentCountsAreNotLost()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("data");
        QString error;
        QVERIFY(PaperCount(folder).load(10000, &error));
        constexpr int threads = 4, perThread = 40;
        std::vector<std::thread> counters;
        std::atomic<int> failures = 0;
        for (int t = 0; t < threads; ++t)
            counters.emplace_back([&] {
                const PaperCount count(folder);
                for (int i = 0; i < perThread; ++i) {
                    QString why;
                    if (!count.countPrint(&why))
                        ++failures;
                }
            });
        for (std::thread &counter : counters)
            counter.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(PaperCount(folder).read().printed, threads * perThread);

        // Two counting processes beside this one, stopped after a while: the count is this
        // process's counts and each child's last reported one, and not one fewer.
        QProcess first, second;
        for (QProcess *child : {&first, &second}) {
            child->start(QCoreApplication::applicationFilePath(), {"--counting-child", folder});
            QVERIFY(child->waitForStarted());
        }
        for (int i = 0; i < perThread; ++i)
            QVERIFY2(PaperCount(folder).countPrint(&error), qPrintable(error));
        qint64 childCounts = 0;
        for (QProcess *child : {&first, &second}) {
            QByteArray output;
            while (output.count('\n') < 20 && child->state() == QProcess::Running) {
                child->waitForReadyRead(50);
                output += child->readAllStandardOutput();
            }
            child->kill();
            child->waitForFinished();
            output += child->readAllStandardOutput();
            QVERIFY2(output.count('\n') >= 20, child->readAllStandardError().constData());
            childCounts += output.count("counted ");
        }
        const qint64 printed = PaperCount(folder).read().printed;
        // A child killed after its write and before its line may have counted one unreported.
        QVERIFY2(printed >= threads * perThread + perThread + childCounts &&
                     printed <= threads * perThread + perThread + childCounts + 2,
                 qPrintable(QString::number(printed)));
    }

    // A writer killed at random moments leaves the old count or the new one, whole: never a
    // damaged file, never fewer prints than it had reported counted.
    void killedWriterLeavesAWholeCount()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("data");
        QString error;
        QVERIFY(PaperCount(folder).load(10000, &error));
        const int rounds = qEnvironmentVariableIntValue("FENNIC_CRASH_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("FENNIC_CRASH_ROUNDS")
                               : 20;
        QRandomGenerator random(20270103);
        for (int round = 0; round < rounds; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--counting-child", folder});
            QVERIFY(child.waitForStarted());
            const int wanted = 2 + int(random.bounded(30));
            QByteArray output;
            while (output.count('\n') < wanted && child.state() == QProcess::Running) {
                child.waitForReadyRead(50);
                output += child.readAllStandardOutput();
            }
            QTest::qSleep(int(random.bounded(3)));
            child.kill();
            child.waitForFinished();
            output += child.readAllStandardOutput();
            qint64 lastReported = 0;
            for (QByteArray line : output.split('\n'))
                if ((line = line.trimmed()).startsWith("counted "))
                    lastReported = line.mid(8).toLongLong();
            const PaperReading reading = PaperCount(folder).read();
            QVERIFY2(reading.state == State::counted, qPrintable(reading.error));
            QVERIFY(reading.printed >= lastReported && reading.printed <= lastReported + 1);
        }
        qInfo("killed the counting process %d times", rounds);

        // What the killed writers left half written goes at a later count, once old enough.
        const QRegularExpression temporary(R"(\.part$)");
        const QStringList leftovers = filesIn(folder).filter(temporary);
        qInfo("the killed writers left %lld temporaries", static_cast<long long>(leftovers.size()));
        for (const QString &name : leftovers)
            ageFile(folder + "/" + name, std::chrono::minutes(11));
        QString countError;
        QVERIFY2(PaperCount(folder).countPrint(&countError), qPrintable(countError));
        QCOMPARE(filesIn(folder).filter(temporary), QStringList());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == "--counting-child")
        return runCountingChild(args.value(2));
    TestPaperCount test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_paper_count.moc"
