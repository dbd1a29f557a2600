/*
 * Builds an order folder on disk, has a DataModel read it back with getCachedData, and checks what
 * the model, the log and the folders then hold. A test first writes the settings record into the
 * box "1234", then adds or damages pictures, and only then reads, since the reading works from
 * what lies on disk at that moment. Failures are checked on two levels: the model's general error
 * message and the specific cause in a Qt warning. The last test covers the folder helpers alone,
 * without a model.
 */
#include "booking_fixture.h"
#include "data_model_test_access.h"
#include "error_text.h"
#include "kiosk_log_recorder.h"
#include "local_drive_cache/cache_error.h"
#include "local_drive_cache/folder_helpers.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

namespace {

// The model shows this one text whatever went wrong; the cause appears only in the warning.
const QString failure = QStringLiteral("Error accessing cached data from local drive.");
// Mixes strings, nulls, true and false, so that null can be told from false: collectEmails reads
// back as true, whiteLabeling as nullopt.
const QByteArray fullRecord =
    R"({"id":"ev-77","urlImageStart":"http://h/s.jpg","urlImageStrip":"http://h/f.jpg",)"
    R"("urlImageInst":null,"collectEmails":true,"gdprEnabled":false,"whiteLabeling":null})";

// An order folder as an earlier online booking leaves it, with a kiosk to read it back.
struct CachedOrder : BookingFixture
{
    // A member is constructed after the base class, so nothing that BookingFixture's constructor
    // does can appear in this log.
    KioskLogRecorder log;

    // QDir makes the folder here, not createDirectory, so the reading finds it there and logs
    // "Directory already exists" first. The date gives the day folder's name: 2027-02-03 becomes
    // 270203.
    CachedOrder() : BookingFixture(QDate(2027, 2, 3)) { QDir().mkpath(settingsFolder); }

