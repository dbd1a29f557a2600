/*
 * Runs the built fennictl program as a child process and checks what an operator gets from it:
 * exit code, both output streams and the files it leaves behind. Helper structs build a throw-away
 * kiosk in temporary folders, with local servers in place of the booth service and the probe page.
 * A test spoils or fills one part, calls fennictl() and compares the returned Run, often along
 * with a picture of the folders taken before and after. Several visit log tests call the log's
 * functions directly in this process instead. The DSLR tests are compiled in with GPHOTO2_VUSB,
 * and tests that depend on a moved paper count skip on Windows.
 */
#include "booth_service_process.h"
#include "delivery/upload_queue.h"
#include "fake_http_server.h"
#include "health/paper_count.h"
#include "imaging/image_codec.h"
#include "jpeg_structure.h"
#include "local_drive_cache/box_store/box_frame.h"
#include "local_drive_cache/box_store/box_store.h"
#include "probe_page.h"
#include "provider/visit_log.h"
#include "qm_bytes.h"
#include "synthetic_photo.h"
#include "test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

// What one fennictl process left behind. Both texts are decoded as UTF-8 and have LF line ends on
// every platform, so tests can compare whole outputs and count '\n' to count lines.
struct Run
{
    int exitCode = -1;
    QString out, err;
};

// Starts the binary that the build names in FENNICTL_BINARY and blocks until it ends. This
// thread's event loop does not run meanwhile, so a server the child needs an answer from must not
// depend on that loop; uploadOutcomes makes use of this for its silent service. A test that has to
// look at the output while the program runs needs a QProcess of its own.
Run fennictl(const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(FENNICTL_BINARY), arguments);
    // After 120 s the wait gives up and the code goes on with what has arrived by then; the
    // QProcess destructor kills a child that is still running. The exit code and the streams are
    // read after the wait because they are complete only once the process has ended.
    process.waitForFinished(120000);
    Run run{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
    // The C runtime's text mode ends each line with CR LF on Windows.
    run.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    run.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return run;
}

// Builds a record from an ISO time with milliseconds. The times passed here end in "Z", so they
// are read as UTC and do not shift with the PC's time zone. The default of 900 ms serves tests
// that do not look at the duration.
VisitRecord visit(const char *utcTime, VisitRecord::Mode mode, bool printed,
                  VisitRecord::Upload uploaded, qint64 processingMs = 900)
{
    return {.time = QDateTime::fromString(QString::fromLatin1(utcTime), Qt::ISODateWithMs),
            .mode = mode,
            .printed = printed,
            .uploaded = uploaded,
            .processingMs = processingMs};
}

// Puts bytes at the end of a file as they are, to plant lines that appendVisit would not write:
// junk, over-long lines, lines without an end. A failed check in here marks the test as failed but
// ends just this helper; the calling test goes on.
void appendRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The output's lines with runs of spaces made one: the table's columns as words.
QStringList simplifiedLines(const QString &out)
{
    QStringList lines;
    // Blank lines are dropped and simplified() also trims both ends: "  total    4   3" becomes
    // "total 4 3". The column widths of a table can therefore change without touching the tests.
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        lines << line.simplified();
    return lines;
}

// Every file and folder under `folder`, hidden ones included, with their contents.
QMap<QString, QByteArray> treeOf(const QString &folder)
{
    // Maps each path to its bytes, so comparing two of these maps shows a new, a missing and a
    // changed entry alike. A folder gets a fixed text as its value, which keeps empty folders in
    // the picture.
    QMap<QString, QByteArray> tree;
    // Hidden and System have to be asked for: without them a leftover dot file, or a pipe on Unix,
    // would not be listed and a test that wants the folder untouched would pass by mistake.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // isFile() is false for a pipe and for a link to one, so the pipe that doctorProblems
        // plants gets the folder text and is not opened. Reading it would block, as no writer is
        // there.
        tree.insert(entry.filePath(), entry.isFile() ? readFile(entry.filePath()) : "a folder");
    }
    return tree;
}

// The kiosk's data folder of this PC as fennictl finds it, moved into a temporary folder for the
// child process (XDG_DATA_HOME: Linux only), and the paper count in it.
struct KioskDataFolder
{
    QTemporaryDir home;
    // The place below XDG_DATA_HOME where fennictl is expected to look. It is not created here, so
    // a test can tell from its absence that a command recorded nothing.
    QString folder() const { return home.filePath("Fennic/FennicApp"); }
    PaperCount paperCount() const { return PaperCount(folder()); }
    QProcessEnvironment environment() const
    {
        // A copy of this process's environment with one variable replaced: the child keeps what
        // else it needs to start, and the paper count of the PC that runs the tests stays out of
        // play.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home.path());
        return environment;
    }
    // Plants a count file as bytes without going through PaperCount, so it can also hold a count
    // that is damaged or too large. The folder is made first, since a new KioskDataFolder has
    // none.
    void writeCount(const QByteArray &bytes) const
    {
        QVERIFY(QDir().mkpath(folder()));
        writeFile(paperCount().filePath(), bytes);
    }
};

// The count file's JSON with just the two numbers. countFile(700, 630) gives
// {"roll":700,"printed":630}, a roll with 70 prints left.
QByteArray countFile(int roll, int printed)
{
    return QStringLiteral(R"({"roll":%1,"printed":%2})").arg(roll).arg(printed).toUtf8();
}

// A kiosk's setup that the doctor finds in order: configuration, folders, a booth service and a
// probe page on loopback, a data folder without a paper count. A test spoils one part of it.
struct DoctorSetup
{
    QTemporaryDir dir;
    KioskDataFolder data;
    FakeHttpServer probe;
    FakeHttpServer::Response probeAnswer = ProbePage::answer();
    // Default member initialisers run in the order of declaration, so `dir` must stay above the
    // paths that are built from it.
    QString config = dir.filePath("config.json");
    QString hotFolder = dir.filePath("hot");
    QString cameraKey; // the configuration's camera key; empty leaves it out

    DoctorSetup()
    {
        // The handler reads probeAnswer through `this` at each request, so a test may change the
        // answer after construction and before it runs fennictl. The object must stay where it was
        // built for as long as the probe server can be asked.
        probe.setHandler([this](const FakeHttpServer::Request &) { return probeAnswer; });
        QDir().mkpath(hotFolder);
        QDir().mkpath(dir.filePath("orders"));
        // The first path is a prefix and not a folder: with "orders/Order_" booking 1234 lives in
        // orders/Order_1234. The parent folder exists by now, the temp folder does not;
        // doctorAllGood expects the doctor to accept that and to say that the kiosk creates it.
        writeConfig(dir.filePath("orders/Order_"), dir.filePath("temp"));
    }
    // `language` is the optional key's value; empty leaves the key out.
    void writeConfig(const QString &initPath, const QString &temporaryPicturePath,
                     const QString &language = QString())
    {
        // Collects the optional keys, each with its own leading comma, to go in after "printOnly".
        // With neither key the text stays empty and the JSON still closes correctly; with language
        // nl and camera key dslr it becomes , "language": "nl", "camera": "dslr".
        QString languageKey =
            language.isEmpty() ? QString() : QStringLiteral(", \"language\": \"%1\"").arg(language);
        // The constructor has already written the file before a test can set cameraKey, so a test
        // that sets it must call writeConfig again for the key to reach the configuration.
        if (!cameraKey.isEmpty())
            languageKey += QStringLiteral(", \"camera\": \"%1\"").arg(cameraKey);
        // The three texts go in through one arg() call, which replaces the markers in a single
        // pass: a "%2" that happens to stand in the first path is left as it is.
        writeFile(config, QStringLiteral(R"({"initPath": "%1", "timeoutSecondsQrScreen": 30,
                  "timeoutSecondsNoQrScreen": 10, "temporaryPicturePath": "%2",
                  "qrOnly": false, "printOnly": false%3})")
                              .arg(initPath, temporaryPicturePath, languageKey)
                              .toUtf8());
    }
    QStringList arguments(const QUrl &service) const
    {
        // Names the parts of the setup explicitly, so the result does not hang on what this PC
        // has. Tests append further options to this list, as doctorProblems does with --timeout
        // and --stale-after.
        return {"doctor",
                "--config",
                config,
                "--service",
                service.toString(),
                "--probe",
                probe.url(ProbePage::path).toString(),
                "--hot-folder",
                hotFolder,
                "--camera",
                "simulated"};
    }
};

// The doctor's lines for a check.
QStringList linesOf(const Run &run, const QString &check)
{
    // A doctor line is a state, padding, then "check: text". section(' ', 1) drops the state and
    // trimmed() the padding, so "OK       paper: 690 of 700 prints left" is matched from "paper: "
    // on. The ": " added to the name keeps "camera" from also matching the "camera drivers" line.
    QStringList lines;
    for (const QString &line : run.out.split('\n'))
        if (line.section(' ', 1).trimmed().startsWith(check + ": "))
            lines << line;
    return lines;
}

// The doctor's first line for a check, or empty.
QString lineOf(const Run &run, const QString &check)
{
    // value(0) on an empty list gives an empty string where at(0) would assert. A check that
    // printed no line thus fails the caller's comparison, with the output shown, and does not end
    // the whole test program.
    return linesOf(run, check).value(0);
}

// An order folder with strips queued for upload, as failed uploads leave them.
struct QueuedStrips
{
    QTemporaryDir dir;
    QString order = dir.filePath("orders/1234");
    // Built from `order`, which is built from `dir`: the three members must keep this order. The
    // folder lies below the order folder, so creating it creates both.
    QString strips = order + "/260101/strip_photos";

