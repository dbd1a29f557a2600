#pragma once

#include <QString>

// The kiosk's own data folder on this PC: QStandardPaths::AppLocalDataLocation of the kiosk
// (organisation "Fennic", application "FennicApp"), e.g. %LOCALAPPDATA%/Fennic/FennicApp. It holds
// the logs, the crash reports and the paper count. Another program of the kiosk's (fennictl)
// asks for the same folder by the kiosk's names. Call it on the main thread.
QString kioskDataFolder();

inline constexpr char kioskOrganizationName[] = "Fennic";
inline constexpr char kioskApplicationName[] = "FennicApp";
