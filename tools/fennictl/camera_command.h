#pragma once

#include "command_help.h"

#include <QStringList>

// fennictl camera [--config FILE] [--out DIR]
// Takes one test picture with the DSLR or mirrorless camera the kiosk would open (the
// configuration's camera key may name its model) and says how long the shutter and the download
// took, where the picture was saved and whether it was deleted on the camera's card, as the kiosk
// deletes each. Exit code 1 when there is no such camera, it does not open or the picture fails.
extern const CommandHelp cameraHelp;
int runCameraCommand(const QStringList &arguments);
