#include "kiosk_end.h"

#ifndef _WIN32
#include <cstring>
#endif

QString describeKioskEnd(int exitCode, QProcess::ExitStatus status)
{
    if (status == QProcess::NormalExit)
        return QStringLiteral("exited with code %1").arg(exitCode);
#ifdef _WIN32
    // The code is the exception's (0xC0000005 an access violation) or TerminateProcess's.
    return QStringLiteral("crashed (code 0x%1)")
        .arg(QString::number(quint32(exitCode), 16).toUpper());
#else
    // QProcess hands the signal as the exit code of a crash.
    const char *name = sigabbrev_np(exitCode);
    return name
               ? QStringLiteral("crashed (signal %1, SIG%2)").arg(exitCode).arg(QLatin1String(name))
               : QStringLiteral("crashed (signal %1)").arg(exitCode);
#endif
}
