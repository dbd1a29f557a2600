#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl doctor [--config FILE] [--service URL] [--probe URL] [--hot-folder DIR]
//                 [--camera KIND] [--stale-after SECONDS] [--timeout SECONDS]
// Checks what a kiosk needs, one line each, OK or PROBLEM with what to do: the configuration,
// the order and picture folders, the printer's hot folder and whether the printing software
// takes files from it, the prints left on the roll (a WARNING when few or unknown), the booth
// service and the internet probe, the camera and the uploads still waiting. The settings are the
// build's, beside the binary like the kiosk's, unless an option names others. Exit code 1 when
// there is any PROBLEM. Every network check has a time-out and every file check leaves nothing
// behind.
extern const CommandHelp doctorHelp;
int runDoctorCommand(const QStringList &arguments);
