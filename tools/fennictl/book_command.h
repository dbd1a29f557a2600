#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl book BOOKING [--config FILE] [--service URL]
// Books the event exactly as the booking form does, so that it is in the offline cache before
// the kiosk goes where there is no network. Prints "booked" and the order folder, or the text
// the booking form would show. --service books against another booth service, whose root page
// then serves as the connectivity probe.
extern const CommandHelp bookHelp;
int runBookCommand(const QStringList &arguments);
