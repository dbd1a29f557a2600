#pragma once

#include <QString>

// The system's own text for an errno value, such as "No space left on device" for ENOSPC. For
// the steps whose cause Qt does not keep: QFile's errorString() says "Unknown error" after a
// failed fsync(), or after a write that the disk cut short.
QString systemErrorText(int errorNumber);
