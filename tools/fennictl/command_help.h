#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

// A command's help: how it is called and what it does. `fennictl help` lists every command's;
// `fennictl COMMAND --help` (or -h, or `fennictl help COMMAND`) shows one, with its options.
struct CommandHelp
{
    const char *name;
    const char *arguments; // what follows the name, in lines joined by '\n'
    const char *summary;   // what the command does, in lines joined by '\n'

    // "NAME ARGUMENTS", each further line of the arguments indented by `indent` + the name.
    QString call(qsizetype indent) const;
};

// Whether the command's arguments (the program's name first) ask for its help: --help or -h.
bool asksForHelp(const QStringList &arguments);

// The command's help on standard output, its options with their defaults last. Returns 0, the
// exit code of a help asked for.
int printHelp(const CommandHelp &help, const QList<QCommandLineOption> &options = {});