    // The box as a booking leaves it: the settings record (when given) and the last photo.
    void writeRecord(const std::optional<QByteArray> &record) const
    {
        // The box is written even without a record. The "no record" row therefore meets a box that
        // holds photoPath but lacks settings, not a missing box.
        QList<QPair<QString, QString>> entries;
        if (record)
            entries.append({"settings", QString::fromUtf8(*record)});
        entries.append({"photoPath", settingsFolder + "/Inst.jpg"});
        writeCacheBox(entries);
    }
};

// What makes the reading fail besides the record: a file damaged or removed.
using Damage = std::function<void(const CachedOrder &)>;

Damage undecodable(const QString &settingsPicture)
{
    // The name is captured by value because the function runs later, from a table row, long after
    // this call has returned.
    return [settingsPicture](const CachedOrder &order) {
        writeFile(order.settingsFolder + "/" + settingsPicture, "<html>not a picture</html>");
    };
}

Damage removedAsset(const QString &asset)
{
    // QVERIFY returns from the lambda only: a failed removal marks the test as failed, but
    // failures() still runs on.
    return
        [asset](const CachedOrder &order) { QVERIFY(QFile::remove(order.assets + "/" + asset)); };
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(Damage)

class TestCachedData : public QObject
{
    Q_OBJECT

private slots:
    void bookedFromCache()
    {
        CachedOrder order;
        order.writeRecord(fullRecord);
        // 600 wide, unlike the default strip's 1200, so the width alone tells which picture the
        // model took.
        const QByteArray strip = solidJpeg(600, 900);
        writeFile(order.settingsFolder + "/Strip.jpg", strip);
        writeFile(order.settingsFolder + "/Start.jpg", solidJpeg(64, 36));
        DataModelTestAccess::setErrorMessage(order.model, "earlier failure");

        // Created after the error message is set, so it counts only the signals of the reading.
        QSignalSpy changed(&order.model, &DataModel::changed);
        QVERIFY(order.model.getCachedData(order.order, "1234"));
        QCOMPARE(changed.count(), 1);
        DataModel &m = order.model;
        QCOMPARE(m.id(), QString("ev-77"));
        QCOMPARE(m.urlImageStrip(), QString("http://h/f.jpg"));
        QVERIFY(m.urlImageInst().isNull());
        QCOMPARE(m.collectEmails(), std::optional<bool>(true));
        QCOMPARE(m.whiteLabeling(), std::nullopt);
        // No Inst.jpg was written. The photoPath entry naming one does not make the picture count
        // as saved.
        QVERIFY(m.startImageSaved() && m.stripImageSaved() && !m.instImageSaved());
        QCOMPARE(m.templateStripWidth(), 600);
        // The bytes equal the file's own, so the strip is handed on without being encoded again.
        QCOMPARE(m.templateStripBytes(), strip);
        QCOMPARE(m.errorMessage(), QString("earlier failure")); // kept as it was
        QCOMPARE(m.paths().entries(),
                 (QList<QPair<Path, QString>>{{Path::order, order.order},
                                              {Path::settings, order.settingsFolder},
                                              {Path::strip, order.order + "/270203/strip_photos"},
                                              {Path::raw, order.order + "/270203/raw_photos"},
                                              {Path::inst, order.order + "/270203/inst_photos"}}));
        // The entries above prove only the path texts; this proves that the day's folders exist on
        // disk.
        for (Path role : {Path::strip, Path::raw, Path::inst})
            QVERIFY(QFileInfo(m.path(role)).isDir());
        QVERIFY(!QFile::exists(order.settingsFolder + "/1234.lock")); // the box was closed again
        QCOMPARE(order.log.lines().mid(1),
                 (QStringList{"Directory Created: " + order.order + "/270203/strip_photos",
                              "Directory Created: " + order.order + "/270203/raw_photos",
                              "Directory Created: " + order.order + "/270203/inst_photos"}));
        QCOMPARE(order.log.lines().first(), QString("Directory already exists"));

        // A later day: that day's folders, the same Settings folder.
        order.model.setToday([] { return QDate(2027, 2, 4); });
        // The same model reads the box a second time, which works only if the first reading gave
        // up its lock.
        QVERIFY(order.model.getCachedData(order.order, "1234"));
        QCOMPARE(m.path(Path::raw), order.order + "/270204/raw_photos");
        QVERIFY(QFileInfo(m.path(Path::raw)).isDir());
    }

    void withoutPicturesTheDefaultsServe()
    {
        CachedOrder order;
        order.writeRecord(R"({"id":"x"})"); // missing keys give null
        QVERIFY(order.model.getCachedData(order.order, "1234"));
        QVERIFY(!order.model.stripImageSaved() && !order.model.startImageSaved());
        QCOMPARE(order.model.templateStripWidth(), 1200);
        QFile asset(order.assets + "/default_strip.jpg");
        QVERIFY(asset.open(QIODevice::ReadOnly));
        QCOMPARE(order.model.templateStripBytes(), asset.readAll());
        QVERIFY(order.model.urlImageStart().isNull());
        QCOMPARE(order.model.gdprEnabled(), std::nullopt);
    }

    void failures_data()
    {
        using Record = std::optional<QByteArray>;
        QTest::addColumn<Record>("record"); // nullopt: no record at all
        QTest::addColumn<Damage>("damage"); // empty: none
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("warning"); // the cause, after "cache read failed: "

        QTest::newRow("no record")
            << Record() << Damage() << QString() << "no cached settings for 1234";
        // Cut off after the key, so parsing fails; the next row parses well but is no object. Both
        // end in the same cause.
        QTest::newRow("record not JSON") << Record("{\"id\": ") << Damage() << QString()
                                         << "the cached settings are not a JSON object";
        QTest::newRow("record an array") << Record("[1]") << Damage() << QString()
                                         << "the cached settings are not a JSON object";
        // A missing key or a null is accepted as "no value", but a value of the wrong type fails
        // the whole reading.
        QTest::newRow("id a number")
            << Record(R"({"id":5})") << Damage() << QString() << R"("id" is not a string)";
        QTest::newRow("flag a string") << Record(R"({"gdprEnabled":"yes"})") << Damage()
                                       << QString() << R"("gdprEnabled" is not true or false)";
        // A damaged picture is an error, whereas an absent one makes the default serve.
        QTest::newRow("Strip.jpg does not decode")
            << Record(fullRecord) << undecodable("Strip.jpg") << QString()
            << "/orders/1234/Settings/Strip.jpg does not decode";
        QTest::newRow("Inst.jpg does not decode")
            << Record(fullRecord) << undecodable("Inst.jpg") << QString()
            << "/orders/1234/Settings/Inst.jpg does not decode";
        // This row writes no Strip.jpg, so the reading needs the default, which is gone. The
        // expected cause stops at the colon, as the pattern has no end anchor.
        QTest::newRow("default strip missing")
            << Record(fullRecord) << removedAsset("default_strip.jpg")
            << "Error loading strip image: "
            << "cannot load default_strip.jpg: ";
        QTest::newRow("default inst missing")
            << Record(fullRecord) << removedAsset("default_inst.jpg")
            << "Error loading inst image: "
            << "cannot load default_inst.jpg: ";
    }

    void failures()
    {
        QFETCH(std::optional<QByteArray>, record);
        QFETCH(Damage, damage);
        QFETCH(QString, logLine);
        QFETCH(QString, warning);
        CachedOrder order;
        order.writeRecord(record);
        // Calling an empty std::function would throw, and the rows about the record carry one.
        if (damage)
            damage(order);
        // Must come before the reading. It also demands the message: the test fails if no such
        // warning arrives. The escape keeps dots and quotes literal, and ".*" takes up the part of
        // the path that varies.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^cache read failed: .*" +
                                                              QRegularExpression::escape(warning)));

        QSignalSpy changed(&order.model, &DataModel::changed);
        QVERIFY(!order.model.getCachedData(order.order, "1234"));
        // A failed reading still tells its listeners, once, so that they can show the message.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(order.model.errorMessage(), failure);
        // The box is closed on the failing ways out too; otherwise the next reading would be
        // refused.
        QVERIFY(!QFile::exists(order.settingsFolder + "/1234.lock"));
        const QStringList log = order.log.lines();
        if (!logLine.isEmpty())
            QVERIFY2(std::any_of(log.cbegin(), log.cend(),
                                 [&](const QString &line) { return line.startsWith(logLine); }),
                     qPrintable(log.join('\n')));
    }

