#include "data_model.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue truthOrNull(std::optional<bool> value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

DataModel::DataModel(LocalDriveCache *cache, const QString &assetsFolder, QObject *parent)
    : QObject(parent), m_cache(cache), m_assetsFolder(assetsFolder)
{}

QJsonObject DataModel::toJson() const
{
    // QJsonObject sorts its keys; the record's key order is kept by toJsonText.
    QJsonObject object;
    object.insert(QStringLiteral("id"), textOrNull(m_id));
    object.insert(QStringLiteral("urlImageStart"), textOrNull(m_urlImageStart));
    object.insert(QStringLiteral("urlImageStrip"), textOrNull(m_urlImageStrip));
    object.insert(QStringLiteral("urlImageInst"), textOrNull(m_urlImageInst));
    object.insert(QStringLiteral("collectEmails"), truthOrNull(m_collectEmails));
    object.insert(QStringLiteral("gdprEnabled"), truthOrNull(m_gdprEnabled));
    object.insert(QStringLiteral("whiteLabeling"), truthOrNull(m_whiteLabeling));
    return object;
}

QByteArray DataModel::toJsonText() const
{
    static const char *const keyOrder[] = {"id",           "urlImageStart", "urlImageStrip",
                                           "urlImageInst", "collectEmails", "gdprEnabled",
                                           "whiteLabeling"};
    const QJsonObject object = toJson();
    QByteArray text = "{";
    for (const char *key : keyOrder) {
        if (text.size() > 1)
            text += ',';
        // A one-element array serialises a lone value with Qt's own escaping.
        const QByteArray value = QJsonDocument(QJsonArray{object.value(QLatin1String(key))})
                                     .toJson(QJsonDocument::Compact);
        text += '"' + QByteArray(key) + "\":" + value.mid(1, value.size() - 2);
    }
    return text + '}';
}
