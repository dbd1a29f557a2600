#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QTranslator;

// The language the kiosk speaks to guests and operators on screen: its own texts (English) or a
// catalog of translations. Catalogs are named by language, as in fennic_de.qm or fennic_pt_BR.qm;
// the shipped ones are built into the program (":/i18n"), and an operator's file of the same
// form in the operator's folder (assets/i18n) adds a language or overrides a shipped catalog's
// wording. Log lines, reports and file names stay English whatever the language.
class KioskLanguage
{
public:
    // The name of the kiosk's own texts, which need no catalog.
    static QString sourceLanguage() { return QStringLiteral("en"); }
    // Where the shipped catalogs live.
    static QString shippedFolder() { return QStringLiteral(":/i18n"); }
    // An operator's catalog is read this far at most.
    static constexpr qint64 maxCatalogBytes = 8 * 1024 * 1024;

    // Whether `tag` has the form of a BCP 47 language tag: a language of 2 to 8 letters, then
    // subtags of 1 to 8 letters or digits, each after a hyphen ("de", "fr-CA", "zh-Hant-TW").
    static bool isLanguageTag(const QString &tag);
    // A value that failed that test, fit for a one-line message: cut short, control characters
    // replaced by "?".
    static QString printable(const QString &value);

    // The languages available, in BCP 47 form and sorted: the kiosk's own, each shipped catalog
    // and each of the operator's catalogs in `operatorFolder`.
    static QStringList available(const QString &operatorFolder);

    // What a language tag comes to.
    struct Choice
    {
        QString language;     // the language in use, in BCP 47 form ("de", "pt-BR", "en")
        QString shippedFile;  // its shipped catalog; empty when none ships
        QString operatorFile; // the operator's catalog for it; empty when there is none
    };

    // The language closest to `tag`: the whole tag, else the tag with its last subtag cut off,
    // and so on ("de-AT" finds "de"); the case of the letters does not matter. An empty tag is
    // the kiosk's own language. Returns nothing and sets `error` to one line naming the
    // available languages when none is close.
    static std::optional<Choice> choose(const QString &tag, const QString &operatorFolder,
                                        QString *error);

    KioskLanguage();
    ~KioskLanguage();
    KioskLanguage(const KioskLanguage &) = delete;
    KioskLanguage &operator=(const KioskLanguage &) = delete;

    // Reads the choice's catalogs and installs them into the application, the operator's over
    // the shipped one, so that each text is the operator's where the operator's catalog has it.
    // The operator's file is read only when it is a plain file (no link, pipe or device), up to
    // maxCatalogBytes, and each catalog only when its form passes qmCatalogFault(). Catalogs
    // installed before by this object are removed first. On failure nothing is installed and
    // `error` names the file and the cause.
    bool install(const Choice &choice, QString *error);
    // Removes the catalogs this object installed: the kiosk's own texts again.
    void uninstall();

    // The language installed, as chosen; the kiosk's own before any install.
    const QString &language() const { return m_language; }

private:
    // An installed catalog: its translator reads its bytes in place for as long as it lives.
    struct Catalog
    {
        QString name; // "the catalog <file>", for messages
        QByteArray bytes;
        std::unique_ptr<QTranslator> translator;
    };

    QString m_language = sourceLanguage();
    std::vector<Catalog> m_catalogs;
};
