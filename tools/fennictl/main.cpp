// fennictl: the operator's and frame designer's command-line tool.

#include "book_command.h"
#include "cache_command.h"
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

const char usage[] = "usage: fennictl COMMAND [OPTIONS]\n"
                     "\n"
                     "commands:\n"
                     "  book BOOKING [--config FILE] [--service URL]\n"
                     "        book an event as the booking form does, filling the offline cache\n"
                     "  strip --frame FRAME --out OUT [--width W] PHOTO...\n"
                     "        compose a strip from camera photos, as the kiosk does\n"
                     "  cache show ORDER_FOLDER BOOKING\n"
                     "        print the cached settings record and the pictures present\n"
                     "  cache check ORDER_FOLDER BOOKING\n"
                     "        report frames, dead frames and a damaged tail of the cache box\n"
                     "  upload ORDER_FOLDER [--service URL] [--timeout SECONDS]\n"
                     "        send the strips whose upload failed; exit 1 while some remain\n"
                     "  doctor [--config FILE] [--service URL] [--probe URL] [--hot-folder DIR]\n"
                     "         [--camera KIND] [--stale-after SECONDS] [--timeout SECONDS]\n"
                     "        check the kiosk's folders, hot folder, network, camera and\n"
                     "        pending uploads and the paper: OK, WARNING or PROBLEM each; exit 1\n"
                     "        on any PROBLEM\n"
                     "  printer [loaded N]\n"
                     "        the paper count: roll, prints made, prints left; with loaded N,\n"
                     "        record a fresh roll of N prints\n"
                     "  stats ORDER_FOLDER\n"
                     "        visits, prints and uploads per day from the order's visit log\n";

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
    const QString command = arguments.value(1);
    if (arguments.size() > 1)
        arguments.removeAt(1);

    if (command == QLatin1String("book"))
        return runBookCommand(arguments);
    if (command == QLatin1String("strip"))
        return runStripCommand(arguments);
    if (command == QLatin1String("cache"))
        return runCacheCommand(arguments);
    if (command == QLatin1String("upload"))
        return runUploadCommand(arguments);
    if (command == QLatin1String("doctor"))
        return runDoctorCommand(arguments);
    if (command == QLatin1String("printer"))
        return runPrinterCommand(arguments);
    if (command == QLatin1String("stats"))
        return runStatsCommand(arguments);
    std::fprintf(stderr, "%s", usage);
    return command.isEmpty() || command == QLatin1String("help") ? 0 : 1;
}
