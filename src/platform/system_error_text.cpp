#include "system_error_text.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

QString systemErrorText(int errorNumber)
{
    // The system's message is in its local encoding (the ANSI code page on Windows).
    return QString::fromLocal8Bit(std::generic_category().message(errorNumber));
}

#ifdef _WIN32
QString windowsErrorText(unsigned long errorCode)
{
    // The wide-character message: no code page between the system's text and ours.
    wchar_t *message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, errorCode, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(message, int(length)).trimmed() : QString();
    LocalFree(message);
    if (text.isEmpty())
        text = QStringLiteral("error %1").arg(errorCode);
    return text;
}
#endif
