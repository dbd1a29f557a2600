#pragma once

#include "health/camera_status.h"

#include <QException>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVideoSink>
#include <memory>
#include <qcorotask.h>

// A camera as the listing names it.
struct CameraDescription
{
    QString id;
    QString name;
    QSize largestResolution; // of its video formats; empty when it lists none
};

// A failure of the camera itself, told apart from every other error: a code and a description.
class CameraError : public QException
{
public:
    CameraError(int code, QString description)
        : m_code(code), m_description(std::move(description)), m_utf8(m_description.toUtf8())
    {}

    int code() const { return m_code; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    CameraError *clone() const override { return new CameraError(*this); }

private:
    int m_code;
    QString m_description;
    QByteArray m_utf8;
};

// One camera, opened at its highest resolution: preview into a VideoOutput's sink, pictures
// into files of the picture folder, release. A screen owns its device and releases it when it
// goes away. An initialize() or takePicture() still waiting when the device is released or
// destroyed ends with a CameraError (see CameraWait).
class CameraDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool initialized READ isInitialized NOTIFY initializedChanged)
    Q_PROPERTY(QSize previewSize READ previewSize NOTIFY initializedChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY hasPreviewChanged)

public:
    using QObject::QObject;

    // Opens the camera. Throws CameraError.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    // The preview's size in pixels; empty until initialised.
    virtual QSize previewSize() const = 0;
    // Takes a picture and returns the full path of the file written. Throws CameraError.
    virtual QCoro::Task<QString> takePicture() = 0;
    // Closes the camera; a second release does nothing.
    virtual QCoro::Task<> release() = 0;
    // Where the live preview goes (a VideoOutput's videoSink); null stops it.
    Q_INVOKABLE virtual void setPreviewSink(QVideoSink *sink) = 0;
    // Whether the preview sink gets frames: false once a camera without live view, or whose
    // live view failed, says so.
    virtual bool hasPreview() const { return true; }
    // What the device measures of its camera; none by default.
    virtual CameraReadings readings() const { return {}; }

signals:
    void initializedChanged();
    void hasPreviewChanged();
    // release() closed the camera: the waits in progress end.
    void released();
    // The open camera failed (unplugged, a device error); it delivers nothing more.
    void lost(const QString &description);
    // readings() has changed (a new battery level, a picture, the live view's pace).
    void readingsChanged();
};

// Lists the cameras and makes devices for them: Qt Multimedia or the simulated camera. Awaited
// on the UI thread: a listing that may block (libgphoto2 asks every USB device) runs elsewhere.
// The provider may go while a listing is awaited; the listing then still ends.
class CameraProvider
{
public:
    virtual ~CameraProvider() = default;
    virtual QCoro::Task<QList<CameraDescription>> availableCameras() const = 0;
    // A device for the camera, writing its pictures into `pictureFolder`.
    virtual std::unique_ptr<CameraDevice> createDevice(const CameraDescription &camera,
                                                       const QString &pictureFolder) const = 0;
};

// The provider a build setting names: "simulated", or else the real cameras that `choice` (the
// configuration's camera key) picks: see ChosenCameraProvider.
std::unique_ptr<CameraProvider> makeCameraProvider(const QString &kind,
                                                   const QString &choice = QStringLiteral("auto"));

// The camera's kind as the booth's status names it: "dslr", "webcam" or "simulated".
QString cameraKind(const CameraDescription &camera);

// Tells `status` that `device` has opened `camera`, and passes on the device's readings for as
// long as it lives.
void reportOpened(CameraStatus &status, const CameraDescription &camera, CameraDevice &device);

// Lets go of a device that nobody else holds any more: detached from its preview, released,
// then deleted. Waiting for it is optional.
QCoro::Task<> releaseDevice(std::unique_ptr<CameraDevice> device);
