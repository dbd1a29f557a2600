#pragma once

#include <QByteArray>
#include <QString>

// Hooks that record a fatal error of this process as a report file before it dies:
// std::terminate (an exception that nothing caught) and the fatal signals. The signal handler
// only uses async-signal-safe calls on buffers prepared at installation.
namespace FatalErrorHooks {

using TerminateRecorder = void (*)(const QString &type, const QString &message);

void install(const QString &reportFolder, const QByteArray &release, TerminateRecorder recorder);
void uninstall();

} // namespace FatalErrorHooks
