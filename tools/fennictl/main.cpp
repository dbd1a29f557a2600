// fennictl: the operator's and frame designer's command-line tool.

#include "book_command.h"
#include "cache_command.h"
#include "camera_command.h"
#include "command_help.h"
#include "doctor_command.h"
#include "printer_command.h"
#include "stats_command.h"
#include "strip_command.h"
#include "upload_command.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// One row of the command table: its help text, whose name field is also the word typed on the
// command line, and the function that runs it and returns the exit code.
struct Command
{
    const CommandHelp &help;
    int (*run)(const QStringList &arguments);
};

// Lookup and usage both walk this table, so a new command needs only a row here, and the rows'
// order is the order usage lists them in. The rows refer to the help objects without reading them,
// so the initialisation order between source files does not matter.
const Command commands[] = {
    {bookHelp, runBookCommand},     {stripHelp, runStripCommand},
    {cacheHelp, runCacheCommand},   {uploadHelp, runUploadCommand},
    {doctorHelp, runDoctorCommand}, {printerHelp, runPrinterCommand},
    {statsHelp, runStatsCommand},   {cameraHelp, runCameraCommand},
};

const Command *commandNamed(const QString &name)
{
    for (const Command &command : commands)
        if (name == QLatin1String(command.help.name))
            return &command;
    // Null lets main try the help words next and report an unknown name last.
    return nullptr;
}

// Every command's call and what it does, indented under the command.
QString usage()
{
    QString text = QStringLiteral("usage: fennictl COMMAND [OPTIONS]\n\ncommands:\n");
    for (const Command &command : commands)
        text += QStringLiteral("  %1\n        %2\n")
                    .arg(command.help.call(2),
                         QString::fromUtf8(command.help.summary)
                             .replace(QLatin1Char('\n'), QStringLiteral("\n        ")));
    return text + QStringLiteral("\nfennictl COMMAND --help (or fennictl help COMMAND) shows the "
                                 "command's options.\n");
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The lines are UTF-8 (folder names and paths in any script): the console, whose code page is
    // otherwise the OEM one, shows them as such.
    SetConsoleOutputCP(CP_UTF8);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fennictl"));
    QStringList arguments = QCoreApplication::arguments();
    const QString name = arguments.value(1);
    // Takes the command's name out but leaves the program's at index 0, where QCommandLineParser
    // expects it. "fennictl printer loaded 400" reaches the command as fennictl, loaded, 400:
    // three entries, its own first argument at index 1.
    if (arguments.size() > 1)
        arguments.removeAt(1);

    if (const Command *command = commandNamed(name))
        return command->run(arguments);
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        (name == QLatin1String("help") && arguments.size() == 1)) {
        std::printf("%s", qUtf8Printable(usage()));
        return 0;
    }
    // Exactly one name may follow: "help strip" runs strip with --help, while "help strip x" ends
    // in the error below, quoting "strip x".
    if (name == QLatin1String("help")) {
        // fennictl help COMMAND: that command's own help.
        if (const Command *command = commandNamed(arguments.value(1));
            command && arguments.size() == 2)
            return command->run({arguments.constFirst(), QStringLiteral("--help")});
        std::fprintf(stderr, "fennictl help: no command \"%s\"\n\n",
                     qUtf8Printable(arguments.mid(1).join(QLatin1Char(' '))));
    } else if (!name.isEmpty()) {
        std::fprintf(stderr, "fennictl: unknown command \"%s\"\n\n", qUtf8Printable(name));
    }
    // Reached without a message when no command was given at all; usage then goes to stderr with
    // exit code 1, unlike the help asked for above.
    std::fprintf(stderr, "%s", qUtf8Printable(usage()));
    return 1;
}
