#include "windows_device_name.h"

#include <QLatin1String>

bool isWindowsDeviceName(QStringView name)
{
    // Windows reads the name up to its first dot. (Its superscript-digit forms, COM¹ and the
    // like, are left to the callers, whose names are ASCII.)
    const QStringView stem = name.left(name.indexOf(u'.'));
    for (const char *device : {"CON", "PRN", "AUX", "NUL"})
        if (stem.compare(QLatin1String(device), Qt::CaseInsensitive) == 0)
            return true;
    return stem.size() == 4 &&
           (stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ||
            stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)) &&
           stem.at(3) >= u'0' && stem.at(3) <= u'9';
}
