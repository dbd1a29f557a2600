#include "camera_win_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "camera/capture_series.h"
#include "crash/crash_reporter.h"
#include "delivery/strip_delivery.h"
#include "health/camera_status.h"
#include "platform/file_workers.h"
#include "screens/result_screen_state.h"
#include "utility/folder_cleanup.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QVideoSink>
#include <qcorofuture.h>
#include <qcorotimer.h>
#include <stdexcept>

namespace {

// QCoro's sleepFor runs a coarse timer (within 5 % of its time); the series' waits are exact.
QCoro::Task<> preciseSleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

CameraWinState::CameraWinState(QObject *parent) : ScreenState(parent)
{
    // The countdown keeps its rhythm to the millisecond, not within a coarse timer's 5 %.
    m_captureTimer.setTimerType(Qt::PreciseTimer);
    m_captureTimer.callOnTimeout(this, &CameraWinState::countdownTick);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.callOnTimeout(this, [this] { runDetached(initializeCamera()); });
    m_messageTimer.setSingleShot(true);
    m_messageTimer.callOnTimeout(this, [this] { setMessage(QString()); });
    // Rises to its peak in the first half and falls back in the second, linearly.
    m_flashController.setStartValue(0.0);
    m_flashController.setKeyValueAt(0.5, flashPeak);
    m_flashController.setEndValue(0.0);
    connect(&m_flashController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFlashOpacity(value.toReal()); });
}

CameraWinState::~CameraWinState()
{
    m_flashController.stop();
    if (m_cameraController)
        runDetached(releaseDevice(std::move(m_cameraController)));
}

bool CameraWinState::inPlace(const QPointer<CameraWinState> &self)
{
    return self && !self->m_leaving && !self->m_halted;
}

bool CameraWinState::sameCamera(const QPointer<CameraWinState> &self, int connection)
{
    return inPlace(self) && self->m_connection == connection;
}

void CameraWinState::attach(AppContext *context)
{
    m_context = context;
    if (!m_timingsSet)
        m_timings = context->captureTimings();
    m_fotoModel = context->fotoModel();
    m_dataModel = context->dataModel();
    // Off this thread: the first photo waits for the camera's folder to be empty.
    clearHotFolderSoon(context);
    m_cameraFolderCleared = FolderCleanup::deleteJpegs(context->config().temporaryPicturePath);
    m_fotoModel->clearModel();
    runDetached(initializeCamera());
}

void CameraWinState::setPreviewSink(QObject *sink)
{
    if (m_previewSink == sink)
        return;
    m_previewSink = sink;
    if (m_cameraController)
        m_cameraController->setPreviewSink(qobject_cast<QVideoSink *>(sink));
    emit previewSinkChanged();
}

void CameraWinState::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    emit windowChanged();
}

QCoro::Task<> CameraWinState::initializeCamera()
{
    if (!m_context || m_leaving || m_halted || m_cameraController || m_opening)
        co_return;
    QPointer<CameraWinState> self(this);
    const QPointer<AppContext> context = m_context;
    m_opening = true;
    QCoro::Task<QList<CameraDescription>> listing = context->cameras().availableCameras();
    QList<CameraDescription> listed = co_await std::move(listing);
    if (!self || !context)
        co_return;
    m_opening = false;
    if (m_leaving || m_halted || m_cameraController)
        co_return;
    m_cameras = std::move(listed);
    if (m_cameras.isEmpty()) {
        m_context->cameraStatus()->noneListed();
        setCameraUnavailable(true);
        retryCameraLater();
        co_return;
    }
    m_cameraController = m_context->cameras().createDevice(
        m_cameras.constLast(), m_context->config().temporaryPicturePath);
    CameraDevice *device = m_cameraController.get();
    device->setPreviewSink(qobject_cast<QVideoSink *>(m_previewSink.data()));
    // Queued: the device reports a loss from inside its camera's signal, and handling it
    // releases (deletes) the device. A late word of a device let go of is no loss of this one.
    connect(
        device, &CameraDevice::lost, this,
        [this, device = QPointer<CameraDevice>(device)](const QString &description) {
            if (device && m_cameraController.get() == device)
                cameraLost(description);
        },
        Qt::QueuedConnection);
    connect(device, &CameraDevice::hasPreviewChanged, this, &CameraWinState::hasPreviewChanged);
    emit hasPreviewChanged();
    try {
        co_await device->initialize();
    } catch (const CameraError &error) {
        // The device is released when the screen goes or the close control is pressed.
        if (!self || self->m_leaving || m_cameraController.get() != device)
            co_return;
        m_context->cameraStatus()->failed(m_cameras.constLast().name, error.description());
        showCameraException(error);
        setCameraUnavailable(true);
        runDetached(disposeCameraController());
        retryCameraLater();
        co_return;
    } catch (const std::exception &error) {
        // Not the camera's own kind of failure: reported, and the guest still gets the close
        // control and the next try rather than an endless spinner.
        if (CrashReporter *reporter = CrashReporter::instance())
            reporter->captureException(QStringLiteral("camera"), errorText(error));
        if (!self || self->m_leaving || m_cameraController.get() != device)
            co_return;
        setCameraUnavailable(true);
        runDetached(disposeCameraController());
        retryCameraLater();
        co_return;
    }
    if (!inPlace(self) || m_cameraController.get() != device)
        co_return;
    reportOpened(*m_context->cameraStatus(), m_cameras.constLast(), *device);
    m_lastCameraError.clear();
    const bool before = canClose();
    m_cameraUnavailable = false;
    m_isCameraInitialized = true;
    emit cameraUnavailableChanged();
    emit isCameraInitializedChanged();
    updateCanClose(before);
    runDetached(schedulePhotoCapture());
}

