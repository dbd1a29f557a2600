// DataModel: the booking from the offline cache, and the steps it shares with the download.

#include "data_model.h"
#include "local_drive_cache/cache_error.h"
#include "local_drive_cache/folder_helpers.h"
#include "local_drive_cache/local_drive_cache.h"
#include "platform/image_codec.h"
#include "provider/order_layout.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

const DataModel::SettingsKeys DataModel::cacheRecordKeys = {
    "id",          "urlImageStart", "urlImageStrip", "urlImageInst", "collectEmails",
    "gdprEnabled", "whiteLabeling"};

namespace {

QString textOrNull(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        throw CacheError(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
    return value.toString();
}

std::optional<bool> truthOrNull(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw CacheError(QStringLiteral("\"%1\" is not true or false").arg(QLatin1String(key)));
    return value.toBool();
}

} // namespace

void DataModel::applySettings(const QJsonObject &object, const SettingsKeys &keys)
{
    m_id = textOrNull(object, keys[0]);
    m_urlImageStart = textOrNull(object, keys[1]);
    m_urlImageStrip = textOrNull(object, keys[2]);
    m_urlImageInst = textOrNull(object, keys[3]);
    m_collectEmails = truthOrNull(object, keys[4]);
    m_gdprEnabled = truthOrNull(object, keys[5]);
    m_whiteLabeling = truthOrNull(object, keys[6]);
}

void DataModel::prepareOrderFolders(const QString &orderFolder)
{
    const PathMap paths = OrderLayout::bookedPaths(orderFolder, m_today());
    for (Path role : {Path::settings, Path::strip, Path::raw, Path::inst})
        createDirectory(paths.value(role));
    m_paths = paths;
}

QByteArray DataModel::framePicture(bool saved, const QString &file, const QString &defaultAsset,
                                   const QString &assetErrorLog, qint64 *width) const
{
    QByteArray bytes;
    if (saved) {
        bytes = readImageFromLocalPath(file);
    } else {
        QFile asset(m_assetsFolder + QLatin1Char('/') + defaultAsset);
        if (!asset.open(QIODevice::ReadOnly)) {
            KioskLog::line(assetErrorLog + asset.errorString());
            throw CacheError(
                QStringLiteral("cannot load %1: %2").arg(defaultAsset, asset.errorString()));
        }
        bytes = asset.readAll();
    }
    const std::optional<DecodedImage> picture = ImageCodec::decode(bytes);
    if (!picture)
        throw CacheError(QStringLiteral("%1 does not decode").arg(saved ? file : defaultAsset));
    *width = picture->image.width();
    return bytes;
}

bool DataModel::getCachedData(const QString &orderFolder, const QString &bookingNumber)
{
    const QString settingsFolder = OrderLayout::settingsFolder(orderFolder);
    try {
        if (!m_cache)
            throw CacheError(QStringLiteral("no cache"));
        m_cache->openCacheStore(settingsFolder);
        const std::optional<QString> record = m_cache->accessCachedData(bookingNumber);
        if (!record)
            throw CacheError(QStringLiteral("no cached settings for %1").arg(bookingNumber));

        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(record->toUtf8(), &parseError);
        if (!document.isObject())
            throw CacheError(QStringLiteral("the cached settings are not a JSON object"));
        applySettings(document.object(), cacheRecordKeys);

        prepareOrderFolders(orderFolder);
        // The flags follow the pictures that are present, not the record.
        const QString start = settingsFolder + QStringLiteral("/Start.jpg");
        const QString strip = settingsFolder + QStringLiteral("/Strip.jpg");
        const QString inst = settingsFolder + QStringLiteral("/Inst.jpg");
        m_startImageSaved = QFileInfo::exists(start);
        m_stripImageSaved = QFileInfo::exists(strip);
        qint64 width = 0;
        const QByteArray stripBytes =
            framePicture(m_stripImageSaved, strip, QStringLiteral("default_strip.jpg"),
                         QStringLiteral("Error loading strip image: "), &width);
        m_templateStripWidth = width;
        m_templateStripBytes = stripBytes;
        m_instImageSaved = QFileInfo::exists(inst);
        framePicture(m_instImageSaved, inst, QStringLiteral("default_inst.jpg"),
                     QStringLiteral("Error loading inst image: "), &width);
        return true;
    } catch (const CacheError &error) {
        qCWarning(lcCache).noquote() << "cache read failed:" << error.message();
        m_errorMessage = QStringLiteral("Error accessing cached data from local drive.");
        return false;
    }
}
