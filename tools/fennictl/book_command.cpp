/*
 * Books one event from the command line through the kiosk's own data model. The arguments are
 * checked first, then the configuration is loaded, and only then are the network, the cache and
 * the model built and the download waited for. A failure at any of these steps goes through
 * fail(), which prints one line on standard error and gives exit code 1.
 */
#include "book_command.h"

#include "built_in_settings.h"
#include "local_drive_cache/local_drive_cache.h"
#include "net/http_gateway.h"
#include "provider/data_model.h"
#include "provider/online_booking.h"
#include "provider/order_layout.h"
#include "utility/app_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <cstdio>
#include <qcorotask.h>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl book: %s\n", qUtf8Printable(message));
    return 1;
}

} // namespace

const CommandHelp bookHelp{
    .name = "book",
    .arguments = "BOOKING [--config FILE] [--service URL]",
    .summary = "book an event as the booking form does, filling the offline cache",
};

int runBookCommand(const QStringList &arguments)
{
    const QString assetsFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    QCommandLineParser parser;
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("Kiosk configuration file."),
        QStringLiteral("FILE"), assetsFolder + QStringLiteral("/config.json"));
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("Booth service base address."),
                                           QStringLiteral("URL"));
    // Asked before parse(), because the parser is not told of --help and would refuse it as an
    // unknown option.
    if (asksForHelp(arguments))
        return printHelp(bookHelp, {configOption, serviceOption});
    parser.addOptions({configOption, serviceOption});
    parser.addPositionalArgument(QStringLiteral("BOOKING"), QStringLiteral("Booking number."));
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("usage: fennictl book BOOKING [--config FILE] [--service URL]"));

    const QString booking = parser.positionalArguments().constFirst();
    if (!OrderLayout::isBookingNumber(booking))
        return fail(QStringLiteral("the booking number must be digits only: \"%1\"").arg(booking));

    QString error;
    const std::optional<AppConfig> config = AppConfig::load(parser.value(configOption), &error);
    if (!config)
        return fail(QStringLiteral("configuration ") + error);
    KioskSettings settings = builtInSettings(assetsFolder);
    if (parser.isSet(serviceOption)) {
        const std::optional<QUrl> service = HttpGateway::webAddress(parser.value(serviceOption));
        if (!service)
            return fail(QStringLiteral("--service must be an http or https address"));
        settings.settingsBaseUrl = *service;
        // Resolving "/" keeps the scheme, host and port and replaces the path, so a service below
        // /api is probed at the root of its host.
        settings.internetProbeUrl = service->resolved(QUrl(QStringLiteral("/")));
    }

    // The same pieces, wired the same way, as the kiosk's booking form.
    QNetworkAccessManager network;
    // The network manager and the cache are declared before the model that is given their
    // addresses, so they are destroyed after it.
    LocalDriveCache cache;
    DataModel model(&cache, assetsFolder);
    model.setOnlineBooking(kioskOnlineBooking(&network, settings, *config));
    // waitFor() runs an event loop until the coroutine ends; the network replies need one to
    // arrive.
    if (!QCoro::waitFor(model.downloadSettings(booking)))
        return fail(model.errorMessage());
    std::printf("booked %s\n", qUtf8Printable(model.paths().value(Path::order)));
    return 0;
}
