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
    Q_PROPERTY(QString boothName MEMBER boothName CONSTANT)
    Q_PROPERTY(QString camera MEMBER camera CONSTANT)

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
    // The optional key: the booth's name towards the booth service (its heartbeat). Absent: the
    // computer's name made into one (defaultBoothName()).
    QString boothName = defaultBoothName();
    // The optional key: which camera takes the pictures. "auto" (the default: a DSLR or
    // mirrorless camera when one is connected, else the webcam), "dslr", "webcam", or a camera's
    // model exactly as libgphoto2's listing names it.
    QString camera = QStringLiteral("auto");
    static constexpr qsizetype maxCameraModelLength = 128;
    static bool isCameraChoice(const QString &choice);

    // A booth name is 1 to maxBoothNameLength of A-Z a-z 0-9 . _ -, neither "." nor ".." nor a
    // Windows device name: one path segment of the service's addresses and a file name there.
    static constexpr qsizetype maxBoothNameLength = 64;
    static bool isBoothName(const QString &name);
    // The host name with every other character left out, cut to the length; "booth" when that
    // leaves no booth name.
    static QString boothNameFromHostName(const QString &hostName);
    // This computer's name (QSysInfo::machineHostName()) made into a booth name.
    static QString defaultBoothName();

    // Reads and checks the file with strict JSON types: no conversion, no defaults but for the
    // optional language. A negative time-out is taken as 0 seconds, with a log line; folder paths
    // hold no control characters; a language has the form of a language tag (whether a catalog is
    // close to it is KioskLanguage's to say); a booth name is a booth name. On failure returns
    // nothing and sets `error` (when given) to one line naming the cause.
    [[nodiscard]] static std::optional<AppConfig> load(const QString &filePath, QString *error);
    [[nodiscard]] static std::optional<AppConfig> parse(const QByteArray &json, QString *error);

    bool operator==(const AppConfig &) const = default;
};
