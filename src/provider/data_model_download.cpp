// DataModel: the booking from the booth service, or from the offline cache when offline.
#include "data_model.h"
#include "local_drive_cache/cache_error.h"
#include "local_drive_cache/folder_helpers.h"
#include "local_drive_cache/local_drive_cache.h"
#include "net/connectivity_probe.h"
#include "net/http_gateway.h"
#include "net/service_url.h"
#include "platform/durable_file.h"
#include "platform/file_workers.h"
#include "provider/booking_texts.h"
#include "provider/download_error.h"
#include "provider/order_layout.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStringDecoder>
#include <qcorosignal.h>

namespace {

// Whether the media type (without its parameters) is JSON: application/json or any "+json" type.
bool isJsonType(const QByteArray &mediaType)
{
    const QByteArray type = mediaType.trimmed().toLower();
    return type == "application/json" || type.endsWith("+json");
}

// The body as text in the character set its content type names. Without one, JSON is UTF-8 (the
// only encoding JSON has) and anything else Latin-1; a name that is not known gives Latin-1.
QString decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QList<QByteArray> parameters = contentType.split(';');
    for (const QByteArray &parameter : parameters.mid(1)) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray name = trimmed.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(body);
        return QString::fromLatin1(body);
    }
    return isJsonType(parameters.first()) ? QString::fromUtf8(body) : QString::fromLatin1(body);
}

// Cache writes are started and not waited for by the booking; a failure is only logged.
void startCacheWrite(Box &box, const QString &key, const QString &value)
{
    QString error;
    if (!box.put(key, value, &error))
        qCWarning(lcDownload).noquote() << "cache write of" << key << "failed:" << error;
}

} // namespace

QCoro::Task<bool> DataModel::hasInternetConnection()
{
    const ConnectivityProbe probe(m_online.network, m_online.internetProbeUrl,
                                  m_online.timeouts.probe);
    co_return co_await probe.isOnline();
}

QCoro::Task<bool> DataModel::downloadSettings(QString bookingNumber)
{
    // However the booking ends, even by an exception, it ends with one change signal.
    const auto notify = qScopeGuard([this] { emit changed(); });
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<bool> booking = book(bookingNumber);
    const bool succeeded = co_await std::move(booking);
    if (succeeded) {
        m_bookingNumber = bookingNumber;
        emit booked();
    }
    co_return succeeded;
}

QCoro::Task<bool> DataModel::book(QString bookingNumber)
{
    // The order folder is initPath followed by the number: digits only keep it inside initPath.
    if (!OrderLayout::isBookingNumber(bookingNumber)) {
        m_errorMessage = BookingTexts::unknownOrder();
        co_return false;
    }
    const bool online = m_online.network && co_await hasInternetConnection();
    const QString orderFolder = OrderLayout::orderFolder(m_online.initPath, bookingNumber);
    m_paths.insert(Path::order, orderFolder);
    const bool cached = doesDirectoryExist(OrderLayout::settingsFolder(orderFolder));
    KioskLog::line(
        QStringLiteral("Booking %1: %2")
            .arg(bookingNumber, online ? QStringLiteral("online") : QStringLiteral("offline")));

    if (online) {
        try {
            co_return co_await fetchData(orderFolder, bookingNumber);
        } catch (const std::exception &error) {
            // fetchData reports its failures by its result; this is for anything it did not
            // foresee: the cache when there is one, else a text for the operator.
            qCWarning(lcDownload) << "download raised:" << error.what();
            if (cached)
                co_return readCachedData(orderFolder, bookingNumber);
            m_errorMessage = BookingTexts::downloadUnavailable();
            co_return false;
        }
    }
    if (cached)
        co_return readCachedData(orderFolder, bookingNumber);
    m_errorMessage = BookingTexts::offlineNoCache();
    co_return false;
}

QCoro::Task<bool> DataModel::fetchSettings(QString bookingNumber)
{
    QNetworkRequest request(
        serviceUrl(m_online.settingsBaseUrl,
                   {QStringLiteral("api"), QStringLiteral("orders"), bookingNumber}));
    // The task is made before it is awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<HttpAnswer> asking = HttpGateway::send(
        m_online.network, "GET", request, m_online.timeouts.settings, m_online.bodyLimits.settings);
    const HttpAnswer answer = co_await std::move(asking);
    if (!answer.answered())
        throw DownloadError(QStringLiteral("settings request: ") + answer.failure);
    if (answer.status != 200)
        co_return false;

    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(decodeBody(answer.body, answer.contentType).toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DownloadError(QStringLiteral("the settings are not JSON: ") +
                            parseError.errorString());
    if (!document.isObject())
        throw DownloadError(QStringLiteral("the settings are not a JSON object"));
    applySettings(document.object(), serviceKeys);
    co_return true;
}

