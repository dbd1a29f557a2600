#pragma once

#include "camera/camera_device.h"
#include "screens/screen_state.h"

#include <QObject>
#include <QtQmlIntegration>
#include <memory>
#include <optional>
#include <qcorotask.h>

class FotoModel;

// The booking form: the keypad's number, SUBMIT and CLEAR with their 200 ms guards, the booking
// itself, and two jobs at creation: emptying the printer's hot folder of JPEG files and
// measuring the camera's preview size once.
class LaunchFormState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bookingNumber READ bookingNumber NOTIFY bookingNumberChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isClearEnabled READ isClearEnabled NOTIFY isClearEnabledChanged)
    Q_PROPERTY(bool isSubmitEnabled READ isSubmitEnabled NOTIFY isSubmitEnabledChanged)

public:
    static constexpr int guardMs = 200;

    explicit LaunchFormState(QObject *parent = nullptr);
    ~LaunchFormState() override;

    // The creation steps, with the shared objects of `context`. QML calls it when the view is
    // complete; tests call it themselves.
    void attach(AppContext *context) override;

    QString bookingNumber() const { return m_bookingNumber; }
    bool isLoading() const { return m_isLoading; }
    bool isClearEnabled() const { return m_isClearEnabled; }
    bool isSubmitEnabled() const { return m_isSubmitEnabled; }

    Q_INVOKABLE void pressDigit(int digit);
    Q_INVOKABLE void pressClear();
    Q_INVOKABLE void pressSubmit();

signals:
    void bookingNumberChanged();
    void isLoadingChanged();
    void isClearEnabledChanged();
    void isSubmitEnabledChanged();

private:
    QCoro::Task<> submitOrder(QString bookingNumber);
    // Books the event again from the offline cache and shows its start screen; on failure the
    // form shows the booking's message.
    void resumeBooking(const QString &bookingNumber);
    // Opens the last camera once to learn its preview size for the capture screen's layout.
    QCoro::Task<> initializeCamera();
    QCoro::Task<> disposeCameraController();

    void setBookingNumber(const QString &number);
    void setLoading(bool loading);
    void setClearEnabled(bool enabled);
    void setSubmitEnabled(bool enabled);

    AppContext *m_context = nullptr;
    FotoModel *m_fotoModel = nullptr;
    std::unique_ptr<CameraDevice> m_cameraController;
    std::optional<QList<CameraDescription>> m_cameras;
    QString m_bookingNumber;
    bool m_isLoading = false;
    bool m_isClearEnabled = true;
    bool m_isSubmitEnabled = true;
};
