#pragma once

#include <QLatin1String>
#include <QString>

// The face the kiosk's screens are laid out with, DejaVu Sans, shipped in the program folder
// (assets/fonts, copied from Debian's fonts-dejavu-core by the build): a PC without it, as
// Windows is, would draw every screen in another face of other widths (a serif one under Wine).
namespace KioskFont {

inline constexpr QLatin1String family("DejaVu Sans");
inline constexpr QLatin1String regularFile("DejaVuSans.ttf");
inline constexpr QLatin1String boldFile("DejaVuSans-Bold.ttf");

// Loads the face's files from `folder` and makes the face the application's font, which every
// text on every screen takes, with one log line ("Font: DejaVu Sans ..."). A file missing or not
// of the face is a log line of its own; without the regular file the application keeps the
// system's face and says so. Returns whether the face is the application's.
bool install(const QString &folder);

} // namespace KioskFont
