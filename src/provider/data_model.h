#pragma once

#include "online_booking.h"
#include "path_role.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class LocalDriveCache;

// The booked event: its settings from the booth service or the offline cache, the strip frame
// picture, the last booking error and the order's folders. One instance lives for the whole run;
// a new booking overwrites it. It never emits change notifications: screens read it when built.
class DataModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DataModel is owned by the AppContext")
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(bool startImageSaved READ startImageSaved CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessage CONSTANT)

public:
    // The cache and the assets folder (default pictures) serve the booking operations.
    explicit DataModel(LocalDriveCache *cache = nullptr, const QString &assetsFolder = {},
                       QObject *parent = nullptr);

    // How bookings reach the booth service; without it every booking is an offline one.
    void setOnlineBooking(const OnlineBooking &online) { m_online = online; }

    // Books the event: from the booth service when online, else from the offline cache of its
    // order folder. False with errorMessage set on failure. The booking number is digits only.
    QCoro::Task<bool> downloadSettings(QString bookingNumber);
    // The online booking: settings, the order folders, the three pictures and the cache record.
    // The cached pictures and record are replaced only once the new pictures are all in and
    // decode.
    QCoro::Task<bool> fetchData(QString orderFolder, QString bookingNumber);
    // Downloads the picture into folder/fileName when its address serves one; true when saved.
    // Throws DownloadError when the request or the write fails.
    QCoro::Task<bool> _saveImage(QString url, QString folder, QString fileName);
    // Writes the bytes as folder/fileName, replacing any file there, off the UI thread and
    // within the write time-out; returns the path. Throws DownloadError.
    QCoro::Task<QString> saveFile(QString folder, QByteArray bytes, QString fileName);
    // Whether the address serves a picture: HEAD answers 200 with an "image/" content type.
    QCoro::Task<bool> checkImageUrl(QString url);
    QCoro::Task<bool> hasInternetConnection();

    // Rebuilds the model from the offline cache of the order folder: the settings record and
    // the pictures present in its Settings folder. False with errorMessage set on failure.
    bool getCachedData(const QString &orderFolder, const QString &bookingNumber);

    // Today's date in the local calendar; the dated folders of a booking are named after it.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // Text fields may be null (QString::isNull) when the service or the cache gives null.
    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString urlImageStart() const { return m_urlImageStart; }
    void setUrlImageStart(const QString &url) { m_urlImageStart = url; }
    QString urlImageStrip() const { return m_urlImageStrip; }
    void setUrlImageStrip(const QString &url) { m_urlImageStrip = url; }
    QString urlImageInst() const { return m_urlImageInst; }
    void setUrlImageInst(const QString &url) { m_urlImageInst = url; }

    bool startImageSaved() const { return m_startImageSaved; }
    void setStartImageSaved(bool saved) { m_startImageSaved = saved; }
    bool stripImageSaved() const { return m_stripImageSaved; }
    void setStripImageSaved(bool saved) { m_stripImageSaved = saved; }
    qint64 templateStripWidth() const { return m_templateStripWidth; }
    void setTemplateStripWidth(qint64 width) { m_templateStripWidth = width; }
    bool instImageSaved() const { return m_instImageSaved; }
    void setInstImageSaved(bool saved) { m_instImageSaved = saved; }

    std::optional<bool> collectEmails() const { return m_collectEmails; }
    void setCollectEmails(std::optional<bool> value) { m_collectEmails = value; }
    std::optional<bool> gdprEnabled() const { return m_gdprEnabled; }
    void setGdprEnabled(std::optional<bool> value) { m_gdprEnabled = value; }
    std::optional<bool> whiteLabeling() const { return m_whiteLabeling; }
    void setWhiteLabeling(std::optional<bool> value) { m_whiteLabeling = value; }

    // Encoded bytes of the strip frame in use; unset until the first successful booking.
    std::optional<QByteArray> templateStripBytes() const { return m_templateStripBytes; }
    void setTemplateStripBytes(const QByteArray &bytes) { m_templateStripBytes = bytes; }

    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message) { m_errorMessage = message; }

    const PathMap &paths() const { return m_paths; }
    void setPaths(const PathMap &paths) { m_paths = paths; }
    void setPath(Path role, const QString &value) { m_paths.insert(role, value); }
    Q_INVOKABLE QString path(PathRole::Path role) const { return m_paths.value(role); }

    // The cache record: id, the three picture addresses and the three event settings, in this
    // order, with null where a value is null.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

private:
    // The JSON keys of the seven event settings, in the order the fields are filled.
    using SettingsKeys = std::array<const char *, 7>;
    static const SettingsKeys cacheRecordKeys;
    static const SettingsKeys serviceKeys;

    // Fills the seven settings from the object; a missing key gives null, another type throws.
    void applySettings(const QJsonObject &object, const SettingsKeys &keys);
    // Creates the Settings folder and today's dated folders; `paths` becomes exactly these five.
    void prepareOrderFolders(const QString &orderFolder);
    // The event's picture when it is saved, else the default asset; it must decode. Returns the
    // bytes and sets `width` to the decoded width. Throws CacheError.
    QByteArray framePicture(bool saved, const QString &file, const QString &defaultAsset,
                            const QString &assetErrorLog, qint64 *width) const;

    // The settings of the order from the service; throws DownloadError on a transport error
    // or a body that is not a settings object, returns false for a status that is not 200.
    QCoro::Task<bool> fetchSettings(QString bookingNumber);

    LocalDriveCache *m_cache;
    OnlineBooking m_online;
    QString m_assetsFolder;
    std::function<QDate()> m_today = [] { return QDate::currentDate(); };

    QString m_id = QStringLiteral("0000");
    QString m_urlImageStart = QStringLiteral("default");
    QString m_urlImageStrip = QStringLiteral("default");
    QString m_urlImageInst = QStringLiteral("default");
    bool m_startImageSaved = false;
    bool m_stripImageSaved = false;
    qint64 m_templateStripWidth = 0;
    bool m_instImageSaved = false;
    std::optional<bool> m_collectEmails = false;
    std::optional<bool> m_gdprEnabled = false;
    std::optional<bool> m_whiteLabeling = false;
    std::optional<QByteArray> m_templateStripBytes;
    QString m_errorMessage = QStringLiteral("");
    PathMap m_paths{{Path::order, QStringLiteral("dirPath")},
                    {Path::settings, QStringLiteral("settings")},
                    {Path::raw, QStringLiteral("raw")},
                    {Path::strip, QStringLiteral("strip")},
                    {Path::inst, QStringLiteral("inst")},
                    {Path::lastFileName, QStringLiteral("lastFileName")}};
};
