/*
 * Checks the box files byte by byte, the index over them, and what opening, compacting and locking
 * do when something goes wrong. Expected files are put together by hand or with the encoder,
 * written to a temporary folder and opened through a store; the tests then compare the entries,
 * the opening report and the bytes left on disk. Two tests need a second process and start this
 * same program again with a child option, which the main function handles before QtTest sees the
 * arguments. The lock tests step in between opening and locking a file through a hook.
 */
#include "local_drive_cache/box_store/box_frame.h"
#include "local_drive_cache/box_store/box_index.h"
#include "local_drive_cache/box_store/box_store.h"
#include "platform/crc32.h"
#include "test_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <cstdio>
#include <functional>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#include <zlib.h>

namespace {

// A frame built by hand: length, the given body, checksum.
QByteArray rawFrame(const QByteArray &body)
{
    // The length counts the whole frame: 4 bytes for itself, the body, and 4 for the checksum. The
    // checksum covers the length field as well as the body. Because it is right for any body, a
    // test can build a frame that passes its checksum and still cannot be read.
    QByteArray frame(4, '\0');
    qToLittleEndian(quint32(body.size() + 8), frame.data());
    frame += body;
    QByteArray crc(4, '\0');
    qToLittleEndian(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(frame.constData()), uInt(frame.size()))),
        crc.data());
    return frame + crc;
}

// Kind byte 1, one byte for the length, then the key's bytes. The single length byte limits a key
// to 255 bytes.
QByteArray textKeyBody(const QByteArray &key)
{
    return QByteArray(1, '\x01') + char(key.size()) + key;
}

// Type byte 4, a little-endian length of four bytes, then the text. A frame that ends after its
// key, with no such part, is a deletion.
QByteArray textValueBody(const QByteArray &value)
{
    QByteArray length(4, '\0');
    qToLittleEndian(quint32(value.size()), length.data());
    return QByteArray(1, '\x04') + length + value;
}

// Parses without a store, so the file is neither locked nor changed. The entries are ignored;
// callers want the frame count and the length of the valid part.
BoxFrame::Parsed parseFile(const QString &path)
{
    return BoxFrame::parse(readFile(path), [](const BoxFrame::Entry &) {});
}

QString dataFile(const QTemporaryDir &dir, const QString &name)
{
    return Box::Files::of(dir.path(), name).data;
}

// A lock whose opening is overtaken: `step` runs between opening the file and locking it.
class OvertakenLock : public FileLock
{
public:
    // Must be set before acquire is called, as an empty function would throw when the hook runs
    // it. It runs once for each attempt.
    std::function<void()> step;

protected:
    void beforeLocking() override { step(); }
};

// What happens to the lock file while the opener has it open but not yet locked.
enum Overtaker
{
    // The holder deletes the file and nobody takes its place, so a further attempt can succeed.
    holderLeaves,
    // A second lock takes a new file at the path, so the opener has to give up.
    holderLeavesToAnother,
    // A new file is put at the path each time, so no attempt can end well and the opener must stop
    // trying.
    replacesAtEveryAttempt
};

// Children for the tests that need a second process.
int runChild(const QStringList &args)
{
    BoxStore store;
    store.setHomeFolder(args.value(2));
    QString error;
    if (args.value(1) == "--open-child") {
        const auto box = store.openBox(args.value(3), &error);
        std::printf("%s\n", box ? "opened" : qPrintable(error));
        return box ? 0 : 1;
    }
    // --put-child: writes forever; "done N" after each put that has returned.
    const auto box = store.openBox(QStringLiteral("crash"), &error);
    if (!box)
        return 2;
    // Seeded with the process id, so that the value lengths differ from one child to the next.
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    for (quint64 sequence = 0;; ++sequence) {
        // The sequence number stands in front of the colon, so the parent can tell from a stored
        // value which put wrote it. The filler of 0 to 2999 characters varies the frame size, and
        // with it where a kill may cut.
        const QString value = QStringLiteral("v%1:").arg(sequence) +
                              QString(int(random.bounded(3000)), QLatin1Char('x'));
        if (!box->put(QStringLiteral("key%1").arg(sequence % 5), value, &error))
            return 3;
        std::printf("done %llu\n", static_cast<unsigned long long>(sequence));
        // Output to a pipe is buffered in blocks; without the flush the parent would not hear of a
        // put until much later, and a kill would lose the lines.
        std::fflush(stdout);
    }
}

} // namespace

