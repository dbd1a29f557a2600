/*
 * Lays out, recognises and prints the help that the fennictl commands share, so that they show it
 * in one form.
 */
#include "command_help.h"

#include <cstdio>

// The indent is the width already printed before the name. After "usage: fennictl " (16) and
// "doctor " (7), the second line of arguments starts behind 23 spaces, right below the first.
QString CommandHelp::call(qsizetype indent) const
{
    const QString head = QString::fromUtf8(name) + QLatin1Char(' ');
    return head + QString::fromUtf8(arguments).replace(
                      QLatin1Char('\n'),
                      QLatin1Char('\n') + QString(indent + head.size(), QLatin1Char(' ')));
}

bool asksForHelp(const QStringList &arguments)
{
    // Starts at 1 because the first entry is the name, not an argument.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i) == QLatin1String("--help") || arguments.at(i) == QLatin1String("-h"))
            return true;
    return false;
}

int printHelp(const CommandHelp &help, const QList<QCommandLineOption> &options)
{
    const QLatin1String head("usage: fennictl ");
    std::printf("%s%s\n\n%s\n\noptions:\n", head.data(), qUtf8Printable(help.call(head.size())),
                help.summary);
    for (const QCommandLineOption &option : options) {
        // Options without a default show their description alone.
        const QStringList defaults = option.defaultValues();
        const QString description =
            defaults.isEmpty() ? option.description()
                               : QStringLiteral("%1 Default: %2")
                                     .arg(option.description(), defaults.join(QLatin1Char(' ')));
        std::printf("  --%s %s\n        %s\n", qUtf8Printable(option.names().constFirst()),
                    qUtf8Printable(option.valueName()), qUtf8Printable(description));
    }
    std::printf("  -h, --help\n        This help.\n");
    return 0;
}
