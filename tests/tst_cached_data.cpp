#include "local_drive_cache/cache_error.h"
#include "local_drive_cache/folder_helpers.h"
#include "local_drive_cache/local_drive_cache.h"
#include "platform/image_codec.h"
#include "provider/data_model.h"
#include "test_files.h"
#include "utility/kiosk_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString failure = QStringLiteral("Error accessing cached data from local drive.");
const QByteArray fullRecord =
    R"({"id":"ev-77","urlImageStart":"http://h/s.jpg","urlImageStrip":"http://h/f.jpg",)"
    R"("urlImageInst":null,"collectEmails":true,"gdprEnabled":false,"whiteLabeling":null})";

// An order folder as an earlier online booking leaves it, with a kiosk to read it back.
struct CachedOrder
{
    QTemporaryDir dir;
    QString assets = dir.filePath("assets");
    QString order = dir.filePath("orders/1234");
    QString settings = order + "/Settings";
    LocalDriveCache cache;
    DataModel model{&cache, assets};
    QStringList log;

    CachedOrder()
    {
        QDir().mkpath(assets);
        QDir().mkpath(settings);
        writeFile(assets + "/default_strip.jpg", solidJpeg(1200, 1800));
        writeFile(assets + "/default_inst.jpg", solidJpeg(1080, 1080));
        model.setToday([] { return QDate(2027, 2, 3); });
        KioskLog::setLineObserver([this](const QString &line) { log.append(line); });
    }
    ~CachedOrder() { KioskLog::setLineObserver(nullptr); }

    void writeRecord(const std::optional<QByteArray> &record)
    {
        BoxStore store;
        store.setHomeFolder(settings);
        QString error;
        const auto box = store.openBox("1234", &error);
        QVERIFY2(box, qPrintable(error));
        if (record)
            QVERIFY(box->put("settings", QString::fromUtf8(*record), &error));
        QVERIFY(box->put("photoPath", settings + "/Inst.jpg", &error));
    }
};

} // namespace

class TestCachedData : public QObject
{
    Q_OBJECT

private slots:
    void bookedFromCache()
    {
        CachedOrder order;
        order.writeRecord(fullRecord);
        const QByteArray strip = solidJpeg(600, 900);
        writeFile(order.settings + "/Strip.jpg", strip);
        writeFile(order.settings + "/Start.jpg", solidJpeg(64, 36));
        order.model.setErrorMessage("earlier failure");

        QVERIFY(order.model.getCachedData(order.order, "1234"));
        DataModel &m = order.model;
        QCOMPARE(m.id(), QString("ev-77"));
        QCOMPARE(m.urlImageStrip(), QString("http://h/f.jpg"));
        QVERIFY(m.urlImageInst().isNull());
        QCOMPARE(m.collectEmails(), std::optional<bool>(true));
        QCOMPARE(m.whiteLabeling(), std::nullopt);
        QVERIFY(m.startImageSaved() && m.stripImageSaved() && !m.instImageSaved());
        QCOMPARE(m.templateStripWidth(), 600);
        QCOMPARE(m.templateStripBytes(), strip);
        QCOMPARE(m.errorMessage(), QString("earlier failure")); // kept as it was
        QCOMPARE(m.paths().entries(),
                 (QList<QPair<Path, QString>>{{Path::order, order.order},
                                              {Path::settings, order.settings},
                                              {Path::strip, order.order + "/270203/strip_photos"},
                                              {Path::raw, order.order + "/270203/raw_photos"},
                                              {Path::inst, order.order + "/270203/inst_photos"}}));
        for (Path role : {Path::strip, Path::raw, Path::inst})
            QVERIFY(QFileInfo(m.path(role)).isDir());
        QVERIFY(!QFile::exists(order.settings + "/1234.lock")); // the box was closed again
        QCOMPARE(order.log.mid(1),
                 (QStringList{"Directory Created: " + order.order + "/270203/strip_photos",
                              "Directory Created: " + order.order + "/270203/raw_photos",
                              "Directory Created: " + order.order + "/270203/inst_photos"}));
        QCOMPARE(order.log.first(), QString("Directory already exists"));

        // A later day: that day's folders, the same Settings folder.
        order.model.setToday([] { return QDate(2027, 2, 4); });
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
        QTest::addColumn<QByteArray>("record"); // "-" : no record at all
        QTest::addColumn<QString>(
            "brokenFile"); // a Settings picture made undecodable, or an asset removed
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no record") << QByteArray("-") << QString() << QString();
        QTest::newRow("record not JSON") << QByteArray("{\"id\": ") << QString() << QString();
        QTest::newRow("record an array") << QByteArray("[1]") << QString() << QString();
        QTest::newRow("id a number") << QByteArray(R"({"id":5})") << QString() << QString();
        QTest::newRow("flag a string")
            << QByteArray(R"({"gdprEnabled":"yes"})") << QString() << QString();
        QTest::newRow("Strip.jpg does not decode") << fullRecord << "Strip.jpg" << QString();
        QTest::newRow("Inst.jpg does not decode") << fullRecord << "Inst.jpg" << QString();
        QTest::newRow("default strip missing") << fullRecord << "assets/default_strip.jpg"
                                               << "Error loading strip image: ";
        QTest::newRow("default inst missing") << fullRecord << "assets/default_inst.jpg"
                                              << "Error loading inst image: ";
    }

