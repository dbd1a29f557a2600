#include "app_config.h"

#include "json_raw_values.h"
#include "kiosk_language.h"
#include "kiosk_log.h"
#include "platform/windows_device_name.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <algorithm>

namespace {

// Names what was found for an error message. It gives the type and not the value, so a long or odd
// value does not end up in the message.
QString typeName(const QJsonValue &value, const QByteArray &rawText)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a truth value");
    case QJsonValue::Double:
        if (rawText.isEmpty()) // not found by the raw scanner: say no more than the parser knows
            return QStringLiteral("a number");
        return isJsonWholeNumberText(rawText) ? QStringLiteral("a whole number")
                                              : QStringLiteral("a fractional number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Checks one key; returns false and describes the failure when it is missing or of another type.
class KeyReader
{
public:
    // `text` must be the JSON that `object` was parsed from, as each number is judged by its raw
    // text under the same key. `error` may be null; otherwise it must outlive the reader.
    KeyReader(const QJsonObject &object, const QByteArray &text, QString *error)
        : m_object(object), m_rawValues(jsonRawValues(text)), m_error(error)
    {}

    bool text(const char *key, QString &out)
    {
        const QJsonValue value = lookUp(key);
        if (!value.isString())
            return fail(key, "a string", value);
        out = value.toString();
        return true;
    }

    bool wholeNumber(const char *key, qint64 &out)
    {
        // Judged by the text as written: 10.0 and 1e1 are not whole numbers here, and a
        // number past the 64-bit range is not taken either.
        const QJsonValue value = lookUp(key);
        if (!value.isDouble() || !isJsonWholeNumberText(rawText(key)))
            return fail(key, "a whole number", value);
        // The parsed value is a double for large numbers and could be rounded, so the digits
        // themselves are converted. 9223372036854775807 is taken; one more leaves inRange false
        // and is refused.
        bool inRange = false;
        out = rawText(key).toLongLong(&inRange);
        return inRange || fail(key, "a whole number within 64 bits", value);
    }

    // A wait in seconds: a negative one waits no time at all, as 0 does; the log says so, since
    // it is most likely a typing slip.
    bool seconds(const char *key, qint64 &out)
    {
        if (!wholeNumber(key, out))
            return false;
        if (out < 0) {
            KioskLog::line(QStringLiteral("configuration: key \"%1\" is %2 seconds, taken as 0")
                               .arg(QLatin1String(key))
                               .arg(out));
            out = 0;
        }
        return true;
    }

    // A folder path: control characters are never part of one, and would end up in file names.
    bool folderPath(const char *key, QString &out)
    {
        if (!text(key, out))
            return false;
        const auto control = std::find_if(out.cbegin(), out.cend(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7F;
        });
        if (control == out.cend())
            return true;
        // The code point is shown as at least four hexadecimal digits and the place is counted
        // from 1: a tab as the second character is reported as U+0009 at character 2.
        return failWith(
            QStringLiteral("key \"%1\" must not contain control characters, found U+%2 at "
                           "character %3")
                .arg(QLatin1String(key))
                .arg(QString::number(control->unicode(), 16).toUpper().rightJustified(4, u'0'))
                .arg(control - out.cbegin() + 1));
    }

    // An optional language tag: absent leaves `out` empty; present, it must be a string of the
    // form of a language tag.
    bool languageTag(const char *key, QString &out)
    {
        // Only an absent key counts as "not given". A null is a value of the wrong type and fails
        // in text() below.
        if (lookUp(key).isUndefined())
            return true;
        if (!text(key, out))
            return false;
        if (KioskLanguage::isLanguageTag(out))
            return true;
        // Both texts go into one arg() call, which fills the places in a single pass. With chained
        // calls, a "%2" inside the first text would be taken for a place to fill.
        return failWith(QStringLiteral("key \"%1\" must be a BCP 47 language tag such as \"de\" "
                                       "or \"fr-CA\", found \"%2\"")
                            .arg(QLatin1String(key), KioskLanguage::printable(out)));
    }

    // An optional camera choice: absent leaves `out` as it is ("auto").
    bool cameraChoice(const char *key, QString &out)
    {
        if (lookUp(key).isUndefined())
            return true;
        QString choice;
        if (!text(key, choice))
            return false;
        if (!AppConfig::isCameraChoice(choice))
            return failWith(QStringLiteral("key \"%1\" must be \"auto\", \"dslr\", \"webcam\" or "
                                           "a camera's model as the camera listing names it (such "
                                           "as \"Nikon DSC D750\"), found \"%2\"")
                                .arg(QLatin1String(key), KioskLanguage::printable(choice)));
        out = choice;
        return true;
    }

    // An optional booth name: absent leaves `out` as it is (the default).
    bool boothName(const char *key, QString &out)
    {
        if (lookUp(key).isUndefined())
            return true;
        QString name;
        if (!text(key, name))
            return false;
        if (!AppConfig::isBoothName(name))
            return failWith(QStringLiteral("key \"%1\" must be 1 to %2 of A-Z a-z 0-9 . _ - (not "
                                           "\".\" or \"..\", nor a Windows device name such as "
                                           "CON or COM1), found \"%3\"")
                                .arg(QLatin1String(key))
                                .arg(AppConfig::maxBoothNameLength)
                                .arg(KioskLanguage::printable(name)));
        out = name;
        return true;
    }

    bool truthValue(const char *key, bool &out)
    {
        const QJsonValue value = lookUp(key);
        if (!value.isBool())
            return fail(key, "true or false", value);
        out = value.toBool();
        return true;
    }

private:
    QJsonValue lookUp(const char *key) const { return m_object.value(QLatin1String(key)); }
    QByteArray rawText(const char *key) const { return m_rawValues.value(QLatin1String(key)); }

    bool fail(const char *key, const char *expected, const QJsonValue &value)
    {
        // A missing key gets its own wording; typeName is asked only about a value that exists.
        return failWith(value.isUndefined()
                            ? QStringLiteral("key \"%1\" is missing").arg(QLatin1String(key))
                            : QStringLiteral("key \"%1\" must be %2, found %3")
                                  .arg(QLatin1String(key), QLatin1String(expected),
                                       typeName(value, rawText(key))));
    }

    // Returns false in every case, so that a check can report and fail in one return statement.
    bool failWith(const QString &message)
    {
        if (m_error)
            *m_error = message;
        return false;
    }

    // Held by value, because parse() passes a temporary object.
    QJsonObject m_object;
    QHash<QString, QByteArray> m_rawValues;
    QString *m_error;
};

} // namespace

namespace {

bool isBoothNameCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'_' || c == u'-';
}

} // namespace

