#pragma once

#include <QStringList>

// fennictl strip --frame FRAME --out OUT [--width W] PHOTO...
// Processes each camera photo as the kiosk does (squares written next to OUT) and composes the
// strip into OUT. Returns the exit code; problems are one line on stderr.
int runStripCommand(const QStringList &arguments);
