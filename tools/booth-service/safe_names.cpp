#include "safe_names.h"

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
    // Windows reads the name up to its first dot. (Its superscript-digit forms, COM¹ and the
    // like, are no names here: a name is ASCII.)
    std::string stem = name.substr(0, name.find('.'));
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

bool isSafeName(const std::string &name)
{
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
