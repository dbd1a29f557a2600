#pragma once

#include <string>

// A name that may stand as one path segment on the service and one file name on its disk:
// letters, digits, "-", "_" and "."; no "..", no separators, not empty, at most 128 characters,
// and no name of a Windows device. Uploads in progress are named with a leading "~", so no
// request can name one.
bool isSafeName(const std::string &name);

// A booth's name as kiosks send it: 1 to 64 of letters, digits, ".", "_" and "-", neither "."
// nor "..", and no name of a Windows device. Such a name is also a plain file name ("a..b" names
// no other folder), with no "~" that the service's temporaries start with. Booths are told
// apart without regard to case, as Windows tells their files apart.
bool isBoothName(const std::string &name);

// Whether Windows takes a file of this name for a device (see platform/windows_device_name.h).
bool isWindowsDeviceName(const std::string &name);