void CameraWinState::retryCameraLater()
{
    m_retryTimer.start(m_timings.cameraRetry);
}

QCoro::Task<> CameraWinState::schedulePhotoCapture()
{
    QPointer<CameraWinState> self(this);
    const CaptureTimings timings = m_timings;
    const int connection = m_connection;
    if (std::exchange(m_getReadyDue, false)) {
        setShowGetReady(true);
        co_await preciseSleep(timings.getReady);
        if (!sameCamera(self, connection))
            co_return;
        setShowGetReady(false);
        co_await preciseSleep(timings.pause);
        if (!sameCamera(self, connection))
            co_return;
        startCountdown(timings.firstTick);
    } else {
        co_await preciseSleep(timings.betweenPhotos);
        if (!sameCamera(self, connection))
            co_return;
        startCountdown(timings.laterTick);
    }
}

void CameraWinState::startCountdown(std::chrono::milliseconds tick)
{
    m_captureTimer.start(tick);
    setCountdown(3);
}

void CameraWinState::countdownTick()
{
    if (m_leaving || m_halted) {
        m_captureTimer.stop();
        return;
    }
    if (m_countdown > 1) {
        setCountdown(m_countdown - 1);
        return;
    }
    // The tick after "1": the picture, with the flash.
    setCountdown(0);
    m_captureTimer.stop();
    flash();
    runDetached(takePicture());
}

void CameraWinState::flash()
{
    m_flashController.stop();
    m_flashController.setDuration(int(2 * m_timings.flashRise.count()));
    m_flashController.start();
}

QCoro::Task<> CameraWinState::takePicture()
{
    if (!m_cameraController || !m_cameraController->isInitialized())
        co_return;
    QPointer<CameraWinState> self(this);
    const int connection = m_connection;
    CameraDevice *device = m_cameraController.get();
    try {
        const QString fileName =
            QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
        const QString rawFolder = m_dataModel->path(Path::raw);
        // Checked before the shutter: without a folder the photo would have nowhere to go.
        if (rawFolder.isEmpty())
            throw std::runtime_error("the folder for the photos is missing: \"\"");
        // Asked off the UI thread while the camera works: the order folder may sit on a slow disk.
        QFuture<bool> rawFolderExists =
            FileWorkers::run([rawFolder] { return QFileInfo(rawFolder).isDir(); });
        QFuture<QStringList> cameraFolderCleared = m_cameraFolderCleared;
        co_await cameraFolderCleared; // at once but on a disk that hangs
        if (!sameCamera(self, connection) || !m_cameraController ||
            !m_cameraController->isInitialized())
            co_return;
        QCoro::Task<QString> picture = device->takePicture();
        const QString imageFile = co_await std::move(picture);
        const bool rawFolderFound = co_await rawFolderExists;
        // A photo that comes after its camera was lost is not one of the series.
        if (!sameCamera(self, connection))
            co_return;
        if (rawFolder.isEmpty() || !rawFolderFound)
            throw std::runtime_error(QStringLiteral("the folder for the photos is missing: \"%1\"")
                                         .arg(rawFolder)
                                         .toStdString());
        // A refusal told before is over.
        m_context->cameraStatus()->opened(m_cameras.value(m_cameras.size() - 1).name);
        m_fotoModel->addImagePath(imageFile);
        ++m_photosTaken;
        addToSeries(imageFile, rawFolder, fileName);
        if (m_photosTaken < photosPerSeries) {
            // The next countdown runs while the worker does.
            runDetached(schedulePhotoCapture());
            co_return;
        }
        // Every pose is taken: the preview stops on its last frame, behind the processing
        // overlay, so that drawing its frames (and a DSLR's live view) leave the cores to the
        // last photo and the strip, which the guest waits for.
        if (m_cameraController)
            m_cameraController->setPreviewSink(nullptr);
        setProcessing(true);
        m_dataModel->setLastFileName(fileName);
        m_allTaken = true;
        m_processingClock.start();
        runDetached(leaveWhenComposed());
    } catch (const CameraError &error) {
        if (!sameCamera(self, connection))
            co_return; // lost meanwhile: this photo is not counted
        if (m_cameraController.get() != device || !device->isInitialized()) {
            // The capture lost the camera; its word of the loss may still be on its way.
            cameraLost(error.description());
            co_return;
        }
        // The camera stays open: the same photo again at the next countdown. A refusal that
        // repeats (a full card) is logged once.
        CameraStatus *status = m_context->cameraStatus();
        if (status->lastError() != error.description())
            qCWarning(lcScreens).noquote() << "capture failed:" << error.description();
        status->pictureFailed(m_cameras.value(m_cameras.size() - 1).name, error.description());
        //: %1 is what went wrong, in English.
        showSnackBar(tr("Error taking picture: %1").arg(error.description()));
        runDetached(schedulePhotoCapture());
    } catch (const std::exception &error) {
        if (!inPlace(self))
            co_return;
        //: %1 is what went wrong, in English.
        showSnackBar(tr("Error taking picture: %1").arg(errorText(error)));
        halt();
    }
}

