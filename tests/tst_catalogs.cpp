/*
 * Checks the translation catalogs (.ts files) in the catalog folder against three things: the
 * program's source texts, the form its screens need, and the compiled catalogs in its resources.
 * The catalogs are found by listing the folder, and each one is parsed into a flat list of
 * messages that the checks walk. Completeness is tested by running lupdate on temporary copies, so
 * the committed files are only read. Two of the checks collect every fault before failing, so one
 * run reports them all.
 */
#include "utility/kiosk_language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// One message of a catalog as lupdate writes it.
struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // empty: finished; "unfinished", "vanished" or "obsolete" otherwise
};

// Reads the XML as a stream, relying on the order of elements: a context's name comes before its
// messages, and a message is stored once its translation is reached. An unreadable or malformed
// catalog ends the whole test run.
QList<Message> readCatalog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting afresh with the current context keeps the previous message's source or type
            // from leaking into this one.
            message = {context, {}, {}, {}};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The type has to be taken first: readElementText() moves the reader to the end tag,
            // where the attributes are gone.
            message.type = xml.attributes().value("type").toString();
            message.translation = xml.readElementText();
            messages << message;
        }
    }
    // atEnd() is also true after a parse error, so without this check a broken file would pass for
    // a shorter catalog.
    if (xml.hasError())
        qFatal("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return messages;
}

// The shipped catalogs, by language.
QStringList shippedLanguages()
{
    // For "fennic_de.ts", mid(7) leaves "de.ts" and chopped(3) leaves "de". entryList() sorts by
    // name, which gives the order the first test compares.
    QStringList languages;
    for (const QString &name :
         QDir(QStringLiteral(CATALOG_FOLDER)).entryList({QStringLiteral("fennic_*.ts")}))
        languages << name.mid(7).chopped(3);
    return languages;
}

QString catalogPath(const QString &language)
{
    return QStringLiteral(CATALOG_FOLDER "/fennic_%1.ts").arg(language);
}

// Sorted because a translation may reorder its placeholders: "%2 of %1" and "%1: %2" both give
// {"%1", "%2"}. Repeats are kept, so using "%1" twice differs from using it once.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%[0-9]+"));
    QStringList found;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

QString where(const QString &language, const Message &message)
{
    // The arg() overload with several strings replaces in a single pass, so a "%1" inside the
    // source text is shown as it stands.
    return QStringLiteral("%1 %2 \"%3\"").arg(language, message.context, message.source);
}

} // namespace

class TestCatalogs : public QObject
{
    Q_OBJECT

private slots:
    void shippedLanguagesAreTheCatalogs()
    {
        QCOMPARE(shippedLanguages(), (QStringList{"de", "es", "fr", "it"}));
        // English is expected here although it has no catalog.
        QCOMPARE(KioskLanguage::available(QString()), (QStringList{"de", "en", "es", "fr", "it"}));
    }

    // lupdate over the kiosk's sources, as the build's fennic_core_lupdate runs it, finds every
    // text of the screens in every catalog, translated, and no text that the screens no longer
    // have: a text added, changed or removed without its translations fails here.
    void everyCatalogIsComplete()
    {
#ifdef Q_OS_WIN
        QSKIP("lupdate is a program of the build machine's Qt, which a Windows test cannot start "
              "when cross-built");
#endif
        QTemporaryDir dir;
        QStringList copies;
        // lupdate rewrites the catalogs it is given, so it gets copies.
        for (const QString &language : shippedLanguages()) {
            const QString copy = dir.filePath(QFileInfo(catalogPath(language)).fileName());
            QVERIFY(QFile::copy(catalogPath(language), copy));
            // QFile::copy() carries permissions over, and a copy of a read-only catalog could not
            // be updated.
            QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
            copies << copy;
        }
        QProcess lupdate;
        // The "@" argument names a file that lists the sources. Without locations, a text that
        // merely moves within its source leaves the catalog's bytes unchanged, which the
        // comparison below depends on. The copies come last because -ts takes the names after it
        // as catalogs.
        lupdate.start(QStringLiteral(LUPDATE_BINARY),
                      QStringList{QStringLiteral("@" TRANSLATED_SOURCES), "-locations", "none",
                                  "-no-ui-lines", "-ts"} +
                          copies);
        // False when lupdate could not be started as well as when it runs past two minutes.
        QVERIFY(lupdate.waitForFinished(120000));
        const QString output =
            QString::fromUtf8(lupdate.readAllStandardOutput() + lupdate.readAllStandardError());
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains("Found "), qPrintable(output));

        QStringList faults;
        for (const QString &copy : std::as_const(copies)) {
            const QString language = QFileInfo(copy).baseName().mid(7);
            const QList<Message> messages = readCatalog(copy);
            // An empty catalog would give the loop below nothing to fault, so a minimum is
            // required.
            QVERIFY2(messages.size() >= 30, qPrintable(copy)); // the screens' texts, at least
            for (const Message &message : messages) {
                // Tested first, since the next branch takes any other type as a text that has left
                // the sources.
                if (message.type == QLatin1String("unfinished"))
                    faults << where(language, message) + " is not translated";
                else if (!message.type.isEmpty())
                    faults << where(language, message) + " is " + message.type +
                                  ": no source has it any more";
                else if (message.translation.trimmed().isEmpty())
                    faults << where(language, message) + " is translated as nothing";
            }
            // The committed catalog is what lupdate makes of it: nothing waits to be merged.
            if (readFile(copy) != readFile(catalogPath(language)))
                faults << language + ": the sources changed the catalog; run cmake --build "
                                     "<build folder> --target update_translations and translate "
                                     "what it marks unfinished";
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // What the screens rely on: each "%1" kept, as many lines as the source, and upper-case
    // texts in upper case.
    void translationsKeepTheForm()
    {
        QStringList faults;
        for (const QString &language : shippedLanguages()) {
            for (const Message &message : readCatalog(catalogPath(language))) {
                if (placeholders(message.translation) != placeholders(message.source))
                    faults << where(language, message) + " does not keep its placeholders";
                if (message.translation.count('\n') != message.source.count('\n'))
                    faults << where(language, message) + " has another number of lines";
                // A source without letters, such as "%1", also equals its upper-case form, so its
                // translation may not add lower-case letters.
                if (message.source == message.source.toUpper() &&
                    message.translation != message.translation.toUpper())
                    faults << where(language, message) + " is not in upper case";
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The catalogs built into the program are the committed ones: each message reads back as
    // its translation.
    void builtInCatalogsMatchTheSources()
    {
        for (const QString &language : shippedLanguages()) {
            QTranslator translator;
            QVERIFY2(translator.load(QStringLiteral(":/i18n/fennic_%1.qm").arg(language)),
                     qPrintable(language));
            // The translator is queried directly, without being installed, by the same context and
            // source text that the catalog stores.
            for (const Message &message : readCatalog(catalogPath(language)))
                QCOMPARE(translator.translate(message.context.toUtf8().constData(),
                                              message.source.toUtf8().constData()),
                         message.translation);
        }
    }

private:
    static QByteArray readFile(const QString &path)
    {
        // A file that cannot be opened reads as empty, which differs from a copy already found to
        // hold messages and so shows up as a changed catalog.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TestCatalogs)
#include "tst_catalogs.moc"
