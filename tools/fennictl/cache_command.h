#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl cache show ORDER_FOLDER BOOKING   the cached settings record and the pictures present
// fennictl cache check ORDER_FOLDER BOOKING  frames, dead frames and a damaged tail, if any
// Both read a copy of the box: the kiosk's files are never cut or compacted.
extern const CommandHelp cacheHelp;
int runCacheCommand(const QStringList &arguments);