class TestBoxStore : public QObject
{
    Q_OBJECT

private slots:
    void frameLayout()
    {
        // key "settings" (8 bytes), value "{}" (2 bytes): L = 23 + 2.
        const QByteArray frame = BoxFrame::encode(QStringLiteral("settings"), QStringLiteral("{}"));
        QCOMPARE(frame, rawFrame(textKeyBody("settings") + textValueBody("{}")));
        QCOMPARE(frame.size(), 25);
        // 4 length + 10 key part + 7 value part + 4 checksum = 25, which is 0x19, lowest byte
        // first.
        QCOMPARE(frame.left(4), QByteArray("\x19\0\0\0", 4));
    }

    // The frames' checksum is zlib's CRC-32, whatever the length and alignment.
    void checksumIsZlibCrc32()
    {
        // A fixed seed, so a failure comes back with the same bytes.
        QRandomGenerator random(7);
        QByteArray bytes(4096 + 7, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        // The sizes sit at and around multiples of 8, 16 and 64, where code that works in blocks
        // changes over to its remainder; the odd starts shift the data off alignment. The furthest
        // read ends at 3 + 4096, inside the 4103 bytes.
        for (qsizetype start : {0, 1, 3})
            for (qsizetype size :
                 {0, 1, 7, 8, 9, 15, 16, 63, 64, 65, 79, 80, 127, 128, 129, 200, 1000, 4096})
                QCOMPARE(
                    crc32Ieee(QByteArrayView(bytes).sliced(start, size)),
                    quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + start),
                                  uInt(size))));
    }

    // The index against a plain hash table under random puts and removals, over few enough keys
    // that probe runs collide, wrap around the end of the table and are cut by removals.
    void indexMatchesHashTable()
    {
        QRandomGenerator random(11);
        BoxIndex index;
        QHash<QByteArray, qsizetype> expected;
        for (int step = 0; step < 20000; ++step) {
            // Only 300 different keys for 20000 steps, so each is put, replaced and removed many
            // times over.
            const QByteArray key = "k" + QByteArray::number(random.bounded(300));
            if (random.bounded(3) == 0) {
                // Both say whether the key was there, so removing an absent key is compared as
                // well.
                QCOMPARE(index.remove(key), expected.remove(key));
            } else {
                // Gives the slot of a key that is there or makes one, so the same line covers
                // insertion and replacement.
                index.slotFor(key).offset = step;
                expected[key] = step;
            }
            QCOMPARE(index.size(), expected.size());
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const BoxSlot *slot = index.find(it.key());
            QVERIFY2(slot, it.key().constData());
            QCOMPARE(slot->offset, it.value());
        }
        qsizetype visited = 0;
        // The lookups above show that nothing is missing; this pass shows that nothing is left
        // over. A key the table does not know gives -1, which no step number equals. The check
        // returns from the lambda only, so the count would then fall short too.
        index.forEach([&](const QByteArray &key, const BoxSlot &slot) {
            QCOMPARE(slot.offset, expected.value(key, -1));
            ++visited;
        });
        QCOMPARE(visited, expected.size());
    }

    void putGetReopen()
    {
        QTemporaryDir dir;
        {
            BoxStore store;
            // The trailing slash is deliberate: the folder is opened again further down without it
            // and must be the same one.
            store.setHomeFolder(dir.path() + QStringLiteral("/Settings/"));
            QString error;
            const auto box = store.openBox(QStringLiteral("AB12"), &error);
            QVERIFY2(box, qPrintable(error));
            QCOMPARE(store.openBox(QStringLiteral("ab12"), &error), box); // one box per name
            // The name is lower-cased for the files too, so "AB12" and "ab12" share one lock.
            QVERIFY(QFile::exists(dir.filePath("Settings/ab12.lock")));
            QVERIFY(box->put("settings", QStringLiteral("{\"id\":\"ü\"}"), &error));
            QVERIFY(box->put("photoPath", "/a/Start.jpg", &error));
            QVERIFY(box->put("photoPath", "/a/Strip.jpg", &error));
            QCOMPARE(box->get("photoPath"), QString("/a/Strip.jpg"));
            QCOMPARE(box->get("missing"), std::nullopt);
            store.closeBox("AB12");
            QVERIFY(!QFile::exists(dir.filePath("Settings/ab12.lock")));
            // The caller's pointer outlives the closing, and a put through it must fail with a
            // message instead of writing to a file that is no longer locked.
            QVERIFY(!box->put("x", "y", &error));
            QCOMPARE(error, QStringLiteral("Box has already been closed."));
        }
        BoxStore store;
        store.setHomeFolder(dir.filePath("Settings"));
        QString error;
        Box::OpenReport report;
        const auto box = store.openBox("ab12", &error, &report);
        QVERIFY(box);
        QCOMPARE(box->get("settings"), QStringLiteral("{\"id\":\"ü\"}"));
        QCOMPARE(box->get("photoPath"), QStringLiteral("/a/Strip.jpg"));
        // Three puts made three frames. The first photoPath is dead, since the second replaced it.
        QCOMPARE(report.frames, 3);
        QCOMPARE(report.deadFrames, 1);
    }

    void noHomeFolder()
    {
        BoxStore store;
        QString error;
        QVERIFY(!store.openBox("1", &error));
        QVERIFY(error.contains("no home folder"));
    }

    // A tail cut at every byte of the last frame: earlier entries stay, the file ends whole.
    void cutTail()
    {
        const QByteArray first = BoxFrame::encode("a", "one");
        const QByteArray second = BoxFrame::encode("b", "two");
        // This frame takes 63 bytes (4 + 10 + 45 + 4), so the cuts run from 1 to 62 bytes.
        const QByteArray last = BoxFrame::encode("settings", QString(40, 'z'));
        for (qsizetype cut = 1; cut < last.size(); ++cut) {
            QTemporaryDir dir;
            writeFile(dataFile(dir, "1"), first + second + last.left(cut));
            BoxStore store;
            store.setHomeFolder(dir.path());
            QString error;
            Box::OpenReport report;
            const auto box = store.openBox("1", &error, &report);
            QVERIFY2(box, qPrintable(error));
            QCOMPARE(box->get("a"), QString("one"));
            QCOMPARE(box->get("b"), QString("two"));
            QCOMPARE(box->get("settings"), std::nullopt);
            QCOMPARE(report.damagedTailBytes, cut);
            // The opening itself shortens the file. With 19 bytes for each whole frame, 38 remain
            // whatever the cut.
            QCOMPARE(QFileInfo(dataFile(dir, "1")).size(), first.size() + second.size());
            // Writing goes on after the last whole frame.
            QVERIFY(box->put("c", "three", &error));
            // If the torn bytes had stayed, the new frame would stand behind them and be lost at
            // the next opening.
            QCOMPARE(readFile(dataFile(dir, "1")), first + second + BoxFrame::encode("c", "three"));
        }
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<qsizetype>("keptLength");
        // Each of these frames has 17 bytes: 4 length, 3 key part, 6 value part, 4 checksum.
        const QByteArray a = BoxFrame::encode("a", "1"), b = BoxFrame::encode("b", "2"),
                         c = BoxFrame::encode("c", "3");
        QByteArray badMiddle = a + b + c;
        badMiddle[a.size() + 8] = '!'; // inside b's key: its checksum fails
        // Its first four bytes, read as a length, ask for far more than the 24 that are there, so
        // not even one frame is kept.
        QTest::newRow("garbage") << QByteArray("this is not a box at all") << QStringList{}
                                 << qsizetype(0);
        // Frame c is whole but lies behind the failing one. Reading stops at the first failure, so
        // c goes too and 17 bytes stay.
        QTest::newRow("bad checksum in the middle") << badMiddle << QStringList{"a"} << a.size();
        // A frame has at least its length field and checksum, 8 bytes, so a length of 5 cannot be
        // true.
        QTest::newRow("length below 8")
            << a + QByteArray("\x05\0\0\0abcdefgh", 12) << QStringList{"a"} << a.size();
        QTest::newRow("three stray bytes")
            << a + QByteArray("\x01\x02\x03") << QStringList{"a"} << a.size();
        // The marker is a valid frame and stays in the file: 17 + 17 + 11 bytes, though only b is
        // live.
        QTest::newRow("deletion marker") << a + b + rawFrame(textKeyBody("a")) << QStringList{"b"}
                                         << a.size() + b.size() + 10 + 1;
        // Kind byte 0, then the number in four little-endian bytes.
        QByteArray numberKey(5, '\0');
        qToLittleEndian(quint32(7), numberKey.data() + 1);
        // Such a frame is accepted and kept, 19 + 17 bytes, but its key is not among the text
        // keys.
        QTest::newRow("number key is read")
            << rawFrame(numberKey + textValueBody("n")) + a << QStringList{"a"}
            << rawFrame(numberKey + textValueBody("n")).size() + a.size();
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, keys);
        QFETCH(qsizetype, keptLength);
        QTemporaryDir dir;
        writeFile(dataFile(dir, "1"), file);
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        // Damage is no error: the opening succeeds and cuts the file to its valid part.
        const auto box = store.openBox("1", &error);
        QVERIFY2(box, qPrintable(error));
        QCOMPARE(box->textKeys(), keys);
        QCOMPARE(QFileInfo(dataFile(dir, "1")).size(), keptLength);
    }

    // Large files have their checksums verified on a second thread while the index is built;
    // the outcome must be the one of a single pass that stops at the first failing frame.
    void largeFilesCheckedAlongside_data()
    {
        // Frame numbers count from 0, so a first bad frame 12000 leaves exactly 12000 frames
        // before it.
        QTest::addColumn<int>("badChecksumAt"); // frame number, -1 for none
        QTest::addColumn<int>("unreadableAt");
        QTest::addColumn<int>("framesKept"); // -1: the opening fails
        QTest::newRow("whole") << -1 << -1 << 20000;
        QTest::newRow("bad checksum") << 12000 << -1 << 12000;
        // The unreadable frame lies in the part that is cut off, so it must not fail the opening,
        // even if the indexing thread gets to it first.
        QTest::newRow("unreadable after a bad checksum") << 12000 << 15000 << 12000;
        // Here the unreadable frame comes first with a good checksum. A pass in order would stop
        // there, so the later bad checksum must not turn the error into a cut.
        QTest::newRow("unreadable before a bad checksum") << 15000 << 12000 << -1;
        QTest::newRow("unreadable, checksums whole") << -1 << 19999 << -1;
        // For one and the same frame the checksum counts first: it is damage to cut off, not an
        // unknown format.
        QTest::newRow("bad checksum on the unreadable frame") << 12000 << 12000 << 12000;
    }

    void largeFilesCheckedAlongside()
    {
        QFETCH(int, badChecksumAt);
        QFETCH(int, unreadableAt);
        QFETCH(int, framesKept);
        QByteArray file;
        qsizetype keptLength = 0;
        const QString padding(40, 'x');
        for (int i = 0; i < 20000; ++i) {
            // Key kind 2 with a correct checksum, so nothing but its content is at fault.
            QByteArray frame = i == unreadableAt
                                   ? rawFrame(QByteArray("\x02\x01k", 3) + textValueBody("v"))
                                   : BoxFrame::encode(QStringLiteral("key%1").arg(i % 500),
                                                      QStringLiteral("value %1 ").arg(i) + padding);
            // XOR with a non-zero value always changes the byte, whatever the checksum was.
            if (i == badChecksumAt)
                frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x55);
            // Where the first dropped frame starts is where the file must end. With 20000 frames
            // kept the loop never gets here, so the last check uses the full size instead.
            if (i == framesKept)
                keptLength = file.size();
            file += frame;
        }
        // Guards the test's own premise that the file is large. A typical frame here has 73 bytes,
        // which makes about 1.46 million in all.
        QVERIFY(file.size() > (1 << 20));
        QTemporaryDir dir;
        writeFile(dataFile(dir, "big"), file);
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        Box::OpenReport report;
        const auto box = store.openBox("big", &error, &report);
        if (framesKept < 0) {
            QVERIFY(!box);
            QVERIFY2(error.contains("unknown key kind 2"), qPrintable(error));
            QCOMPARE(readFile(dataFile(dir, "big")), file); // untouched
            return;
        }
        QVERIFY2(box, qPrintable(error));
        QCOMPARE(report.frames, framesKept);
        QCOMPARE(box->liveCount(), std::min(framesKept, 500));
        // The last kept write to key0. With 12000 frames kept that is 11999 / 500 * 500 = 11500;
        // frame 12000 would have been the next one for key0, so accepting it by mistake would show
        // here.
        QCOMPARE(box->get("key0"),
                 QStringLiteral("value %1 ").arg((framesKept - 1) / 500 * 500) + padding);
        QCOMPARE(QFileInfo(dataFile(dir, "big")).size(),
                 framesKept == 20000 ? file.size() : keptLength);
    }

    // Frames that pass their checksum but cannot be read fail the opening and change nothing.
    void unreadableFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("error");
        QTest::newRow("key kind 2")
            << rawFrame(QByteArray("\x02\x01k", 3) + textValueBody("v")) << "unknown key kind 2";
        QTest::newRow("value type 3")
            << rawFrame(textKeyBody("k") + QByteArray("\x03\x01\0\0\0v", 6))
            << "unknown value type 3";
        QTest::newRow("key not UTF-8")
            << rawFrame(textKeyBody("k\xff") + textValueBody("v")) << "not valid UTF-8";
        // 0xC3 opens a two-byte sequence, and 0x28 cannot continue one.
        QTest::newRow("value not UTF-8")
            << rawFrame(textKeyBody("k") + textValueBody("\xc3\x28")) << "not valid UTF-8";
        // The value claims 0x50 = 80 bytes where the frame has one left.
        QTest::newRow("value longer than frame")
            << rawFrame(textKeyBody("k") + QByteArray("\x04\x50\0\0\0v", 6)) << "value cut short";
    }

    void unreadableFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // A good frame comes first, so a store that kept what it could read would be caught.
        const QByteArray file = BoxFrame::encode("a", "1") + frame;
        writeFile(dataFile(dir, "1"), file);
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString message;
        Box::OpenReport report;
        QVERIFY(!store.openBox("1", &message, &report));
        QVERIFY2(message.contains(error), qPrintable(message));
        QCOMPARE(report.failure, Box::OpenFailure::unreadableFrame);
        // A failed opening must give up its lock, or the box could not be opened again.
        QVERIFY(!QFile::exists(dir.filePath("1.lock")));
        QCOMPARE(readFile(dataFile(dir, "1")), file);
        QVERIFY(!store.isOpen("1"));
    }

    void compactionRule()
    {
        QTemporaryDir dir;
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        const auto box = store.openBox("1234", &error);
        QVERIFY(box->put("photoPath", "/p/0", &error));
        QVERIFY(box->put("settings", "{}", &error));
        // Together with the first, photoPath is written 61 times, so 60 of the 62 frames are dead.
        for (int i = 1; i <= 60; ++i)
            QVERIFY(box->put("photoPath", QStringLiteral("/p/%1").arg(i), &error));
        QCOMPARE(box->deadCount(), 60); // not yet
        QCOMPARE(parseFile(dataFile(dir, "1234")).frameCount, 62);

        // The new value has to be in the file before the compaction copies the live frames; 63
        // frames shrink to the two live ones.
        QVERIFY(box->put("photoPath", "/p/61", &error)); // the 61st compacts right after its frame
        QCOMPARE(box->deadCount(), 0);
        QCOMPARE(parseFile(dataFile(dir, "1234")).frameCount, 2);
        QVERIFY(!QFile::exists(Box::Files::of(dir.path(), "1234").compaction));
        // Writes after a compaction land behind the copied frames.
        QVERIFY(box->put("settings", "{\"id\":1}", &error));
        store.closeBox("1234");
        // Reopening reads the file afresh. Had the box kept its old offsets, the last put could be
        // damaged or missing here while memory still looked right.
        const auto reopened = store.openBox("1234", &error);
        QCOMPARE(reopened->get("photoPath"), QString("/p/61"));
        QCOMPARE(reopened->get("settings"), QString("{\"id\":1}"));
    }

    void compactionFileLeftBehind_data()
    {
        QTest::addColumn<bool>("withDataFile");
        QTest::newRow("with data file: stray, deleted") << true;
        QTest::newRow("without data file: restored") << false;
    }

    void compactionFileLeftBehind()
    {
        // While a data file exists it is the truth, and the compaction file may be incomplete.
        // Without one, the compaction file holds the only copy of the entries.
        QFETCH(bool, withDataFile);
        QTemporaryDir dir;
        const Box::Files files = Box::Files::of(dir.path(), "9");
        if (withDataFile)
            writeFile(files.data, BoxFrame::encode("k", "data"));
        writeFile(files.compaction, BoxFrame::encode("k", "compacted"));
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        const auto box = store.openBox("9", &error);
        QVERIFY(box);
        QCOMPARE(box->get("k"), withDataFile ? QString("data") : QString("compacted"));
        QVERIFY(!QFile::exists(files.compaction));
    }

    // The file cannot grow (file-size limit): the put fails, file and index stay as they were.
    void failedPutRollsBack()
    {
#ifdef Q_OS_WIN
        QSKIP("the disk that fills up is a file size limit (RLIMIT_FSIZE), which Windows lacks");
#else
        QTemporaryDir dir;
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        const auto box = store.openBox("5", &error);
        QVERIFY(box->put("settings", "old", &error));
        const QByteArray before = readFile(dataFile(dir, "5"));

        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        getrlimit(RLIMIT_FSIZE, &original);
        rlimit limited = original;
        // The old frame has 26 bytes, so the limit is 36; the new one needs 123 and is cut after
        // 10.
        limited.rlim_cur = rlim_t(before.size() + 10); // room for part of the next frame only
        setrlimit(RLIMIT_FSIZE, &limited);
        const bool written = box->put("settings", QString(100, 'n'), &error);
        // Restored before any check. The limit holds for the whole process, and a failing check
        // would return with it still in place.
        setrlimit(RLIMIT_FSIZE, &original);

        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(box->get("settings"), QString("old"));
        QCOMPARE(readFile(dataFile(dir, "5")), before);
        // Had the ten stray bytes stayed, the file would not be the old content plus exactly one
        // frame.
        QVERIFY(box->put("settings", "new", &error)); // and it goes on working
        QCOMPARE(readFile(dataFile(dir, "5")), before + BoxFrame::encode("settings", "new"));
#endif
    }

    // The compaction file cannot grow past part of its frames (file-size limit): the data file
    // stays as it was, no compaction file remains, and the box goes on working.
    void failedCompactionLeavesDataFile()
    {
#ifdef Q_OS_WIN
        QSKIP("the disk that fills up is a file size limit (RLIMIT_FSIZE), which Windows lacks");
#else
        QTemporaryDir dir;
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        const auto box = store.openBox("6", &error);
        QVERIFY2(box, qPrintable(error));
        // Frames larger than a file's write buffer, so that the copy writes them straight through.
        const QString big(40000, 'b');
        // The second put leaves this frame dead, so the compaction has something to drop.
        QVERIFY(box->put("a", "old " + big, &error));
        QVERIFY(box->put("a", "new " + big, &error));
        QVERIFY(box->put("b", big, &error));
        const QByteArray before = readFile(dataFile(dir, "6"));

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        getrlimit(RLIMIT_FSIZE, &original);
        rlimit limited = original;
        // The frames take 40020, 40020 and 40016 bytes, so the limit is 60028. The copy of a ends
        // at 40020, and b would end at 80036.
        limited.rlim_cur = rlim_t(before.size() / 2); // a's live frame fits, b's only in part
        setrlimit(RLIMIT_FSIZE, &limited);
        const bool compacted = box->compact(&error);
        setrlimit(RLIMIT_FSIZE, &original);

        QVERIFY(!compacted);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(dataFile(dir, "6")), before);
        QVERIFY(!QFile::exists(Box::Files::of(dir.path(), "6").compaction));
        QVERIFY(box->put("c", "after", &error));
        // A failed compaction must not stand in the way of a later one, which now succeeds under
        // the normal limit.
        QVERIFY2(box->compact(&error), qPrintable(error));
        store.closeBox("6");
        const auto reopened = store.openBox("6", &error);
        QCOMPARE(reopened->get("a"), "new " + big);
        QCOMPARE(reopened->get("b"), big);
        QCOMPARE(reopened->get("c"), QString("after"));
        QCOMPARE(reopened->deadCount(), 0);
