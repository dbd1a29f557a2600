#pragma once

#include <QString>
#include <QUrl>

// Writes the demo event "1234" into the data folder: its settings, whose picture addresses
// point at `publicUrl`, and its three pictures, made from the kiosk's default assets with the
// event's name on them. False with `error` set when an asset or a file fails.
bool seedDemoEvent(const QString &dataFolder, const QString &assetsFolder, const QUrl &publicUrl,
                   QString *error);
