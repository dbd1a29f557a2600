#include "system_error_text.h"

#include <system_error>

QString systemErrorText(int errorNumber)
{
    // The system's message is in its local encoding (the ANSI code page on Windows).
    return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
}
