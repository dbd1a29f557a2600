#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// The kiosk's immutable configuration, read once at start-up from assets/config.json.
class AppConfig
{
    Q_GADGET
    Q_PROPERTY(QString initPath MEMBER initPath CONSTANT)
    Q_PROPERTY(qint64 timeoutSecondsQrScreen MEMBER timeoutSecondsQrScreen CONSTANT)
    Q_PROPERTY(qint64 timeoutSecondsNoQrScreen MEMBER timeoutSecondsNoQrScreen CONSTANT)
    Q_PROPERTY(QString temporaryPicturePath MEMBER temporaryPicturePath CONSTANT)
    Q_PROPERTY(bool qrOnly MEMBER qrOnly CONSTANT)
    Q_PROPERTY(bool printOnly MEMBER printOnly CONSTANT)
    Q_PROPERTY(QString language MEMBER language CONSTANT)

public:
    QString initPath;
    qint64 timeoutSecondsQrScreen = 0;
    qint64 timeoutSecondsNoQrScreen = 0;
    QString temporaryPicturePath;
    bool qrOnly = false;
    bool printOnly = false;
    // The optional key: the BCP 47 tag of the language on screen as written ("de", "fr-CA");
    // empty when the key is absent, which means the kiosk's own English.
    QString language;

    // Reads and checks the file with strict JSON types: no conversion, no defaults but for the
    // optional language. A negative time-out is taken as 0 seconds, with a log line; folder paths
    // hold no control characters; a language has the form of a language tag (whether a catalog is
    // close to it is KioskLanguage's to say). On failure returns nothing and sets `error` (when
    // given) to one line naming the cause.
    [[nodiscard]] static std::optional<AppConfig> load(const QString &filePath, QString *error);
    [[nodiscard]] static std::optional<AppConfig> parse(const QByteArray &json, QString *error);

    bool operator==(const AppConfig &) const = default;
};
