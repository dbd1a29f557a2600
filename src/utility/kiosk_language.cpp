#include "kiosk_language.h"

#include "platform/plain_file.h"
#include "utility/qm_catalog.h"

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
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("fennic_([A-Za-z]{2,8}(?:_[A-Za-z0-9]{1,8})*)\\.qm")));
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
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,8}(?:-[A-Za-z0-9]{1,8})*")));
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
    uninstall();
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    std::vector<Catalog> catalogs;
    if (!choice.shippedFile.isEmpty()) {
        QFile shipped(choice.shippedFile);
        if (!shipped.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("the shipped catalog %1 cannot be read").arg(choice.shippedFile));
        catalogs.push_back({QStringLiteral("the shipped catalog ") + choice.shippedFile,
                            shipped.read(maxCatalogBytes + 1), nullptr});
    }
    if (!choice.operatorFile.isEmpty()) {
        const QString file = QDir::toNativeSeparators(choice.operatorFile);
        // Without following a link, and without waiting on a pipe or a device in the file's
        // place: only a plain file is read, through the one handle opened.
        QFile source;
        QString why;
        if (!openPlainFile(source, file, QIODevice::ReadOnly, &why))
            return fail(QStringLiteral("the catalog cannot be read: %1").arg(why));
        QByteArray bytes = source.read(maxCatalogBytes + 1);
        if (source.error() != QFileDevice::NoError)
            return fail(
                QStringLiteral("cannot read the catalog %1: %2").arg(file, source.errorString()));
        catalogs.push_back({QStringLiteral("the catalog ") + file, std::move(bytes), nullptr});
    }

    for (Catalog &catalog : catalogs) {
        if (catalog.bytes.size() > maxCatalogBytes)
            return fail(QStringLiteral("%1 is larger than %2 MiB, which no catalog of the "
                                       "kiosk's texts comes near")
                            .arg(catalog.name)
                            .arg(maxCatalogBytes / (1024 * 1024)));
        // QTranslator trusts what the file says of itself; what it would read is checked first.
        catalog.bytes = qmCatalogWithEndedContexts(std::move(catalog.bytes));
        if (const QString fault = qmCatalogFault(catalog.bytes); !fault.isEmpty())
            return fail(catalog.name + QLatin1Char(' ') + fault);
        catalog.translator = std::make_unique<QTranslator>();
        // It reads the bytes in place: they stay with it for as long as it lives.
        if (!catalog.translator->load(reinterpret_cast<const uchar *>(catalog.bytes.constData()),
                                      int(catalog.bytes.size())))
            return fail(catalog.name + QStringLiteral(" cannot be read"));
    }

    // The last one installed is asked first: the operator's wording wins.
    for (const Catalog &catalog : catalogs)
        QCoreApplication::installTranslator(catalog.translator.get());
    m_catalogs = std::move(catalogs);
    m_language = choice.language;
    return true;
}

void KioskLanguage::uninstall()
{
    for (const Catalog &catalog : m_catalogs)
        QCoreApplication::removeTranslator(catalog.translator.get());
    m_catalogs.clear();
    m_language = sourceLanguage();
}
