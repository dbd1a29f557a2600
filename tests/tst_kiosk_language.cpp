#include "qm_bytes.h"
#include "test_files.h"
#include "utility/app_config.h"
#include "utility/kiosk_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <functional>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Left without its closing brace on purpose: `configWith` adds the brace, after the seventh key if
// there is one.
const QByteArray configWithoutLanguage = R"({"initPath": "D:/orders/",
    "timeoutSecondsQrScreen": 45, "timeoutSecondsNoQrScreen": 0,
    "temporaryPicturePath": "D:/temp", "qrOnly": false, "printOnly": true)";

// The configuration with `json` as the value of "language"; without the key when empty.
QByteArray configWith(const QByteArray &json)
{
    // The value goes in as raw JSON, so a caller quotes strings itself: `"de"` with its quotes
    // gives `, "language": "de"}`, while `49` or `null` gives a value of the wrong type.
    return configWithoutLanguage + (json.isEmpty() ? "" : ", \"language\": " + json) + "}";
}

// Looked up anew at each call, so the result follows the catalogs installed at that moment. With
// no translation found, `translate` returns the source text, "SUBMIT".
QString submit()
{
    return QCoreApplication::translate("LaunchForm", "SUBMIT");
}
QString clear()
{
    return QCoreApplication::translate("LaunchForm", "CLEAR");
}

// An operator's catalog as Qt Linguist makes it: a .ts file with the messages (context, source,
// translation; an empty one is a finished translation left empty), compiled by lrelease with
// `options` into `qmFile`.
void releaseCatalog(const QString &qmFile, const QString &language,
                    const QList<std::array<QString, 3>> &messages, const QStringList &options = {})
{
    QString ts = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                "<TS version=\"2.1\" language=\"%1\">\n")
                     .arg(language);
    for (const auto &[context, source, translation] : messages)
        ts += QStringLiteral("<context><name>%1</name><message><source>%2</source>"
                             "<translation>%3</translation></message></context>\n")
                  .arg(context, source, translation);
    ts += "</TS>\n";
    const QString tsFile = qmFile.chopped(3) + ".ts";
    writeFile(tsFile, ts.toUtf8());
    QProcess lrelease;
    lrelease.start(QStringLiteral(LRELEASE_BINARY), QStringList{tsFile, "-qm", qmFile} + options);
    QVERIFY(lrelease.waitForFinished(60000));
    QVERIFY2(lrelease.exitCode() == 0, lrelease.readAllStandardError().constData());
    QVERIFY(QFile::remove(tsFile));
}

// A catalog made byte by byte that gives SUBMIT and CLEAR a French wording of the operator's, with
// a contexts table of 7 buckets; `spoil` changes its blocks (hash table, messages, contexts) first.
QByteArray frenchCatalog(const std::function<void(QList<QmBytes::Block> &)> &spoil = {})
{
    QList<QmBytes::Block> blocks = QmBytes::messageBlocks(
        {{"LaunchForm", "SUBMIT", "ENVOYER"}, {"LaunchForm", "CLEAR", "VIDER"}}, 7);
    if (spoil)
        spoil(blocks);
    return QmBytes::catalog(blocks);
}

} // namespace

class TestKioskLanguage : public QObject
{
    Q_OBJECT

private slots:
    // The configuration's optional seventh key, through what start-up does with it: read with
    // the other six, then matched to the closest catalog.
    void configuredLanguage_data()
    {
        QTest::addColumn<QByteArray>("value"); // of "language"; empty: no such key
        QTest::addColumn<QString>("language"); // in use; empty when start-up stops
        QTest::addColumn<QString>("error");    // the one line that stops it

        const QString available = "available: de, en, es, fr, it";
        QTest::newRow("absent") << QByteArray() << "en" << QString();
        QTest::newRow("de") << QByteArray("\"de\"") << "de" << QString();
        QTest::newRow("de-AT falls back to de") << QByteArray("\"de-AT\"") << "de" << QString();
        QTest::newRow("case does not matter") << QByteArray("\"FR-ca\"") << "fr" << QString();
        QTest::newRow("three subtags") << QByteArray("\"es-Latn-419\"") << "es" << QString();
        QTest::newRow("en-GB is the kiosk's own") << QByteArray("\"en-GB\"") << "en" << QString();
        QTest::newRow("xx") << QByteArray("\"xx\"") << QString()
                            << "key \"language\" is \"xx\", and no catalog is close to it; " +
                                   available;
        QTest::newRow("xx-DE is not de")
            << QByteArray("\"xx-DE\"") << QString() << "key \"language\" is \"xx-DE\"";
        QTest::newRow("wrong type: number")
            << QByteArray("49") << QString()
            << "key \"language\" must be a string, found a whole number";
        QTest::newRow("wrong type: list") << QByteArray("[\"de\"]") << QString()
                                          << "key \"language\" must be a string, found an array";
        QTest::newRow("null") << QByteArray("null") << QString()
                              << "key \"language\" must be a string, found null";
        QTest::newRow("empty") << QByteArray("\"\"") << QString()
                               << "key \"language\" must be a BCP 47 language tag such as \"de\" "
                                  "or \"fr-CA\", found \"\"";
        QTest::newRow("a locale name, not a tag")
            << QByteArray("\"de_AT\"") << QString() << "found \"de_AT\"";
        QTest::newRow("a line break")
            << QByteArray("\"de\\nAT\"") << QString() << "found \"de?AT\"";
        QTest::newRow("a final line break")
            << QByteArray("\"de\\n\"") << QString()
            << "must be a BCP 47 language tag such as \"de\" or \"fr-CA\", found \"de?\"";
    }

