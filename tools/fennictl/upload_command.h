#pragma once

#include <QStringList>

// fennictl upload ORDER_FOLDER [--service URL]
// Sends the strips waiting in the order folder's upload queue (the kiosk's failed uploads) to
// the booth service now, and prints one line per strip: sent, dropped (its file is gone) or
// pending. Exits 1 when something remains queued. --service sends to another booth service than
// the built-in photo address.
int runUploadCommand(const QStringList &arguments);
