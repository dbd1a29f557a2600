#include "booth_service_process.h"
#include "jpeg_structure.h"
#include "local_drive_cache/box_store/box_frame.h"
#include "local_drive_cache/box_store/box_store.h"
#include "platform/image_codec.h"
#include "synthetic_photo.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out, err;
};

Run fennictl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(FENNICTL_BINARY), arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestFennictl : public QObject
{
    Q_OBJECT

private slots:
    // An operator fills the offline cache before driving to a venue without network.
    void bookFillsTheCache()
    {
        QTemporaryDir dir;
        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    {"--data", dir.filePath("service"), "--seed-demo", "--assets",
                                     QFileInfo(DEFAULT_STRIP).path()});
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        const QString config = dir.filePath("config.json");
        writeFile(config, QStringLiteral(R"({"initPath": "%1/orders/", "timeoutSecondsQrScreen": 30,
                  "timeoutSecondsNoQrScreen": 10, "temporaryPicturePath": "%1/temp",
                  "qrOnly": false, "printOnly": false})")
                              .arg(dir.path())
                              .toUtf8());
        const QString url = service.url().toString();

        const Run booked = fennictl({"book", "1234", "--config", config, "--service", url});
        QVERIFY2(booked.exitCode == 0, qPrintable(booked.err));
        QVERIFY(booked.out.contains("booked " + dir.path() + "/orders/1234\n"));
        for (const char *picture : {"Start.jpg", "Strip.jpg", "Inst.jpg"})
            QVERIFY(QFile::exists(dir.filePath("orders/1234/Settings/") + picture));
        const Run cached = fennictl({"cache", "show", dir.filePath("orders/1234"), "1234"});
        QVERIFY(cached.out.contains("\"id\": \"demo-1234\""));

        const Run unknown = fennictl({"book", "777", "--config", config, "--service", url});
        QCOMPARE(unknown.exitCode, 1);
        QCOMPARE(
            unknown.err,
            QString("fennictl book: Failed to download settings. Check your ORDER ID, please.\n"));
        const Run notDigits = fennictl({"book", "12/../3", "--config", config});
        QCOMPARE(notDigits.exitCode, 1);
        QVERIFY(notDigits.err.contains("digits only"));
        QVERIFY(!QFileInfo::exists(dir.filePath("orders/12")));
    }

    void stripFromCameraPhotos()
    {
        QTemporaryDir dir;
        QStringList photos;
        for (int i = 0; i < 3; ++i) {
            photos << dir.filePath(QStringLiteral("camera%1.jpg").arg(i));
            writeFile(photos.last(), cameraJpeg(syntheticPhoto(1920, 1080, quint32(i + 1))));
        }
        const QString out = dir.filePath(QStringLiteral("strip.jpg"));
        const Run run =
            fennictl(QStringList{"strip", "--frame", DEFAULT_STRIP, "--out", out} + photos);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray strip = file.readAll();
        const JpegStructure jpeg = JpegStructure::read(strip);
        QCOMPARE(QSize(jpeg.width, jpeg.height), QSize(1200, 1800));
        QCOMPARE(jpeg.samplingFactors, (QList<int>{0x11, 0x11, 0x11}));
        for (int i = 1; i <= 3; ++i) {
            const QString square = dir.filePath(QStringLiteral("strip-photo%1.jpg").arg(i));
            QFile squareFile(square);
            QVERIFY(squareFile.open(QIODevice::ReadOnly));
            QCOMPARE(ImageCodec::decode(squareFile.readAll())->image.size(), QSize(506, 506));
        }
        if (const QString folder = qEnvironmentVariable("FENNIC_SCREENSHOTS"); !folder.isEmpty())
            ImageCodec::decode(strip)->image.save(folder + QStringLiteral("/fennictl-strip.png"));
    }

    void badInput_data()
    {
        // FRAME, GOOD, BAD, OUT... stand for test files
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing photo")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "GOOD", "MISSING"}
            << "does not exist";
        QTest::newRow("undecodable photo")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "GOOD", "BAD"}
            << "Failed to decode image";
        QTest::newRow("undecodable frame")
            << QStringList{"--frame", "BAD", "--out", "OUT", "GOOD"} << "is not a picture";
        QTest::newRow("missing frame")
            << QStringList{"--frame", "MISSING", "--out", "OUT", "GOOD"} << "cannot read";
        QTest::newRow("width too small")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "--width", "2", "GOOD"}
            << "too small";
        QTest::newRow("width not a number")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "--width", "wide", "GOOD"}
            << "whole number";
        QTest::newRow("width 0 (no photo side)")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "--width", "0", "GOOD"}
            << "too small";
        QTest::newRow("width negative")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "--width", "-1200", "GOOD"}
            << "too small";
        QTest::newRow("width huge")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "--width", "9223372036854775807",
                           "GOOD"}
            << "too large";
        QTest::newRow("width past 64 bits")
            << QStringList{"--frame", "FRAME", "--out", "OUT", "--width", "99999999999999999999",
                           "GOOD"}
            << "whole number";
        // OUT_CAMERA (camera.jpg, spelled through "./") gives its first square the name of the
        // input SQUARE; the photo after it fails.
        QTest::newRow("square over an input")
            << QStringList{"--frame", "FRAME", "--out", "OUT_CAMERA", "SQUARE", "BAD"}
            << "would overwrite an input";
        QTest::newRow("strip over a photo")
            << QStringList{"--frame", "FRAME", "--out", "GOOD", "GOOD"}
            << "would overwrite an input";
        QTest::newRow("strip over the frame")
            << QStringList{"--frame", "GOOD", "--out", "GOOD"} << "would overwrite an input";
        QTest::newRow("no --out") << QStringList{"--frame", "FRAME", "GOOD"} << "required";
        QTest::newRow("unwritable out")
            << QStringList{"--frame", "FRAME", "--out", "NOFOLDER", "GOOD"} << "Cannot write";
    }

    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeFile(dir.filePath("good.jpg"), cameraJpeg(syntheticPhoto(640, 480)));
        writeFile(dir.filePath("bad.jpg"), QByteArray("\xFF\xD8\xFF garbage", 12));
        writeFile(dir.filePath("camera-photo1.jpg"), cameraJpeg(syntheticPhoto(320, 240)));
        writeFile(dir.filePath("strip-photo1.jpg"), "an earlier run's square");
        const QMap<QString, QString> files{{"FRAME", DEFAULT_STRIP},
                                           {"GOOD", dir.filePath("good.jpg")},
                                           {"BAD", dir.filePath("bad.jpg")},
                                           {"MISSING", dir.filePath("missing.jpg")},
                                           {"SQUARE", dir.filePath("camera-photo1.jpg")},
                                           {"OUT", dir.filePath("strip.jpg")},
                                           {"OUT_CAMERA", dir.path() + "/./camera.jpg"},
                                           {"NOFOLDER", dir.filePath("no/strip.jpg")}};
        for (QString &argument : arguments)
            argument = files.value(argument, argument);
        const auto entries = [&] {
            QMap<QString, QByteArray> contents;
            for (const QFileInfo &entry :
                 QDir(dir.path())
                     .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                contents.insert(entry.fileName(),
                                entry.isFile() ? readFile(entry.filePath()) : "a folder");
            return contents;
        };
        const QMap<QString, QByteArray> before = entries();

        const Run run = fennictl(QStringList{"strip"} + arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("fennictl strip: ") && run.err.contains(message),
                 qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        // Nothing is left behind (no strip, no squares, no work folder) and nothing is lost: the
        // inputs and an earlier run's square are as they were.
        QCOMPARE(entries(), before);
    }

    // The tool reads a copy: the kiosk's damaged tail is reported, not cut.
    void cacheShowAndCheck()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath("1234/Settings");
        QDir().mkpath(settings);
        const QByteArray frames =
            BoxFrame::encode("settings", R"({"id":"ev-1","gdprEnabled":true})") +
            BoxFrame::encode("photoPath", "/x/Strip.jpg") +
            BoxFrame::encode("photoPath", "/x/Inst.jpg");
        const QByteArray file = frames + QByteArray("\x30\0\0\0half a frame", 16);
        writeFile(Box::Files::of(settings, "1234").data, file);
        writeFile(settings + "/Strip.jpg", cameraJpeg(syntheticPhoto(600, 900)));

        const Run check = fennictl({"cache", "check", dir.filePath("1234"), "1234"});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QVERIFY2(check.out.contains("frames: 3 (live keys 2, dead frames 1)"),
                 qPrintable(check.out));
        QVERIFY(check.out.contains("damaged tail: 16 bytes"));

        const Run show = fennictl({"cache", "show", dir.filePath("1234"), "1234"});
        QVERIFY2(show.exitCode == 0, qPrintable(show.err));
        QVERIFY(show.out.contains("\"id\": \"ev-1\""));
        QVERIFY(show.out.contains("Strip.jpg: 600 x 900"));
        QVERIFY(show.out.contains("Start.jpg: absent"));

        QFile data(Box::Files::of(settings, "1234").data);
        QVERIFY(data.open(QIODevice::ReadOnly));
        QCOMPARE(data.readAll(), file);
        QCOMPARE(QDir(settings).entryList(QDir::Files).size(), 2); // no lock file left, no copies
    }

    // A running kiosk holds the box: the tool reads it all the same, says so, and prints the
    // record's control characters escaped.
    void cacheOfHeldBox()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath("77/Settings");
        BoxStore kiosk; // a running kiosk holds box 77
        kiosk.setHomeFolder(settings);
        QString error;
        const auto box = kiosk.openBox("77", &error);
        QVERIFY(box &&
                box->put("settings", "\x1b]2;owned\x07\x1b[2J\nfennictl cache: ok\t", &error));

        const Run show = fennictl({"cache", "show", dir.filePath("77"), "77"});
        const Run check = fennictl({"cache", "check", dir.filePath("77"), "77"});
        for (const Run &run : {show, check}) {
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY2(run.out.contains("box 77 is held by a running kiosk"), qPrintable(run.out));
        }
        QVERIFY(check.out.contains("frames: 1 (live keys 1, dead frames 0)"));
        QVERIFY2(show.out.contains(
                     R"(not a JSON object: \u001b]2;owned\u0007\u001b[2J\nfennictl cache: ok\t)"),
                 qPrintable(show.out));
        QVERIFY(!show.out.contains('\x1b') && !show.out.contains('\x07') &&
                !show.out.contains('\t'));
        QVERIFY(box->put("photoPath", "/x/Strip.jpg", &error)); // the kiosk's box is still its own
        QVERIFY(QFile::exists(Box::Files::of(settings, "77").lock));
    }

    void cacheRefusals()
    {
        QTemporaryDir dir;
        // A folder in the box's place cannot be read; it is not an empty box.
        QVERIFY(QDir().mkpath(Box::Files::of(dir.filePath("79/Settings"), "79").data));
        const Run unreadable = fennictl({"cache", "check", dir.filePath("79"), "79"});
        QCOMPARE(unreadable.exitCode, 1);
        QVERIFY2(unreadable.err.contains("cannot read"), qPrintable(unreadable.err));
        const Run missing = fennictl({"cache", "check", dir.filePath("78"), "78"});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains("no cached box for booking 78"), qPrintable(missing.err));
        const Run notDigits = fennictl({"cache", "check", dir.filePath("77"), "../77"});
        QCOMPARE(notDigits.exitCode, 1);
        QVERIFY(notDigits.err.contains("digits only"));
        for (const Run &run : {unreadable, missing, notDigits})
            QCOMPARE(run.err.count('\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestFennictl)
#include "tst_fennictl.moc"
