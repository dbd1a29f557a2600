#include "camera_device.h"

#include "camera/chosen_camera_provider.h"
#include "camera/simulated_camera_device.h"

std::unique_ptr<CameraProvider> makeCameraProvider(const QString &kind, const QString &choice)
{
    if (kind == QLatin1String("simulated"))
        return std::make_unique<SimulatedCameraProvider>();
    return std::make_unique<ChosenCameraProvider>(choice);
}

QCoro::Task<> releaseDevice(std::unique_ptr<CameraDevice> device)
{
    device->setPreviewSink(nullptr);
    co_await device->release();
}
