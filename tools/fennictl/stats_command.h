#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl stats ORDER_FOLDER
// Prints the order's visits per local day (visits, prints, uploads, failed and queued uploads)
// from the visit log in the order folder, and how many of its lines were not visit records.
extern const CommandHelp statsHelp;
int runStatsCommand(const QStringList &arguments);
