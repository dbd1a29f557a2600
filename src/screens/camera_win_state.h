#pragma once

#include "camera/camera_device.h"
#include "camera/capture_timings.h"
#include "screens/screen_state.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantAnimation>
#include <QtQmlIntegration>
#include <chrono>
#include <functional>
#include <memory>
#include <qcorotask.h>

class CaptureSeries;
class DataModel;
class FotoModel;

// The camera screen of a capture series: opens the last camera, shows "Get ready!", counts
// 3-2-1 and takes three photos with a flash, hands each photo to the series' picture work
// (CaptureSeries: each square joins the model, the strip is composed on a worker) and, once the
// strip is written, replaces the capture screen with the next one: the print-or-back screen, or in
// QR-only mode the QR-only screen after an upload (the no-QR screen when it fails or no QR code
// holds the download page's address). The close control abandons the series for the start screen;
// a strip whose composition had begun by then is still delivered, without a print.
//
// A camera lost before the third photo (unplugged, switched off, hanging) is told with its
// message and the close control, and tried again every cameraRetry; once a camera opens (the same
// one back, or another the listing gives meanwhile) the series goes on at the next photo, "Get
// ready!" first, with the photos taken before kept. A photo whose capture the loss cut short is
// not counted. A capture that fails with the camera still open (an error of the camera, a full
// card) is told and taken again at the next countdown.
//
// Every step after a wait goes on only while the screen is in place: the state still exists,
// it has not started leaving, and the series has not halted on a failure.
class CameraWinState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isCameraInitialized READ isCameraInitialized NOTIFY isCameraInitializedChanged)
    Q_PROPERTY(bool cameraUnavailable READ cameraUnavailable NOTIFY cameraUnavailableChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY hasPreviewChanged)
    Q_PROPERTY(bool halted READ halted NOTIFY haltedChanged)
    Q_PROPERTY(bool canClose READ canClose NOTIFY canCloseChanged)
    Q_PROPERTY(int countdown READ countdown NOTIFY countdownChanged)
    Q_PROPERTY(bool showGetReady READ showGetReady NOTIFY showGetReadyChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(qreal flashOpacity READ flashOpacity NOTIFY flashOpacityChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QObject *previewSink READ previewSink WRITE setPreviewSink NOTIFY previewSinkChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static constexpr int photosPerSeries = 3;
    static constexpr qreal flashPeak = 0.9;

    explicit CameraWinState(QObject *parent = nullptr);
    ~CameraWinState() override;

    // Takes effect for the waits that begin afterwards; set it before attach(). Without it the
    // screen takes the context's timings when attached.
    void setTimings(const CaptureTimings &timings)
    {
        m_timings = timings;
        m_timingsSet = true;
    }
    const CaptureTimings &timings() const { return m_timings; }

    // The creation steps: empties the hot folder and the camera's picture folder of JPEG files
    // (off this thread), starts a new series in the capture model and opens the camera without
    // waiting.
    void attach(AppContext *context) override;

    // The camera is open: the preview runs and the close control is there.
    bool isCameraInitialized() const { return m_isCameraInitialized; }
    // No camera is listed or the last one failed to open; another try follows every
    // cameraRetry while the screen is up.
    bool cameraUnavailable() const { return m_cameraUnavailable; }
    // Whether the open camera shows a preview; without one the countdown runs over the
    // event's picture.
    bool hasPreview() const { return !m_cameraController || m_cameraController->hasPreview(); }
    // A failure stopped the series; only the close control leads on.
    bool halted() const { return m_halted; }
    // Whether the close control is offered: once the camera is open, while it is unavailable,
    // and after a halt.
    bool canClose() const { return m_isCameraInitialized || m_cameraUnavailable || m_halted; }
    // 3, 2, 1 during a countdown; 0 otherwise.
    int countdown() const { return m_countdown; }
    bool showGetReady() const { return m_showGetReady; }
    bool isProcessing() const { return m_isProcessing; }
    qreal flashOpacity() const { return m_flashOpacity; }
    // The message bar's text; empty when the bar is hidden.
    QString message() const { return m_message; }
    int photosTaken() const { return m_photosTaken; }

    // The VideoOutput's sink that shows the preview.
    QObject *previewSink() const { return m_previewSink; }
    void setPreviewSink(QObject *sink);
    // The window that shows the screen: leaving for the start screen waits for its next frame.
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // The close control: cancels the countdown, releases the camera and, after the next frame,
    // replaces the capture screen with a new start screen.
    Q_INVOKABLE void abandon();

signals:
    void isCameraInitializedChanged();
    void cameraUnavailableChanged();
    void hasPreviewChanged();
    void haltedChanged();
    void canCloseChanged();
    void countdownChanged();
    void showGetReadyChanged();
    void isProcessingChanged();
    void flashOpacityChanged();
    void messageChanged();
    void previewSinkChanged();
    void windowChanged();

private:
    // True while a step that follows a wait may go on with the series.
    static bool inPlace(const QPointer<CameraWinState> &self);
    // inPlace, and no camera was lost since `connection` began.
    static bool sameCamera(const QPointer<CameraWinState> &self, int connection);

    QCoro::Task<> initializeCamera();
    void retryCameraLater();
    QCoro::Task<> schedulePhotoCapture();
    void startCountdown(std::chrono::milliseconds tick);
    void countdownTick();
    void flash();
    QCoro::Task<> takePicture();
    // Hands the photo to the series, which it starts with the first one.
    void addToSeries(const QString &imageFile, const QString &rawFolder, const QString &fileName);
    // Once the strip is written: the visit's record, the delivery in QR-only mode and the next
    // screen; when the guest has left meanwhile, whatever the mode, the delivery without them:
    // never printed, shared where the mode shares.
    QCoro::Task<> leaveWhenComposed();
    QCoro::Task<> leaveForStart();
    QCoro::Task<> disposeCameraController();
    void afterNextFrame(std::function<void()> step);

    void showCameraException(const CameraError &error);
    void showSnackBar(const QString &text);
    void cameraLost(const QString &description);
    // Stops the series where it is: no further countdown, capture or navigation.
    void halt();

    void setCameraInitialized(bool initialized);
    void setCameraUnavailable(bool unavailable);
    void setHalted(bool halted);
    void setCountdown(int countdown);
    void setShowGetReady(bool show);
    void setProcessing(bool processing);
    void setFlashOpacity(qreal opacity);
    void setMessage(const QString &message);
    // Emits canCloseChanged when one of its inputs changed it.
    void updateCanClose(bool before);

    AppContext *m_context = nullptr;
    FotoModel *m_fotoModel = nullptr;
    DataModel *m_dataModel = nullptr;
    CaptureTimings m_timings;
    bool m_timingsSet = false;

    std::unique_ptr<CameraDevice> m_cameraController;
    QFuture<QStringList> m_cameraFolderCleared;
    QList<CameraDescription> m_cameras;
    bool m_opening = false; // a listing and opening of the camera is under way
    int m_connection = 0;   // counts the cameras lost: a step begun before a loss goes no further
    bool m_getReadyDue = true; // before the next countdown: the first, and after a camera lost
    QTimer m_captureTimer;
    QTimer m_retryTimer;
    QTimer m_messageTimer;
    QVariantAnimation m_flashController;
    QPointer<QObject> m_previewSink;
    QPointer<QQuickWindow> m_window;
    QString m_lastCameraError; // shown once while the same failure repeats

    bool m_isCameraInitialized = false;
    bool m_cameraUnavailable = false;
    bool m_halted = false;
    bool m_leaving = false; // the screen is being replaced: nothing of the series goes on
    int m_photosTaken = 0;
    int m_countdown = 0;
    bool m_showGetReady = false;
    bool m_isProcessing = false;
    qreal m_flashOpacity = 0;
    QString m_message;
    std::unique_ptr<CaptureSeries> m_series;
    QElapsedTimer m_processingClock; // from the third photo to the composed strip
    bool m_allTaken = false;         // the third photo is handed over
};
