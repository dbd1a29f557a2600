/*
 * Checks names against a fixed set of ASCII characters and a length, then leaves device names,
 * whose letters would pass, to the platform's check.
 */
#include "safe_names.h"

#include "platform/windows_device_name.h"

#include <QString>
#include <algorithm>
#include <cctype>

namespace {

bool isNameCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

} // namespace

bool isWindowsDeviceName(const std::string &name)
{
    return isWindowsDeviceName(QString::fromStdString(name));
}

bool isSafeName(const std::string &name)
{
    // ".." is refused anywhere, so "a..b" fails here, while isBoothName(), which refuses ".." only
    // as the whole name, takes it.
    if (name.empty() || name.size() > 128 || name.find("..") != std::string::npos || name == ".")
        return false;
    return std::all_of(name.begin(), name.end(), isNameCharacter) && !isWindowsDeviceName(name);
}

bool isBoothName(const std::string &name)
{
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(), isNameCharacter) && !isWindowsDeviceName(name);
}
