#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl printer [loaded N]
// Without arguments: the paper count of this PC (the kiosk's data folder): the roll, the prints
// made from it and the prints left. `loaded N` records a fresh roll of N prints (1 to 10000)
// when the operator puts one in; the kiosk counts each print off it. Exit code 1 on a usage error
// or a count that cannot be read or written.
extern const CommandHelp printerHelp;
int runPrinterCommand(const QStringList &arguments);
