#pragma once

#include <string>

// A name that may stand as one path segment on the service and one file name on its disk:
// letters, digits, "-", "_" and "."; no "..", no separators, not empty, at most 128 characters.
// Uploads in progress are named with a leading "~", so no request can name one.
bool isSafeName(const std::string &name);

// A booth's name as kiosks send it: 1 to 64 of letters, digits, ".", "_" and "-", and neither
// "." nor "..". Such a name is also a plain file name ("a..b" names no other folder), with no
// "~" that the service's temporaries start with.
bool isBoothName(const std::string &name);
