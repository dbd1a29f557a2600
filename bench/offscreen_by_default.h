#pragma once

#include <QtGlobal>

// Offscreen and drawn in software, as the tests of the screens run, unless the environment says
// otherwise (an X server for the figures beside a real display). Before the application exists.
inline void offscreenByDefault()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}