#endif
    }

    // A lock file is opened without following a link and never emptied: whatever it is or
    // points to stays as it was.
    void lockFileIsNeitherFollowedNorEmptied_data()
    {
        QTest::addColumn<bool>("symbolicLink");
        QTest::newRow("link to another file: refused") << true;
        QTest::newRow("stale lock file: used as it is") << false;
    }

    void lockFileIsNeitherFollowedNorEmptied()
    {
        QFETCH(bool, symbolicLink);
        QTemporaryDir dir;
        const QString lock = Box::Files::of(dir.path(), "3").lock;
        const QString other = dir.filePath("other.txt");
        writeFile(other, "keep me");
        if (symbolicLink)
            SYMBOLIC_LINK_OR_SKIP(other, lock);
        else
            writeFile(lock, "keep me");
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        Box::OpenReport report;
        const auto box = store.openBox("3", &error, &report);
        // A plain file left at the lock's path does not block the opening; what counts is whether
        // someone holds a lock on it.
        QCOMPARE(bool(box), !symbolicLink);
        if (symbolicLink) {
            QVERIFY2(error.contains("symbolic link"), qPrintable(error));
            QCOMPARE(report.failure, Box::OpenFailure::other);
            // The refusal must leave the link itself in place as well.
            QVERIFY(QFileInfo(lock).isSymLink());
        }
        // Read while the store is still open, since closing the box would delete the lock file.
        QCOMPARE(readFile(symbolicLink ? other : lock), QByteArray("keep me"));
    }

    // A holder deletes its lock file and lets go while an opener has opened the file but not
    // yet locked it: the opener must not end up holding the deleted file while a third opener
    // takes a new one at the path.
    void lockFileReplacedWhileOpening_data()
    {
        QTest::addColumn<int>("overtaker");
        QTest::addColumn<QString>("error"); // empty: the opener gets the lock
        QTest::newRow("holder leaves") << int(holderLeaves) << QString();
        QTest::newRow("holder leaves, another takes it")
            << int(holderLeavesToAnother) << "locked by another process";
        QTest::newRow("replaced at every attempt")
            << int(replacesAtEveryAttempt) << "replaced at every attempt";
    }

    void lockFileReplacedWhileOpening()
    {
        QFETCH(int, overtaker);
        QFETCH(QString, error);
        if (overtaker == replacesAtEveryAttempt && runsUnderWine())
            QSKIP("Wine keeps a deleted file's name while it is open (Windows frees it at once), "
                  "so the file is never replaced there");
        QTemporaryDir dir;
        const QString path = dir.filePath("7.lock");
        FileLock holder, another, third;
        QString message;
        QVERIFY(holder.acquire(path, &message));
        OvertakenLock opener;
        opener.step = [&] {
            // Takes away the very file the opener has open. A lock on it would then guard nothing,
            // as others would find a new file at the path or none.
            holder.removeAndRelease(); // nothing after the first time
            QString anotherError;
            // The hook runs again at each attempt, so the second lock is taken only once.
            if (overtaker == holderLeavesToAnother && !another.isHeld())
                QVERIFY2(another.acquire(path, &anotherError), qPrintable(anotherError));
            // A new file at the path each time: the one just opened is never the one found there
            // afterwards.
            if (overtaker == replacesAtEveryAttempt) {
                QFile::remove(path);
                writeFile(path, {});
            }
        };

        const bool acquired = opener.acquire(path, &message);
        QCOMPARE(acquired, error.isEmpty());
        QVERIFY2(acquired || message.contains(error), qPrintable(message));
        QCOMPARE(opener.isHeld(), acquired);
        // Never two holders: the third gets the lock exactly when no one else holds it.
        QCOMPARE(third.acquire(path, &message), !opener.isHeld() && !another.isHeld());
    }

    void secondProcessIsRefused()
    {
        QTemporaryDir dir;
        BoxStore store;
        store.setHomeFolder(dir.path());
        QString error;
        const auto box = store.openBox("4321", &error);
        QVERIFY(box->put("settings", "{}", &error));
        const QByteArray before = readFile(dataFile(dir, "4321"));

        QProcess child;
        // This same program, run with a child option; the main function passes it to runChild.
        child.start(QCoreApplication::applicationFilePath(), {"--open-child", dir.path(), "4321"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 1);
        QVERIFY(child.readAllStandardOutput().contains("locked by another process"));
        // The refused process must change nothing: neither the data nor the lock file, which it
        // would delete if it cleaned up after itself without holding the lock.
        QCOMPARE(readFile(dataFile(dir, "4321")), before);
        QVERIFY(QFile::exists(dir.filePath("4321.lock")));
        QVERIFY(box->put("settings", "{\"still\":\"mine\"}", &error));
    }

    // A writer killed at random moments never loses a put that had returned, and the file it
    // leaves always opens on a whole frame.
    void killedWriterLosesNothing()
    {
        QTemporaryDir dir;
        // The variable sets the number of rounds. Unset, not a number or not positive, it gives
        // 40.
        const int rounds = qEnvironmentVariableIntValue("FENNIC_CRASH_ROUNDS") > 0
                               ? qEnvironmentVariableIntValue("FENNIC_CRASH_ROUNDS")
                               : 40;
        // The same waits in each run, although where exactly a kill lands still depends on timing.
        QRandomGenerator random(20261216);
        qint64 lastDone[5] = {-1, -1, -1, -1, -1};
        for (int round = 0; round < rounds; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--put-child", dir.path()});
            QVERIFY(child.waitForStarted());
            // Between 5 and 204 lines, so every key has been written at least once before the
            // kill, and some kills come after compactions.
            const int wanted = 5 + int(random.bounded(200));
            QByteArray output;
            // Also ends when the child stops by itself, which would otherwise make this wait
            // forever.
            while (output.count('\n') < wanted && child.state() == QProcess::Running) {
                child.waitForReadyRead(50);
                output += child.readAllStandardOutput();
            }
            QTest::qSleep(int(random.bounded(5)));
            child.kill();
            child.waitForFinished();
            // Lines the child wrote before it died are still in the pipe, and their puts count as
            // returned.
            output += child.readAllStandardOutput();
            // A child that ended by itself, say with code 3 after a failed put, fails here.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            // Every put reported done must be there, or a later one for the same key.
            qint64 highestDone = -1;
            for (QByteArray line : output.split('\n'))
                if ((line = line.trimmed()).startsWith("done ")) // CR LF on Windows
                    highestDone = std::max(highestDone, line.mid(5).toLongLong());
            BoxStore store;
            store.setHomeFolder(dir.path());
            QString error;
            // Both lengths are taken before the opening, because it cuts a torn tail off and the
            // difference would be gone.
            const qsizetype fileSize = QFileInfo(dataFile(dir, "crash")).size();
            const qsizetype whole = parseFile(dataFile(dir, "crash")).validLength;
            const auto box = store.openBox("crash", &error);
            QVERIFY2(box, qPrintable(error));
            QCOMPARE(box->fileLength(), whole);
            // A value has at most 2999 filler characters besides its number, so one frame stays
            // well below 4000 bytes.
            QVERIFY(fileSize - whole < 4000); // at most the frame being written
            for (int key = 0; key < 5; ++key) {
                // The last five puts cover each key once. If 12 is the highest, 12, 11, 10, 9 and
                // 8 belong to keys 2, 1, 0, 4 and 3.
                for (qint64 s = highestDone; s >= 0 && s > highestDone - 5; --s)
                    if (s % 5 == key)
                        lastDone[key] = s;
                const std::optional<QString> value = box->get(QStringLiteral("key%1").arg(key));
                if (lastDone[key] < 0)
                    continue;
                QVERIFY(value);
                // From "v12:xxx" the part before the colon is "v12", and without its first letter
                // 12.
                const qint64 stored = value->section(':', 0, 0).mid(1).toLongLong();
                // A higher number is fine: the child may have finished another put before it could
                // report it.
                QVERIFY2(
                    stored >= lastDone[key],
                    qPrintable(QStringLiteral("key%1 lost put %2").arg(key).arg(lastDone[key])));
            }
            // Each round's child starts its numbering anew; the box keeps the higher ones.
            std::fill(std::begin(lastDone), std::end(lastDone), -1);
            // Closing releases the lock for the next child, and without the file that child begins
            // with an empty box.
            store.closeBox("crash");
            QFile::remove(dataFile(dir, "crash"));
        }
        qInfo("killed the writer %d times", rounds);
    }
};

// Written out instead of using QtTest's macro, because the child options have to be caught before
// QtTest reads the arguments and rejects them as unknown.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == "--open-child" || args.value(1) == "--put-child")
        return runChild(args);
    TestBoxStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_box_store.moc"
