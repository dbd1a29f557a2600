/*
 * Tests how the kiosk starts, in two ways. Some tests load the QML screens inside the test process
 * and look at window, stack and fonts; the others run the built binary, alone or under its
 * supervisor, and judge it by exit code and log lines. For those runs InstalledKiosk lays out a
 * temporary program folder whose configuration, fonts and data a test fills in before it starts
 * the process. Output is gathered piece by piece until "App launch" appears, so the checks on the
 * log come after that wait. The supervisor tests are built only where SUPERVISOR_BINARY is
 * defined.
 */
#include "app/app_context.h"
#include "app/navigator.h"
#include "health/run_record.h"
#include "kiosk_fixture.h"
#include "local_drive_cache/box_store/box_store.h"
#include "local_drive_cache/local_drive_cache.h"
#include "provider/booking_texts.h"
#include "provider/data_model.h"
#include "qm_bytes.h"
#include "test_files.h"
#include "utility/kiosk_data_folder.h"
#include "utility/kiosk_font.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#ifdef SUPERVISOR_BINARY
#include <csignal>
#endif

// A statically linked QML module needs this import: without a reference to its plugin class the
// linker may drop it.
Q_IMPORT_QML_PLUGIN(FennicPlugin)

namespace {

// Rows below derive bad configurations by replacing exact pieces of this text. QByteArray::replace
// changes nothing when the piece is not found, so a change of spacing or order here must be
// carried into those rows.
const QByteArray goodConfig = R"({"initPath": "/tmp/orders/", "timeoutSecondsQrScreen": 5,
    "timeoutSecondsNoQrScreen": 5, "temporaryPicturePath": "/tmp/temp",
    "qrOnly": false, "printOnly": false})";

// The good configuration with the optional "language" key set to `json`.
QByteArray withLanguage(const QByteArray &json)
{
    // `json` goes in as raw JSON, so a string brings its own quotes: "\"xx\"" gives the string
    // "xx", while "7" gives a number, which one row needs as the wrong type.
    return QByteArray(goodConfig)
        .replace("\"printOnly\": false}", "\"printOnly\": false, \"language\": " + json + "}");
}

// The kiosk binary copied into a folder of its own, beside an assets/config.json of the test's.
struct InstalledKiosk
{
    // Declared before `binary`, whose initializer uses it: members are initialized in the order of
    // declaration. The folder is removed with this object, so tests declare the kiosk before the
    // processes that run in it, and those are destroyed first.
    QTemporaryDir dir;
    QString binary = dir.filePath(QStringLiteral("fennicapp"));

    // Makes assets at once because QFile creates no folders: writeConfig could not open its file
    // otherwise. No configuration is written here, which leaves the case of a missing file to the
    // tests.
    InstalledKiosk()
    {
        QDir(dir.path()).mkpath(QStringLiteral("assets"));
        QFile::copy(QStringLiteral(FENNICAPP_BINARY), binary);
    }

