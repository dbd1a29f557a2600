#pragma once

#include <QString>
#include <optional>

// A whole number of seconds from `low` to `high` given on the command line, or nothing.
inline std::optional<qint64> wholeSeconds(const QString &text, qint64 low, qint64 high)
{
    bool isNumber = false;
    const qint64 value = text.toLongLong(&isNumber);
    if (!isNumber || value < low || value > high)
        return std::nullopt;
    return value;
}
