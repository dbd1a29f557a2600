#include "gphoto_open_advice.h"

#include <gphoto2/gphoto2-port-result.h>

QString gphotoOpenAdvice(int code, bool windows)
{
    if (windows) {
        // libusb opens on Windows only a device whose driver is WinUSB (or libusbK, HID): it
        // answers any other, the MTP driver Windows gives a camera, "not supported", which
        // libgphoto2's USB port driver passes on. A device of several interfaces opens, but its
        // camera's interface then cannot be claimed.
        if (code == GP_ERROR_NOT_SUPPORTED || code == GP_ERROR_IO_USB_CLAIM)
            return QStringLiteral("Windows' own camera driver holds it: switch the camera's "
                                  "driver to WinUSB with Zadig, once per camera (README, "
                                  "\"Windows\")");
        return {};
    }
    if (code == GP_ERROR_IO_USB_CLAIM || code == GP_ERROR_IO_LOCK)
        return QStringLiteral("another program holds it (on a desktop often the file manager's "
                              "gvfs-gphoto2-volume-monitor): close that program or unmount the "
                              "camera");
    return {};
}
