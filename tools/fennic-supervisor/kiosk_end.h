#pragma once

#include <QProcess>
#include <QString>

// How a kiosk process ended, in the words of the supervisor's log: "crashed (signal 11, SIGSEGV)",
// "exited with code 3".
QString describeKioskEnd(int exitCode, QProcess::ExitStatus status);
