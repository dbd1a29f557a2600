// DataModel: the event settings and their two JSON forms, the cache record and the service's.
#include "data_model.h"

#include "local_drive_cache/cache_error.h"

#include <QJsonArray>
#include <QJsonDocument>

// Moves the seven event settings between the model's fields and JSON. Reading goes through
// applySettings, which the cache read and the service download each call with their own key table;
// writing goes through settingsValues and uses the cache keys alone. The key tables,
// settingsValues and applySettings are matched by position, so a setting that is added or moved
// must change in all of them together.
const DataModel::SettingsKeys DataModel::cacheRecordKeys = {
    "id",          "urlImageStart", "urlImageStrip", "urlImageInst", "collectEmails",
    "gdprEnabled", "whiteLabeling"};

const DataModel::SettingsKeys DataModel::serviceKeys = {
    "id",           "url_image_start", "url_image_strip", "url_image_inst", "collect_emails",
    "gdpr_enabled", "white_labeling"};

namespace {

// Only a null text becomes JSON null; an empty one stays "", so the two remain distinct when the
// record is read back.
QJsonValue textOrNull(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue truthOrNull(std::optional<bool> value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString textOrNull(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return QString();
    // Without this check toString() would turn a number such as 42 into a null text, as if the
    // setting were absent.
    if (!value.isString())
        throw CacheError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return value.toString();
}

std::optional<bool> truthOrNull(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // toBool() gives false for any other type, so 1 or "true" would pass for a setting switched
    // off.
    if (!value.isBool())
        throw CacheError(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
    return value.toBool();
}

} // namespace

DataModel::DataModel(LocalDriveCache *cache, const QString &assetsFolder, QObject *parent)
    : QObject(parent), m_cache(cache), m_assetsFolder(assetsFolder)
{}

std::array<QJsonValue, 7> DataModel::settingsValues() const
{
    return {textOrNull(m_id),
            textOrNull(m_urlImageStart),
            textOrNull(m_urlImageStrip),
            textOrNull(m_urlImageInst),
            truthOrNull(m_collectEmails),
            truthOrNull(m_gdprEnabled),
            truthOrNull(m_whiteLabeling)};
}

void DataModel::applySettings(const QJsonObject &object, const SettingsKeys &keys)
{
    // Fields are filled one at a time: if keys[4] throws, the four texts before it already hold
    // the new values.
    m_id = textOrNull(object, keys[0]);
    m_urlImageStart = textOrNull(object, keys[1]);
    m_urlImageStrip = textOrNull(object, keys[2]);
    m_urlImageInst = textOrNull(object, keys[3]);
    m_collectEmails = truthOrNull(object, keys[4]);
    m_gdprEnabled = truthOrNull(object, keys[5]);
    m_whiteLabeling = truthOrNull(object, keys[6]);
}

QJsonObject DataModel::toJson() const
{
    // QJsonObject sorts its keys; the record's key order is kept by toJsonText.
    const std::array<QJsonValue, 7> values = settingsValues();
    QJsonObject object;
    for (size_t i = 0; i < values.size(); ++i)
        object.insert(QLatin1String(cacheRecordKeys[i]), values[i]);
    return object;
}

QByteArray DataModel::toJsonText() const
{
    const std::array<QJsonValue, 7> values = settingsValues();
    QByteArray text = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        // A one-element array serialises a lone value with Qt's own escaping.
        const QByteArray value =
            QJsonDocument(QJsonArray{values[i]}).toJson(QJsonDocument::Compact);
        // Dropping the first and last byte removes the array's brackets: ["0000"] is 8 bytes, and
        // mid(1, 6) leaves "0000" with its quotes.
        text += '"' + QByteArray(cacheRecordKeys[i]) + "\":" + value.mid(1, value.size() - 2);
    }
    return text + '}';
}