    void boxHeldElsewhereFails()
    {
        CachedOrder order;
        order.writeRecord(fullRecord);
        // Keeps the box open until the test ends, so the lock is held throughout the model's
        // reading.
        BoxStore other; // another holder of the same box (stands in for a second kiosk)
        other.setHomeFolder(order.settingsFolder);
        QString error;
        QVERIFY(other.openBox("1234", &error));
        // flock locks are per open file description, so a second open in-process is refused too.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(R"(^cache read failed: cannot open box "1234": )"
                                                R"(.*/1234\.lock is locked by another process$)"));
        QVERIFY(!order.model.getCachedData(order.order, "1234"));
        QCOMPARE(order.model.errorMessage(), failure);
    }

    void createDirectoryCases()
    {
        QTemporaryDir dir;
        // Three levels, none of which exists yet: one call has to create them all.
        const QString nested = dir.filePath("a/b/c");
        {
            KioskLogRecorder log;
            QCOMPARE(createDirectory(nested), nested);
            // Repeating the call is no error: it returns the same path, and only the log line
            // differs.
            QCOMPARE(createDirectory(nested), nested);
            QCOMPARE(log.lines(),
                     (QStringList{"Directory Created: " + nested, "Directory already exists"}));

            const auto creationError = [](const QString &path) {
                return errorOf<CacheError>([&path] { createDirectory(path); });
            };
            QCOMPARE(creationError(QString()), QString("Directory name cannot be empty"));
            // A plain file blocks creation in two ways: at the wanted path itself, and as the
            // parent of "file/sub".
            writeFile(dir.filePath("file"), "x");
            QVERIFY(creationError(dir.filePath("file")).startsWith("Failed to create directory: "));
            QVERIFY(
                creationError(dir.filePath("file/sub")).startsWith("Failed to create directory: "));
            QVERIFY(log.lines().last().startsWith("Error: "));
        }

        QVERIFY(doesDirectoryExist(nested));
        // The path exists but is a file, so existence alone is not enough.
        QVERIFY(!doesDirectoryExist(dir.filePath("file")));
    }
};

// Runs with a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCachedData)
#include "tst_cached_data.moc"
