#pragma once

#include "online_booking.h"
#include "path_role.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

class LocalDriveCache;

// The booked event: its settings from the booth service or the offline cache, the strip frame
// picture, the last booking error and the order's folders. One instance lives for the whole run;
// each booking and each cache read overwrites it and ends with one changed() signal, whether it
// succeeded or not.
class DataModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY changed)
    Q_PROPERTY(bool startImageSaved READ startImageSaved NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    // The cache and the assets folder (default pictures) serve the booking operations.
    explicit DataModel(LocalDriveCache *cache = nullptr, const QString &assetsFolder = {},
                       QObject *parent = nullptr);

    // How bookings reach the booth service; without it every booking is an offline one.
    void setOnlineBooking(const OnlineBooking &online) { m_online = online; }
    // Today's date in the local calendar; the dated folders of a booking are named after it.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // Books the event: from the booth service when online, else from the offline cache of its
    // order folder. False with errorMessage set on failure. The booking number is digits only.
    [[nodiscard]] QCoro::Task<bool> downloadSettings(QString bookingNumber);
    // Rebuilds the model from the offline cache of the order folder: the settings record and
    // the pictures present in its Settings folder. False with errorMessage set on failure.
    [[nodiscard]] bool getCachedData(const QString &orderFolder, const QString &bookingNumber);
    // Books the event again from its offline cache alone, as an offline booking does, without
    // asking the service: the start that goes on with the booking a run did not end by choice.
    // False with errorMessage set, as the booking's, on failure.
    [[nodiscard]] bool bookFromCache(const QString &bookingNumber);

    // Text fields may be null (QString::isNull) when the service or the cache gives null.
    QString id() const { return m_id; }
    QString urlImageStart() const { return m_urlImageStart; }
    QString urlImageStrip() const { return m_urlImageStrip; }
    QString urlImageInst() const { return m_urlImageInst; }

    bool startImageSaved() const { return m_startImageSaved; }
    bool stripImageSaved() const { return m_stripImageSaved; }
    qint64 templateStripWidth() const { return m_templateStripWidth; }
    bool instImageSaved() const { return m_instImageSaved; }

    std::optional<bool> collectEmails() const { return m_collectEmails; }
    std::optional<bool> gdprEnabled() const { return m_gdprEnabled; }
    std::optional<bool> whiteLabeling() const { return m_whiteLabeling; }

    // Encoded bytes of the strip frame in use; unset until the first successful booking.
    std::optional<QByteArray> templateStripBytes() const { return m_templateStripBytes; }

    QString errorMessage() const { return m_errorMessage; }
    // The booking number of the last booking that succeeded; empty before one.
    QString bookingNumber() const { return m_bookingNumber; }

    const PathMap &paths() const { return m_paths; }
    Q_INVOKABLE QString path(PathRole::Path role) const { return m_paths.value(role); }
    // The name of a capture series' strip (its last photo's), which the result screens read.
    void setLastFileName(const QString &fileName) { m_paths.insert(Path::lastFileName, fileName); }

    // The cache record: id, the three picture addresses and the three event settings, in this
    // order, with null where a value is null.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

signals:
    void changed();
    // A booking has succeeded (just before its changed()).
    void booked();

private:
    // Tests fill single fields through it (tests/support/data_model_test_access.h).
    friend class DataModelTestAccess;

    // The JSON keys of the seven event settings, in record order.
    using SettingsKeys = std::array<const char *, 7>;
    static const SettingsKeys cacheRecordKeys;
    static const SettingsKeys serviceKeys;

    void setId(const QString &id) { m_id = id; }
    void setUrlImageStart(const QString &url) { m_urlImageStart = url; }
    void setCollectEmails(std::optional<bool> value) { m_collectEmails = value; }
    void setWhiteLabeling(std::optional<bool> value) { m_whiteLabeling = value; }
    void setErrorMessage(const QString &message) { m_errorMessage = message; }
    void setPath(Path role, const QString &value) { m_paths.insert(role, value); }

    // The seven settings as JSON values, in record order; null where a value is null.
    std::array<QJsonValue, 7> settingsValues() const;
    // Fills the seven settings from the object; a missing key gives null, another type throws.
    void applySettings(const QJsonObject &object, const SettingsKeys &keys);
    // Creates the Settings folder and today's dated folders; `paths` becomes exactly these five.
    void prepareOrderFolders(const QString &orderFolder);
    // The strip frame, then the inst frame: each the event's saved picture when its flag says
    // so, else the default asset, and each must decode. Keeps the strip's bytes and width.
    // Throws CacheError.
    void loadFramePictures(const QString &stripFile, const QString &instFile);
    // getCachedData without the change signal, for the booking that falls back to the cache.
    [[nodiscard]] bool readCachedData(const QString &orderFolder, const QString &bookingNumber);

    // The online booking: settings, the order folders, the three pictures and the cache record.
    // The cached pictures and record are replaced only once the new pictures are all in and
    // decode.
    [[nodiscard]] QCoro::Task<bool> fetchData(QString orderFolder, QString bookingNumber);
    // downloadSettings without its signals.
    [[nodiscard]] QCoro::Task<bool> book(QString bookingNumber);
    // The settings of the order from the service; throws DownloadError on a transport error
    // or a body that is not a settings object, returns false for a status that is not 200.
    [[nodiscard]] QCoro::Task<bool> fetchSettings(QString bookingNumber);
    // Downloads the picture into folder/fileName when its address serves one; true when saved.
    // Throws DownloadError when the request or the write fails.
    [[nodiscard]] QCoro::Task<bool> _saveImage(QString url, QString folder, QString fileName);
    // Writes the bytes as folder/fileName, replacing any file there, off the UI thread and
    // within the write time-out; returns the path. Throws DownloadError.
    QCoro::Task<QString> saveFile(QString folder, QByteArray bytes, QString fileName);
    // Whether the address serves a picture: HEAD answers 200 with an "image/" content type.
    [[nodiscard]] QCoro::Task<bool> checkImageUrl(QString url);
    [[nodiscard]] QCoro::Task<bool> hasInternetConnection();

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
    QString m_bookingNumber;
    PathMap m_paths{{Path::order, QStringLiteral("dirPath")},
                    {Path::settings, QStringLiteral("settings")},
                    {Path::raw, QStringLiteral("raw")},
                    {Path::strip, QStringLiteral("strip")},
                    {Path::inst, QStringLiteral("inst")},
                    {Path::lastFileName, QStringLiteral("lastFileName")}};
};
