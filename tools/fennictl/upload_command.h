#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl upload ORDER_FOLDER [--service URL] [--timeout SECONDS]
// Sends the strips waiting in the order folder's upload queue (the kiosk's failed uploads) to
// the booth service now, and prints one line per strip as soon as its outcome is known: sent,
// dropped (its file is gone) or pending. Exits 1 when something remains queued. --service sends
// to another booth service than the built-in photo address; --timeout bounds each strip's upload
// (60 s, as in the kiosk).
extern const CommandHelp uploadHelp;
int runUploadCommand(const QStringList &arguments);
