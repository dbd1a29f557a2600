#include "platform/durable_file.h"
#include "platform/temporary_files.h"
#include "provider/visit_log.h"
#include "test_files.h"
#ifndef Q_OS_WIN
#include "file_size_limit.h"
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What lies in the swept folder under the row's name.
enum class Entry
{
    file,
    linkToOldFile, // a symbolic link to an old file outside the folder
    folder,
    fileInSubfolder, // the file one folder down
};

// A write step that fails; returns its error text. It runs in a folder of its own.
using FailingWrite = std::function<QString(const QString &folder)>;

} // namespace

Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(FailingWrite)

class TestDurableFile : public QObject
{
    Q_OBJECT

private slots:
    // Our own temporaries go once they are old; anything else of the folder stays: younger
    // temporaries (a writer may still have them), other names, links, folders, subfolders.
    void sweepStaleTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("deleted");
        const QString queue = "pending-uploads.jsonl.0123456789abcdef.part";
        QTest::newRow("old rewrite of the queue") << queue << Entry::file << 60 << true;
        QTest::newRow("old hidden copy into the hot folder")
            << ".1709287200000.jpg.fedcba9876543210.part" << Entry::file << 11 << true;
        QTest::newRow("old staged picture")
            << "Start.jpg.0123456789abcdef.new" << Entry::file << 60 << true;
        QTest::newRow("fresh temporary") << queue << Entry::file << 0 << false;
        QTest::newRow("younger than the age") << queue << Entry::file << 9 << false;
        QTest::newRow("photo.jpg.part") << "photo.jpg.part" << Entry::file << 60 << false;
        QTest::newRow("x.part") << "x.part" << Entry::file << 60 << false;
        QTest::newRow("15 random digits")
            << "visits.jsonl.0123456789abcde.part" << Entry::file << 60 << false;
        QTest::newRow("not hexadecimal")
            << "visits.jsonl.0123456789abcdeg.part" << Entry::file << 60 << false;
        QTest::newRow("another suffix")
            << "visits.jsonl.0123456789abcdef.tmp" << Entry::file << 60 << false;
#ifndef Q_OS_WIN // no line breaks in Windows' file names
        QTest::newRow("a line break after the suffix") << "visits.jsonl.0123456789abcdef.part\n"
                                                       << Entry::file << 60 << false;
#endif
        QTest::newRow("link of our name to an old file")
            << queue << Entry::linkToOldFile << 60 << false;
        QTest::newRow("old folder of our name") << queue << Entry::folder << 60 << false;
        QTest::newRow("old temporary in a subfolder")
            << queue << Entry::fileInSubfolder << 60 << false;
    }

    void sweepStaleTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(Entry, entry);
        QFETCH(int, ageMinutes);
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QString folder = dir.filePath("order");
        const QString outside = dir.filePath("outside.jpg");
        QVERIFY(QDir().mkpath(folder + "/sub"));
        writeFile(outside, "outside");
        ageFile(outside, 1h);
        const QString path = folder + "/" + name;
        QString aged = path; // the entry whose age the row sets
        switch (entry) {
        case Entry::file:
            writeFile(path, "half written");
            break;
        case Entry::linkToOldFile:
            SYMBOLIC_LINK_OR_SKIP(outside, path);
            aged = outside;
            break;
        case Entry::folder:
            QVERIFY(QDir().mkpath(path));
            break;
        case Entry::fileInSubfolder:
            aged = folder + "/sub/" + name;
            writeFile(aged, "half written");
            break;
        }
        ageFile(aged, std::chrono::minutes(ageMinutes));
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::NoDotAndDotDot | QDir::System);

        const QStringList swept = ::sweepStaleTemporaries(folder, 10min);
        QCOMPARE(swept, deleted ? QStringList{path} : QStringList{});
        QStringList after = before;
        if (deleted)
            after.removeOne(name);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                        QDir::System),
                 after);
        QCOMPARE(filesIn(folder + "/sub").size(), entry == Entry::fileInSubfolder ? 1 : 0);
        QCOMPARE(readFile(outside), QByteArray("outside"));
    }

    // The names the writers give are the names the sweep takes.
    void temporaryNamesAreSwept()
    {
        QVERIFY(isTemporaryName(temporaryName("pending-uploads.jsonl")));
        QVERIFY(isTemporaryName("." + temporaryName("1709287200000.jpg")));
        QVERIFY(isTemporaryName(temporaryName("Start.jpg", stagingSuffix)));
        QVERIFY(isTemporaryNameOf(temporaryName("paper-count.json"), "paper-count.json"));
        QVERIFY(!isTemporaryNameOf(temporaryName("paper-count.json"), "count.json"));
        QVERIFY(temporaryName("a") != temporaryName("a"));
    }

    // A file replaced and synced to the disk holds the new bytes, and so does one synced through
    // a QFile opened by its name (on Windows such a QFile has no C runtime descriptor).
    void syncedReplace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pending uploads.jsonl");
        writeFile(path, "old");
        QString error;
        QVERIFY2(replaceFile(path, "new bytes", true, &error), qPrintable(error));
        QCOMPARE(readFile(path), QByteArray("new bytes"));

        QFile file(dir.filePath("visits.jsonl"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY2(writeAll(file, "a visit", &error), qPrintable(error));
        QVERIFY2(syncToDisk(file, &error), qPrintable(error));
        file.close();
        QCOMPARE(readFile(file.fileName()), QByteArray("a visit"));
        QCOMPARE(filesIn(dir.path()), (QStringList{"pending uploads.jsonl", "visits.jsonl"}));
    }

    // A reader holds the file open (QFile, which does not share deletion on Windows) while it is
    // replaced. POSIX replaces it at once and the reader goes on reading the old bytes; Windows
    // refuses to replace an open file, so the replace waits for the reader to let go within
    // renameRetryTime, and a reader that holds on longer fails it with the system's cause, the
    // old file kept whole and no temporary left.
    void replaceWhileAReaderHoldsTheFile_data()
    {
        QTest::addColumn<int>("holdMs"); // how long the reader keeps the file open
        QTest::newRow("reader lets go soon") << 200;
        QTest::newRow("reader holds on past the wait") << int(3 * renameRetryTime.count());
    }
    void replaceWhileAReaderHoldsTheFile()
    {
        QFETCH(int, holdMs);
        QTemporaryDir dir;
        const QString path = dir.filePath("Order 1234/pending-uploads.jsonl");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, "old bytes");
        auto reader = std::make_unique<QFile>(path);
        QVERIFY(reader->open(QIODevice::ReadOnly));
        std::atomic<bool> replaceReturned = false;
        std::thread letGo([&] {
            const QDeadlineTimer hold(holdMs);
            while (!hold.hasExpired() && !replaceReturned)
                std::this_thread::sleep_for(5ms);
            reader->close();
        });

        QString error;
        const bool replaced = replaceFile(path, "new bytes", true, &error);
#ifdef Q_OS_WIN
        const bool expectReplaced = holdMs < renameRetryTime.count();
#else
        const bool expectReplaced = true;
        const QByteArray readerSees = reader->readAll();
#endif
        replaceReturned = true;
        letGo.join();
#ifndef Q_OS_WIN
        QCOMPARE(readerSees, QByteArray("old bytes"));
#endif
        QCOMPARE(replaced, expectReplaced);
        QCOMPARE(readFile(path),
                 expectReplaced ? QByteArray("new bytes") : QByteArray("old bytes"));
        if (!replaced)
            QVERIFY2(error.contains("Access") || error.contains("access"), qPrintable(error));
        QCOMPARE(filesIn(QFileInfo(path).path()), QStringList{"pending-uploads.jsonl"});
    }

    // A write that fails names the system's cause, not Qt's "Unknown error": on a full device,
    // and where the disk takes only part of a write (QFile reports that part as written).
    void writeFailuresNameTheCause_data()
    {
        QTest::addColumn<FailingWrite>("write");
        QTest::addColumn<QString>("cause");
#ifdef Q_OS_WIN
        QSKIP("the failures are made with /dev/full, /dev/null and a file size limit "
              "(RLIMIT_FSIZE), which Windows has none of");
#else
        const QString full = "No space left on device";
        QTest::newRow("full device, a small write") << FailingWrite([](const QString &) {
            QFile device("/dev/full");
            QString error;
            return device.open(QIODevice::WriteOnly) && !writeAll(device, "visit", &error)
                       ? error
                       : QString("written");
        }) << full;
        QTest::newRow("full device, a write larger than Qt's buffer")
            << FailingWrite([](const QString &) {
                   QFile device("/dev/full");
                   QString error;
                   return device.open(QIODevice::WriteOnly) &&
                                  !writeAll(device, QByteArray(3 << 20, 'x'), &error)
                              ? error
                              : QString("written");
               })
            << full;
        QTest::newRow("sync of a device that cannot sync") << FailingWrite([](const QString &) {
            QFile device("/dev/null");
            QString error;
            return device.open(QIODevice::WriteOnly) && !syncToDisk(device, &error)
                       ? error
                       : QString("synced");
        }) << "Invalid argument";
        QTest::newRow("replaced file, cut short") << FailingWrite([](const QString &folder) {
            const FileSizeLimit limit(100);
            QString error;
            return replaceFile(folder + "/queue.jsonl", QByteArray(150, 'x'), true, &error)
                       ? QString("written")
                       : error;
        }) << "File too large";
        QTest::newRow("replaced file larger than Qt's buffer, cut short")
            << FailingWrite([](const QString &folder) {
                   const FileSizeLimit limit(100000);
                   QString error;
                   return replaceFile(folder + "/queue.jsonl", QByteArray(150000, 'x'), false,
                                      &error)
                              ? QString("written")
                              : error;
               })
            << "File too large";
        QTest::newRow("visit log, cut short") << FailingWrite([](const QString &folder) {
            QString error;
            if (!appendVisit(folder, VisitRecord{}, &error))
                return error;
            const FileSizeLimit limit(QFileInfo(visitLogPath(folder)).size() + 20);
            return appendVisit(folder, VisitRecord{}, &error) ? QString("written") : error;
        }) << "File too large";
#endif
    }

    void writeFailuresNameTheCause()
    {
        QFETCH(FailingWrite, write);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString error = write(dir.path());
        QVERIFY2(error.contains(cause), qPrintable(error));
        // Nothing half-written stays behind under a temporary name.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(!isTemporaryName(name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestDurableFile)
#include "tst_durable_file.moc"
