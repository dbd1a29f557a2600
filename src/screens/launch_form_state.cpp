#include "launch_form_state.h"

#include "app/app_context.h"
#include "app/detached_task.h"
#include "health/camera_status.h"
#include "health/printer_watch.h"
#include "provider/booking_texts.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QPointer>
#include <QTimer>

LaunchFormState::LaunchFormState(QObject *parent) : ScreenState(parent) {}

LaunchFormState::~LaunchFormState()
{
    // A destructor cannot wait, so ownership moves to a detached task that releases the device
    // without the form.
    if (m_cameraController)
        runDetached(releaseDevice(std::move(m_cameraController)));
}

void LaunchFormState::attach(AppContext *context)
{
    m_context = context;
    clearHotFolderSoon(context);
    m_fotoModel = context->fotoModel();
    runDetached(initializeCamera());
    // The supervisor's last start after a run of ends: the operator learns why it came.
    const QString &stopped = context->supervisedStart().restartsStopped;
    if (!stopped.isEmpty())
        context->navigator()->showErrorDialog(BookingTexts::restartsStopped(stopped));
    // After an end the kiosk did not choose: the event goes on without the operator.
    if (const QString resumed = context->takeBookingToResume(); !resumed.isEmpty())
        resumeBooking(resumed);
}

void LaunchFormState::resumeBooking(const QString &bookingNumber)
{
    DataModel *model = m_context->dataModel();
    if (model->bookFromCache(bookingNumber)) {
        KioskLog::line(QStringLiteral("Booking %1 resumed from the offline cache after an end the "
                                      "kiosk did not choose")
                           .arg(bookingNumber));
        setLoading(true); // as after a booking: the form waits beneath the start screen
        m_context->navigator()->push(Screen::StartScreen, Navigator::FadeRoute);
        return;
    }
    KioskLog::line(
        QStringLiteral("Booking %1 not resumed: %2").arg(bookingNumber, model->errorMessage()));
    m_context->navigator()->showErrorDialog(model->errorMessage());
}

void LaunchFormState::pressDigit(int digit)
{
    // Digits are appended as text, so leading zeros stay: 0 then 7 gives "07". Values outside 0 to
    // 9 are ignored.
    if (digit >= 0 && digit <= 9)
        setBookingNumber(m_bookingNumber + QString::number(digit));
}

void LaunchFormState::pressClear()
{
    if (!m_isClearEnabled)
        return;
    setClearEnabled(false);
    setBookingNumber(QString());
    // The form is the timer's context object, so a form destroyed within the 200 ms gets no call.
    QTimer::singleShot(guardMs, this, [this] { setClearEnabled(true); });
}

void LaunchFormState::pressSubmit()
{
    if (!m_isSubmitEnabled || !m_context)
        return;
    setSubmitEnabled(false);
    runDetached(submitOrder(m_bookingNumber));
    QTimer::singleShot(guardMs, this, [this] { setSubmitEnabled(true); });
}

// The number comes by value: the coroutine keeps its own copy while the keypad can still change
// the member during the download.
QCoro::Task<> LaunchFormState::submitOrder(QString bookingNumber)
{
    // Taken before any waiting: both outlive the form.
    DataModel *model = m_context->dataModel();
    Navigator *navigator = m_context->navigator();
    QPointer<LaunchFormState> self(this);

    setLoading(true);
    if (bookingNumber.isEmpty()) {
        navigator->showErrorDialog(BookingTexts::emptyNumber());
        setBookingNumber(QString());
        setLoading(false);
        co_return;
    }

    bool booked = false;
    // The form's own text when the download raised; otherwise the model says what failed.
    std::optional<QString> failure;
    try {
        booked = co_await model->downloadSettings(bookingNumber);
    } catch (const std::exception &error) {
        // The download reports its failures by its result; this is the unforeseen rest.
        qCWarning(lcBookingForm) << "booking raised:" << error.what();
        failure = BookingTexts::fetchFailed();
    }
    // A form destroyed during the download ends the booking here, with neither a new screen nor a
    // dialog.
    if (!self)
        co_return;
    if (booked) {
        // The form stays beneath the start screen, still loading.
        navigator->push(Screen::StartScreen, Navigator::FadeRoute);
        co_return;
    }
    navigator->showErrorDialog(failure.value_or(model->errorMessage()));
    setBookingNumber(QString());
    setLoading(false);
}

QCoro::Task<> LaunchFormState::initializeCamera()
{
    QPointer<LaunchFormState> self(this);
    const QPointer<AppContext> context = m_context;
    QCoro::Task<QList<CameraDescription>> listing = context->cameras().availableCameras();
    QList<CameraDescription> listed = co_await std::move(listing);
    if (!self || !context)
        co_return;
    m_cameras = std::move(listed);
    CameraStatus *status = m_context->cameraStatus();
    if (m_cameras->isEmpty()) {
        status->noneListed();
        co_return;
    }
    const QString name = m_cameras->constLast().name;
    m_cameraController = m_context->cameras().createDevice(
        m_cameras->constLast(), m_context->config().temporaryPicturePath);
    CameraDevice *device = m_cameraController.get();
    try {
        co_await device->initialize();
        if (!self)
            co_return;
        const QSize size = device->previewSize();
        if (size.isEmpty())
            throw std::runtime_error("the camera reports no preview size");
        m_fotoModel->setCameraSize(QSizeF(size));
        status->opened(name, cameraKind(m_cameras->constLast()));
        runDetached(disposeCameraController());
    } catch (const CameraError &error) {
        // No size then; the capture screen opens the camera again on its own.
        qCInfo(lcBookingForm).noquote() << "camera probe:" << error.description();
        if (self)
            status->failed(name, error.description());
    }
}

QCoro::Task<> LaunchFormState::disposeCameraController()
{
    if (!m_cameraController)
        co_return;
    QPointer<LaunchFormState> self(this);
    CameraDevice *device = m_cameraController.get();
    co_await device->release();
    // The device is destroyed only after its release has finished, and only if the form still
    // exists and the member still holds that same device.
    if (self && m_cameraController.get() == device)
        m_cameraController.reset();
}

void LaunchFormState::setBookingNumber(const QString &number)
{
    if (number == m_bookingNumber)
        return;
    m_bookingNumber = number;
    emit bookingNumberChanged();
}

void LaunchFormState::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void LaunchFormState::setClearEnabled(bool enabled)
{
    if (enabled == m_isClearEnabled)
        return;
    m_isClearEnabled = enabled;
    emit isClearEnabledChanged();
}

void LaunchFormState::setSubmitEnabled(bool enabled)
{
    if (enabled == m_isSubmitEnabled)
        return;
    m_isSubmitEnabled = enabled;
    emit isSubmitEnabledChanged();
}
