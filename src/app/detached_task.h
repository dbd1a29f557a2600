#pragma once

#include <qcorotask.h>

// Starts a task that nobody awaits. An exception that escapes it is an uncaught error of the
// application: it goes to the crash reporter (or the log when none runs) instead of being lost.
void runDetached(QCoro::Task<> task);
