// fennic-supervisor: runs the kiosk and starts it again when it crashes or hangs.

#include "kiosk_supervisor.h"
#include "platform/stop_request.h"
#include "utility/kiosk_data_folder.h"
#include "utility/kiosk_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

// A positive number of seconds, fractions allowed ("0.5"); nothing otherwise.
std::optional<std::chrono::milliseconds> secondsOption(const QString &text)
{
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    if (!isNumber || !(value > 0) || value > 86400)
        return std::nullopt;
    // Fractions of a millisecond are cut off, not rounded: "0.5" gives 500 ms and "1.2345" gives
    // 1234 ms.
    return std::chrono::milliseconds(qint64(value * 1000));
}

} // namespace

// The durations are checked before the log or the kiosk is touched, and a wrong one ends the
// program with 2. A supervisor that cannot start gives 1; after that the exit code is the one
// KioskSupervisor::finished hands to the event loop.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fennic-supervisor"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the kiosk (fennicapp beside this program) and starts it again when it crashes, "
        "exits with another code than its window close's, or stops sending its alive ticks. "
        "Arguments after -- go to the kiosk."));
    parser.addHelpOption();
    const QCommandLineOption kiosk(QStringLiteral("kiosk"),
                                   QStringLiteral("The kiosk program (default: fennicapp beside "
                                                  "this program)."),
                                   QStringLiteral("path"));
    const QCommandLineOption silence(
        QStringLiteral("silence"),
        QStringLiteral("Seconds without an alive tick after which the kiosk counts as hung and "
                       "is killed and started again (default 30)."),
        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption backOff(
        QStringLiteral("back-off"),
        QStringLiteral("Seconds before the first restart, doubled for each one after (default 1)."),
        QStringLiteral("seconds"), QStringLiteral("1"));
    const QCommandLineOption longestBackOff(
        QStringLiteral("longest-back-off"),
        QStringLiteral("The longest wait before a restart (default 60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption closeGrace(
        QStringLiteral("close-grace"),
        QStringLiteral(
            "Seconds the kiosk may take to close when the supervisor ends (default 10)."),
        QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption steadyRun(
        QStringLiteral("steady-run"),
        QStringLiteral("Seconds of a run after which the next wait is the first again (default "
                       "600)."),
        QStringLiteral("seconds"), QStringLiteral("600"));
    const QCommandLineOption loopWindow(
        QStringLiteral("loop-window"),
        QStringLiteral("Five ends within these seconds are a crash loop: restarts stop, and the "
                       "kiosk starts once more to show it (default 600)."),
        QStringLiteral("seconds"), QStringLiteral("600"));
    parser.addOptions({kiosk, silence, backOff, longestBackOff, closeGrace, steadyRun, loopWindow});
    // process() answers --help and unknown options itself and ends the program there, so the lines
    // below see only arguments that parsed.
    parser.process(app);

    SupervisorOptions options;
    // The default is built from this program's own folder, not the working directory, so it does
    // not depend on where the supervisor is started from.
    options.kiosk = parser.isSet(kiosk) ? parser.value(kiosk)
                                        : QDir(QCoreApplication::applicationDirPath())
                                              .filePath(QStringLiteral("fennicapp")
#ifdef Q_OS_WIN
                                                        + QStringLiteral(".exe")
#endif
                                              );
    // A bare word before the -- is positional too and reaches the kiosk. An option meant for the
    // kiosk needs the --, or the parser would take it for one of the supervisor's own.
    options.arguments = parser.positionalArguments();
    // Writes the target only when the text is valid. As the options carry default texts, the
    // fields are filled from here even when nothing is given: without --steady-run the text "600"
    // becomes 600000 ms and replaces the initializer in RestartTimings. A changed default
    // therefore has to change in both places.
    const auto timing = [&parser](const QCommandLineOption &option,
                                  std::chrono::milliseconds *into) {
        const std::optional<std::chrono::milliseconds> value = secondsOption(parser.value(option));
        if (!value) {
            std::fprintf(stderr,
                         "fennic-supervisor: --%s takes a number of seconds above 0, not "
                         "\"%s\"\n",
                         qUtf8Printable(option.names().constFirst()),
                         qUtf8Printable(parser.value(option)));
            return false;
        }
        *into = *value;
        return true;
    };
    if (!timing(silence, &options.silence) || !timing(backOff, &options.restarts.firstBackOff) ||
        !timing(longestBackOff, &options.restarts.longestBackOff) ||
        !timing(closeGrace, &options.closeGrace) ||
        !timing(steadyRun, &options.restarts.steadyRun) ||
        !timing(loopWindow, &options.restarts.loopWindow))
        return 2;

    // Its lines beside the kiosk's, in a file of its own.
    KioskLog::setFolder(kioskDataFolder() + QStringLiteral("/logs"), QStringLiteral("supervisor"));
    KioskSupervisor supervisor(options);
    StopRequest stopRequest;
    // A stop request does not end the event loop directly: it goes to the supervisor, whose
    // finished signal then ends the loop with its code. Both connections are made before start(),
    // so no signal after it goes unheard.
    QObject::connect(&stopRequest, &StopRequest::requested, &supervisor, &KioskSupervisor::stop);
    QObject::connect(&supervisor, &KioskSupervisor::finished, &app, &QCoreApplication::exit);
    QString error;
    if (!supervisor.start(&error)) {
        KioskLog::line(QStringLiteral("Supervisor: cannot start: ") + error);
        return 1;
    }
    return QCoreApplication::exec();
}
