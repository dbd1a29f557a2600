#pragma once

#include <QString>

// What an operator does about a camera that libgphoto2 lists but cannot open, by the error code
// the open answered; empty when the code says nothing about who holds the camera. `windows`: the
// kiosk runs on Windows, whose own camera driver (MTP) holds a camera until it is switched to
// WinUSB.
QString gphotoOpenAdvice(int code, bool windows);
