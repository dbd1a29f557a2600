#pragma once

#include "app/navigator.h"
#include "camera/camera_device.h"
#include "camera/capture_timings.h"
#include "health/booth_activity.h"
#include "health/supervision.h"
#include "local_drive_cache/local_drive_cache.h"
#include "provider/data_model.h"
#include "provider/foto_model.h"
#include "provider/visit_recorder.h"
#include "utility/app_config.h"
#include "utility/kiosk_settings.h"
#include "utility/window_manager.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <QtQmlIntegration>
#include <utility>

class CameraStatus;
class Heartbeat;
class PaperTally;
class PrinterWatch;
class QNetworkAccessManager;
class StripDelivery;
class SupervisorLink;
class UploadRetrier;
class QQmlEngine;
class QJSEngine;

// The shared objects of one QML engine: every screen of that engine sees the same ones.
// QML reaches it as the singleton AppContext; C++ states look it up with AppContext::of().
class AppContext : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AppConfig config READ config CONSTANT)
    Q_PROPERTY(DataModel *dataModel READ dataModel CONSTANT)
    Q_PROPERTY(FotoModel *fotoModel READ fotoModel CONSTANT)
    Q_PROPERTY(Navigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(QString assetsFolder READ assetsFolder CONSTANT)

public:
    AppContext(const AppConfig &config, const KioskSettings &settings, QObject *parent = nullptr);
    ~AppContext() override;

    // Makes this the context of the engine's QML. Call before loading any QML in it.
    void attachTo(QQmlEngine *engine);
    // The context of the engine that created `object`, or nullptr outside QML.
    static AppContext *of(const QObject *object);
    static AppContext *create(QQmlEngine *engine, QJSEngine *);

    const AppConfig &config() const { return m_config; }
    const KioskSettings &settings() const { return m_settings; }
    DataModel *dataModel() const { return m_dataModel; }
    FotoModel *fotoModel() const { return m_fotoModel; }
    Navigator *navigator() const { return m_navigator; }
    QNetworkAccessManager *network() const { return m_network; }
    // Sends the strips whose upload failed again, in the background.
    UploadRetrier *uploadRetrier() const { return m_uploadRetrier; }
    // What becomes of each composed strip: print, upload or queue, visit record.
    StripDelivery *stripDelivery() const { return m_stripDelivery; }
    // The waits of every capture series of this context: the kiosk's own, or a test's or a
    // benchmark's shorter ones.
    const CaptureTimings &captureTimings() const { return m_captureTimings; }
    void setCaptureTimings(const CaptureTimings &timings) { m_captureTimings = timings; }
    // The guest visit under way, counted in the order folder's visit log when it ends.
    VisitRecorder *visits() { return &m_visits; }
    // The prints in the printer's hot folder: whether the printer takes them.
    PrinterWatch *printerWatch() const { return m_printerWatch; }
    // The camera as the screens last found it.
    CameraStatus *cameraStatus() const { return m_cameraStatus; }
    // What the booth has done since its event was booked.
    const BoothActivity &activity() const { return m_activity; }
    // The booth's status sent to the booth service; main.cpp starts it, a test where it wants it.
    Heartbeat *heartbeat() const { return m_heartbeat; }
    // The one worker thread of the kiosk's health file work (the paper count, the status's
    // file-system parts): one after another, so a status read after a print sees it counted.
    QThreadPool *healthWorker() { return &m_healthWorker; }
    qint64 uptimeSeconds() const { return m_uptime.elapsed() / 1000; }
    // The adapter over the kiosk window. The context has one of its own; main.cpp hands it the
    // one attached to the real window and tests one that records its calls. Not owned.
    WindowManager *windowManager() const { return m_windowManager; }
    void setWindowManager(WindowManager *windowManager)
    {
        m_windowManager = windowManager ? windowManager : m_ownWindowManager;
    }
    // What the supervisor that started the kiosk told it, and the kiosk's end of its channel
    // (not owned; nullptr without a supervisor). main.cpp sets them; tests where they want them.
    const SupervisedStart &supervisedStart() const { return m_supervisedStart; }
    SupervisorLink *supervisorLink() const { return m_supervisorLink; }
    void setSupervision(const SupervisedStart &start, SupervisorLink *link)
    {
        m_supervisedStart = start;
        m_supervisorLink = link;
    }
    // The booking this start goes on with, after an end the kiosk did not choose (main.cpp
    // decides it); the booking form takes it once.
    void setBookingToResume(const QString &bookingNumber) { m_bookingToResume = bookingNumber; }
    QString takeBookingToResume() { return std::exchange(m_bookingToResume, QString()); }
    // The cameras of this kiosk: Qt Multimedia or the simulated one, as the settings say.
    const CameraProvider &cameras() const { return *m_cameras; }
    void setCameraProvider(std::unique_ptr<CameraProvider> cameras)
    {
        m_cameras = std::move(cameras);
    }
    QString assetsFolder() const { return m_settings.assetsFolder; }
    // The file of a bundled asset, e.g. asset("default_strip.jpg").
    Q_INVOKABLE QString asset(const QString &name) const;
    Q_INVOKABLE QUrl assetUrl(const QString &name) const
    {
        return QUrl::fromLocalFile(asset(name));
    }

private:
    // Where a later start finds the booking just made.
    void recordLastBooking();

    const AppConfig m_config;
    const KioskSettings m_settings;
    LocalDriveCache m_cache;
    std::unique_ptr<CameraProvider> m_cameras;
    DataModel *m_dataModel;
    FotoModel *m_fotoModel;
    Navigator *m_navigator;
    QNetworkAccessManager *m_network;
    UploadRetrier *m_uploadRetrier = nullptr;
    StripDelivery *m_stripDelivery = nullptr;
    VisitRecorder m_visits;
    QThreadPool m_healthWorker;
    PrinterWatch *m_printerWatch = nullptr;
    CameraStatus *m_cameraStatus = nullptr;
    PaperTally *m_paperTally = nullptr;
    BoothActivity m_activity;
    Heartbeat *m_heartbeat = nullptr;
    QElapsedTimer m_uptime;
    CaptureTimings m_captureTimings;
    WindowManager *m_ownWindowManager;
    WindowManager *m_windowManager;
    SupervisedStart m_supervisedStart;
    SupervisorLink *m_supervisorLink = nullptr;
    QString m_bookingToResume;
    QQmlEngine *m_engine = nullptr;
};