    void writeConfig(const QByteArray &json) const
    {
        QFile file(dir.filePath(QStringLiteral("assets/config.json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }

    // An operator's catalog in assets/i18n.
    void writeCatalog(const QString &name, const QByteArray &content) const
    {
        // mkpath also succeeds when the folder is there already, so several catalogs can be
        // written one after another.
        QDir(dir.path()).mkpath(QStringLiteral("assets/i18n"));
        QFile file(dir.filePath(QStringLiteral("assets/i18n/") + name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }

    // The kiosk's data folder, where XDG_DATA_HOME puts it.
    QString dataFolder() const
    {
        // Has to agree with the XDG_DATA_HOME that prepare() sets: a record written elsewhere
        // would not be found by the started kiosk.
        return dir.filePath(
            QStringLiteral("data/%1/%2")
                .arg(QLatin1String(kioskOrganizationName), QLatin1String(kioskApplicationName)));
    }

    void prepare(QProcess &process) const
    {
        // setProcessEnvironment replaces the whole environment, so the system's is copied first
        // and only the differing variables are set over it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        // The offscreen platform lets the kiosk open its window on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProgram(binary);
    }
};

// The items under `root`, itself included, that have a font, and those of them whose text is
// drawn in another face than the kiosk's, as "class: face".
struct TextFaces
{
    // Lets a caller tell "all in the right face" from "no text found": `others` is empty in both
    // cases, so the tests also require this to be above 0.
    int texts = 0;
    QStringList others;

    explicit TextFaces(QQuickItem *root) { look(root); }
    void look(QQuickItem *item)
    {
        const QMetaObject *type = item->metaObject();
        // Looks the property up by name, since the QML items with a font share no public C++ class
        // that has it. indexOfProperty gives -1 where there is none, and 0 is a valid index.
        if (const int font = type->indexOfProperty("font"); font >= 0) {
            ++texts;
            // QFontInfo names the face that is really used after matching; QFont::family() would
            // only repeat the one asked for and hide a substitution.
            const QString face = QFontInfo(type->property(font).read(item).value<QFont>()).family();
            if (face != KioskFont::family)
                others << QStringLiteral("%1: %2").arg(type->className(), face);
        }
        // Follows the visual tree, not QObject ownership, so items placed under another visual
        // parent are found where they are drawn.
        for (QQuickItem *child : item->childItems())
            look(child);
    }
};

#ifdef SUPERVISOR_BINARY
// The supervisor copied beside the installed kiosk, as the program folder has it, started with
// `arguments` and its output merged. A failure is the test's (QTest::currentTestFailed).
void startSupervisor(InstalledKiosk &kiosk, QProcess &supervisor, const QStringList &arguments)
{
    const QString binary = kiosk.dir.filePath(QStringLiteral("fennic-supervisor"));
    QVERIFY(QFile::copy(QStringLiteral(SUPERVISOR_BINARY), binary));
    kiosk.prepare(supervisor);
    // After prepare(), which set the program to the kiosk itself; the other way round the test
    // would start the kiosk without a supervisor.
    supervisor.setProgram(binary);
    supervisor.setArguments(arguments);
    // One stream for everything: the tests search a single buffer for the supervisor's own lines
    // and for the kiosk's "App launch".
    supervisor.setProcessChannelMode(QProcess::MergedChannels);
    supervisor.start();
    QVERIFY(supervisor.waitForStarted());
}
#endif

} // namespace

class TestAppStart : public QObject
{
    Q_OBJECT

private slots:
    // The kiosk's start makes the shipped face the application's, over whatever face the system
    // would give (here a serif one, as Wine does): every screen below is drawn with it.
    void initTestCase()
    {
        // Starting from a different face is what gives the comparison below its meaning: on a
        // system whose default is already the kiosk's, it would pass even if install() set
        // nothing. The setting holds for this process only; kiosks started as processes load the
        // fonts of their own folder.
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Serif")));
        QVERIFY(KioskFont::install(QStringLiteral(KIOSK_BUILD_FONTS)));
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), KioskFont::family);
    }

    // Checks the first screen from both sides, the navigator's list and the StackView's current
    // item, then walks through guest visits to see that the two do not let the stack grow.
    void rootViewShowsTheBookingFormFirst()
    {
        KioskFixture kiosk; // temporary folders: the screens empty the hot and picture folders
        AppContext &context = *kiosk.context;
        QQmlApplicationEngine engine;
        // Attached before the load, so that the context is in place when the QML's first bindings
        // are evaluated.
        context.attachTo(&engine);
        engine.load(QUrl(QStringLiteral("qrc:/Fennic/Main.qml")));
        // load() returns nothing, and a QML error shows as an empty list here; the check also
        // guards first() below.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("FennicApp"));

        auto *stack = window->findChild<QQuickItem *>(QStringLiteral("routeStack"));
        QVERIFY(stack);
        QCOMPARE(context.navigator()->stack(), QStringList{Screen::LaunchForm});
        const TextFaces faces(window->contentItem());
        QVERIFY(faces.texts > 0);
        QVERIFY2(faces.others.isEmpty(), qPrintable(faces.others.join(", ")));
        QCOMPARE(stack->property("currentItem").value<QQuickItem *>()->objectName(),
                 Screen::LaunchForm);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QImage shot = window->grabWindow();
        // The grabbed image is in device pixels while the window's size is in logical ones: at a
        // ratio of 2 a window 800 wide gives an image 1600 wide.
        QCOMPARE(shot.size(), window->size() * window->devicePixelRatio());
        // The picture is saved only on request; an ordinary run leaves the variable unset and
        // writes nothing.
        if (const QString folder = qEnvironmentVariable("FENNIC_SCREENSHOTS"); !folder.isEmpty())
            shot.save(folder + QStringLiteral("/booking-form.png"));

        // Many guest visits through the real StackView leave booking form + start screen.
        Navigator *navigator = context.navigator();
        // Gives depth 2, the form with the start screen on it. On a plain stack each visit would
        // add one entry, since its push adds and its replaces keep the count: 3 after the first
        // visit, 8 after the sixth. Depth 2 after every visit therefore shows that returning to
        // the start screen drops the one below.
        navigator->pushNamed(QStringLiteral("/second"));
        for (int visit = 0; visit < 6; ++visit) {
            navigator->push(Screen::FotoScreen);
            navigator->replace(Screen::PrintOrBackScreen);
            navigator->replace(Screen::PrintAndQrScreen);
            // Visits 1, 3 and 5 return by route name, visits 0, 2 and 4 by screen; both ways must
            // end on the same stack.
            if (visit % 2)
                navigator->replaceNamed(QStringLiteral("/second"));
            else
                navigator->replace(Screen::StartScreen);
            // During a transition the StackView is busy; waiting it out means the checks read a
            // settled stack and the next visit does not begin in the middle of an animation.
            QTRY_VERIFY(!stack->property("busy").toBool());
            QCOMPARE(stack->property("depth").toInt(), 2);
            QCOMPARE(stack->property("currentItem").value<QQuickItem *>()->objectName(),
                     Screen::StartScreen);
        }
    }

    void everyScreenLoads_data()
    {
        QTest::addColumn<QString>("screen");
        // Rows come from the navigator's own table, so a route added there is tested without a
        // change here.
        for (const QString &route : Navigator::routeNames())
            QTest::newRow(qPrintable(route)) << Navigator::screenForRoute(route);
        // These two are given directly by screen, not looked up through a route.
        QTest::newRow("print only") << Screen::PrintOnlyScreen;
        QTest::newRow("qr only") << Screen::QrOnlyScreen;
    }

    void everyScreenLoads()
    {
        QFETCH(QString, screen);
        KioskFixture kiosk; // temporary folders: the screens empty the hot and picture folders
        AppContext &context = *kiosk.context;
        QQmlEngine engine;
        context.attachTo(&engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Fennic/%1.qml").arg(screen)));
        // A component from a qrc: address is compiled synchronously, so it is ready or failed by
        // now, and errorString() names the QML line at fault.
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // create() hands the object to the caller. Declared after the engine, the page is
        // destroyed before it, as QML objects must be.
        std::unique_ptr<QObject> page(component.create());
        QVERIFY(page);
        // The object name equals the screen's name; the stack test above identifies the current
        // screen by the same rule.
        QCOMPARE(page->objectName(), screen);
        const TextFaces faces(qobject_cast<QQuickItem *>(page.get()));
        QVERIFY(faces.texts > 0);
        QVERIFY2(faces.others.isEmpty(), qPrintable(faces.others.join(", ")));
    }

    void badConfigStopsStartUp_data()
    {
        QTest::addColumn<QByteArray>("config");  // empty: no config file
        QTest::addColumn<QByteArray>("catalog"); // the operator's fennic_de.qm; empty: none
        QTest::addColumn<QString>("cause");
        QTest::newRow("no file") << QByteArray() << QByteArray() << "cannot read";
        // The comma goes with the key, so the rest stays valid JSON and the start fails for the
        // missing key rather than for its syntax.
        QTest::newRow("key missing") << QByteArray(goodConfig).replace("\"qrOnly\": false,", "")
                                     << QByteArray() << "key \"qrOnly\" is missing";
        // 5.0 equals 5 in value but is written with a fraction, and that alone is to be refused.
        QTest::newRow("fractional time-out")
            << QByteArray(goodConfig)
                   .replace("\"timeoutSecondsQrScreen\": 5", "\"timeoutSecondsQrScreen\": 5.0")
            << QByteArray() << "key \"timeoutSecondsQrScreen\" must be a whole number";
        QTest::newRow("not JSON") << QByteArray("{ initPath") << QByteArray() << "not valid JSON";
        // The expected text stops at the open bracket because the folder named after it is a
        // temporary one that differs in each run. The next causes are cut short for the same
        // reason where a path follows.
        QTest::newRow("unknown language")
            << withLanguage("\"xx\"") << QByteArray()
            << "key \"language\" is \"xx\", and no catalog is close to it; available: de, en, "
               "es, fr, it (an operator's catalog goes into ";
        QTest::newRow("language of another type")
            << withLanguage("7") << QByteArray()
            << "key \"language\" must be a string, found a whole number";
        QTest::newRow("operator's catalog broken")
            << withLanguage("\"de-AT\"") << QByteArray("not a catalog")
            << "key \"language\" is \"de-AT\": the catalog ";
        // QTranslator would take it and divide by zero at the first text on screen.
        QList<QmBytes::Block> noContexts =
            QmBytes::messageBlocks({{"LaunchForm", "SUBMIT", "LOS"}}, 3);
        // Zeroes the first two bytes of the third block, where the contexts table keeps its number
        // of buckets; the rest of the catalog stays well formed, so only that check can refuse it.
        noContexts[2].bytes.replace(0, 2, QmBytes::bigEndian16(0));
        QTest::newRow("operator's catalog of an empty contexts table")
            << withLanguage("\"de-AT\"") << QmBytes::catalog(noContexts)
            << "fennic_de.qm is damaged (its contexts table has no buckets)";
    }

    void badConfigStopsStartUp()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, catalog);
        QFETCH(QString, cause);
        InstalledKiosk kiosk;
        // An empty value writes no file at all, which is a different case from a file that is
        // empty.
        if (!config.isEmpty())
            kiosk.writeConfig(config);
        if (!catalog.isEmpty())
            kiosk.writeCatalog("fennic_de.qm", catalog);
        QProcess process;
        kiosk.prepare(process);
        process.start();
        // Also catches a kiosk that accepts the bad configuration: it would run on and the wait
        // would time out.
        QVERIFY(process.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
        QVERIFY2(errors.startsWith("fennicapp: cannot start: configuration") &&
                     errors.contains(cause),
                 qPrintable(errors));
        // The text was trimmed, so no line break left means exactly one line: any further warning
        // on standard error fails the row.
        QCOMPARE(errors.count('\n'), 0);
    }

    // A start that finds no font files (or damaged ones) says so and goes on with the system's
    // face.
    void goodConfigStartsTheKiosk_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("language"); // the log line names it
        QTest::addColumn<QString>("fonts");    // "shipped", "none" or "damaged"
        QTest::newRow("no language") << goodConfig << "en"
                                     << "shipped";
        // The regional "de-AT" is served by the "de" catalog, and the log names the catalog taken,
        // not the language asked for.
        QTest::newRow("de-AT") << withLanguage("\"de-AT\"") << "de"
                               << "shipped";
        QTest::newRow("no font files") << goodConfig << "en"
                                       << "none";
        QTest::newRow("damaged font files") << goodConfig << "en"
                                            << "damaged";
    }

    void goodConfigStartsTheKiosk()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, language);
        QFETCH(QString, fonts);
        InstalledKiosk kiosk;
        kiosk.writeConfig(config);
        const QString fontFolder = kiosk.dir.filePath(QStringLiteral("assets/fonts"));
        // "none" leaves out the whole folder, not just the files in it.
        if (fonts != "none")
            QVERIFY(QDir().mkpath(fontFolder));
        for (const QLatin1String file : {KioskFont::regularFile, KioskFont::boldFile}) {
            const QString path = fontFolder + '/' + file;
            if (fonts == "shipped") {
                QVERIFY(QFile::copy(QStringLiteral(KIOSK_BUILD_FONTS "/") + file, path));
            } else if (fonts == "damaged") {
                // Closed at the end of this block, so its bytes are on disk before the kiosk
                // starts.
                QFile damaged(path);
                QVERIFY(damaged.open(QIODevice::WriteOnly));
                damaged.write("not a font");
            }
        }
        QProcess process;
        kiosk.prepare(process);
        process.start();
        QVERIFY(process.waitForStarted());
        // "App launch" is logged once the root view is up.
        QByteArray output;
        // The condition is evaluated again and again, each time adding what is new to `output`. It
        // also ends when the process stops, so a kiosk that dies early fails at once on the checks
        // below, which print its output, instead of after the full minute.
        QTRY_VERIFY_WITH_TIMEOUT(
            (output += process.readAllStandardOutput()).contains("App launch") ||
                process.state() != QProcess::Running,
            60000);
        QVERIFY2(output.contains("Crash reports are kept in"), output.constData());
        output.replace("\r\n", "\n"); // Windows ends standard output's lines with CR LF
        // The line break ends the match: without it "en" would also accept a longer name that
        // begins so.
        QVERIFY2(output.contains("Language: " + language.toUtf8() + "\n"), output.constData());
        const QByteArray folder = QDir::toNativeSeparators(fontFolder).toUtf8();
        if (fonts == "shipped") {
            QVERIFY2(output.contains("Font: DejaVu Sans, from " + folder + "\n"),
                     output.constData());
        } else {
            const QByteArray file =
                QDir::toNativeSeparators(fontFolder + "/DejaVuSans.ttf").toUtf8();
            // Checks the line of the regular file only, though the bold one is missing or damaged
            // too.
            QVERIFY2(output.contains(fonts == "none" ? "Font file missing: " + file + "\n"
                                                     : "Font file not loaded: " + file +
                                                           " is no font of DejaVu Sans\n"),
                     output.constData());
            QVERIFY2(output.contains("Font: the system's, as DejaVu Sans did not load"),
                     output.constData());
        }
        // Closes the gap left by the wait above, which also accepts a process that has ended.
        QCOMPARE(process.state(), QProcess::Running);
        // The wait after the kill makes sure the process is gone before its folder is removed.
        process.kill();
        process.waitForFinished();
    }

#ifdef SUPERVISOR_BINARY
    // The supervisor, started with no arguments but short waits from the kiosk's folder, runs
    // the kiosk beside it: the kiosk's UI thread keeps it from looking hung, a kill is answered
    // with a new start, and the supervisor's end closes the kiosk deliberately.
    void theSupervisorRunsTheKioskBesideIt()
    {
        InstalledKiosk kiosk;
        kiosk.writeConfig(goodConfig);
        QProcess supervisor;
        // The silence bound is in seconds and is matched by the 12 s wait below; the back-off of
        // 0.1 s appears again in the expected restart line.
        startSupervisor(kiosk, supervisor, {"--silence", "10", "--back-off", "0.1"});
        // QVERIFY in a helper returns from the helper alone, so the test has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        QByteArray output;
        // Counts over all output since the start, so a second launch is seen with `times` 2;
        // asking for 1 would be met by the first launch at once.
        const auto seen = [&](const QByteArray &text, int times = 1) {
            output += supervisor.readAll();
            return output.count(text) >= times;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen("App launch"), 60000);
        const QRegularExpression started("Supervisor: started (.*) \\(process (\\d+)\\)");
        const QRegularExpressionMatch first = started.match(QString::fromUtf8(output));
        QVERIFY2(first.hasMatch(), output.constData());
        QCOMPARE(first.captured(1), kiosk.binary);

        // Longer than the silence bound: the ticks keep it running.
        QTest::qWait(12000);
        QVERIFY2(!seen("Supervisor: restart"), output.constData());

        // Goes to the kiosk's process number, read from the supervisor's log, and not to the
        // supervisor. A return of 0 means the signal was delivered.
        QCOMPARE(::kill(pid_t(first.captured(2).toLongLong()), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(seen("App launch", 2), 60000);
        QVERIFY2(seen("Supervisor: restart 1 today: the kiosk crashed (signal 9, SIGKILL); it "
                      "starts again in 0.1 s"),
                 output.constData());

        supervisor.terminate();
        QVERIFY(supervisor.waitForFinished(60000));
        output += supervisor.readAll();
        QCOMPARE(supervisor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(supervisor.exitCode(), 0);
        QVERIFY2(output.contains("Supervisor: asked to end: the kiosk closes"), output.constData());
        QVERIFY2(output.contains("Supervisor: the kiosk exited with code 0; the supervisor ends"),
                 output.constData());
        // The one restart is the answer to the kill; neither the quiet 12 s nor the deliberate
        // close may add another.
        QCOMPARE(output.count("Supervisor: restart"), 1);
    }
    // A start after an end the kiosk did not choose goes on with the booking made today, from
    // the offline cache and with no typing; any other start shows the booking form. The first run
    // (under the supervisor) starts on the record of a booking made `bookedDaysAgo`; it ends as
    // `end`, the order's cache is left as `cache`, and the next start is watched.
    void startAfterAnEnd_data()
    {
        QTest::addColumn<QString>("end"); // "power cut", "kiosk killed" or "deliberate close"
        QTest::addColumn<int>("bookedDaysAgo");
        QTest::addColumn<QString>("cache"); // "kept", "gone" or "broken"
        QTest::addColumn<QString>("next");  // the next start's log line of the booking, or ""
        const QString resumed = QStringLiteral(
            "Booking 1234 resumed from the offline cache after an end the kiosk did not choose");
        QTest::newRow("power cut after a booking") << "power cut" << 0 << "kept" << resumed;
        QTest::newRow("kiosk killed, restarted by the supervisor")
            << "kiosk killed" << 0 << "kept" << resumed;
        QTest::newRow("deliberate close") << "deliberate close" << 0 << "kept" << QString();
        QTest::newRow("booked yesterday") << "power cut" << 1 << "kept" << QString();
        QTest::newRow("cache gone")
            << "power cut" << 0 << "gone"
            << "Booking 1234 not resumed: " + BookingTexts::offlineNoCache();
        QTest::newRow("cache broken")
            << "power cut" << 0 << "broken"
            << "Booking 1234 not resumed: " + BookingTexts::cacheUnreadable();
    }

    void startAfterAnEnd()
    {
        QFETCH(QString, end);
        QFETCH(int, bookedDaysAgo);
        QFETCH(QString, cache);
        QFETCH(QString, next);
        InstalledKiosk kiosk;
        const QString orders = kiosk.dir.filePath(QStringLiteral("orders/"));
        // Moves the orders folder into the kiosk's temporary one, so the cache prepared below is
        // the one it reads and nothing is shared between rows.
        kiosk.writeConfig(QByteArray(goodConfig).replace("/tmp/orders/", orders.toUtf8()));
        const QString assets = kiosk.dir.filePath(QStringLiteral("assets/"));
        writeFile(assets + "default_strip.jpg", solidJpeg(1200, 1800));
        writeFile(assets + "default_inst.jpg", solidJpeg(1080, 1080));
        writeFile(assets + "default_start.jpg", solidJpeg(1920, 1080));
        // Order 1234's cache as its booking left it, and the record of that booking.
        const QString settingsFolder = orders + QStringLiteral("1234/Settings");
        {
            // This inner block ends the life of box and store before any kiosk starts, so the test
            // does not hold the file that the kiosk opens.
            QVERIFY(QDir().mkpath(settingsFolder));
            BoxStore store;
            store.setHomeFolder(settingsFolder);
            QString error;
            const auto box = store.openBox(QStringLiteral("1234"), &error);
            QVERIFY2(box, qPrintable(error));
            QVERIFY2(box->put(LocalDriveCache::settingsKey,
                              QString::fromUtf8(DataModel().toJsonText()), &error),
                     qPrintable(error));
        }
        QString error;
        // Day 0 is today and 1 is yesterday, which is already too old to resume.
        QVERIFY2(RunRecord::writeLastBooking(
                     kiosk.dataFolder(),
                     {QStringLiteral("1234"), QDate::currentDate().addDays(-bookedDaysAgo)},
                     &error),
                 qPrintable(error));

        QProcess supervisor;
        startSupervisor(kiosk, supervisor, {"--back-off", "0.1"});
        if (QTest::currentTestFailed())
            return;
        QByteArray output;
        const auto seen = [&](const QByteArray &text, int times = 1) {
            output += supervisor.readAll();
            return output.count(text) >= times;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen("App launch"), 60000);
        const QRegularExpressionMatch started =
            QRegularExpression("Supervisor: started .* \\(process (\\d+)\\)")
                .match(QString::fromUtf8(output));
        QVERIFY2(started.hasMatch(), output.constData());
        const pid_t kioskProcess = pid_t(started.captured(1).toLongLong());

        QByteArray nextOutput;
        if (end == "kiosk killed") {
            // Marks where the first run's output ends. What that run said of booking 1234 must not
            // count, as the last check wants exactly one mention in the next start.
            const qsizetype before = output.size();
            QCOMPARE(::kill(kioskProcess, SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(seen("App launch", 2), 60000);
            nextOutput = output.mid(before);
            supervisor.terminate();
            QVERIFY(supervisor.waitForFinished(60000));
        } else {
            if (end == "power cut") {
                supervisor.kill(); // the kiosk goes with it
            } else {
                supervisor.terminate(); // the supervisor's end closes the kiosk deliberately
            }
            QVERIFY(supervisor.waitForFinished(60000));
            // Signal 0 is not delivered; it only asks whether the process exists. The cache may be
            // changed and the next kiosk started only once the old one is gone, or the two would
            // work on the same files.
            QTRY_VERIFY_WITH_TIMEOUT(::kill(kioskProcess, 0) != 0, 60000);
            if (cache == "gone") {
                QVERIFY(QDir(orders + QStringLiteral("1234")).removeRecursively());
            } else if (cache == "broken") {
                writeFile(settingsFolder + QStringLiteral("/1234.fbox"), "not a box");
            }
            // This start has no supervisor, so the resumption must follow from what lies on disk
            // alone.
            QProcess kioskProcessAgain;
            kiosk.prepare(kioskProcessAgain);
            kioskProcessAgain.setProcessChannelMode(QProcess::MergedChannels);
            kioskProcessAgain.start();
            QVERIFY(kioskProcessAgain.waitForStarted());
            // Reading stops at "App launch", so the line about the booking is expected by then.
            QTRY_VERIFY_WITH_TIMEOUT(
                (nextOutput += kioskProcessAgain.readAll()).contains("App launch"), 60000);
            kioskProcessAgain.kill();
            kioskProcessAgain.waitForFinished();
        }
        nextOutput.replace("\r\n", "\n");
        if (next.isEmpty()) {
            // Stricter than looking for the resumed line: a start that should show the form may
            // not mention the booking, not even as refused.
            QVERIFY2(!nextOutput.contains("Booking 1234"), nextOutput.constData());
        } else {
            QVERIFY2(nextOutput.contains(next.toUtf8() + "\n"), nextOutput.constData());
            QCOMPARE(nextOutput.count("Booking 1234"), 1);
        }
    }
#endif
};

// Makes a GUI application object before the tests run; the fonts and windows used here cannot do
// without one.
QTEST_MAIN(TestAppStart)
#include "tst_app_start.moc"
