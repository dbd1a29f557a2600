/*
 * Fills a KioskSettings value from the constants of BuildSettings, converted from UTF-8 to QString
 * or QUrl, and adds three folders that come from elsewhere: the caller's assets folder, the
 * system's downloads folder and the one kioskDataFolder() names. Nothing is kept between calls, so
 * a caller may change its copy freely.
 */
#include "built_in_settings.h"

#include "build_settings.h"
#include "utility/kiosk_data_folder.h"

#include <QStandardPaths>

KioskSettings builtInSettings(const QString &assetsFolder)
{
    KioskSettings settings;
    // QUrl reports no error here: text it cannot parse becomes an invalid address and empty text
    // an empty one, so whoever uses an address has to test it.
    settings.settingsBaseUrl = QUrl(QString::fromUtf8(BuildSettings::settingsBaseUrl));
    settings.photoBaseUrl = QUrl(QString::fromUtf8(BuildSettings::photoBaseUrl));
    settings.internetProbeUrl = QUrl(QString::fromUtf8(BuildSettings::internetProbeUrl));
    settings.hotFolder = QString::fromUtf8(BuildSettings::hotFolder);
    settings.assetsFolder = assetsFolder;
    settings.camera = QString::fromUtf8(BuildSettings::camera);
    settings.fullScreen = BuildSettings::fullScreen;
    settings.version = QString::fromUtf8(BuildSettings::version);
    settings.release.apiUrl = QUrl(QString::fromUtf8(BuildSettings::releaseApiUrl));
    settings.release.siteUrl = QUrl(QString::fromUtf8(BuildSettings::releaseSiteUrl));
    settings.release.owner = QString::fromUtf8(BuildSettings::releaseOwner);
    settings.release.repo = QString::fromUtf8(BuildSettings::releaseRepo);
    settings.release.asset = QString::fromUtf8(BuildSettings::releaseAsset);
    settings.release.signer = QString::fromUtf8(BuildSettings::releaseSigner);
    // The user's downloads folder; empty when the system names none.
    settings.downloadsFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    settings.dataFolder = kioskDataFolder();
    return settings;
}
