// DataModel: the booking from the offline cache, and the steps it shares with the download.

#include "data_model.h"
#include "imaging/image_codec.h"
#include "local_drive_cache/cache_error.h"
#include "local_drive_cache/folder_helpers.h"
#include "local_drive_cache/local_drive_cache.h"
#include "provider/booking_texts.h"
#include "provider/order_layout.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>

namespace {

// A frame picture as read and decoded: its encoded bytes and its width.
struct FramePicture
{
    QByteArray bytes;
    qint64 width = 0;
};

// The event's picture when it is saved, else the default asset from the assets folder; it must
// decode. Throws CacheError.
FramePicture framePicture(bool saved, const QString &file, const QString &assetsFolder,
                          const QString &defaultAsset, const QString &assetErrorLog)
{
    QByteArray bytes;
    if (saved) {
        bytes = readImageFromLocalPath(file);
    } else {
        QFile asset(assetsFolder + QLatin1Char('/') + defaultAsset);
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
    // The width is that of the upright image: a JPEG stored as 1800x600 whose EXIF orientation
    // turns it by 90 degrees gives 600. The bytes stay encoded as they were read.
    return {bytes, picture->image.width()};
}

} // namespace

void DataModel::prepareOrderFolders(const QString &orderFolder)
{
    // One call of m_today() serves all the dated folders, so a booking at midnight cannot spread
    // over two dates. The map stays local until the folders are ready; if a step throws, m_paths
    // is not replaced.
    const PathMap paths = OrderLayout::bookedPaths(orderFolder, m_today());
    for (Path role : {Path::settings, Path::strip, Path::raw, Path::inst})
        createDirectory(paths.value(role));
    // What a crash or a kill left half-written in the order's folders (a rewrite of the upload
    // queue, a picture, a photo) goes now; each such file may be as large as what it replaces.
    for (Path role : {Path::order, Path::settings, Path::strip, Path::raw})
        deleteLeftoverTemporaries(paths.value(role));
    // Replaces the whole map, so a name that setLastFileName() stored for an earlier event does
    // not carry over unless bookedPaths() supplies one.
    m_paths = paths;
}

// Both saved flags must be set before this call, since they choose between the event's picture and
// the default.
void DataModel::loadFramePictures(const QString &stripFile, const QString &instFile)
{
    const FramePicture strip = framePicture(m_stripImageSaved, stripFile, m_assetsFolder,
                                            QStringLiteral("default_strip.jpg"),
                                            QStringLiteral("Error loading strip image: "));
    m_templateStripWidth = strip.width;
    m_templateStripBytes = strip.bytes;
    // Called for its check alone: an inst picture that cannot be read or decoded fails the booking
    // here. The strip's width and bytes are already replaced by then.
    framePicture(m_instImageSaved, instFile, m_assetsFolder, QStringLiteral("default_inst.jpg"),
                 QStringLiteral("Error loading inst image: "));
}

bool DataModel::getCachedData(const QString &orderFolder, const QString &bookingNumber)
{
    // Success does not clear an older m_errorMessage, so callers go by the returned value. Unlike
    // bookFromCache(), this neither sets the booking number nor emits booked().
    const bool read = readCachedData(orderFolder, bookingNumber);
    emit changed();
    return read;
}

bool DataModel::bookFromCache(const QString &bookingNumber)
{
    // Runs on every return below, after the error text or the new booking number is in place, so
    // changed() follows booked().
    const auto notify = qScopeGuard([this] { emit changed(); });
    // Checked before the number becomes part of a folder path.
    if (!OrderLayout::isBookingNumber(bookingNumber)) {
        m_errorMessage = BookingTexts::unknownOrder();
        return false;
    }
    const QString orderFolder = OrderLayout::orderFolder(m_online.initPath, bookingNumber);
    // Set before the cache is looked for, so the order path names this order even when the booking
    // then fails.
    m_paths.insert(Path::order, orderFolder);
    // Tested here to give an order without a cache its own message; readCachedData() would report
    // it as an unreadable one.
    if (!doesDirectoryExist(OrderLayout::settingsFolder(orderFolder))) {
        m_errorMessage = BookingTexts::offlineNoCache();
        return false;
    }
    if (!readCachedData(orderFolder, bookingNumber))
        return false;
    // Set on success only: a failed attempt keeps the number of the last booking that went
    // through.
    m_bookingNumber = bookingNumber;
    emit booked();
    return true;
}

bool DataModel::readCachedData(const QString &orderFolder, const QString &bookingNumber)
{
    const QString settingsFolder = OrderLayout::settingsFolder(orderFolder);
    // Each CacheError thrown below, a missing cache object included, ends in the one handler at
    // the end. The record is read and checked before any folder is prepared, but fields already
    // filled are not rolled back when a later step throws.
    try {
        if (!m_cache)
            throw CacheError(QStringLiteral("no cache"));
        m_cache->openCacheStore(settingsFolder);
        const std::optional<QString> record = m_cache->accessCachedData(bookingNumber);
        if (!record)
            throw CacheError(QStringLiteral("no cached settings for %1").arg(bookingNumber));

        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(record->toUtf8(), &parseError);
        // fromJson() gives a null document on a syntax error, so this one test refuses broken text
        // as well as a JSON array.
        if (!document.isObject())
            throw CacheError(QStringLiteral("the cached settings are not a JSON object"));
        applySettings(document.object(), cacheRecordKeys);

        prepareOrderFolders(orderFolder);
        // The flags follow the pictures that are present, not the record.
        const QString start =
            OrderLayout::settingsFile(settingsFolder, OrderLayout::startPictureName);
        const QString strip =
            OrderLayout::settingsFile(settingsFolder, OrderLayout::stripPictureName);
        const QString inst =
            OrderLayout::settingsFile(settingsFolder, OrderLayout::instPictureName);
        // If the record has a strip address but the strip's file is gone, m_stripImageSaved
        // becomes false and loadFramePictures() takes default_strip.jpg. The start picture is only
        // looked for, not decoded.
        m_startImageSaved = QFileInfo::exists(start);
        m_stripImageSaved = QFileInfo::exists(strip);
        m_instImageSaved = QFileInfo::exists(inst);
        loadFramePictures(strip, inst);
        return true;
    } catch (const CacheError &error) {
        // The exact cause goes to the log; the operator sees one general text for all of them.
        qCWarning(lcCache).noquote() << "cache read failed:" << error.message();
        m_errorMessage = BookingTexts::cacheUnreadable();
        return false;
    }
}