    // Each "EVENT/FILE" queued; the strip's file is written unless its name starts with "gone".
    explicit QueuedStrips(const QStringList &uploads)
    {
        QDir().mkpath(strips);
        for (const QString &upload : uploads) {
            // The event is the part before the first slash and the file name the rest:
            // "ev%1/%1%2.jpg" gives event "ev%1" and file "%1%2.jpg". The fixed time and the
            // single attempt show up in uploadOutcomes: one more failed run makes it "2 failed
            // attempts since 2026-01-01T12:30:05Z".
            const PendingUpload entry{.eventId = upload.section('/', 0, 0),
                                      .fileName = upload.section('/', 1),
                                      .stripPath = strips + "/" + upload.section('/', 1),
                                      .firstFailure =
                                          QDateTime(QDate(2026, 1, 1), QTime(12, 30, 5), Qt::UTC),
                                      .attempts = 1};
            // A queued strip without its file is the case in which fennictl upload prints
            // "dropped" and takes the entry off the queue.
            if (!entry.fileName.startsWith("gone"))
                writeFile(entry.stripPath, solidJpeg(32, 48));
            // QFAIL returns from the constructor here: the test is marked as failed and the
            // remaining strips are not queued, but the test function itself runs on.
            QString error;
            if (!UploadQueue(order).append(entry, &error))
                QFAIL(qPrintable(error));
        }
    }
};

#ifdef GPHOTO2_VUSB
// libgphoto2's virtual Nikon D750 for a child fennictl: its card with one JPEG, its live-view
// frames, the virtual USB port alone in a port folder of its own, and the control file of its
// faults.
struct VirtualDslr
{
    QTemporaryDir dir;
    // Kept in memory as the yardstick: cameraTestPicture wants the downloaded file to equal it
    // byte for byte, and doctorDslr wants the file on the card to be unchanged after the check.
    QByteArray photo = cameraJpeg(syntheticPhoto(1200, 800, 5));

    VirtualDslr()
    {
        // Making the frames' folder makes the card's folder too. The card must be in place before
        // fennictl starts, since environment() hands its path to the virtual camera.
        QDir(dir.path()).mkpath("card/liveview");
        QDir(dir.path()).mkpath("iolibs");
        writeFile(dir.filePath("card/DSC_0001.JPG"), photo);
        for (int i = 0; i < 3; ++i)
            writeFile(dir.filePath("card/liveview/frame-%1.jpg").arg(i),
                      cameraJpeg(syntheticPhoto(320, 212, 11 + i)));
        // With the virtual port as the sole port driver in this folder, a real camera plugged into
        // the PC that runs the tests cannot turn up in the results. The price is that the doctor's
        // drivers check finds no usb1, which doctorDslr expects.
        QFile::copy(GPHOTO2_VUSB "/vusb" GPHOTO2_DRIVER_SUFFIX,
                    dir.filePath("iolibs/vusb" GPHOTO2_DRIVER_SUFFIX));
        // Writes a control file without rules, so the path given in VCAMERA_CONTROL exists even in
        // tests that do not ask for a fault.
        setControl({});
    }
    // Writes the row's text as it stands and adds the line end, so "battery 19" becomes one line
    // of the control file. The method is const because it changes a file and no member, which lets
    // tests hold the camera as a const object.
    void setControl(const QString &rules) const
    {
        writeFile(dir.filePath("control"), rules.toUtf8() + '\n');
    }
    // Moves the frames' folder out of the card's folder, the one VCAMERADIR points to. The virtual
    // camera then has no live-view frames, while the photo on the card stays where it is.
    void takeLiveViewAway() const
    {
        QVERIFY(QDir(dir.path()).rename("card/liveview", "liveview-away"));
    }
    // Takes the base environment as a parameter so that it can be laid over another one:
    // doctorDslr passes the environment with the moved data folder, the camera command's tests
    // pass the system's.
    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        // (Native separators: on Windows the virtual camera reads no folder named with slashes.)
        base.insert("IOLIBS", QDir::toNativeSeparators(dir.filePath("iolibs")));
        // libgphoto2 looks for camera drivers in CAMLIBS and for port drivers in IOLIBS. The
        // camera drivers are the build's own, and the port drivers are those of this object's
        // folder, so the child drives the virtual camera with the real driver code.
        base.insert("CAMLIBS", QDir::toNativeSeparators(GPHOTO2_CAMLIBS));
        base.insert("VCAMERADIR", QDir::toNativeSeparators(dir.filePath("card")));
        base.insert("VCAMERA_CONTROL", QDir::toNativeSeparators(dir.filePath("control")));
        return base;
    }
};
#endif

// Every command fennictl has.
const char *const commandNames[] = {"book",   "strip",   "cache", "upload",
                                    "doctor", "printer", "stats", "camera"};

// What the booth service answers a stored photo.
const FakeHttpServer::Response storedAnswer{
    .status = 200, .body = "stored\n", .contentType = "text/plain; charset=utf-8"};

} // namespace

// The tests share no members. What a test needs it builds in local variables, and the temporary
// folders and servers go away at the end of each data row, so a row can be run alone and in any
// order.
class TestFennictl : public QObject
{
    Q_OBJECT

private slots:
    // Help asked for is the usage on standard output and exit code 0, with nothing done; a slip
    // (no command, an unknown command or option) is the usage or the slip on standard error and
    // exit code 1.
    void helpAndSlips_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // how standard output starts
        QTest::addColumn<QString>("err"); // how standard error starts

        const QString everyCommand = "usage: fennictl COMMAND [OPTIONS]\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << everyCommand << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << everyCommand << "";
        QTest::newRow("help") << QStringList{"help"} << 0 << everyCommand << "";
        // Three rows for each name, so a command added to commandNames gets its help tests without
        // further work. The usage text ends in a space after the name, which keeps a longer name
        // that starts the same from passing.
        for (const char *command : commandNames) {
            const QString usage = QStringLiteral("usage: fennictl %1 ").arg(command);
            QTest::addRow("%s --help", command)
                << QStringList{command, "--help"} << 0 << usage << "";
            QTest::addRow("%s -h", command) << QStringList{command, "-h"} << 0 << usage << "";
            QTest::addRow("help %s", command) << QStringList{"help", command} << 0 << usage << "";
        }
        // Without --help these arguments would record a roll of 700 prints. The check of the data
        // folder at the end of helpAndSlips shows that help wins over the action.
        QTest::newRow("--help after the arguments")
            << QStringList{"printer", "loaded", "700", "--help"} << 0
            << "usage: fennictl printer [loaded N]\n"
            << "";
        // The test does not create the configuration named here: help has to be answered without
        // the file being needed.
        QTest::newRow("--help among options")
            << QStringList{"doctor", "--config", "elsewhere.json", "--help"} << 0
            << "usage: fennictl doctor [--config FILE]"
            << "";

