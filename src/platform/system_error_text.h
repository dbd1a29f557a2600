#pragma once

#include <QString>

// The system's own text for an errno value, such as "No space left on device" for ENOSPC. For
// the steps whose cause Qt does not keep: QFile's errorString() says "Unknown error" after a
// failed fsync(), or after a write that the disk cut short.
QString systemErrorText(int errorNumber);

#ifdef _WIN32
// The system's own text for a Windows error code (GetLastError()), such as "The process cannot
// access the file because it is being used by another process." for ERROR_SHARING_VIOLATION, in
// the user's language; "error N" when the system has none.
QString windowsErrorText(unsigned long errorCode);
#endif
