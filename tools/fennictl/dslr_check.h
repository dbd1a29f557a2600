#pragma once

#include "camera/camera_device.h"

#include <QString>

// What the doctor says of a DSLR or mirrorless camera: it opens the camera the kiosk would open,
// reads what the camera reports (battery, the card's free space) and fetches one live-view frame,
// then closes it again.
struct DslrCheck
{
    enum class Level
    {
        Ok,
        Warning,
        Problem
    };
    Level level = Level::Ok;
    // "Nikon DSC D750 at usb:001,001: battery 50 %, card 530 MiB free (150 pictures), live view
    // works", with what to do when something is wrong.
    QString detail;
};

class GphotoCameraDevice;

// The libgphoto2 device of a device the providers made for a DSLR (paired with the webcams for
// the preview); null for any other camera.
GphotoCameraDevice *dslrDevice(CameraDevice *device);

DslrCheck checkDslr(const CameraProvider &cameras, const CameraDescription &camera);

// Battery levels below this are worth a word: a flat battery stops the booth mid-event.
inline constexpr int dslrBatteryLowPercent = 20;