        QTest::newRow("no command") << QStringList{} << 1 << "" << everyCommand;
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << 1 << ""
            << "fennictl: unknown command \"frobnicate\"\n\n" + everyCommand;
        QTest::newRow("help on an unknown command")
            << QStringList{"help", "frobnicate"} << 1 << ""
            << "fennictl help: no command \"frobnicate\"\n\n" + everyCommand;
        QTest::newRow("unknown option") << QStringList{"doctor", "--frobnicate"} << 1 << ""
                                        << "fennictl doctor: Unknown option 'frobnicate'.\n";
        QTest::newRow("a command without its arguments")
            << QStringList{"stats"} << 1 << ""
            << "fennictl stats: usage: fennictl stats ORDER_FOLDER\n";
    }

    void helpAndSlips()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // A fresh and empty data folder for each row, so the last check of this test can see
        // whether the command wrote anything there.
        const KioskDataFolder data;

        const Run run = fennictl(arguments, data.environment());
        QCOMPARE(run.exitCode, exitCode);
        // A null text starts with no empty one: an empty expectation is checked as such.
        QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.startsWith(out), qPrintable(run.out));
        QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), qPrintable(run.err));
        // The list of every command names each of them.
        for (const QString &listing : {run.out, run.err})
            if (listing.startsWith("usage: fennictl COMMAND"))
                for (const char *command : commandNames)
                    QVERIFY2(listing.contains(QStringLiteral("\n  %1 ").arg(command)),
                             qPrintable(listing));
        // Nothing was done: no paper count written, not even its folder.
        QVERIFY(QDir(data.home.path()).isEmpty());
    }

    // An operator fills the offline cache before driving to a venue without network.
    void bookFillsTheCache()
    {
        QTemporaryDir dir;
        // A real booth service in its own process, with its demo bookings and the pictures from
        // the default strip's folder as assets, so that the download and the cache are tested
        // against the true protocol.
        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    {"--data", dir.filePath("service"), "--seed-demo", "--assets",
                                     QFileInfo(DEFAULT_STRIP).path()});
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        // This configuration's initPath ends in a slash, so the prefix rule puts booking 1234 into
        // orders/1234, the folder the checks below look at.
        const QString config = dir.filePath("config.json");
        writeFile(config, QStringLiteral(R"({"initPath": "%1/orders/", "timeoutSecondsQrScreen": 30,
                  "timeoutSecondsNoQrScreen": 10, "temporaryPicturePath": "%1/temp",
                  "qrOnly": false, "printOnly": false})")
                              .arg(dir.path())
                              .toUtf8());
        const QString url = service.url().toString();

        // Booking has to come first: the checks on the pictures and the `cache show` run below
        // read what this process has put on disk before it ended.
        const Run booked = fennictl({"book", "1234", "--config", config, "--service", url});
        QVERIFY2(booked.exitCode == 0, qPrintable(booked.err));
        QVERIFY(booked.out.contains("booked " + dir.path() + "/orders/1234\n"));
        for (const char *picture : {"Start.jpg", "Strip.jpg", "Inst.jpg"})
            QVERIFY(QFile::exists(dir.filePath("orders/1234/Settings/") + picture));
        // A second process reads the box after the first one has ended, which shows that the
        // settings are on disk and not just in the memory of the run that fetched them.
        const Run cached = fennictl({"cache", "show", dir.filePath("orders/1234"), "1234"});
        QVERIFY(cached.out.contains("\"id\": \"demo-1234\""));

        // The service is up but has no such booking, so the operator must be told to check the
        // number. The whole text is compared, which also pins that the message is a single line.
        const Run unknown = fennictl({"book", "777", "--config", config, "--service", url});
        QCOMPARE(unknown.exitCode, 1);
        QCOMPARE(
            unknown.err,
            QString("fennictl book: Failed to download settings. Check your ORDER ID, please.\n"));
        // As part of a path "12/../3" would climb out of the folder for 12 and end up in another
        // booking's place. It has to be refused as a number, and the last check makes sure that no
        // folder 12 was created on the way.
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
            // The seed differs for each photo, i + 1, so the three pictures are not copies of one
            // another.
            writeFile(photos.last(), cameraJpeg(syntheticPhoto(1920, 1080, quint32(i + 1))));
        }
        const QString out = dir.filePath(QStringLiteral("strip.jpg"));
        // No --width is given, so the size checked below is that of the default strip.
        const Run run =
            fennictl(QStringList{"strip", "--frame", DEFAULT_STRIP, "--out", out} + photos);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray strip = file.readAll();
        const JpegStructure jpeg = JpegStructure::read(strip);
        QCOMPARE(QSize(jpeg.width, jpeg.height), QSize(1200, 1800));
        // One byte per colour component, horizontal factor in the upper half and vertical in the
        // lower. 0x11 for all three means that the colour is stored at full resolution, with no
        // chroma subsampling.
        QCOMPARE(jpeg.samplingFactors, (QList<int>{0x11, 0x11, 0x11}));
        for (int i = 1; i <= 3; ++i) {
            // The squares are named after the output file: strip.jpg brings strip-photo1.jpg to
            // strip-photo3.jpg beside it, numbered from 1.
            const QString square = dir.filePath(QStringLiteral("strip-photo%1.jpg").arg(i));
            QFile squareFile(square);
            QVERIFY(squareFile.open(QIODevice::ReadOnly));
            QCOMPARE(ImageCodec::decode(squareFile.readAll())->image.size(), QSize(506, 506));
        }
        // A convenience for looking at the result: with FENNIC_SCREENSHOTS set to a folder the
        // strip is also saved there as PNG. Nothing is checked here, so an unset variable leaves
        // the test as strict as before.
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
        // This is the largest signed 64-bit number: it can be read as a whole number and must then
        // fail on its size. The twenty nines of the next row do not fit into 64 bits, so they fail
        // earlier, as not being a whole number.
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
        // The output is the frame itself and the photo is a different file, so the refusal can
        // only come from comparing the output with the frame. The row before does the same for a
        // photo.
        QTest::newRow("strip over the frame")
            << QStringList{"--frame", "GOOD", "--out", "GOOD", "SQUARE"}
            << "would overwrite an input";
        QTest::newRow("no --out") << QStringList{"--frame", "FRAME", "GOOD"} << "required";
        QTest::newRow("no photos")
            << QStringList{"--frame", "FRAME", "--out", "OUT"}
            << "usage: fennictl strip --frame FRAME --out OUT [--width W] PHOTO...";
        QTest::newRow("unwritable out")
            << QStringList{"--frame", "FRAME", "--out", "NOFOLDER", "GOOD"} << "Cannot write";
    }

    void badInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeFile(dir.filePath("good.jpg"), cameraJpeg(syntheticPhoto(640, 480)));
        // The first three bytes are those of a JPEG and the rest is not, so a look at the start of
        // the file is not enough to tell: the picture has to be decoded before it is refused. The
        // 12 bytes include the string's closing zero.
        writeFile(dir.filePath("bad.jpg"), QByteArray("\xFF\xD8\xFF garbage", 12));
        writeFile(dir.filePath("camera-photo1.jpg"), cameraJpeg(syntheticPhoto(320, 240)));
        // With OUT as strip.jpg the first square would go to exactly this name. A failing run must
        // leave the older file alone, which the comparison at the end checks.
        writeFile(dir.filePath("strip-photo1.jpg"), "an earlier run's square");
        // The rows cannot know the temporary folder, so they use words that are turned into paths
        // here. MISSING has no file, and NOFOLDER lies in a folder that does not exist.
        const QMap<QString, QString> files{{"FRAME", DEFAULT_STRIP},
                                           {"GOOD", dir.filePath("good.jpg")},
                                           {"BAD", dir.filePath("bad.jpg")},
                                           {"MISSING", dir.filePath("missing.jpg")},
                                           {"SQUARE", dir.filePath("camera-photo1.jpg")},
                                           {"OUT", dir.filePath("strip.jpg")},
                                           {"OUT_CAMERA", dir.path() + "/./camera.jpg"},
                                           {"NOFOLDER", dir.filePath("no/strip.jpg")}};
        // An argument that is not in the map stays as it is, so options and numbers such as
        // --width and 2 pass through unchanged.
        for (QString &argument : arguments)
            argument = files.value(argument, argument);
        // Called before and after the run. It looks at one level and includes hidden entries, so a
        // work folder left beside the output would show even if its name starts with a dot.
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
        // The reason has to fit on one line, also when it is the usage text of a call without
        // photos.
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
        // Three frames but two keys: the second "photoPath" takes the place of the first, whose
        // frame is then dead. This gives the "live keys 2, dead frames 1" expected below.
        const QByteArray frames =
            BoxFrame::encode("settings", R"({"id":"ev-1","gdprEnabled":true})") +
            BoxFrame::encode("photoPath", "/x/Strip.jpg") +
            BoxFrame::encode("photoPath", "/x/Inst.jpg");
        // Four bytes and the twelve of "half a frame" make a tail of 16 bytes that is no complete
        // frame, as a write that was cut short would leave it. The check must report this very
        // number.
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
        // The two files are the box's data and Strip.jpg, which the test wrote itself.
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
        // The box is kept open in this process while both fennictl runs read it, so the child
        // meets a lock held by another process, as it would beside a running kiosk.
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
        // In a terminal the first sequence would set the window title and the next would clear the
        // screen, and the line break would let the record print a line that looks like the tool's
        // own. Escaped, the whole record stays one harmless piece of text.
        QVERIFY2(show.out.contains(
                     R"(not a JSON object: \u001b]2;owned\u0007\u001b[2J\nfennictl cache: ok\t)"),
                 qPrintable(show.out));
        QVERIFY(!show.out.contains('\x1b') && !show.out.contains('\x07') &&
                !show.out.contains('\t'));
        QVERIFY(box->put("photoPath", "/x/Strip.jpg", &error)); // the kiosk's box is still its own
        // The lock file belongs to the process that holds the box, so reading the box from outside
        // must not remove it.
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
        // No box file exists for 78. This has its own message, apart from the box that is there
        // but cannot be read.
        const Run missing = fennictl({"cache", "check", dir.filePath("78"), "78"});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains("no cached box for booking 78"), qPrintable(missing.err));
        // The booking number becomes part of a file name, so "../77" would point outside the
        // settings folder. It is refused for its form, before the question of whether such a box
        // exists.
        const Run notDigits = fennictl({"cache", "check", dir.filePath("77"), "../77"});
        QCOMPARE(notDigits.exitCode, 1);
        QVERIFY(notDigits.err.contains("digits only"));
        for (const Run &run : {unreadable, missing, notDigits})
            QCOMPARE(run.err.count('\n'), 1);
    }
    // What a kiosk appends comes back; what a power cut, an editor or a hostile file leaves is
    // skipped and counted, and the next visit is not lost with it.
    void visitLogReadsBack()
    {
        using Mode = VisitRecord::Mode;
        using Upload = VisitRecord::Upload;
        QTemporaryDir dir;
        const QString log = visitLogPath(dir.path());
        const QList<VisitRecord> first{
            visit("2024-03-01T10:00:00.125Z", Mode::normal, true, Upload::yes, 1234),
            visit("2024-03-01T10:05:00.000Z", Mode::printOnly, true, Upload::none)};
        QString error;
        for (const VisitRecord &record : first)
            QVERIFY2(appendVisit(dir.path(), record, &error), qPrintable(error));
        appendRaw(log, "not json\n");
        // A line past the budget that would otherwise be a good record.
        appendRaw(log, encodeVisit(first[0]).chopped(1) + ",\"note\":\"" + QByteArray(5000, 'x') +
                           "\"}\n");
        // An empty line holds nothing that could be lost, so it is passed over and does not add to
        // the skipped lines.
        appendRaw(log, "\n");
        appendRaw(log, encodeVisit(first[1]).left(30)); // a write cut short
        const VisitRecord last =
            visit("2024-03-01T23:59:59.999Z", Mode::qrOnly, false, Upload::queued, 0);
        // The line before has no end. appendVisit has to close it first, or this record would be
        // glued to the torn one and both would be skipped.
        QVERIFY2(appendVisit(dir.path(), last, &error), qPrintable(error));

        const std::optional<VisitLogContents> contents = readVisitLog(dir.path(), &error);
        QVERIFY2(contents, qPrintable(error));
        QCOMPARE(contents->visits, first + QList<VisitRecord>{last});
        // The three are "not json", the line past the length budget and the one cut after 30
        // bytes.
        QCOMPARE(contents->skippedLines, 3);
        QCOMPARE(contents->visits[0].time.timeSpec(), Qt::UTC);
        // Two records, "not json", the long line, the empty one, the cut one and the last record
        // make seven.
        QCOMPARE(readFile(log).count('\n'), 7); // every line ended, the cut one too
    }

    void visitLineRefusals_data()
    {
        QTest::addColumn<QByteArray>("line");
        // The rows below change this line in one place each, so a refusal has a single cause.
        const QByteArray good = R"({"time":"2024-03-01T10:00:00.000Z","mode":"normal",)"
                                R"("printed":true,"uploaded":"yes","processingMs":12})";
        // The name decides what is expected: visitLineRefusals wants a row to decode if its name
        // starts with "good" and to be refused otherwise. Keep this in mind when naming a new row.
        QTest::newRow("good line, for contrast") << good;
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("no time") << QByteArray(good).replace(
            R"("time":"2024-03-01T10:00:00.000Z",)", "");
        QTest::newRow("time not a date") << QByteArray(good).replace("2024-03-01T10", "yesterday");
        // The same moment as in the good line, written as seconds since 1970: what is wrong is the
        // type, not the time.
        QTest::newRow("time a number")
            << QByteArray(good).replace(R"("2024-03-01T10:00:00.000Z")", "1709287200");
        QTest::newRow("unknown mode") << QByteArray(good).replace("normal", "printAndQr");
        QTest::newRow("printed as text") << QByteArray(good).replace("true", R"("yes")");
        QTest::newRow("uploaded as bool") << QByteArray(good).replace(R"("yes")", "true");
        QTest::newRow("unknown upload") << QByteArray(good).replace(R"("yes")", R"("maybe")");
        QTest::newRow("negative time") << QByteArray(good).replace(":12}", ":-1}");
        QTest::newRow("fraction of a ms") << QByteArray(good).replace(":12}", ":1.5}");
        QTest::newRow("ms as text") << QByteArray(good).replace(":12}", R"(:"12"})");
        // 1e300 is a whole number as far as JSON goes, so a check for a fraction would let it
        // pass. It has to be refused because it does not fit into the record's 64-bit field.
        QTest::newRow("ms past 64 bits") << QByteArray(good).replace(":12}", ":1e300}");
        // Dates whose local day, east or west of UTC, falls outside the years a date prints in.
        QTest::newRow("year 1") << QByteArray(good).replace("2024-03-01T10:00:00.000Z",
                                                            "0001-01-01T00:00:00.000Z");
        QTest::newRow("year 9999")
            << QByteArray(good).replace("2024-03-01T10:00:00.000Z", "9999-12-31T23:59:59.999Z");
        // One millisecond before the epoch, which a row below wants taken. The upper edge is
        // pinned in the same way: the last millisecond of the year 9000 is good, and the first one
        // of 9001 is refused.
        QTest::newRow("year 1969")
            << QByteArray(good).replace("2024-03-01T10:00:00.000Z", "1969-12-31T23:59:59.999Z");
        QTest::newRow("year 9001")
            << QByteArray(good).replace("2024-03-01T10:00:00.000Z", "9001-01-01T00:00:00.000Z");
        QTest::newRow("good: the epoch, a kiosk clock that was lost")
            << QByteArray(good).replace("2024-03-01T10:00:00.000Z", "1970-01-01T00:00:00.000Z");
        QTest::newRow("good: year 9000, the last one taken")
            << QByteArray(good).replace("2024-03-01T10:00:00.000Z", "9000-12-31T23:59:59.999Z");
    }

    void visitLineRefusals()
    {
        QFETCH(QByteArray, line);
        const bool isGood = QByteArray(QTest::currentDataTag()).startsWith("good");
        QCOMPARE(decodeVisit(line).has_value(), isGood);
    }

    void visitLogBudgets()
    {
        QTemporaryDir dir;
        QString error;
        // Appending does not create the order folder. A wrong path must give an error and not
        // start a second log in a place where nobody looks for it.
        QVERIFY(!appendVisit(dir.filePath("no-order"), VisitRecord{}, &error));
        QVERIFY(error.contains("no order folder"));
        QVERIFY(!QFileInfo::exists(dir.filePath("no-order")));

        // An order folder without a log is the state before the first visit: the result is empty
        // contents, not an error.
        const std::optional<VisitLogContents> none = readVisitLog(dir.path(), &error);
        QVERIFY(none && none->visits.isEmpty() && none->skippedLines == 0);

        const VisitRecord record = visit("2024-03-01T10:00:00.000Z", VisitRecord::Mode::normal,
                                         true, VisitRecord::Upload::yes);
        for (int i = 0; i < 20; ++i)
            QVERIFY(appendVisit(dir.path(), record, &error));
        // The twenty records come to more than 1000 bytes. Past the file budget the log is refused
        // as a whole, as half of a log would give wrong totals without a sign of it.
        QVERIFY(!readVisitLog(dir.path(), &error, {.maxFileBytes = 1000}));
        QVERIFY2(error.contains("larger than 1000 bytes"), qPrintable(error));

        // A line of just the budget's length is read; one byte more and it is skipped.
        const auto padded = [&](int size) {
            // Makes a valid line of exactly `size` bytes before its line end: the record without
            // its closing brace, the start of a pad key, then filler, a quote and the brace. If
            // `start` has 110 bytes, a size of 200 takes 88 letters: 110 + 88 + 2 = 200.
            const QByteArray start = encodeVisit(record).chopped(1) + ",\"pad\":\"";
            return start + QByteArray(size - start.size() - 2, 'p') + "\"}\n";
        };
        QVERIFY(QFile::remove(visitLogPath(dir.path())));
        // The line end does not count towards the budget: the first line takes 201 bytes in the
        // file and is still within 200. The second is one byte too long, and the third ends with
        // the file.
        appendRaw(visitLogPath(dir.path()), padded(200) + padded(201) + padded(200).chopped(1));
        const std::optional<VisitLogContents> edge =
            readVisitLog(dir.path(), &error, {.maxLineBytes = 200});
        QVERIFY2(edge, qPrintable(error));
        QCOMPARE(edge->visits.size(), 2); // the last one without its line end
        QCOMPARE(edge->skippedLines, 1);

#ifndef Q_OS_WIN // Windows has no pipes in its file system
        // A pipe in the log's place has no end: it is refused, not waited on.
        QVERIFY(QFile::remove(visitLogPath(dir.path())));
        // Opening a pipe for reading waits until someone opens it for writing, which nobody does
        // here: a reader that did not look first would hang this test. The same goes for opening
        // it to append.
        QCOMPARE(::mkfifo(QFile::encodeName(visitLogPath(dir.path())).constData(), 0600), 0);
        QVERIFY(!readVisitLog(dir.path(), &error));
        QVERIFY2(error.contains("is not a file"), qPrintable(error));
        error.clear();
        QVERIFY(!appendVisit(dir.path(), record, &error));
        QVERIFY2(error.contains("is not a file"), qPrintable(error));
#endif
    }

    // What lies in the log's place is never followed out of the order folder: neither a link
    // (a dangling one would create its target) nor a second name of a file elsewhere. The
    // kiosk neither appends there nor reads from there, and the file outside stays as it was.
    void visitLogRefusesLinks_data()
    {
        QTest::addColumn<QString>("link"); // "symbolic" or "hard"
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("symbolic link to a file outside")
            << "symbolic" << true << "is a symbolic link";
        QTest::newRow("dangling symbolic link") << "symbolic" << false << "is a symbolic link";
        QTest::newRow("hard link to a file outside")
            << "hard" << true << "has more than one name (a hard link)";
    }

    void visitLogRefusesLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, targetExists);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString order = dir.filePath("order");
        const QString outside = dir.filePath("outside");
        QVERIFY(QDir().mkpath(order) && QDir().mkpath(outside));
        const QString target = outside + "/accounts.txt";
        const QByteArray contents = "operator:not a visit"; // no line end: one would be added
        // A hard link is a second name of an existing file, so the "hard" row needs the target,
        // while a symbolic link can also point to nothing.
        if (targetExists)
            writeFile(target, contents);
        const QString log = visitLogPath(order);
        if (link == "symbolic")
            SYMBOLIC_LINK_OR_SKIP(target, log);
        else
            QVERIFY(makeHardLink(target, log));

        QString error;
        QVERIFY(!appendVisit(order, VisitRecord{}, &error));
        // The message for the refused append must name the log's path as well as the reason, so
        // that an operator knows which file to look at.
        QVERIFY2(error.contains(log) && error.contains(refusal), qPrintable(error));
        error.clear();
        QVERIFY(!readVisitLog(order, &error));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        // In the dangling row the outside folder must stay empty; in the others it holds the one
        // file, and the check after this compares its bytes.
        QCOMPARE(filesIn(outside), targetExists ? QStringList{"accounts.txt"} : QStringList{});
        if (targetExists)
            QCOMPARE(readFile(target), contents);
    }

    // The days are the kiosk's local ones: a visit at 23:59 local time is billed to that day,
    // whatever the date in UTC.
    void statsPerLocalDay()
    {
        using Mode = VisitRecord::Mode;
        using Upload = VisitRecord::Upload;
        QTemporaryDir dir;
        const QString order = dir.filePath("Order_1234");
        QVERIFY(QDir().mkpath(order));
        QString error;
        // In UTC+9: the first two on 1 March, the other two on 2 March.
        for (const VisitRecord &record :
             {visit("2024-03-01T10:00:00.000Z", Mode::normal, true, Upload::yes),
              visit("2024-03-01T14:59:59.999Z", Mode::printOnly, true, Upload::none),
              visit("2024-03-01T15:00:00.000Z", Mode::normal, true, Upload::queued),
              visit("2024-03-02T01:00:00.000Z", Mode::qrOnly, false, Upload::no)})
            QVERIFY2(appendVisit(order, record, &error), qPrintable(error));
        appendRaw(visitLogPath(order), "{\"time\": \"torn\n");
        // Its local day in UTC+9 is in the year 10000, which has no date to print.
        appendRaw(visitLogPath(order),
                  encodeVisit(visit("9999-12-31T23:59:59.999Z", Mode::normal, true, Upload::yes)) +
                      "\n");

        // The time zone is changed for the child alone, so the expected days do not depend on
        // where the tests run and this process keeps its own zone.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TZ", "UTC-9"); // POSIX: nine hours east of UTC
        const Run run = fennictl({"stats", order}, environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList lines = simplifiedLines(run.out);
        QVERIFY2(lines.contains("day visits prints uploads failed queued"), qPrintable(run.out));
        // The second visit falls at 23:59:59.999 local time, the last millisecond of the day. It
        // printed but had no upload to make, so it counts neither as uploaded nor as failed: two
        // visits, two prints, one upload.
        QVERIFY2(lines.contains("2024-03-01 2 2 1 0 0"), qPrintable(run.out));
        // 15:00 UTC is midnight in this zone, so this visit opens the new day. Its upload was
        // queued and the other visit's failed without being queued: two failed, one of them
        // queued. Just the first one printed.
        QVERIFY2(lines.contains("2024-03-02 2 1 0 2 1"), qPrintable(run.out));
        QVERIFY2(lines.contains("total 4 3 1 2 1"), qPrintable(run.out));
        // The queued uploads are among the failed ones, handed to the queue then; the queue now
        // holds none of them: the words tell the two apart.
        QVERIFY2(lines.contains("failed: uploads that did not reach the booth service during the "
                                "visit; queued: of those, the ones then handed to the upload "
                                "queue, which a strip leaves once sent"),
                 qPrintable(run.out));
        QVERIFY2(lines.contains("uploads that failed during the visits: 2 (1 of them handed to the "
                                "upload queue, 1 not)"),
                 qPrintable(run.out));
        // One is the torn line. The other is the record of the last moment of 9999, which nine
        // hours further east lies in the year 10000.
        QVERIFY2(lines.contains("skipped lines: 2"), qPrintable(run.out));
        QVERIFY2(lines.contains("upload queue now: 0 waiting to be sent again, 0 refused by the "
                                "service (not sent again until sent by hand with fennictl upload)"),
                 qPrintable(run.out));

        // This folder exists but has no log of its own, since the visits lie in the order folder
        // below it. That is a total of zeros and exit code 0, while a folder that does not exist,
        // further down, is an error.
        const Run empty = fennictl({"stats", dir.path()});
        QCOMPARE(empty.exitCode, 0);
        QVERIFY(simplifiedLines(empty.out).contains("total 0 0 0 0 0"));
        QVERIFY2(simplifiedLines(empty.out).contains("uploads that failed during the visits: none"),
                 qPrintable(empty.out));
        // A second order whose failed uploads were all queued, because the summary then uses other
        // words than the "1 of them, 1 not" above.
        const QString allQueued = dir.filePath("Order_5678");
        QVERIFY(QDir().mkpath(allQueued));
        for (const char *time : {"2024-03-01T10:00:00.000Z", "2024-03-01T10:05:00.000Z"})
            QVERIFY2(
                appendVisit(allQueued, visit(time, Mode::qrOnly, false, Upload::queued), &error),
                qPrintable(error));
        const Run queued = fennictl({"stats", allQueued});
        QVERIFY2(simplifiedLines(queued.out)
                     .contains("uploads that failed during the visits: 2 (all of them handed to "
                               "the upload queue)"),
                 qPrintable(queued.out));
        const Run missing = fennictl({"stats", dir.filePath("Order_9")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains("no order folder"));
    }

    void uploadOutcomes_data()
    {
        QTest::addColumn<QString>("service");     // "stores", "refuses" (503) or "silent"
        QTest::addColumn<QStringList>("more");    // arguments after the order folder
        QTest::addColumn<QStringList>("uploads"); // "EVENT/FILE" queued, see QueuedStrips
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // STRIPS stands for the strips' folder

        // Names are the guests' and the service's: printed as they are, whatever "%" they hold.
        const QStringList percentNames{"%2e%2e/8%3.jpg", "ev%1/%1%2.jpg", "%2e%2e/gone%1.jpg"};
        QTest::newRow("names with % signs, sent")
            << "stores" << QStringList{} << percentNames << 0
            << "sent 8%3.jpg (event %2e%2e)\n"
               "sent %1%2.jpg (event ev%1)\n"
               "dropped gone%1.jpg (event %2e%2e): the strip STRIPS/gone%1.jpg is gone\n";
        // mid(0, 2) leaves out the strip whose file is gone: it would be dropped and not stay
        // pending, and uploadOutcomes expects the queue to keep every strip of a row with exit
        // code 1.
        QTest::newRow("names with % signs, pending")
            << "refuses" << QStringList{} << percentNames.mid(0, 2) << 1
            << "pending 8%3.jpg (event %2e%2e): 2 failed attempts since 2026-01-01T12:30:05Z\n"
               "pending %1%2.jpg (event ev%1): 2 failed attempts since 2026-01-01T12:30:05Z\n";
        // A service that takes the connection and never answers: each upload ends at the
        // time-out, and the strips stay queued.
        QTest::newRow("service never answers")
            << "silent" << QStringList{"--timeout", "1"}
            << QStringList{"ev/a.jpg", "ev/b.jpg", "ev/c.jpg"} << 1
            << "pending a.jpg (event ev): 2 failed attempts since 2026-01-01T12:30:05Z\n"
               "pending b.jpg (event ev): 2 failed attempts since 2026-01-01T12:30:05Z\n"
               "pending c.jpg (event ev): 2 failed attempts since 2026-01-01T12:30:05Z\n";
        // An empty expected output marks a usage error: uploadOutcomes then checks the message
        // about --timeout, and that no request was sent.
        QTest::newRow("time-out of 0") << "stores" << QStringList{"--timeout", "0"}
                                       << QStringList{"ev/a.jpg"} << 1 << QString();
        QTest::newRow("time-out not a number") << "stores" << QStringList{"--timeout", "soon"}
                                               << QStringList{"ev/a.jpg"} << 1 << QString();
    }

    // One line per strip, names verbatim; the queue keeps what was not sent.
    void uploadOutcomes()
    {
        QFETCH(QString, service);
        QFETCH(QStringList, more);
        QFETCH(QStringList, uploads);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        const QueuedStrips queued(uploads);
        FakeHttpServer photos;
        photos.setHandler([&](const FakeHttpServer::Request &) {
            return service == "stores"
                       ? storedAnswer
                       : FakeHttpServer::Response{.status = 503, .body = "unavailable\n"};
        });
        QTcpServer silent; // listens, and never reads or answers: no event loop runs meanwhile
        // The system completes connections to a listening socket by itself, so the client gets its
        // connection and then waits for an answer until its own time-out. A closed port would fail
        // at once and test something else.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QUrl url = service == "silent"
                             ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()))
                             : photos.url();

        const Run run =
            fennictl(QStringList{"upload", queued.order, "--service", url.toString()} + more);
        QCOMPARE(run.exitCode, exitCode);
        // The strips' folder is a temporary one, so the expected text gets its path at this point.
        // replace() changes `out` itself, but an empty text stays empty, which the checks below
        // still rely on.
        QCOMPARE(run.out, out.replace("STRIPS", queued.strips));
        if (out.isEmpty()) {
            QVERIFY2(run.err.startsWith("fennictl upload: --timeout must be a whole number"),
                     qPrintable(run.err));
            QVERIFY(photos.requests().isEmpty());
        }
        if (service == "stores" && !out.isEmpty()) {
            QStringList sentTo;
            for (const FakeHttpServer::Request &request : photos.requests())
                sentTo << request.method + " " + request.path;
            // Two requests for three queued strips, in the queue's order: the strip whose file is
            // gone does not reach the service.
            QCOMPARE(sentTo, (QStringList{"PUT /api/photos/%2e%2e/8%3.jpg",
                                          "PUT /api/photos/ev%1/%1%2.jpg"}));
        }
        // Read back with the kiosk's own queue class. With exit code 0 nothing may be left, the
        // dropped strip included; the rows with exit code 1 send nothing, so their queue keeps its
        // full length.
        const UploadQueueContents left = UploadQueue(queued.order).read();
        QCOMPARE(left.entries.size(), exitCode == 0 ? 0 : uploads.size());
    }

    // Each strip's line is out as soon as its upload has ended: the operator sees the first one
    // while the next still waits for the service.
    void uploadPrintsEachStripAsItGoes()
    {
        const QueuedStrips queued({"ev/a.jpg", "ev/b.jpg"});
        // Atomic because the server's handler polls it while this thread goes on with the checks
        // and clears it.
        std::atomic<bool> holding = true;
        FakeHttpServer photos;
        photos.setHandler([&](const FakeHttpServer::Request &request) {
            // Holds b.jpg alone, for at most 4000 x 5 ms, which is 20 s; a.jpg fails the last
            // condition and is answered at once. The limit keeps a broken test from hanging for
            // ever.
            for (int i = 0; i < 4000 && holding && request.path.endsWith("/b.jpg"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return storedAnswer;
        });
        // If a check below fails, the test returns early, and this lets the handler go at once.
        // The guard is declared after the server and is therefore run before the server is
        // destroyed.
        const auto letGo = qScopeGuard([&] { holding = false; });
        QProcess process;
        QString out;
        // Line ends as CR LF on Windows, which a chunk may split.
        auto readOut = [&] {
            out += QString::fromUtf8(process.readAllStandardOutput());
            out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        connect(&process, &QProcess::readyReadStandardOutput, readOut);
        // Started here and not through fennictl(), which hands over the output after the process
        // has ended: by then it could not be seen whether the first line came early.
        process.start(QStringLiteral(FENNICTL_BINARY),
                      {"upload", queued.order, "--service", photos.url().toString()});

        // The second request shows that the upload of a.jpg is over and that b.jpg has reached the
        // service. From here on the first line has to appear although the program is still
        // waiting.
        QTRY_COMPARE_WITH_TIMEOUT(photos.requests().size(), 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(out, QString("sent a.jpg (event ev)\n"), 60000);
        QCOMPARE(process.state(), QProcess::Running); // b.jpg is still held by the service
        holding = false;
        QVERIFY(process.waitForFinished(60000));
        // Picks up what may still lie in the process's buffer, so that the final comparison sees
        // the complete text.
        readOut();
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(out, QString("sent a.jpg (event ev)\nsent b.jpg (event ev)\n"));
    }

    // `fennictl printer loaded N` takes a roll of 1 to 10000 prints; anything else is a usage
    // error that records nothing.
    void printerLoaded_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("roll"); // 0: a usage error
        QTest::newRow("700") << QStringList{"loaded", "700"} << 700;
        QTest::newRow("1") << QStringList{"loaded", "1"} << 1;
        QTest::newRow("10000") << QStringList{"loaded", "10000"} << 10000;
        QTest::newRow("0") << QStringList{"loaded", "0"} << 0;
        QTest::newRow("10001") << QStringList{"loaded", "10001"} << 0;
        QTest::newRow("negative") << QStringList{"loaded", "-700"} << 0;
        QTest::newRow("not a number") << QStringList{"loaded", "700x"} << 0;
        // As a floating point number this would be 700, so a lenient reading would take it. The
        // argument has to be plain digits.
        QTest::newRow("an exponent") << QStringList{"loaded", "7e2"} << 0;
        QTest::newRow("leading sign") << QStringList{"loaded", "+700"} << 0;
        // The Arabic-Indic digits for 700. Unicode classes them as digits, so a test by character
        // class would let them pass.
        QTest::newRow("digits of another script")
            << QStringList{"loaded", "\u0667\u0660\u0660"} << 0;
        QTest::newRow("huge") << QStringList{"loaded", "99999999999999999999"} << 0;
        QTest::newRow("no number") << QStringList{"loaded"} << 0;
        QTest::newRow("two numbers") << QStringList{"loaded", "700", "400"} << 0;
        QTest::newRow("another word") << QStringList{"unloaded", "700"} << 0;
    }

    void printerLoaded()
    {
#ifdef Q_OS_WIN
        QSKIP("the kiosk's data folder cannot be moved for a child process here");
#endif
        QFETCH(QStringList, arguments);
        QFETCH(int, roll);
        KioskDataFolder data;
        const Run run = fennictl(QStringList{"printer"} + arguments, data.environment());
        if (roll == 0) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.err, QString("fennictl printer: usage: fennictl printer [loaded N] (N: "
                                      "the prints the new roll holds, 1 to 10000)\n"));
            // The folder is created along with a count, so its absence shows that the refused call
            // wrote nothing at all.
            QVERIFY(!QFileInfo::exists(data.folder()));
            return;
        }
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(
                     QStringLiteral("loaded: a roll of %1 prints, none made yet (").arg(roll)),
                 qPrintable(run.out));
        // Read back with the class the kiosk counts with, which shows that the command and the
        // kiosk agree on the file and its format.
        const PaperReading reading = data.paperCount().read();
        QCOMPARE(reading.roll, roll);
        QCOMPARE(reading.printed, 0);
    }

    // `fennictl printer` shows the roll, the prints made and the prints left as the kiosk counts
    // them, a low roll, and a count that nobody knows any more.
    void printerShowsTheCount()
    {
#ifdef Q_OS_WIN
        QSKIP("the kiosk's data folder cannot be moved for a child process here");
#endif
        KioskDataFolder data;
        const auto printer = [&data] { return fennictl({"printer"}, data.environment()); };
        Run run = printer();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("no roll recorded: run fennictl printer loaded N"),
                 qPrintable(run.out));

        QCOMPARE(fennictl({"printer", "loaded", "700"}, data.environment()).exitCode, 0);
        QString error;
        // countPrint runs in this process in place of a kiosk, on the file that the child has just
        // written. 700 - 3 leaves the 697 expected below.
        for (int i = 0; i < 3; ++i) // the kiosk prints three strips
            QVERIFY2(data.paperCount().countPrint(&error), qPrintable(error));
        run = printer();
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], "paper count: " + data.paperCount().filePath());
        QVERIFY2(QRegularExpression(
                     "^roll:    700 prints, loaded \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC$")
                     .match(lines[1])
                     .hasMatch(),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QString("printed: 3"));
        QCOMPARE(lines[3], QString("left:    697"));

        // 70 left is 10 % of 700 and so already low. The count after it, 701 prints from a roll of
        // 700, would leave -1: the command has to say that it does not know, and not print a
        // negative number.
        data.writeCount(countFile(700, 630));
        QVERIFY(printer().out.contains("left:    70 (low: have a fresh roll at hand)\n"));
        data.writeCount(countFile(700, 701));
        QVERIFY(printer().out.contains("left:    unknown: more prints were made than the roll "
                                       "holds (the roll was changed without fennictl printer "
                                       "loaded N)\n"));
        // 5000 bytes are over the 4096 that a count file may have, so it is refused for its size.
        // The message must also say how to get out of it, by loading a roll anew.
        data.writeCount(QByteArray(5000, '{'));
        run = printer();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("fennictl printer: ") &&
                     run.err.contains("is larger than 4096 bytes") &&
                     run.err.contains("fennictl printer loaded N, with the roll now in"),
                 qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
    }

    // The doctor's paper line: prints left, a WARNING at 10 % of the roll or 30 prints, whichever
    // is more, and when the count is unknown; a damaged count is a PROBLEM (doctorProblems).
    void doctorPaper_data()
    {
        QTest::addColumn<QByteArray>("count"); // empty: no roll recorded
        QTest::addColumn<QString>("line");
        QTest::newRow("no roll recorded")
            << QByteArray() << "OK       paper: not counted: no roll recorded";
        QTest::newRow("plenty left")
            << countFile(700, 10) << "OK       paper: 690 of 700 prints left";
        // For a roll of 700 the limit is the larger of 70 and 30, so 71 left is still fine and 70,
        // in the next row, warns. For a roll of 100 it is the larger of 10 and 30: 31 is fine, 30
        // warns.
        QTest::newRow("71 of 700")
            << countFile(700, 629) << "OK       paper: 71 of 700 prints left";
        QTest::newRow("70 of 700: 10 %")
            << countFile(700, 630)
            << "WARNING  paper: 70 of 700 prints left: put in a fresh roll soon, then run fennictl "
               "printer loaded N";
        QTest::newRow("31 of 100") << countFile(100, 69) << "OK       paper: 31 of 100 prints left";
        QTest::newRow("30 of 100: the floor")
            << countFile(100, 70) << "WARNING  paper: 30 of 100 prints left";
        QTest::newRow("none left") << countFile(400, 400) << "WARNING  paper: 0 of 400 prints left";
        QTest::newRow("more made than the roll holds")
            << countFile(400, 412)
            << "WARNING  paper: the count is unknown: 412 prints were made from a roll of 400 (a "
               "roll was changed without telling): run fennictl printer loaded N with the roll "
               "now in";
    }

    void doctorPaper()
    {
#ifdef Q_OS_WIN
        QSKIP("the kiosk's data folder cannot be moved for a child process here");
#endif
        QFETCH(QByteArray, count);
        QFETCH(QString, line);
        DoctorSetup setup;
        FakeHttpServer service;
        service.setHandler([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response{200, "booth service\n"};
        });
        // In the row without a count the file is not created at all, which is the state of a kiosk
        // where nobody has recorded a roll.
        if (!count.isEmpty())
            setup.data.writeCount(count);
        const QByteArray before = readFile(setup.data.paperCount().filePath());

        const Run run = fennictl(setup.arguments(service.url()), setup.data.environment());
        // A warning does not change the exit code: it is 0 in each of these rows, and 1 is kept
        // for problems.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(lineOf(run, "paper").startsWith(line), qPrintable(run.out));
        const bool warns = line.startsWith("WARNING");
        // The closing line counts one warning, the one about paper, so the other checks must have
        // nothing to report in this setup.
        QVERIFY2(
            run.out.endsWith(warns ? "no problems found, 1 warning(s)\n" : "no problems found\n"),
            qPrintable(run.out));
        // The doctor looks at the count and must not rewrite it, not even when it finds it to be
        // impossible.
        QCOMPARE(readFile(setup.data.paperCount().filePath()), before);
    }

    // A good setup: every line OK, and the doctor leaves nothing behind.
    void doctorAllGood()
    {
        DoctorSetup setup;
        BoothServiceProcess service(BOOTH_SERVICE_BINARY,
                                    {"--data", setup.dir.filePath("service")});
        QVERIFY2(service.isRunning(), qPrintable(service.errorOutput()));
        QVERIFY(QDir().mkpath(setup.dir.filePath("orders/Order_1234")));
        writeFile(setup.hotFolder + "/1709287200000.jpg", solidJpeg(60, 90)); // just arrived
        // There is no catalog for de-AT, so the doctor has to settle on German and say so; the
        // exact line is compared further down.
        setup.writeConfig(setup.dir.filePath("orders/Order_"), setup.dir.filePath("temp"), "de-AT");
        // Taken after the service has started, whose data folder lies in the same tree, and after
        // the test's own last file, so that a difference found later comes from the doctor's run.
        const QMap<QString, QByteArray> before = treeOf(setup.dir.path());

        const Run run = fennictl(setup.arguments(service.url()), setup.data.environment());
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // The doctor's checks in full. A check that is added to the doctor has to be added here
        // too, because the number of output lines is compared with the length of this list.
        QStringList checks{"configuration",  "order folders", "picture folder", "language",
                           "hot folder",     "printing",      "paper",          "booth service",
                           "internet probe", "camera",        "pending uploads"};
#ifdef FENNICTL_DSLR_CHECK // libgphoto2's drivers, as the build places them
        checks << "camera drivers";
#endif
        for (const QString &check : checks) {
#ifdef FENNIC_CORE_ONLY // no camera devices in this build: the doctor says it skips the check
            if (check == "camera") {
                QVERIFY2(lineOf(run, check)
                             .startsWith("SKIPPED  camera: not checked: this "
                                         "fennictl is built without the camera"),
                         qPrintable(run.out));
                continue;
            }
#endif
            QVERIFY2(lineOf(run, check).startsWith("OK       "),
                     qPrintable(check + "\n" + run.out));
        }
        // One line for each check and one for the summary: twelve lines for the eleven checks,
        // thirteen when the camera drivers are checked as well.
        QCOMPARE(run.out.count('\n'), checks.size() + 1);
        QVERIFY(run.out.endsWith("no problems found\n"));
        QVERIFY(lineOf(run, "picture folder").contains("does not exist yet; the kiosk creates it"));
        QVERIFY(lineOf(run, "printing").contains("1 JPEG file(s) in the hot folder"));
#ifndef FENNIC_CORE_ONLY
        QVERIFY(lineOf(run, "camera").contains("Simulated camera, largest format 1920 x 1080"));
#endif
#ifdef FENNICTL_DSLR_CHECK
        QVERIFY2(lineOf(run, "camera drivers").startsWith("OK       camera drivers: ptp2 in "),
                 qPrintable(run.out));
        // Finds usb1 at any place in the list of port drivers, as in ", disk, usb1 in ", because
        // the order and the number of the other drivers depend on the build.
        QVERIFY2(lineOf(run, "camera drivers")
                     .contains(QRegularExpression(", (\\w+, )*usb1(, \\w+)* in ")),
                 qPrintable(run.out));
#endif
        QVERIFY(lineOf(run, "booth service").contains("(status 200)"));
        QCOMPARE(lineOf(run, "language"),
                 QString("OK       language: de (the closest to \"de-AT\"), the shipped catalog"));
        // The paths are compared on their own first, so that a stray file shows up as such before
        // the contents are compared.
        QCOMPARE(treeOf(setup.dir.path()).keys(), before.keys());
        QCOMPARE(treeOf(setup.dir.path()), before);
    }

