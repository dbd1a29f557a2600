/*
 * Checks how AppConfig turns the bytes of a configuration file into settings or an error text, and
 * how the build's CMake code writes that file without losing an operator's edit. Where one key is
 * to differ, a row takes goodJson through withKey, so that the outcome hangs on that key alone.
 * The parse tests work on bytes in memory, the load tests on a file in a temporary folder, and the
 * configure test runs CMake as a separate process through a series of steps.
 */
#include "kiosk_log_recorder.h"
#include "test_files.h"
#include "utility/app_config.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Holds each required key with a valid value, and none of the optional ones (boothName, camera,
// language), whose defaults can so be tested. The unknown key somethingElse must not make the
// parse fail.
const QByteArray goodJson = R"({
  "initPath": "D:/orders/",
  "timeoutSecondsQrScreen": 45,
  "timeoutSecondsNoQrScreen": 0,
  "temporaryPicturePath": "D:/temp",
  "qrOnly": false,
  "printOnly": true,
  "somethingElse": [1, 2]
})";

// The good file with one key's value replaced by raw JSON text, or removed when json is empty.
QByteArray withKey(const char *key, const QByteArray &json)
{
    QJsonObject object = QJsonDocument::fromJson(goodJson).object();
    object.remove(QLatin1String(key));
    // The compact form starts with the brace directly followed by the first key, so position 1 is
    // where a new member fits. The value goes in as text because a QJsonValue would not keep a
    // spelling such as 10.0 or 1e1. withKey("qrOnly", "1") gives {"qrOnly":1,"initPath":... and
    // the comma after the value is valid since other keys always remain.
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (!json.isEmpty())
        text.insert(1, '"' + QByteArray(key) + "\":" + json + ',');
    return text;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first, to fill its table. The test then runs once for each row, and QFETCH reads the columns by
// name and type, so both slots must agree on these.
class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    void goodFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("boothName");
        // Without the key the booth is named after the computer.
        const QString computer = AppConfig::defaultBoothName();
        QTest::newRow("plain") << goodJson << computer;
        // Editors on Windows save UTF-8 with a byte-order mark.
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + goodJson << computer;
        // Notepad's: a byte-order mark and CR LF line ends.
        QTest::newRow("byte-order mark, CR LF line ends")
            << "\xEF\xBB\xBF" + QByteArray(goodJson).replace("\n", "\r\n") << computer;
        QTest::newRow("booth name") << withKey("boothName", R"("booth-07")") << "booth-07";
        // Capitals, small letters, a digit, and the three signs allowed: underscore, dot and
        // hyphen.
        QTest::newRow("booth name of every kind of character")
            << withKey("boothName", R"("Hall_B.booth-7")") << "Hall_B.booth-7";
        // The longest name allowed; badFile_data has the row with 65 characters, which must fail.
        QTest::newRow("booth name of 64 characters")
            << withKey("boothName", '"' + QByteArray(64, 'b') + '"') << QString(64, u'b');
        // Only one dot or two dots alone are refused, as they name folders; three are an ordinary
        // name.
        QTest::newRow("booth name of three dots") << withKey("boothName", R"("...")") << "...";
    }

    // The camera key: absent means "auto"; a model is taken as the listing writes it.
    void cameraKey_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("camera"); // or the error's start
        // The text ends just before the value found, so a row may add the quoted value or leave it
        // out; cameraKey() compares only the start of the error.
        const QString rule = QStringLiteral(
            "key \"camera\" must be \"auto\", \"dslr\", \"webcam\" or a camera's model as the "
            "camera listing names it (such as \"Nikon DSC D750\"), found ");
        QTest::newRow("absent") << QByteArray(goodJson) << "auto";
        QTest::newRow("auto") << withKey("camera", R"("auto")") << "auto";
        QTest::newRow("dslr") << withKey("camera", R"("dslr")") << "dslr";
        QTest::newRow("webcam") << withKey("camera", R"("webcam")") << "webcam";
        QTest::newRow("a model") << withKey("camera", R"("Canon EOS 5D Mark IV")")
                                 << "Canon EOS 5D Mark IV";
        // The kinds are matched by case, and a near miss is refused and not taken for a camera's
        // model.
        QTest::newRow("a kind in capitals") << withKey("camera", R"("DSLR")") << rule + "\"DSLR\"";
        QTest::newRow("a misspelt kind") << withKey("camera", R"("dslrr")") << rule + "\"dslrr\"";
        QTest::newRow("empty") << withKey("camera", R"("")") << rule + "\"\"";
        QTest::newRow("a model with a space around")
            << withKey("camera", R"(" Nikon DSC D750")") << rule;
        // In the raw string \n is a JSON escape, so the parsed value holds a real line end. The
        // error shows it as a question mark, which keeps the message on one line.
        QTest::newRow("a model with a line end")
            << withKey("camera", R"("Nikon\nD750")") << rule + "\"Nikon?D750\"";
        // "Nikon " has 6 characters, and with 123 more the model is 129 long.
        QTest::newRow("a model too long")
            << withKey("camera", "\"Nikon " + QByteArray(123, 'D') + '"') << rule;
        // A value of the wrong type is reported as such, before the rule about the text applies.
        QTest::newRow("a number") << withKey("camera", "1")
                                  << "key \"camera\" must be a string, found a whole number";
    }

    void cameraKey()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, camera);
        QString error;
        const auto config = AppConfig::parse(json, &error);
        // The expected text also tells the two kinds of row apart: one that starts with "key " is
        // an error. A row for an accepted model must therefore not start so.
        if (camera.startsWith("key ")) {
            QVERIFY(!config);
            QVERIFY2(error.startsWith(camera), qPrintable(error));
        } else {
            QVERIFY2(config, qPrintable(error));
            QCOMPARE(config->camera, camera);
        }
    }

    void goodFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, boothName);
        QString error;
        const auto config = AppConfig::parse(json, &error);
        QVERIFY2(config, qPrintable(error));
        // The path comes back as written, its closing slash included.
        QCOMPARE(config->initPath, QStringLiteral("D:/orders/"));
        QCOMPARE(config->timeoutSecondsQrScreen, 45);
        QCOMPARE(config->timeoutSecondsNoQrScreen, 0);
        QCOMPARE(config->temporaryPicturePath, QStringLiteral("D:/temp"));
        QCOMPARE(config->qrOnly, false);
        QCOMPARE(config->printOnly, true);
        QCOMPARE(config->language, QString()); // optional: absent, the kiosk's own English
        QCOMPARE(config->boothName, boothName);

        // The same bytes in a file, as the kiosk loads it.
        QTemporaryDir dir;
        QFile file(dir.filePath("config.json"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
        // Closing flushes the bytes to the disk; load() opens the file by its name and could
        // otherwise find it empty.
        file.close();
        const auto loaded = AppConfig::load(file.fileName(), &error);
        QVERIFY2(loaded, qPrintable(error));
        QCOMPARE(loaded->initPath, config->initPath);
        QCOMPARE(loaded->temporaryPicturePath, config->temporaryPicturePath);
    }

    // A negative time-out waits no time, as 0 does; one log line names the key.
    void negativeTimeOut_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("QR screens, -1") << QByteArray("timeoutSecondsQrScreen") << QByteArray("-1");
        QTest::newRow("no-QR screen, -30")
            << QByteArray("timeoutSecondsNoQrScreen") << QByteArray("-30");
        // The lowest value 64 bits can hold, -2^63. It must end as 0 like -1 does, and the log
        // must still show all its digits, so it may not be narrowed or negated on the way.
        QTest::newRow("no-QR screen, lowest 64-bit")
            << QByteArray("timeoutSecondsNoQrScreen") << QByteArray("-9223372036854775808");
    }

    void negativeTimeOut()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        // The recorder has to exist before the parse, whose log line it is to catch.
        KioskLogRecorder log;
        QString error;
        const auto config = AppConfig::parse(withKey(key, value), &error);
        QVERIFY2(config, qPrintable(error));
        // Any key other than timeoutSecondsQrScreen is read as the no-QR time-out, so a row for a
        // third key would need its own case here.
        QCOMPARE(key == "timeoutSecondsQrScreen" ? config->timeoutSecondsQrScreen
                                                 : config->timeoutSecondsNoQrScreen,
                 0);
        // The whole list is compared, so a second log line fails the test as much as a missing
        // one.
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral("configuration: key \"%1\" is %2 "
                                            "seconds, taken as 0")
                                 .arg(QString::fromLatin1(key), QString::fromLatin1(value))});
    }

    void badFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expectedError");

        // The required keys. Each gets two rows, as a missing key and a null one have different
        // errors; an optional key does not belong here, since its absence is no error.
        const char *keys[] = {"initPath",
                              "timeoutSecondsQrScreen",
                              "timeoutSecondsNoQrScreen",
                              "temporaryPicturePath",
                              "qrOnly",
                              "printOnly"};
        for (const char *key : keys) {
            QTest::addRow("%s missing", key)
                << withKey(key, {})
                << QStringLiteral("key \"%1\" is missing").arg(QLatin1String(key));
            QTest::addRow("%s null", key) << withKey(key, "null") << QStringLiteral("found null");
        }

        // The spelling counts and not the value: 10.0 equals 10 but is refused as fractional. This
        // row works only because withKey puts the text in unchanged.
        QTest::newRow("time-out 10.0")
            << withKey("timeoutSecondsQrScreen", "10.0")
            << QStringLiteral("must be a whole number, found a fractional number");
        QTest::newRow("time-out 1e1") << withKey("timeoutSecondsNoQrScreen", "1e1")
                                      << QStringLiteral("must be a whole number");
        QTest::newRow("time-out -1.5") << withKey("timeoutSecondsNoQrScreen", "-1.5")
                                       << QStringLiteral("found a fractional number");
        // The same fault as in the row "flag 1" below, with the same error: the mark must not
        // change how the rest is checked.
        QTest::newRow("byte-order mark, flag 1")
            << "\xEF\xBB\xBF" + withKey("qrOnly", "1")
            << QStringLiteral("key \"qrOnly\" must be true or false, found a whole number");
        QTest::newRow("time-out \"10\"")
            << withKey("timeoutSecondsQrScreen", "\"10\"")
            << QStringLiteral("must be a whole number, found a string");
        QTest::newRow("time-out true")
            << withKey("timeoutSecondsNoQrScreen", "true") << QStringLiteral("found a truth value");
        QTest::newRow("flag 1")
            << withKey("qrOnly", "1")
            << QStringLiteral("key \"qrOnly\" must be true or false, found a whole number");
        QTest::newRow("flag \"true\"")
            << withKey("printOnly", "\"true\"")
            << QStringLiteral("key \"printOnly\" must be true or false, found a string");
        QTest::newRow("path number")
            << withKey("initPath", "5") << QStringLiteral("key \"initPath\" must be a string");
        QTest::newRow("path array")
            << withKey("temporaryPicturePath", "[\"a\"]") << QStringLiteral("found an array");
        // The position counts from 1: D, :, /, o and r are characters 1 to 5, and the tab is the
        // 6th.
        QTest::newRow("path with a tab")
            << withKey("initPath", R"("D:/or\tders/")")
            << QStringLiteral("key \"initPath\" must not contain control characters, found "
                              "U+0009 at character 6");
        QTest::newRow("path with NUL")
            << withKey("temporaryPicturePath", R"("D:/temp\u0000")")
            << QStringLiteral("key \"temporaryPicturePath\" must not contain control characters, "
                              "found U+0000");
        // JSON lets DEL stand in a string unescaped, so the JSON reader accepts it and the path
        // check has to refuse it. The C++ escape \x7F ends at the m, which is no hex digit; a
        // letter from a to f there would be read as part of it.
        QTest::newRow("path with DEL")
            << withKey("temporaryPicturePath", "\"D:/te\x7Fmp\"")
            << QStringLiteral("key \"temporaryPicturePath\" must not contain control characters, "
                              "found U+007F");
        // Two bad keys: the first in key order is reported.
        QTest::newRow("first failure wins")
            << QByteArray(
                   R"({"initPath":"x","timeoutSecondsQrScreen":1,"timeoutSecondsNoQrScreen":1,
                "temporaryPicturePath":7,"qrOnly":"no"})")
            << QStringLiteral("key \"temporaryPicturePath\"");
        // badFile() looks for the expected text anywhere in the error, so a row may stop at "found
        // " or go on with the quoted value.
        const QString boothNameRule = QStringLiteral(
            "key \"boothName\" must be 1 to 64 of A-Z a-z 0-9 . _ - (not \".\" or \"..\", nor a "
            "Windows device name such as CON or COM1), found ");
        QTest::newRow("booth name empty")
            << withKey("boothName", R"("")") << boothNameRule + "\"\"";
        QTest::newRow("booth name of 65 characters")
            << withKey("boothName", '"' + QByteArray(65, 'b') + '"') << boothNameRule;
        QTest::newRow("booth name with a space")
            << withKey("boothName", R"("booth 07")") << boothNameRule + "\"booth 07\"";
        QTest::newRow("booth name with a slash")
            << withKey("boothName", R"("hall/booth")") << boothNameRule;
        QTest::newRow("booth name with a percent sign")
            << withKey("boothName", R"("booth%2f07")") << boothNameRule;
        QTest::newRow("booth name \".\"") << withKey("boothName", R"(".")") << boothNameRule;
        QTest::newRow("booth name \"..\"") << withKey("boothName", R"("..")") << boothNameRule;
        // Small letters, to show that device names are refused whatever their case.
        QTest::newRow("booth name of a Windows device")
            << withKey("boothName", R"("con")") << boothNameRule + "\"con\"";
        // The part before the dot decides: COM1 stays a device name with an extension after it.
        QTest::newRow("booth name of a Windows port, with an extension")
            << withKey("boothName", R"("COM1.booth")") << boothNameRule + "\"COM1.booth\"";
        // The bytes C3 BC are the UTF-8 form of one letter beyond ASCII; a letter is not enough,
        // it must be one of A-Z or a-z.
        QTest::newRow("booth name not ASCII")
            << withKey("boothName", "\"B\xC3\xBChne\"") << boothNameRule;
        QTest::newRow("booth name with a line break")
            << withKey("boothName", R"("booth\n07")") << boothNameRule + "\"booth?07\"";
        QTest::newRow("booth name a number")
            << withKey("boothName", "7")
            << "key \"boothName\" must be a string, found a whole number";
        QTest::newRow("booth name null")
            << withKey("boothName", "null") << "key \"boothName\" must be a string, found null";
        // Cut off after the colon, as a file written only in part would be.
        QTest::newRow("not JSON") << QByteArray("{\"initPath\": ")
                                  << QStringLiteral("not valid JSON");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("not valid JSON");
        // An array is valid JSON and gets the error about the top level, while the bare string in
        // the next row is already refused as not valid JSON.
        QTest::newRow("array at top")
            << QByteArray("[1,2]") << QStringLiteral("the top level must be a JSON object");
        QTest::newRow("string at top") << QByteArray("\"x\"") << QStringLiteral("not valid JSON");
    }

    void badFile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expectedError);
        QString error;
        QVERIFY(!AppConfig::parse(json, &error));
        QVERIFY2(error.contains(expectedError), qPrintable(error));
    }

    // The computer's name made into a booth name: other characters left out, cut to 64.
    void defaultBoothName_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("boothName");
        QTest::newRow("Windows") << "DESKTOP-7QK2M1"
                                 << "DESKTOP-7QK2M1";
        // Dots and hyphens are allowed in a booth name, so the domain stays.
        QTest::newRow("with its domain") << "kiosk-3.fair.example"
                                         << "kiosk-3.fair.example";
        // The spaces, the # and the brackets drop out with nothing in their place, which joins the
        // words.
        QTest::newRow("spaces and signs") << "Kiosk PC #7 (Hall B)"
                                          << "KioskPC7HallB";
        QTest::newRow("letters beyond ASCII") << "B\u00fchne-2"
                                              << "Bhne-2";
        QTest::newRow("too long") << QString(100, u'k') << QString(64, u'k');
        QTest::newRow("nothing left") << "\u30D6\u30FC\u30B9"
                                      << "booth";
        QTest::newRow("empty") << ""
                               << "booth";
        QTest::newRow("only a dot") << "."
                                    << "booth";
        // Leaving out the space makes "..", which is no booth name, so the check for such names
        // has to come after the cleaning. "Aux!" below becomes Aux in the same way.
        QTest::newRow("two dots left") << ". ."
                                       << "booth";
        QTest::newRow("a Windows device name left") << "Aux!"
                                                    << "booth";
    }

    void defaultBoothName()
    {
        QFETCH(QString, hostName);
        QFETCH(QString, boothName);
        QCOMPARE(AppConfig::boothNameFromHostName(hostName), boothName);
        // Holds the two rules together: a name made from the computer's must also pass the check
        // that a name in the file has to pass.
        QVERIFY(AppConfig::isBoothName(boothName));
    }

    // The build writes assets/config.json from its template at each configure (scripts/run runs
    // one every time) while the file holds what a configure wrote, and keeps a file edited since:
    // an operator's language, set in the demo's config.json, outlives the next scripts/run.
    // Steps: "T1" or "T2" a configure with that template, "edit" the operator's edit, "delete"
    // the file deleted, "forget" a build folder from before the record of what was written.
    void configureKeepsAnEditedConfig_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("result"); // "T1", "T2" (as written from it) or "edit"
        QTest::newRow("first configure") << QStringList{"T1"} << "T1";
        QTest::newRow("configure again") << QStringList{"T1", "T1"} << "T1";
        QTest::newRow("template changed") << QStringList{"T1", "T2"} << "T2";
        QTest::newRow("edited") << QStringList{"T1", "edit", "T1"} << "edit";
        QTest::newRow("edited, template changed") << QStringList{"T1", "edit", "T2"} << "edit";
        // The second T2 matters: if the configure that kept the edit had recorded it as its own
        // text, the next one would replace it.
        QTest::newRow("edited twice") << QStringList{"T1", "edit", "T2", "T2"} << "edit";
        QTest::newRow("edited, then deleted") << QStringList{"T1", "edit", "delete", "T2"} << "T2";
        // Without the record, the T1 configure finds a file equal to what it would write. It must
        // take that file as its own again, so that T2 may replace it.
        QTest::newRow("folder from before, as written")
            << QStringList{"T1", "forget", "T1", "T2"} << "T2";
        // Without the record and with a text that differs from the template's, the file has to
        // count as edited.
        QTest::newRow("folder from before, edited")
            << QStringList{"T1", "forget", "edit", "T2"} << "edit";
    }

    void configureKeepsAnEditedConfig()
    {
#ifndef CMAKE_COMMAND_PATH
        QSKIP("the build's configure runs where the build is made (not in a cross-build's tests)");
#else
        QFETCH(QStringList, steps);
        QFETCH(QString, result);
        // T1 and T2 differ only in qrOnly, and both hold a placeholder that the configure fills
        // in. The edit holds a finished path and a language, as an operator's file would.
        const QMap<QString, QByteArray> texts{
            {"T1", R"({"initPath": "@KIOSK_DATA_DIR@/orders/", "qrOnly": false})"
                   "\n"},
            {"T2", R"({"initPath": "@KIOSK_DATA_DIR@/orders/", "qrOnly": true})"
                   "\n"},
            {"edit", R"({"initPath": "/data/orders/", "qrOnly": false, "language": "de"})"
                     "\n"}};
        QTemporaryDir dir;
        const QString build = dir.filePath("build");
        // Only the build folder is made below, so the first configure has to make bin/assets
        // itself. That is why each row starts with T1.
        const QString output = build + "/bin/assets/config.json";
        const QString script = dir.filePath("configure.cmake");
        // A small script that calls the build's own function, so the test runs the same code as a
        // real configure. TEMPLATE and OUTPUT stay CMake variables here and get their values from
        // the command line.
        writeFile(script, "include(\"" KIOSK_CONFIG_MODULE "\")\n"
                          "fennic_write_kiosk_config(\"${TEMPLATE}\" \"${OUTPUT}\")\n");
        QVERIFY(QDir().mkpath(build));
        QString lastOutput;
        for (const QString &step : steps) {
            if (step == "edit") {
                writeFile(output, texts.value("edit"));
            } else if (step == "delete") {
                QVERIFY(QFile::remove(output));
            } else if (step == "forget") {
                // The record of what the last configure wrote. Its path is fixed here, so it must
                // change along with the CMake module.
                QVERIFY(QFile::remove(build + "/generated/config.json.written"));
            } else {
                const QString templatePath = dir.filePath(step + ".json");
                writeFile(templatePath, texts.value(step));
                QProcess configure;
                // A CMake script run with -P takes its working folder as the build folder, which
                // is where the step "forget" looks for the record.
                configure.setWorkingDirectory(build);
                // The -D options must come before -P, or the script would not see them.
                configure.start(CMAKE_COMMAND_PATH,
                                {"-DTEMPLATE=" + templatePath, "-DOUTPUT=" + output,
                                 "-DKIOSK_DATA_DIR=/data", "-P", script});
                // False also where CMake could not be started, or has not ended after 60 seconds.
                QVERIFY(configure.waitForFinished(60000));
                QCOMPARE(configure.exitCode(), 0);
                // Overwritten by each configure, so that after the loop it holds the last one's
                // output. Both streams are joined because CMake's message() writes to one or the
                // other depending on its kind.
                lastOutput = QString::fromUtf8(configure.readAllStandardOutput() +
                                               configure.readAllStandardError());
            }
        }
        // The expected text is the template with the placeholder filled in by hand: T1 ends with
        // the path /data/orders/. The edit has no placeholder and stays as it is, byte for byte.
        QByteArray expected = texts.value(result);
        expected.replace("@KIOSK_DATA_DIR@", "/data");
        QCOMPARE(readFile(output), expected);
        // A kept file is said to be kept, by the configure that kept it.
        QCOMPARE(lastOutput.contains("Kept " + output + ": it was edited"), result == "edit");
#endif
    }

    void loadNamesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config.json"));
        QString error;
        // There is no file yet, so load() must fail, and the error must say which path it tried.
        QVERIFY(!AppConfig::load(path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(goodJson);
        file.close();
        const auto config = AppConfig::load(path, &error);
        QVERIFY(config);
        // Compares the whole configuration, where goodFile() compares only the paths of a loaded
        // file. It also shows that parse() can be called without a place for the error.
        QCOMPARE(config, AppConfig::parse(goodJson, nullptr));
    }
};

// Makes a QCoreApplication, so the tests need no display. The include below it is needed because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_app_config.moc"
