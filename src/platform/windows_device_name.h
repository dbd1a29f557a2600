#pragma once

#include <QStringView>

// Whether Windows takes a file of this name for a device, whatever the case and the extension:
// CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 ("nul.json", "Com1.tar.gz"). Such a file
// cannot be written there, and reading one may wait for a console.
bool isWindowsDeviceName(QStringView name);
