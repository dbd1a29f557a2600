/*
 * Picks the provider for a build's camera setting, names a camera's kind from the form of its id,
 * ties an opened device to the booth's status and closes a device at the end.
 */
#include "camera_device.h"

#include "camera/chosen_camera_provider.h"
#include "camera/simulated_camera_device.h"
#ifdef FENNIC_HAS_GPHOTO2
#include "camera/gphoto_camera_device.h"
#endif

std::unique_ptr<CameraProvider> makeCameraProvider(const QString &kind, const QString &choice)
{
    if (kind == QLatin1String("simulated"))
        return std::make_unique<SimulatedCameraProvider>();
    return std::make_unique<ChosenCameraProvider>(choice);
}

QCoro::Task<> releaseDevice(std::unique_ptr<CameraDevice> device)
{
    // The sink goes first, so the preview is detached before the release can suspend. The
    // coroutine's frame owns the device and keeps it alive until the release has ended, even when
    // the caller does not wait.
    device->setPreviewSink(nullptr);
    co_await device->release();
}

QString cameraKind(const CameraDescription &camera)
{
    // The simulated camera's listing names it so.
    if (camera.id == QLatin1String("simulated"))
        return QStringLiteral("simulated");
#ifdef FENNIC_HAS_GPHOTO2
    if (camera.id.startsWith(GphotoCameraProvider::idPrefix))
        return QStringLiteral("dslr");
#endif
    return QStringLiteral("webcam");
}

void reportOpened(CameraStatus &status, const CameraDescription &camera, CameraDevice &device)
{
    status.opened(camera.name, cameraKind(camera));
    // Read once by hand, because the signal connected below tells only of later changes.
    status.setReadings(device.readings());
    // One connection for the device, however often it opens.
    QObject::disconnect(&device, &CameraDevice::readingsChanged, &status, nullptr);
    // With the status as context, the connection ends when either object is destroyed, so neither
    // captured reference is used after that.
    QObject::connect(&device, &CameraDevice::readingsChanged, &status,
                     [&status, &device] { status.setReadings(device.readings()); });
}
