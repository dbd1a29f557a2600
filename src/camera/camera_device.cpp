/*
 * Chooses the camera backend from a text setting and closes down devices that are handed over for
 * good.
 */
#include "camera_device.h"

#include "camera/qt_camera_device.h"
#include "camera/simulated_camera_device.h"

std::unique_ptr<CameraProvider> makeCameraProvider(const QString &kind)
{
    if (kind == QLatin1String("simulated"))
        return std::make_unique<SimulatedCameraProvider>();
    return std::make_unique<QtCameraProvider>();
}

QCoro::Task<> releaseDevice(std::unique_ptr<CameraDevice> device)
{
    device->setPreviewSink(nullptr);
    // The parameter lives in the coroutine's frame, so the device outlasts this await and is
    // deleted afterwards.
    co_await device->release();
}