QCoro::Task<bool> DataModel::fetchData(QString orderFolder, QString bookingNumber)
{
    try {
        if (!co_await fetchSettings(bookingNumber)) {
            m_errorMessage = BookingTexts::unknownOrder();
            co_return false;
        }
        if (!m_cache)
            throw CacheError(QStringLiteral("no cache"));
        prepareOrderFolders(orderFolder);
        const QString settingsFolder = m_paths.value(Path::settings);
        m_cache->openCacheStore(settingsFolder);
        // The new pictures wait beside the cached ones until all of them are in and decode: a
        // failed booking leaves the Settings folder as it was.
        StagedFiles pictures(settingsFolder);
        const QString start = pictures.stagingName(OrderLayout::startPictureName);
        const QString strip = pictures.stagingName(OrderLayout::stripPictureName);
        const QString inst = pictures.stagingName(OrderLayout::instPictureName);

        m_startImageSaved = co_await _saveImage(m_urlImageStart, settingsFolder, start);
        m_stripImageSaved = co_await _saveImage(m_urlImageStrip, settingsFolder, strip);
        m_instImageSaved = co_await _saveImage(m_urlImageInst, settingsFolder, inst);
        loadFramePictures(settingsFolder + QLatin1Char('/') + strip,
                          settingsFolder + QLatin1Char('/') + inst);

        const std::shared_ptr<Box> box = m_cache->openBoxForDownload(bookingNumber); // stays open
        for (const QString &path : pictures.commit())
            startCacheWrite(*box, LocalDriveCache::photoPathKey, path);
        startCacheWrite(*box, LocalDriveCache::settingsKey, QString::fromUtf8(toJsonText()));
        co_return true;
    } catch (const QException &error) { // DownloadError, CacheError
        qCWarning(lcDownload).noquote() << "booking" << bookingNumber << "failed:" << error.what();
        m_errorMessage = BookingTexts::fetchFailed();
        co_return false;
    }
}

QCoro::Task<bool> DataModel::checkImageUrl(QString url)
{
    const std::optional<QUrl> address = HttpGateway::webAddress(url);
    if (!address)
        co_return false;
    QCoro::Task<HttpAnswer> asking =
        HttpGateway::send(m_online.network, "HEAD", QNetworkRequest(*address),
                          m_online.timeouts.pictureCheck, m_online.bodyLimits.picture);
    const HttpAnswer answer = co_await std::move(asking);
    co_return answer.status == 200 && answer.contentType.startsWith("image/");
}

QCoro::Task<bool> DataModel::_saveImage(QString url, QString folder, QString fileName)
{
    if (!co_await checkImageUrl(url))
        co_return false;
    QNetworkRequest request(*HttpGateway::webAddress(url));
    request.setRawHeader("Accept", "image/jpeg");
    QCoro::Task<HttpAnswer> asking =
        HttpGateway::send(m_online.network, "GET", request, m_online.timeouts.pictureGet,
                          m_online.bodyLimits.picture);
    const HttpAnswer answer = co_await std::move(asking);
    if (!answer.answered())
        throw DownloadError(QStringLiteral("picture %1: %2")
                                .arg(HttpGateway::loggable(request.url()), answer.failure));
    if (answer.status != 200)
        co_return false;
    co_await saveFile(folder, answer.body, fileName);
    co_return true;
}

QCoro::Task<QString> DataModel::saveFile(QString folder, QByteArray bytes, QString fileName)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    // Whole or not at all: a cut-off write never replaces a good picture with half of one.
    QFuture<QString> write = FileWorkers::run([path, bytes] {
        QString error;
        return replaceFile(path, bytes, true, &error) ? QString() : error;
    });
    QFutureWatcher<QString> watcher;
    watcher.setFuture(write);
    if (!write.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<QString>::finished, m_online.timeouts.fileWrite);
    if (!write.isFinished())
        throw DownloadError(QStringLiteral("writing %1 took longer than %2 ms")
                                .arg(path, QString::number(m_online.timeouts.fileWrite.count())));
    if (const QString error = write.result(); !error.isEmpty())
        throw DownloadError(error);
    co_return path;
}