    void failures()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, brokenFile);
        QFETCH(QString, logLine);
        CachedOrder order;
        order.writeRecord(record == "-" ? std::nullopt : std::optional<QByteArray>(record));
        if (brokenFile.startsWith("assets/"))
            QVERIFY(QFile::remove(order.dir.filePath(brokenFile)));
        else if (!brokenFile.isEmpty())
            writeFile(order.settings + "/" + brokenFile, "<html>not a picture</html>");

        QVERIFY(!order.model.getCachedData(order.order, "1234"));
        QCOMPARE(order.model.errorMessage(), failure);
        QVERIFY(!QFile::exists(order.settings + "/1234.lock"));
        if (!logLine.isEmpty())
            QVERIFY2(std::any_of(order.log.cbegin(), order.log.cend(),
                                 [&](const QString &line) { return line.startsWith(logLine); }),
                     qPrintable(order.log.join('\n')));
    }

    void boxHeldElsewhereFails()
    {
        CachedOrder order;
        order.writeRecord(fullRecord);
        BoxStore other; // another holder of the same box (stands in for a second kiosk)
        other.setHomeFolder(order.settings);
        QString error;
        QVERIFY(other.openBox("1234", &error));
        // flock locks are per open file description, so a second open in-process is refused too.
        QVERIFY(!order.model.getCachedData(order.order, "1234"));
        QCOMPARE(order.model.errorMessage(), failure);
    }

    void createDirectoryCases()
    {
        QTemporaryDir dir;
        QStringList log;
        KioskLog::setLineObserver([&](const QString &line) { log.append(line); });
        const QString nested = dir.filePath("a/b/c");
        QCOMPARE(createDirectory(nested), nested);
        QCOMPARE(createDirectory(nested), nested);
        QCOMPARE(log, (QStringList{"Directory Created: " + nested, "Directory already exists"}));

        auto errorOf = [](const QString &path) {
            try {
                createDirectory(path);
            } catch (const CacheError &error) {
                return error.message();
            }
            return QString();
        };
        QCOMPARE(errorOf(QString()), QString("Directory name cannot be empty"));
        writeFile(dir.filePath("file"), "x");
        QVERIFY(errorOf(dir.filePath("file")).startsWith("Failed to create directory: "));
        QVERIFY(errorOf(dir.filePath("file/sub")).startsWith("Failed to create directory: "));
        QVERIFY(log.last().startsWith("Error: "));
        KioskLog::setLineObserver(nullptr);

        QVERIFY(doesDirectoryExist(nested));
        QVERIFY(!doesDirectoryExist(dir.filePath("file")));
    }
};

QTEST_GUILESS_MAIN(TestCachedData)
#include "tst_cached_data.moc"