#ifdef GPHOTO2_VUSB
    // With a DSLR the camera line names the model and the port, the battery and the card's free
    // space as the camera reports them, and whether a live-view frame came: a WARNING for a
    // battery under 20 % or a live view that fails, a PROBLEM for a full card, a camera that does
    // not open (the open's error and what to do) or no camera. (The camera's port folder holds
    // the virtual port driver alone, so the drivers line finds no usb1 and is a PROBLEM of its
    // own.)
    void doctorDslr_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("liveView");
        QTest::addColumn<QString>("line"); // the whole line, or how it starts when it ends in ": "

        // The parts that most lines below share. The free space and the battery level are what the
        // virtual camera reports when the control file has no rule for them.
        const QString nikon = "camera: Nikon DSC D750 at usb:001,001: ";
        const QString card = "card 530 MiB free (150 pictures)";
        QTest::newRow("in order") << "" << true
                                  << "OK       " + nikon + "battery 50 %, " + card +
                                         ", live view works";
        QTest::newRow("battery at 20 %")
            << "battery 20" << true
            << "OK       " + nikon + "battery 20 %, " + card + ", live view works";
        QTest::newRow("battery under 20 %")
            << "battery 19" << true
            << "WARNING  " + nikon + "battery 19 %, " + card +
                   ", live view works: charge the battery, or better, run the camera on its mains "
                   "adapter (a dummy battery)";
        QTest::newRow("no battery level reported")
            << "battery none" << true
            << "OK       " + nikon + "battery not reported, " + card + ", live view works";
        // A camera without live view is in order, since the preview can come from a webcam. A live
        // view that is there and fails, in the next row, is a warning.
        QTest::newRow("no live view")
            << "" << false
            << "OK       " + nikon + "battery 50 %, " + card +
                   ", no live view (the preview comes from a webcam when one is connected, else "
                   "none is shown)";
        QTest::newRow("live view fails")
            << "fail 0x9203 0x2001" << true
            << "WARNING  " + nikon + "battery 50 %, " + card +
                   ", live view fails: Sorry, your Nikon camera does not seem to return a JPEG "
                   "image in LiveView mode (Unspecified error): the capture screen shows no "
                   "preview from this camera; check that its live view works on the camera itself";
        QTest::newRow("card full")
            << "card-full" << true
            << "PROBLEM  " + nikon +
                   "battery 50 %, the card is full, live view works: free space on the card or "
                   "put in another one: the camera takes no picture until then";
        QTest::newRow("no camera")
            << "gone" << true
            << "PROBLEM  camera: no camera listed (the configuration's camera key is \"dslr\"): "
               "plug the camera in, switch it on and close other programs that use it";
        QTest::newRow("the session refused")
            << "fail 0x1002 0x2002" << true
            << "PROBLEM  camera: Nikon DSC D750 is listed but does not open: The camera could not "
               "be opened: ";
    }

    void doctorDslr()
    {
        QFETCH(QString, control);
        QFETCH(bool, liveView);
        QFETCH(QString, line);
        DoctorSetup setup;
        setup.cameraKey = "dslr";
        setup.writeConfig(setup.dir.filePath("orders/Order_"), setup.dir.filePath("temp"));
        FakeHttpServer service;
        service.setHandler([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response{200, "booth service\n"};
        });
        const VirtualDslr camera;
        camera.setControl(control);
        if (!liveView)
            camera.takeLiveViewAway();
        const QMap<QString, QByteArray> before = treeOf(setup.dir.path());

        // The list already holds "--camera simulated". The second --camera is meant to take its
        // place, as the expected lines name the camera from the virtual port.
        const Run run = fennictl(setup.arguments(service.url()) << "--camera"
                                                                << "auto",
                                 camera.environment(setup.data.environment()));
        if (line.endsWith(": "))
            QVERIFY2(lineOf(run, "camera").startsWith(line), qPrintable(lineOf(run, "camera")));
        else
            QCOMPARE(lineOf(run, "camera"), line);
        QVERIFY2(lineOf(run, "camera drivers").startsWith("PROBLEM  camera drivers: no usb1 "),
                 qPrintable(run.out));
        // The camera drivers line is a PROBLEM in each row, so the exit code is 1 even where the
        // camera is in order and says nothing about the camera line.
        QCOMPARE(run.exitCode, 1);
        // The other checks as before, the camera's card and the kiosk's folders untouched.
        QCOMPARE(linesOf(run, "camera").size(), 1);
        // Ten checks are left besides the camera and its drivers, and they must be fine whatever
        // the camera does.
        QVERIFY2(run.out.count("OK       ") >= 10, qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(treeOf(setup.dir.path()), before);
        // The card lies in the virtual camera's own folder, outside the tree compared above. The
        // doctor may try the live view but must not take or delete a picture.
        QCOMPARE(readFile(camera.dir.filePath("card/DSC_0001.JPG")), camera.photo);
    }

    // fennictl camera takes one picture with the DSLR: how long the shutter and the download
    // took, the picture in the folder given (the card's JPEG whole), and its copy on the card
    // deleted.
    void cameraTestPicture()
    {
        const VirtualDslr camera;
        DoctorSetup setup;
        // The configuration can also name a model instead of a kind of camera. The next test shows
        // what happens when the model named is not the one connected.
        setup.cameraKey = "Nikon DSC D750";
        setup.writeConfig(setup.dir.filePath("orders/Order_"), setup.dir.filePath("temp"));
        const QString out = setup.dir.filePath("out");
        QVERIFY(QDir().mkpath(out));

        const Run run = fennictl({"camera", "--config", setup.config, "--out", out},
                                 camera.environment(QProcessEnvironment::systemEnvironment()));
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QStringList pictures = filesIn(out);
        QCOMPARE(pictures.size(), 1);
        // Equal to the last byte: the picture is passed on as the camera stored it, without being
        // decoded and encoded again.
        QCOMPARE(readFile(out + "/" + pictures[0]), camera.photo);
        // The times and the names on the card vary, so they are matched by pattern; the rest of
        // the report is compared exactly. The size fills %1 first, then the path fills %2. The
        // path is escaped so that its dots and backslashes stand for themselves.
        const QRegularExpression report(
            QStringLiteral("^camera:   Nikon DSC D750\n"
                           "shutter:  \\d+ ms\n"
                           "download: \\d+ ms \\(%1 bytes\\)\n"
                           "picture:  %2\n"
                           "card:     /store_00010001/DCIM/\\w+/\\w+\\.JPG deleted, as the kiosk "
                           "deletes each picture\n$")
                .arg(camera.photo.size())
                .arg(
                    QRegularExpression::escape(QDir::toNativeSeparators(out + "/" + pictures[0]))));
        QVERIFY2(report.match(run.out).hasMatch(), qPrintable(run.out));
    }

    // Each failure is one line on standard error and exit code 1, and leaves no picture.
    void cameraCommandFailures_data()
    {
        QTest::addColumn<QString>("cameraKey");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("err"); // how standard error starts

        // The rows that get as far as the shutter share this beginning. The three rows without it
        // fail earlier, while the camera is being chosen.
        const QString failed = "fennictl camera: the test picture failed: ";
        QTest::newRow("no camera")
            << "dslr"
            << "gone"
            << "fennictl camera: no DSLR or mirrorless camera is connected: plug it in by USB";
        QTest::newRow("another model named")
            << "Canon EOS 5D Mark IV"
            << ""
            << "fennictl camera: the camera \"Canon EOS 5D Mark IV\" that the configuration names "
               "is not connected";
        QTest::newRow("the webcam chosen")
            << "webcam"
            << ""
            << "fennictl camera: the configuration's camera key is \"webcam\"";
        QTest::newRow("shutter refused")
            << "auto"
            << "fail 0x100E 0x2019" << failed + "The camera could not take the picture: ";
        QTest::newRow("card full") << "auto"
                                   << "card-full" << failed + "The camera's memory card is full.";
        QTest::newRow("unplugged at the shutter")
            << "auto"
            << "gone-at 0x100E 1" << failed + "The camera was lost: ";
    }

    void cameraCommandFailures()
    {
        QFETCH(QString, cameraKey);
        QFETCH(QString, control);
        QFETCH(QString, err);
        const VirtualDslr camera;
        camera.setControl(control);
        DoctorSetup setup;
        setup.cameraKey = cameraKey;
        setup.writeConfig(setup.dir.filePath("orders/Order_"), setup.dir.filePath("temp"));
        const QString out = setup.dir.filePath("out");
        QVERIFY(QDir().mkpath(out));

        const Run run = fennictl({"camera", "--config", setup.config, "--out", out},
                                 camera.environment(QProcessEnvironment::systemEnvironment()));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        QCOMPARE(filesIn(out), QStringList());
    }
#endif

    void doctorProblems_data()
    {
        // The word in this column picks a branch in doctorProblems, so a new row needs a branch
        // there. A word without one spoils nothing, and the row then fails at the exit code.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("advice");
        QTest::newRow("hot folder missing") << "hot folder missing"
                                            << "hot folder"
                                            << "does not exist: start the printing software";
        QTest::newRow("hot folder is a file") << "hot folder is a file"
                                              << "hot folder"
                                              << "is a file, not a folder";
        QTest::newRow("JPEG left in the hot folder")
            << "stale JPEG"
            << "printing"
            << "the printing software is not picking files up";
        QTest::newRow("probe answers 204") << "probe 204"
                                           << "internet probe"
                                           << "answers with status 204";
        QTest::newRow("probe too slow") << "probe slow"
                                        << "internet probe"
                                        << "does not answer (no answer within 1000 ms)";
        QTest::newRow("service down") << "service down"
                                      << "booth service"
                                      << "does not answer";
        QTest::newRow("service fault") << "service 503"
                                       << "booth service"
                                       << "answers with status 503: the service has a fault";
        QTest::newRow("picture folder under a file") << "temp under a file"
                                                     << "picture folder"
                                                     << "is not a folder";
        // /proc takes no new files even for root; on Windows it lies on the current drive.
        const QString proc = QFileInfo(QStringLiteral("/proc")).absoluteFilePath();
        QTest::newRow("picture folder read-only") << "temp read-only"
                                                  << "picture folder"
                                                  << "cannot create files in " + proc;
        QTest::newRow("order folders read-only") << "orders read-only"
                                                 << "order folders"
                                                 << "cannot be created in " + proc;
        QTest::newRow("bad configuration") << "bad config"
                                           << "configuration"
                                           << "\"qrOnly\"";
        QTest::newRow("unknown language")
            << "unknown language"
            << "language"
            << "key \"language\" is \"xx\", and no catalog is close to it; available: de, en, "
               "es, fr, it";
        QTest::newRow("operator's catalog broken") << "broken catalog"
                                                   << "language"
                                                   << "fennic_nl.qm is not a compiled Qt catalog";
        // QTranslator would take it and divide by zero at the kiosk's first text.
        QTest::newRow("operator's catalog of an empty contexts table")
            << "catalog of no contexts"
            << "language"
            << "fennic_nl.qm is damaged (its contexts table has no buckets)";
#ifndef Q_OS_WIN
        // Opening it would wait for a writer for ever.
        QTest::newRow("operator's catalog a link to a pipe") << "catalog a link to a pipe"
                                                             << "language"
                                                             << "fennic_nl.qm is a symbolic link";
#endif
        QTest::newRow("paper count damaged") << "paper count damaged"
                                             << "paper"
                                             << "the paper count cannot be read (";
        QTest::newRow("upload waiting") << "upload waiting"
                                        << "pending uploads"
                                        << "1 strip(s) wait to reach the booth service";
        // The queue holds 5 MiB of junk, while one reading stops at 4194304 bytes, so the waiting
        // strip is not reached. The doctor must report the unread rest and not conclude that
        // nothing is waiting.
        QTest::newRow("upload behind more lines than one reading")
            << "upload behind junk"
            << "pending uploads"
            << "bytes past the first 4194304 are left for later; line 1 skipped";
        QTest::newRow("every queue unreadable") << "queue unreadable"
                                                << "pending uploads"
                                                << "cannot read the uploads waiting in";
#ifdef FENNICTL_DSLR_CHECK
        // libgphoto2 leaves out a driver that does not load (a DLL it imports missing) without a
        // word: no DSLR would be listed.
        QTest::newRow("no camera driver") << "no camera driver"
                                          << "camera drivers"
                                          << "no ptp2 camera driver in";
        QTest::newRow("a port driver that does not load")
            << "port driver broken"
            << "camera drivers"
            << "libgphoto2's drivers do not load (usb1" GPHOTO2_DRIVER_SUFFIX ": ";
#endif
    }

    // Each spoilt part gives its own PROBLEM line, with what to do, and exit code 1; the other
    // checks still run and pass.
    void doctorProblems()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, check);
        QFETCH(QString, advice);
        DoctorSetup setup;
        FakeHttpServer service;
        FakeHttpServer::Response serviceAnswer{
            .status = 200, .body = "booth service\n", .contentType = "text/plain; charset=utf-8"};
        // The answer is captured by reference, so the branch that sets status 503 below still
        // changes what the server sends.
        service.setHandler([&](const FakeHttpServer::Request &) { return serviceAnswer; });
        QUrl serviceUrl = service.url();
        QStringList more;

        if (spoil == "hot folder missing") {
            QVERIFY(QDir(setup.hotFolder).removeRecursively());
        } else if (spoil == "hot folder is a file") {
            QVERIFY(QDir(setup.hotFolder).removeRecursively());
            writeFile(setup.hotFolder, "not a folder");
        } else if (spoil == "stale JPEG") {
            writeFile(setup.hotFolder + "/1709287200000.jpg", solidJpeg(60, 90));
            // With a limit of 0 the file written a moment ago already counts as left behind, and
            // the test need not wait. doctorAllGood has a JPEG of the same name without this
            // option and expects it to be fine.
            more << "--stale-after"
                 << "0";
        } else if (spoil == "probe 204") {
            setup.probeAnswer = {.status = 204, .body = {}, .contentType = {}};
        } else if (spoil == "probe slow") {
            // The answer takes 3 s and the time-out is 1 s, which gives the "no answer within 1000
            // ms" expected in the advice.
            setup.probeAnswer.delayMs = 3000;
            more << "--timeout"
                 << "1";
        } else if (spoil == "service down") {
            FakeHttpServer gone;
            serviceUrl = gone.url(); // nothing listens there once it is gone
        } else if (spoil == "service 503") {
            serviceAnswer.status = 503;
        } else if (spoil == "temp under a file") {
            // A folder cannot be created below a file, so the kiosk could not make its picture
            // folder there either.
            writeFile(setup.dir.filePath("afile"), "x");
            setup.writeConfig(setup.dir.filePath("orders/Order_"),
                              setup.dir.filePath("afile/temp"));
        } else if (spoil == "temp read-only") {
            setup.writeConfig(setup.dir.filePath("orders/Order_"), "/proc");
        } else if (spoil == "orders read-only") {
            setup.writeConfig("/proc/fennic-orders/Order_", setup.dir.filePath("temp"));
        } else if (spoil == "bad config") {
            QByteArray config = readFile(setup.config);
            // The file stays valid JSON; the value is just text where true or false is needed. The
            // doctor must name the key.
            writeFile(setup.config, config.replace("\"qrOnly\": false", "\"qrOnly\": \"false\""));
        } else if (spoil == "unknown language") {
            setup.writeConfig(setup.dir.filePath("orders/Order_"), setup.dir.filePath("temp"),
                              "xx");
        } else if (spoil == "broken catalog" || spoil == "catalog of no contexts" ||
                   spoil == "catalog a link to a pipe") {
            // The operator's catalogs lie in i18n beside the configuration.
            QVERIFY(QDir().mkpath(setup.dir.filePath("i18n")));
            const QString catalog = setup.dir.filePath("i18n/fennic_nl.qm");
            if (spoil == "broken catalog") {
                writeFile(catalog, "made by hand");
            } else if (spoil == "catalog of no contexts") {
                // A valid catalog apart from the first two bytes of its third block, the contexts
                // table: they are set to 0, so the table says that it has no buckets.
                QList<QmBytes::Block> blocks =
                    QmBytes::messageBlocks({{"LaunchForm", "SUBMIT", "VERSTUREN"}}, 3);
                blocks[2].bytes.replace(0, 2, QmBytes::bigEndian16(0));
                writeFile(catalog, QmBytes::catalog(blocks));
            } else {
#ifndef Q_OS_WIN
                const QString pipe = setup.dir.filePath("pipe");
                QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
                SYMBOLIC_LINK_OR_SKIP(pipe, catalog);
#endif
            }
            // The broken file is looked at because the language is set to nl; with another
            // language the doctor would pick another catalog.
            setup.writeConfig(setup.dir.filePath("orders/Order_"), setup.dir.filePath("temp"),
                              "nl");
        } else if (spoil == "upload waiting" || spoil == "upload behind junk") {
            const QString order = setup.dir.filePath("orders/Order_1234");
            QVERIFY(QDir().mkpath(order));
            const PendingUpload entry{.eventId = "demo-1234",
                                      .fileName = "1709287200000.jpg",
                                      .stripPath = order + "/240301/strip_photos/1709287200000.jpg",
                                      .firstFailure = QDateTime::currentDateTimeUtc(),
                                      .attempts = 1};
            QString error;
            QVERIFY2(UploadQueue(order).append(entry, &error), qPrintable(error));
            if (spoil == "upload behind junk") {
                // 5 MiB of lines that are no uploads before it: it lies past one reading.
                const QString queue = UploadQueue(order).filePath();
                const QByteArray junk = QByteArray(99, 'j') + "\n";
                // Each junk line has 100 bytes, so 5242880 / 100 gives 52428 lines or 5242800
                // bytes, well past the 4194304 of one reading. The entry queued above is read
                // before the file is written again and ends up last.
                writeFile(queue, junk.repeated(5 * 1024 * 1024 / junk.size()) + readFile(queue));
            }
        } else if (spoil == "paper count damaged") {
#ifdef Q_OS_WIN
            QSKIP("the kiosk's data folder cannot be moved for a child process here");
#endif
            setup.data.writeCount("{\"roll\": 700, \"printed\": ");
        } else if (spoil == "queue unreadable") {
            const QString order = setup.dir.filePath("orders/Order_1234");
            // A lock file cannot be opened where a folder has its name, so the queue cannot be
            // read although its own file, written next, is there. Making this path also makes the
            // order folder.
            QVERIFY(QDir().mkpath(UploadQueue(order).lockPath())); // a folder in the lock's place
            writeFile(UploadQueue(order).filePath(), "");
        }
        // The driver rows spoil the child's environment and not the setup, so they are handled
        // here, after the chain above has left the setup in order for them.
        QProcessEnvironment environment = setup.data.environment();
        if (spoil == "no camera driver") {
            QVERIFY(QDir().mkpath(setup.dir.filePath("camlibs")));
            environment.insert("CAMLIBS", setup.dir.filePath("camlibs"));
        } else if (spoil == "port driver broken") {
            QVERIFY(QDir().mkpath(setup.dir.filePath("iolibs")));
            // Carries the name of the usb1 driver but is no library, so loading it fails on every
            // platform.
            writeFile(setup.dir.filePath("iolibs/usb1" GPHOTO2_DRIVER_SUFFIX), "no library");
            environment.insert("IOLIBS", setup.dir.filePath("iolibs"));
        }
        // Taken after the spoiling: the doctor reports what is wrong and must not repair or tidy
        // any of it.
        const QMap<QString, QByteArray> before = treeOf(setup.dir.path());

        const Run run = fennictl(setup.arguments(serviceUrl) + more, environment);
        QCOMPARE(run.exitCode, 1);
        const QString line = lineOf(run, check);
        QVERIFY2(line.startsWith("PROBLEM  ") && line.contains(advice), qPrintable(run.out));
        // Nothing of the spoilt part is called fine.
        for (const QString &each : linesOf(run, check))
            QVERIFY2(each.startsWith("PROBLEM  "), qPrintable(run.out));
        // Exactly one problem, so a fault must not be reported twice. With the hot folder missing,
        // for instance, the printing check, which looks into the same folder, must not add a
        // second one.
        QVERIFY2(run.out.endsWith("\n1 problem(s) found\n"), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QCOMPARE(treeOf(setup.dir.path()), before);
    }
};

// The guiless main creates a QCoreApplication, which is enough for processes, sockets and the
// event loop, so these tests need no display.
QTEST_GUILESS_MAIN(TestFennictl)
#include "tst_fennictl.moc"
