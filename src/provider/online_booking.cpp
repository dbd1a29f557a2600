/*
 * Takes both addresses from the settings and initPath from the AppConfig; time-outs and body
 * limits keep the struct's defaults.
 */
#include "online_booking.h"

#include "utility/app_config.h"
#include "utility/kiosk_settings.h"

OnlineBooking kioskOnlineBooking(QNetworkAccessManager *network, const KioskSettings &settings,
                                 const AppConfig &config)
{
    return {.network = network,
            .settingsBaseUrl = settings.settingsBaseUrl,
            .internetProbeUrl = settings.internetProbeUrl,
            .initPath = config.initPath};
}
