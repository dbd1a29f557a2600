#pragma once

#include <string>

// A name that may stand as one path segment on the service and one file name on its disk:
// letters, digits, "-", "_" and "."; no "..", no separators, not empty, at most 128 characters.
// Uploads in progress are named with a leading "~", so no request can name one.
bool isSafeName(const std::string &name);