    void configuredLanguage()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, language);
        QFETCH(QString, error);
        QTemporaryDir operatorFolder;
        QString failure;
        const std::optional<AppConfig> config = AppConfig::parse(configWith(value), &failure);
        std::optional<KioskLanguage::Choice> choice;
        // A refused configuration leaves `choice` empty just as a refused tag does, so both ways
        // of stopping meet in the same check, with the reason in `failure`.
        if (config)
            choice = KioskLanguage::choose(config->language, operatorFolder.path(), &failure);
        if (language.isEmpty()) {
            QVERIFY(!choice);
            QVERIFY2(failure.contains(error), qPrintable(failure));
            QVERIFY(!failure.contains('\n'));
            return;
        }
        QVERIFY2(choice, qPrintable(failure));
        // Parsing keeps the tag as written: "FR-ca" is still "FR-ca" here, and only the choice
        // turns it into "fr".
        QCOMPARE(config->language, QString::fromUtf8(value).remove('"'));
        QCOMPARE(choice->language, language);
        // English is the wording of the source texts, so it alone comes without a shipped file.
        QCOMPARE(choice->shippedFile.isEmpty(), language == "en");
        QVERIFY(choice->operatorFile.isEmpty());

        KioskLanguage translations;
        QVERIFY2(translations.install(*choice, &failure), qPrintable(failure));
        // A new row that ends in another language needs its text here; `value` returns an empty
        // string for a missing key, and the comparison would fail.
        const QMap<QString, QString> submits{
            {"en", "SUBMIT"}, {"de", "SENDEN"}, {"es", "ENVIAR"}, {"fr", "VALIDER"}};
        QCOMPARE(submit(), submits.value(language));
    }

    // An operator's catalog in the folder adds a language or overrides a shipped one's wording,
    // text by text: what it lacks comes from the shipped catalog, or stays English.
    void operatorCatalogs()
    {
#ifdef Q_OS_WIN
        QSKIP("lrelease is a program of the build machine's Qt, which a Windows test cannot start "
              "when cross-built");
#endif
        QTemporaryDir dir;
        releaseCatalog(dir.filePath("fennic_nl.qm"), "nl", {{"LaunchForm", "SUBMIT", "VERSTUREN"}});
        // An empty translation is written as a null string, which QTranslator takes for none.
        releaseCatalog(dir.filePath("fennic_de.qm"), "de",
                       {{"LaunchForm", "SUBMIT", "LOS"}, {"LaunchForm", "CLEAR", ""}});
        // Compressed: lrelease leaves the last list of its contexts table (ErrorDialog's) without
        // its end.
        releaseCatalog(dir.filePath("fennic_pt_BR.qm"), "pt_BR",
                       {{"LaunchForm", "SUBMIT", "ENVIAR"}, {"ErrorDialog", "Oooops!:", "Ops!:"}},
                       {"-compress"});
        // Not catalogs of the kiosk: left alone.
        writeFile(dir.filePath("README.txt"), "notes");
        writeFile(dir.filePath("fennic_.qm"), "x");
        writeFile(dir.filePath("other_fr.qm"), "x");
#ifndef Q_OS_WIN // no line breaks in Windows' file names
        writeFile(dir.filePath("fennic_sv.qm\n"), "x");
#endif
        QCOMPARE(KioskLanguage::available(dir.path()),
                 (QStringList{"de", "en", "es", "fr", "it", "nl", "pt-BR"}));

        QString error;
        KioskLanguage translations;
        const auto use = [&](const QString &tag) {
            const auto choice = KioskLanguage::choose(tag, dir.path(), &error);
            return choice && translations.install(*choice, &error) ? choice->language : error;
        };
        QCOMPARE(use("nl-BE"), QString("nl"));
        QCOMPARE(submit(), QString("VERSTUREN"));
        QCOMPARE(clear(), QString("CLEAR")); // not in the operator's catalog: English
        QCOMPARE(use("de"), QString("de"));
        QCOMPARE(submit(), QString("LOS"));
        QCOMPARE(clear(), QString("LÖSCHEN")); // the shipped catalog's
        QCOMPARE(use("pt-br"), QString("pt-BR"));
        QCOMPARE(submit(), QString("ENVIAR"));
        QCOMPARE(QCoreApplication::translate("ErrorDialog", "Oooops!:"), QString("Ops!:"));
        QCOMPARE(QCoreApplication::translate("CameraWin", "Get ready!"), QString("Get ready!"));
        QCOMPARE(use("pt"), QString("key \"language\" is \"pt\", and no catalog is close to it; "
                                    "available: de, en, es, fr, it, nl, pt-BR (an operator's "
                                    "catalog goes into %1 as fennic_<language>.qm)")
                                .arg(QDir::toNativeSeparators(dir.path())));
        translations.uninstall();
        QCOMPARE(submit(), QString("SUBMIT"));
        QCOMPARE(translations.language(), QString("en"));
    }

    // A file that is no catalog, one too large to be one, or one that QTranslator would read past
    // its bytes, divide by zero over or load other files by, stops the choice with one line
    // naming the file; what was installed before is removed, and nothing of it is installed.
    void brokenOperatorCatalog_data()
    {
        using namespace QmBytes;
        using Blocks = QList<Block>;
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("text") << QByteArray("not a catalog\n") << "is not a compiled Qt catalog";
        QTest::newRow("empty") << QByteArray() << "is not a compiled Qt catalog";
        QTest::newRow("a .ts file")
            << QByteArray("<?xml version=\"1.0\"?><TS version=\"2.1\" language=\"fr\"></TS>")
            << "is not a compiled Qt catalog";
        QTest::newRow("too large")
            << QByteArray(KioskLanguage::maxCatalogBytes + 1, '\0') << "is larger than 8 MiB";

        // The blocks: [0] the hash table, [1] the messages, [2] the contexts table.
        const QString damaged = "is damaged (%1): make it again with lrelease";
        QTest::newRow("contexts table of no buckets")
            << frenchCatalog([](Blocks &b) { b[2].bytes.replace(0, 2, bigEndian16(0)); })
            << damaged.arg("its contexts table has no buckets");
        QTest::newRow("contexts table of one byte")
            << frenchCatalog([](Blocks &b) { b[2].bytes.truncate(1); })
            << damaged.arg("its contexts table is cut short");
        QTest::newRow("contexts table past its block")
            << frenchCatalog([](Blocks &b) { b[2].bytes.replace(0, 2, bigEndian16(500)); })
            << damaged.arg("its contexts table runs past its block");
        // The table: its bucket count, 7 buckets, two empty bytes, then LaunchForm's list.
        QTest::newRow("context name past its block")
            << frenchCatalog([](Blocks &b) { b[2].bytes[18] = char(0xff); })
            << damaged.arg("a list of its contexts table runs past its block");
        QTest::newRow("context list pointed past its block") << frenchCatalog([](Blocks &b) {
            for (qsizetype bucket = 2; bucket < 2 + 2 * 7; bucket += 2)
                if (b[2].bytes.mid(bucket, 2) != bigEndian16(0))
                    b[2].bytes.replace(bucket, 2, bigEndian16(0xffff));
        }) << damaged.arg("a list of its contexts table runs past its block");
        QTest::newRow("names itself as a dependency") << frenchCatalog([this](Blocks &b) {
            b.append(dependenciesOn({m_catalogFolder.filePath("fennic_fr.qm")}));
        }) << "names other catalogs to load with it (a dependency block)";
        QTest::newRow("loads a shipped catalog with it")
            << frenchCatalog([](Blocks &b) { b.append(dependenciesOn({":/i18n/fennic_de.qm"})); })
            << "names other catalogs to load with it (a dependency block)";
        QTest::newRow("hash table cut short")
            << frenchCatalog([](Blocks &b) { b[0].bytes.chop(4); })
            << damaged.arg("its hash table is cut short");
        QTest::newRow("hash table out of order")
            << frenchCatalog([](Blocks &b) { b[0].bytes = b[0].bytes.mid(8) + b[0].bytes.left(8); })
            << damaged.arg("its hash table is out of order");
        QTest::newRow("hash table past its messages") << frenchCatalog([](Blocks &b) {
            b[0].bytes.replace(4, 4, bigEndian32(quint32(b[1].bytes.size())));
        }) << damaged.arg("its hash table points past its messages");
        QTest::newRow("hash table without messages")
            << frenchCatalog([](Blocks &b) { b.removeAt(1); })
            << damaged.arg("its hash table points past its messages");
        const QString badMessage = damaged.arg("a message runs past its block or holds an "
                                               "unknown field");
        // Each record begins with its translation: a tag, a length, the UTF-16 text (14 bytes).
        QTest::newRow("translation past its block")
            << frenchCatalog([](Blocks &b) { b[1].bytes.replace(1, 4, bigEndian32(0x7ffffff0)); })
            << badMessage;
        QTest::newRow("translation of an odd length")
            << frenchCatalog([](Blocks &b) { b[1].bytes.replace(1, 4, bigEndian32(13)); })
            << badMessage;
        // Each record's translation is followed by an empty comment (5 bytes), then its source
        // text.
        QTest::newRow("source text of length 0xffffffff")
            << frenchCatalog([](Blocks &b) { b[1].bytes.replace(25, 4, bigEndian32(0xffffffff)); })
            << badMessage;
        // Every lookup of SUBMIT would read its message once per entry: a catalog of such
        // entries takes minutes for each text.
        QTest::newRow("hash table entries sharing a message") << frenchCatalog([](Blocks &b) {
            for (qsizetype entry = 0; entry < b[0].bytes.size(); entry += 8)
                if (b[0].bytes.mid(entry + 4, 4) == bigEndian32(0)) {
                    b[0].bytes.insert(entry, b[0].bytes.mid(entry, 8));
                    break;
                }
        }) << damaged.arg("two entries of its hash table share a message");
        QTest::newRow("message inside another") << frenchCatalog([](Blocks &b) {
            // CLEAR's entry points at SUBMIT's empty comment, which ends where SUBMIT ends.
            for (qsizetype entry = 0; entry < b[0].bytes.size(); entry += 8)
                if (b[0].bytes.mid(entry + 4, 4) != bigEndian32(0))
                    b[0].bytes.replace(entry + 4, 4, bigEndian32(19));
        }) << damaged.arg("its messages overlap");
        QTest::newRow("message without its end")
            << frenchCatalog([](Blocks &b) { b[1].bytes.chop(1); }) << badMessage;
        QTest::newRow("message field of an unknown kind")
            << frenchCatalog([](Blocks &b) { b[1].bytes[0] = 0x02; }) << badMessage;
        QTest::newRow("plural rules cut short") << frenchCatalog([](Blocks &b) {
            b.append({numerusRules, QByteArray("\x01", 1)});
        }) << damaged.arg("its plural rules are not valid");
        QTest::newRow("plural rule of an unknown operator") << frenchCatalog([](Blocks &b) {
            b.append({numerusRules, QByteArray("\x07\x01")});
        }) << damaged.arg("its plural rules are not valid");
        QTest::newRow("block past the end of the file")
            << frenchCatalog().chopped(1) << damaged.arg("a block runs past the end of the file");
        QTest::newRow("block header cut short") << frenchCatalog() + QByteArray("\x69\x00\x00", 3)
                                                << damaged.arg("it ends inside a block's header");
        QTest::newRow("empty block") << frenchCatalog([](Blocks &b) {
            b.prepend({messages, {}});
        }) << damaged.arg("it holds an empty block");
        QTest::newRow("messages twice") << frenchCatalog([](Blocks &b) { b.append(b[1]); })
                                        << damaged.arg("it holds a block of tag 0x69 twice");
    }

    void brokenOperatorCatalog()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString folder = m_catalogFolder.path();
        const QString file = m_catalogFolder.filePath("fennic_fr.qm");
        writeFile(file, content);
        KioskLanguage translations;
        QString failure;
        QVERIFY(translations.install(*KioskLanguage::choose("de", folder, &failure), &failure));
        QCOMPARE(submit(), QString("SENDEN"));

        const auto choice = KioskLanguage::choose("fr", folder, &failure);
        QVERIFY2(choice, qPrintable(failure));
        QCOMPARE(choice->operatorFile, file);
        QVERIFY(!translations.install(*choice, &failure));
        QVERIFY2(failure.contains(QDir::toNativeSeparators(file)) && failure.contains(error),
                 qPrintable(failure));
        QVERIFY(!failure.contains('\n'));
        QCOMPARE(submit(), QString("SUBMIT"));
        QCOMPARE(translations.language(), QString("en"));
    }

    // The catalog those rows spoil, whole, with plural rules, its language and a block that Qt
    // does not read: it is installed and read.
    void catalogMadeByteByByte()
    {
        using namespace QmBytes;
        QTemporaryDir dir;
        writeFile(dir.filePath("fennic_fr.qm"), frenchCatalog([](QList<Block> &b) {
                      b.append({numerusRules, QByteArray("\x03\x01")}); // n <= 1: the singular
                      b.append({language, "fr"});
                      b.append({0x55, "later"});
                  }));
        KioskLanguage translations;
        QString error;
        const auto choice = KioskLanguage::choose("fr", dir.path(), &error);
        QVERIFY2(choice && translations.install(*choice, &error), qPrintable(error));
        QCOMPARE(submit(), QString("ENVOYER"));
        QCOMPARE(clear(), QString("VIDER"));
        // Not in it: the shipped catalog's.
        QCOMPARE(QCoreApplication::translate("LaunchForm", "WELCOME!"),
                 QStringLiteral("BIENVENUE\u00a0!"));
    }

    // A catalog's name that is no plain file, a link to a pipe above all, is refused at once:
    // nothing waits for a writer that never comes, and no link is followed.
    void operatorCatalogThatIsNoPlainFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("a link to a pipe") << "link to pipe"
                                          << "fennic_nl.qm is a symbolic link";
        QTest::newRow("a link to a catalog") << "link to catalog"
                                             << "fennic_nl.qm is a symbolic link";
        QTest::newRow("a second name of a catalog") << "hard link"
                                                    << "fennic_nl.qm has more than one name";
    }

    void operatorCatalogThatIsNoPlainFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString file = dir.filePath("fennic_nl.qm");
        const QString elsewhere = dir.filePath("elsewhere");
        if (kind == "link to pipe") {
#ifdef Q_OS_WIN
            QSKIP("no pipes in Windows' file system");
#else
            QCOMPARE(::mkfifo(QFile::encodeName(elsewhere).constData(), 0600), 0);
            SYMBOLIC_LINK_OR_SKIP(elsewhere, file);
#endif
        } else if (kind == "link to catalog") {
            writeFile(elsewhere, frenchCatalog());
            SYMBOLIC_LINK_OR_SKIP(elsewhere, file);
        } else {
            writeFile(elsewhere, frenchCatalog());
            QVERIFY(makeHardLink(elsewhere, file));
        }
        KioskLanguage translations;
        QString failure;
        const auto choice = KioskLanguage::choose("nl", dir.path(), &failure);
        QVERIFY2(choice, qPrintable(failure));
        QCOMPARE(choice->operatorFile, file);
        QVERIFY(!translations.install(*choice, &failure));
        QVERIFY2(failure.contains(error), qPrintable(failure));
        QCOMPARE(submit(), QString("SUBMIT"));
    }

    // A real catalog cut short anywhere is refused, or read within its bytes: never past them.
    void truncatedCatalog()
    {
        QFile shipped(":/i18n/fennic_it.qm");
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray whole = shipped.readAll();
        QTemporaryDir dir;
        const QString file = dir.filePath("fennic_it.qm");
        KioskLanguage translations;
        QString error;
        // Steps of 7 bytes, starting with an empty file, make the cuts fall at every offset within
        // a four-byte word: 0, 7, 14 and 21 leave 0, 3, 2 and 1.
        for (qsizetype size = 0; size < whole.size(); size += 7) {
            writeFile(file, whole.left(size));
            const auto choice = KioskLanguage::choose("it", dir.path(), &error);
            QVERIFY(choice);
            if (translations.install(*choice, &error))
                QVERIFY(!submit().isEmpty()); // read within its bytes, under the sanitizer
        }
        // The uncut file must install, which shows that the refusals came from the cutting and not
        // from the copy.
        writeFile(file, whole);
        QVERIFY(translations.install(*KioskLanguage::choose("it", dir.path(), &error), &error));
        QCOMPARE(submit(), QString("INVIA"));
    }

private:
    // The folder of brokenOperatorCatalog's file, which a row's catalog may name.
    QTemporaryDir m_catalogFolder;
};

// `translate` belongs to `QCoreApplication`, so the tests need no GUI application.
QTEST_GUILESS_MAIN(TestKioskLanguage)
#include "tst_kiosk_language.moc"
