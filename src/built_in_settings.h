#pragma once

#include "utility/kiosk_settings.h"

// The settings this build was made with, for the executables' composition roots (the kiosk and
// fennictl); every other piece receives them by constructor.
KioskSettings builtInSettings(const QString &assetsFolder);