bool AppConfig::isBoothName(const QString &name)
{
    return !name.isEmpty() && name.size() <= maxBoothNameLength && name != QLatin1String(".") &&
           name != QLatin1String("..") && !isWindowsDeviceName(name) &&
           std::all_of(name.cbegin(), name.cend(), isBoothNameCharacter);
}

bool AppConfig::isCameraChoice(const QString &choice)
{
    static const QStringList kinds{QStringLiteral("auto"), QStringLiteral("dslr"),
                                   QStringLiteral("webcam")};
    if (kinds.contains(choice))
        return true;
    // libgphoto2's models are "maker model": two words at least, printable, of a sane length.
    const bool printable = std::all_of(choice.cbegin(), choice.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
    const QString trimmed = choice.trimmed();
    return printable && trimmed == choice && trimmed.contains(u' ') &&
           choice.size() <= maxCameraModelLength;
}

QString AppConfig::boothNameFromHostName(const QString &hostName)
{
    QString name;
    for (const QChar c : hostName)
        if (isBoothNameCharacter(c) && name.size() < maxBoothNameLength)
            name.append(c);
    return isBoothName(name) ? name : QStringLiteral("booth");
}

QString AppConfig::defaultBoothName()
{
    return boothNameFromHostName(QSysInfo::machineHostName());
}

std::optional<AppConfig> AppConfig::load(const QString &filePath, QString *error)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(filePath, file.errorString());
        return std::nullopt;
    }
    // parse() writes into a local text rather than into the caller's, so that the path can be put
    // in front of it. It is filled even when the caller wants no error.
    QString parseError;
    auto config = parse(file.readAll(), &parseError);
    if (!config && error)
        *error = QStringLiteral("%1: %2").arg(filePath, parseError);
    return config;
}

std::optional<AppConfig> AppConfig::parse(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("not valid JSON at offset %1: %2")
                         .arg(parseError.offset)
                         .arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the top level must be a JSON object");
        return std::nullopt;
    }

    AppConfig config;
    KeyReader read(document.object(), json, error);
    if (read.folderPath("initPath", config.initPath) &&
        read.seconds("timeoutSecondsQrScreen", config.timeoutSecondsQrScreen) &&
        read.seconds("timeoutSecondsNoQrScreen", config.timeoutSecondsNoQrScreen) &&
        read.folderPath("temporaryPicturePath", config.temporaryPicturePath) &&
        read.truthValue("qrOnly", config.qrOnly) &&
        read.truthValue("printOnly", config.printOnly) &&
        read.languageTag("language", config.language) &&
        read.boothName("boothName", config.boothName) && read.cameraChoice("camera", config.camera))
        return config;
    return std::nullopt;
}
