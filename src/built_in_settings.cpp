#include "built_in_settings.h"

#include "build_settings.h"

KioskSettings builtInSettings(const QString &assetsFolder)
{
    KioskSettings settings;
    settings.settingsBaseUrl = QUrl(QString::fromUtf8(BuildSettings::settingsBaseUrl));
    settings.photoBaseUrl = QUrl(QString::fromUtf8(BuildSettings::photoBaseUrl));
    settings.internetProbeUrl = QUrl(QString::fromUtf8(BuildSettings::internetProbeUrl));
    settings.hotFolder = QString::fromUtf8(BuildSettings::hotFolder);
    settings.assetsFolder = assetsFolder;
    settings.camera = QString::fromUtf8(BuildSettings::camera);
    settings.fullScreen = BuildSettings::fullScreen;
    return settings;
}
