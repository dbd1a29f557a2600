/*
 * Finds the translation catalogs for the kiosk's texts, picks the one closest to a language tag
 * and installs it in the application. Catalogs come from the shipped folder and from an operator's
 * folder, and files for the same language are paired under one comparison key. Choosing only looks
 * at file names; the files are opened on installing. The installed translators and the bytes of
 * the operator's catalog belong to the KioskLanguage object and go together when it is uninstalled
 * or destroyed.
 */
#include "kiosk_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// The operator's folder is listed this far at most: start-up takes bounded time whatever lies
// there.
constexpr int maxListedEntries = 1000;
// Longer than any tag a person writes; a longer value is a slip, not a language.
constexpr qsizetype maxTagLength = 64;

// "fennic_de.qm", "fennic_pt_BR.qm": the language in the name, its subtags joined by "_".
const QRegularExpression &catalogName()
{
    // The part in parentheses is the language that catalogsIn() reads. The pattern is
    // case-sensitive, so "Fennic_de.qm" is passed over.
    static const QRegularExpression name(
        QStringLiteral("^fennic_([A-Za-z]{2,8}(?:_[A-Za-z0-9]{1,8})*)\\.qm$"));
    return name;
}

// What a language is compared by: lower case, subtags joined by "-".
QString key(QString language)
{
    return language.replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

// The files available for one language. Either path may be empty, and both are for the source
// language when no catalog is named for it.
struct Catalogs
{
    QString language; // as its first file names it, in BCP 47 form
    QString shippedFile;
    QString operatorFile;
};

// Every language available, by its comparison key.
QMap<QString, Catalogs> catalogsIn(const QString &operatorFolder)
{
    QMap<QString, Catalogs> catalogs;
    // The source language needs no file, so it is available even when both folders are empty. It
    // is stored without key(), so sourceLanguage() must already be in the lower-case form that
    // choose() looks up.
    catalogs.insert(KioskLanguage::sourceLanguage(), {KioskLanguage::sourceLanguage(), {}, {}});
    const auto add = [&catalogs](const QString &fileName, const QString &path, bool shipped) {
        const QRegularExpressionMatch match = catalogName().match(fileName);
        if (!match.hasMatch())
            return;
        const QString language = match.captured(1).replace(QLatin1Char('_'), QLatin1Char('-'));
        // Creates the entry or finds the one made earlier: "fennic_pt_BR.qm" and "fennic_pt_br.qm"
        // both belong to "pt-br". Shipped files are added first, so their spelling of the language
        // is the one kept.
        Catalogs &entry = catalogs[key(language)];
        if (entry.language.isEmpty())
            entry.language = language;
        (shipped ? entry.shippedFile : entry.operatorFile) = path;
    };
    const QDir shipped(KioskLanguage::shippedFolder());
    for (const QString &fileName : shipped.entryList(QDir::Files, QDir::Name))
        add(fileName, shipped.filePath(fileName), true);
    if (!operatorFolder.isEmpty()) {
        int listed = 0;
        // Unlike entryList(), the iterator hands out files one at a time, so the listing can stop
        // early. Files that are not catalogs count towards the limit too, and the order is not
        // sorted, so in an overfull folder a catalog may be missed.
        QDirIterator entries(operatorFolder, QDir::Files | QDir::Hidden);
        while (entries.hasNext() && listed++ < maxListedEntries) {
            const QFileInfo file(entries.next());
            add(file.fileName(), file.filePath(), false);
        }
    }
    return catalogs;
}

QString languagesOf(const QMap<QString, Catalogs> &catalogs)
{
    QStringList languages;
    for (const Catalogs &entry : catalogs)
        languages << entry.language;
    return languages.join(QStringLiteral(", "));
}

} // namespace

bool KioskLanguage::isLanguageTag(const QString &tag)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z]{2,8}(?:-[A-Za-z0-9]{1,8})*$"));
    return tag.size() <= maxTagLength && form.match(tag).hasMatch();
}

QString KioskLanguage::printable(const QString &value)
{
    // Keeps an error line short and on one line: control characters, line breaks among them,
    // become "?", and a cut text ends in "...".
    QString shown = value.left(maxTagLength);
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return value.size() > maxTagLength ? shown + QStringLiteral("...") : shown;
}

QStringList KioskLanguage::available(const QString &operatorFolder)
{
    QStringList languages;
    for (const Catalogs &entry : catalogsIn(operatorFolder))
        languages << entry.language;
    return languages;
}