void CameraWinState::addToSeries(const QString &imageFile, const QString &rawFolder,
                                 const QString &fileName)
{
    const qint64 stripWidth = m_dataModel->templateStripWidth();
    if (!m_series) {
        m_series = std::make_unique<CaptureSeries>(
            photosPerSeries,
            CaptureSeries::StripFrame{m_dataModel->templateStripBytes().value_or(QByteArray()),
                                      m_dataModel->path(Path::strip), stripWidth});
        connect(m_series.get(), &CaptureSeries::squareReady, this,
                [this](const QByteArray &square) {
                    // A screen that is leaving adds nothing: the model may already hold the next
                    // visit's series.
                    if (!m_leaving)
                        m_fotoModel->addImage(square);
                });
    }
    m_series->addPhoto({imageFile, rawFolder, fileName, stripWidth});
}

QCoro::Task<> CameraWinState::leaveWhenComposed()
{
    QPointer<CameraWinState> self(this);
    // Everything is taken now: a composition or upload under way completes even when the guest
    // leaves meanwhile; only the navigation is skipped then. A strip composed after the guest
    // left is counted all the same, shared as the mode says and never printed.
    Navigator *navigator = m_context->navigator();
    const QUrl photoBaseUrl = m_context->settings().photoBaseUrl;
    const bool qrOnly = m_context->config().qrOnly;
    const QString eventId = m_dataModel->id();
    const QString fileName = m_dataModel->path(Path::lastFileName);
    const QString orderFolder = m_dataModel->path(Path::order);
    // The context outlives the screen in the kiosk, not always in a test.
    const QPointer<AppContext> context = m_context;
    const VisitRecord::Mode visitMode = VisitRecorder::modeOf(m_context->config());
    const QElapsedTimer processingClock = m_processingClock;
    // The series' work goes on when the screen goes: the strip is still written.
    QFuture<std::optional<QString>> composition = m_series->strip();
    try {
        const std::optional<QString> stripFile = co_await composition;
        if (!stripFile || !context) // abandoned with the close control
            co_return;
        const VisitRecorder::VisitId visit =
            context->visits()->begin(visitMode, processingClock.elapsed());
        const bool guestHere = inPlace(self);
        if (!qrOnly && guestHere) {
            m_leaving = true;
            navigator->replace(Screen::PrintOrBackScreen, Navigator::PageRoute);
            co_return;
        }
        // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
        const StripToDeliver composed{.stripFile = *stripFile,
                                      .fileName = fileName,
                                      .eventId = eventId,
                                      .orderFolder = orderFolder,
                                      .visit = visit};
        StripDelivery *delivery = context->stripDelivery();
        if (!guestHere) {
            qCInfo(lcScreens).noquote()
                << "the guest left while the strip" << fileName << "was composed:"
                << (visitMode == VisitRecord::Mode::printOnly ? "kept, not printed"
                                                              : "shared, not printed");
            QCoro::Task<DeliveryOutcome> delivering =
                delivery->deliverWithoutGuest(composed, visitMode);
            co_await std::move(delivering);
            co_return;
        }
        const DeliveryOutcome outcome = co_await delivery->deliver(composed, visitMode);
        if (!context || !inPlace(self))
            co_return;
        m_leaving = true;
        if (outcome.uploaded() && ResultScreenState::canShowQrCode(photoBaseUrl, eventId, fileName))
            navigator->replace(Screen::QrOnlyScreen, Navigator::PageRoute);
        else
            navigator->replace(Screen::NoQrScreen, Navigator::FadeRoute);
    } catch (const std::exception &error) {
        if (!inPlace(self))
            co_return;
        //: %1 is what went wrong, in English.
        showSnackBar(tr("Error taking picture: %1").arg(errorText(error)));
        halt();
    }
}

