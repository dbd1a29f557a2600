#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl strip --frame FRAME --out OUT [--width W] PHOTO...
// Processes each camera photo (one at least) as the kiosk does (squares written next to OUT, as
// <OUT's base name>-photoN.jpg) and composes the strip into OUT. W lies from 3 to 10000. An OUT
// whose strip or squares would overwrite an input is refused; a failure leaves OUT's folder as it
// was. Returns the exit code; problems are one line on stderr.
extern const CommandHelp stripHelp;
int runStripCommand(const QStringList &arguments);
