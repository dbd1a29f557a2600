// booth-service: the reference booth web service that the demo kiosk and the tests talk to.

#include "booth_server.h"
#include "demo_seed.h"
#include "fleet_access.h"
#include "safe_names.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>

namespace {

// The server that the signal handler stops, a local of main(). It is global because a handler is
// given nothing but the signal's number, and null until main() has bound the server.
BoothServer *running = nullptr;

void stopOnSignal(int)
{
    if (running)
        running->stop();
}

// Prints the reason and returns the exit code, so main() can end with `return fail(...)`.
int fail(const QString &message)
{
    std::fprintf(stderr, "booth-service: %s\n", qUtf8Printable(message));
    return 1;
}

} // namespace

// Checks all options before it makes the server, so a wrong one ends the program before a port is
// taken. Then the order matters: bind, build the public address from the bound port, seed and set
// up the release with that address, register the signals, announce the address, and listen last.
int main(int argc, char *argv[])
{
    // Pictures for the demo event are drawn with fonts; no screen is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed after the variable is set, because Qt picks its platform plugin here.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference booth web service"));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("HOST"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port (default 8787; 0 picks a free one)."),
                                  QStringLiteral("PORT"), QStringLiteral("8787"));
    const QCommandLineOption seed(QStringLiteral("seed-demo"),
                                  QStringLiteral("Write the demo event 1234 first."));
    // The default path needs the application object above: applicationDirPath() works from it.
    const QCommandLineOption assets(
        QStringLiteral("assets"),
        QStringLiteral("The kiosk's assets folder, for --seed-demo (default: beside the binary)."),
        QStringLiteral("DIR"), QGuiApplication::applicationDirPath() + QStringLiteral("/assets"));
    const QCommandLineOption limit(
        QStringLiteral("upload-limit"), QStringLiteral("Largest upload in bytes."),
        QStringLiteral("BYTES"), QString::number(BoothServer::defaultUploadLimit));
    const QCommandLineOption releaseTag(
        QStringLiteral("release-tag"),
        QStringLiteral("Stand in for the kiosk's release host with a latest release TAG and its "
                       "installer (default: a repository without releases)."),
        QStringLiteral("TAG"));
    const QCommandLineOption releaseAsset(
        QStringLiteral("release-asset"),
        QStringLiteral("The installer's file name (default troviksoft.exe)."),
        QStringLiteral("NAME"), QStringLiteral("troviksoft.exe"));
    const QCommandLineOption fleetToken(
        QStringLiteral("fleet-token"),
        QStringLiteral(
            "Token that reading the fleet (/fleet, /fleet.json, /metrics) needs, sent as "
            "\"Authorization: Bearer TOKEN\" or ?token=TOKEN (default: the environment "
            "variable FENNIC_FLEET_TOKEN, which keeps it out of the process list). "
            "Without one those routes are off."),
        QStringLiteral("TOKEN"));
    // For tests: a booth is late this long after its last status, instead of 3 minutes.
    QCommandLineOption lateAfter(QStringLiteral("late-after-seconds"),
                                 QStringLiteral("Seconds without a status until a booth is late."),
                                 QStringLiteral("SECONDS"),
                                 QString::number(defaultLateAfter.count()));
    // Accepted on the command line like the others, but left out of --help.
    lateAfter.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions(
        {data, host, port, seed, assets, limit, releaseTag, releaseAsset, fleetToken, lateAfter});
    // Ends the process itself on --help or an unknown option, so the checks below see a command
    // line that parsed.
    parser.process(app);

    if (!parser.isSet(data))
        return fail(QStringLiteral("--data DIR is required"));
    // The flags tell a bad number from a real 0: "80x" converts to 0 as well, which for the port
    // would otherwise mean any free one.
    bool portOk = false, limitOk = false;
    const int portNumber = parser.value(port).toInt(&portOk);
    const qulonglong uploadLimit = parser.value(limit).toULongLong(&limitOk);
    if (!portOk || portNumber < 0 || portNumber > 65535)
        return fail(QStringLiteral("--port must be a number from 0 to 65535"));
    if (!limitOk || uploadLimit == 0)
        return fail(QStringLiteral("--upload-limit must be a positive number of bytes"));

    const QString tag = parser.value(releaseTag), asset = parser.value(releaseAsset);
    // Checked just when given: without the option the tag is empty, which stands for a repository
    // without releases. The asset's name has a default and is checked in either case.
    if (parser.isSet(releaseTag) && !isSafeName(tag.toStdString()))
        return fail(QStringLiteral("--release-tag must be one plain name, e.g. 1.1.0"));
    if (!isSafeName(asset.toStdString()))
        return fail(QStringLiteral("--release-asset must be one plain file name"));

    FleetSettings fleet;
    // The option wins over the environment variable, even when its value is empty.
    fleet.token = parser.isSet(fleetToken)
                      ? parser.value(fleetToken).toStdString()
                      : qEnvironmentVariable("FENNIC_FLEET_TOKEN").toStdString();
    // An empty token is let through when it comes from the environment, where it means the fleet
    // routes stay off. Given as --fleet-token "" it is refused, so somebody who meant to switch
    // the routes on doesn't start a service without them.
    if ((parser.isSet(fleetToken) || !fleet.token.empty()) &&
        !FleetAccess::isUsableToken(fleet.token))
        return fail(QStringLiteral("the fleet token must be 1 to 1024 visible ASCII characters, "
                                   "no spaces"));
    bool lateOk = false;
    const qlonglong lateSeconds = parser.value(lateAfter).toLongLong(&lateOk);
    // At least 1 s. The upper bound keeps the later conversion to milliseconds far inside 64 bits:
    // 1000000000 s are 10^12 ms.
    if (!lateOk || lateSeconds < 1 || lateSeconds > 1000000000)
        return fail(QStringLiteral("--late-after-seconds must be a number from 1 to 1000000000"));
    fleet.lateAfter = std::chrono::seconds(lateSeconds);

    BoothServer server(parser.value(data), uploadLimit, std::move(fleet));
    // Gives back the port really bound, which differs from the one asked for when that was 0.
    const int bound = server.bind(parser.value(host), portNumber);
    if (bound < 0)
        return fail(QStringLiteral("cannot listen on %1:%2")
                        .arg(parser.value(host), QString::number(portNumber)));
    const QUrl publicUrl(
        QStringLiteral("http://%1:%2").arg(parser.value(host), QString::number(bound)));
    // Has to follow bind(), as the seeding is handed the public address, and stands before
    // listen(), so the event is written before requests are served.
    if (parser.isSet(seed)) {
        QString error;
        if (!seedDemoEvent(parser.value(data), parser.value(assets), publicUrl, &error))
            return fail(QStringLiteral("cannot seed the demo event: ") + error);
    }

    server.serveRelease(tag, asset, publicUrl);

    // Set before the handlers are registered, so a signal that reaches stopOnSignal() finds the
    // server.
    running = &server;
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    std::printf("listening on %s\n", qPrintable(publicUrl.toString()));
    // Flushed because stdout is buffered when it goes to a pipe: a test that waits for this line
    // to learn the port would otherwise not see it while the service runs.
    std::fflush(stdout);
    // Holds main() until the server stops, which a SIGINT or SIGTERM brings about through
    // stopOnSignal(); the program then ends with 0.
    server.listen();
    return 0;
}