void CameraWinState::abandon()
{
    if (!m_context || m_leaving)
        return;
    m_leaving = true;
    if (m_series)
        m_series->abandon();
    m_captureTimer.stop();
    m_retryTimer.stop();
    m_flashController.stop();
    setFlashOpacity(0);
    setCountdown(0);
    setShowGetReady(false);
    runDetached(leaveForStart());
}

QCoro::Task<> CameraWinState::leaveForStart()
{
    QPointer<CameraWinState> self(this);
    co_await disposeCameraController();
    if (!self)
        co_return;
    afterNextFrame(
        [this] { m_context->navigator()->replace(Screen::StartScreen, Navigator::PageRoute); });
}

QCoro::Task<> CameraWinState::disposeCameraController()
{
    std::unique_ptr<CameraDevice> device = std::move(m_cameraController);
    if (device) {
        device->disconnect(this);
        emit hasPreviewChanged();
    }
    setCameraInitialized(false);
    if (device)
        co_await releaseDevice(std::move(device));
}

void CameraWinState::afterNextFrame(std::function<void()> step)
{
    if (m_window && m_window->isExposed()) {
        // Queued: with a threaded render loop frameSwapped comes from the render thread.
        connect(m_window, &QQuickWindow::frameSwapped, this, std::move(step),
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        m_window->update();
    } else {
        QTimer::singleShot(0, this, std::move(step));
    }
}

void CameraWinState::showCameraException(const CameraError &error)
{
    // A camera that keeps failing the same way is told once, not at every retry.
    if (error.description() == m_lastCameraError)
        return;
    m_lastCameraError = error.description();
    qCWarning(lcScreens).noquote() << "camera:" << error.description();
    //: %1 is the camera's own description of the fault, in English.
    showSnackBar(tr("Camera Error: %1").arg(error.description()));
}

void CameraWinState::showSnackBar(const QString &text)
{
    setMessage(text);
    m_messageTimer.start(m_timings.messageBar);
}

void CameraWinState::cameraLost(const QString &description)
{
    // Once the third photo is taken the series needs the camera no more.
    if (m_leaving || m_halted || m_allTaken || !m_cameraController)
        return;
    if (m_context)
        m_context->cameraStatus()->failed(m_cameras.value(m_cameras.size() - 1).name, description);
    showCameraException(CameraError(0, description));
    // Nothing begun with this camera goes on; the photos taken stay in the series.
    ++m_connection;
    m_getReadyDue = true;
    m_captureTimer.stop();
    m_flashController.stop();
    setFlashOpacity(0);
    setCountdown(0);
    setShowGetReady(false);
    setCameraUnavailable(true);
    runDetached(disposeCameraController());
    retryCameraLater();
}

void CameraWinState::halt()
{
    m_captureTimer.stop();
    setCountdown(0);
    setShowGetReady(false);
    setProcessing(false);
    setHalted(true);
}

void CameraWinState::updateCanClose(bool before)
{
    if (canClose() != before)
        emit canCloseChanged();
}

void CameraWinState::setCameraInitialized(bool initialized)
{
    if (initialized == m_isCameraInitialized)
        return;
    const bool before = canClose();
    m_isCameraInitialized = initialized;
    emit isCameraInitializedChanged();
    updateCanClose(before);
}

void CameraWinState::setCameraUnavailable(bool unavailable)
{
    if (unavailable == m_cameraUnavailable)
        return;
    const bool before = canClose();
    m_cameraUnavailable = unavailable;
    emit cameraUnavailableChanged();
    updateCanClose(before);
}

void CameraWinState::setHalted(bool halted)
{
    if (halted == m_halted)
        return;
    const bool before = canClose();
    m_halted = halted;
    emit haltedChanged();
    updateCanClose(before);
}

void CameraWinState::setCountdown(int countdown)
{
    if (countdown == m_countdown)
        return;
    m_countdown = countdown;
    emit countdownChanged();
}

void CameraWinState::setShowGetReady(bool show)
{
    if (show == m_showGetReady)
        return;
    m_showGetReady = show;
    emit showGetReadyChanged();
}

void CameraWinState::setProcessing(bool processing)
{
    if (processing == m_isProcessing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

void CameraWinState::setFlashOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity + 1, m_flashOpacity + 1))
        return;
    m_flashOpacity = opacity;
    emit flashOpacityChanged();
}

void CameraWinState::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit messageChanged();
}