// Tries the tag as given, then shorter forms of it, and returns the first language found with its
// files. An empty tag asks for the source language. The search only goes from special to general:
// "pt" does not find a catalog for "pt-BR".
std::optional<KioskLanguage::Choice>
KioskLanguage::choose(const QString &tag, const QString &operatorFolder, QString *error)
{
    const QMap<QString, Catalogs> catalogs = catalogsIn(operatorFolder);
    const auto fail = [&](const QString &message) -> std::optional<Choice> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!tag.isEmpty() && !isLanguageTag(tag))
        return fail(QStringLiteral("key \"language\" must be a BCP 47 language tag such as \"de\" "
                                   "or \"fr-CA\", found \"%1\"")
                        .arg(printable(tag)));
    QString wanted = key(tag.isEmpty() ? sourceLanguage() : tag);
    while (!wanted.isEmpty()) {
        const auto found = catalogs.constFind(wanted);
        if (found != catalogs.cend())
            return Choice{found->language, found->shippedFile, found->operatorFile};
        // Drops the last subtag: "zh-Hant-TW" is looked up as "zh-hant-tw", "zh-hant" and "zh".
        // Without a "-" left, lastIndexOf() gives -1, which becomes 0 and empties the text, and so
        // the loop ends.
        wanted.truncate(std::max<qsizetype>(0, wanted.lastIndexOf(QLatin1Char('-'))));
    }
    return fail(QStringLiteral("key \"language\" is \"%1\", and no catalog is close to it; "
                               "available: %2 (an operator's catalog goes into %3 as "
                               "fennic_<language>.qm)")
                    .arg(tag, languagesOf(catalogs), QDir::toNativeSeparators(operatorFolder)));
}

KioskLanguage::KioskLanguage() = default;

KioskLanguage::~KioskLanguage()
{
    uninstall();
}

bool KioskLanguage::install(const Choice &choice, QString *error)
{
    // The previous language goes first, so a failure further down leaves the kiosk in its source
    // language, not in the previous one.
    uninstall();
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    // Translators are collected here and installed only after every file has loaded, so a bad
    // operator catalog does not leave the shipped one installed alone.
    std::vector<std::unique_ptr<QTranslator>> translators;
    if (!choice.shippedFile.isEmpty()) {
        auto shipped = std::make_unique<QTranslator>();
        if (!shipped->load(choice.shippedFile))
            return fail(
                QStringLiteral("the shipped catalog %1 cannot be read").arg(choice.shippedFile));
        translators.push_back(std::move(shipped));
    }
    QByteArray operatorCatalog;
    if (!choice.operatorFile.isEmpty()) {
        const QString file = QDir::toNativeSeparators(choice.operatorFile);
        QFile source(choice.operatorFile);
        if (!source.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("cannot read the catalog %1: %2").arg(file, source.errorString()));
        // One byte more than allowed is enough to tell a file that is too large from one of
        // exactly the limit, without reading all of it.
        operatorCatalog = source.read(maxCatalogBytes + 1);
        if (operatorCatalog.size() > maxCatalogBytes)
            return fail(QStringLiteral("the catalog %1 is larger than %2 MiB, which no catalog "
                                       "of the kiosk's texts comes near")
                            .arg(file)
                            .arg(maxCatalogBytes / (1024 * 1024)));
        auto own = std::make_unique<QTranslator>();
        // This form of load() does not copy the data. The bytes must stay unchanged for as long as
        // the translator exists, which is why they are kept in m_operatorCatalog below.
        if (!own->load(reinterpret_cast<const uchar *>(operatorCatalog.constData()),
                       int(operatorCatalog.size())))
            return fail(QStringLiteral("the catalog %1 is not a compiled Qt catalog: make it "
                                       "with lrelease or Qt Linguist's File > Release")
                            .arg(file));
        translators.push_back(std::move(own));
    }

    // The last one installed is asked first: the operator's wording wins.
    for (const auto &translator : translators)
        QCoreApplication::installTranslator(translator.get());
    m_translators = std::move(translators);
    // Moving hands over the same buffer, so the translator's pointer into it stays valid; a
    // changed or separate copy would not do.
    m_operatorCatalog = std::move(operatorCatalog);
    m_language = choice.language;
    return true;
}

void KioskLanguage::uninstall()
{
    for (const auto &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
    // The translators go before the bytes that the operator's one reads from. With nothing
    // installed, this just resets the language, so calling it again does no harm.
    m_translators.clear();
    m_operatorCatalog.clear();
    m_language = sourceLanguage();
}
