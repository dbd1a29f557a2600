/*
 * Shows or restarts the count of prints left on the printer's paper roll. With no argument the
 * count is read and printed line by line; with "loaded N" the number is checked first and only
 * then written as a fresh roll. Both ways work on one PaperCount opened on the data folder of the
 * built-in settings. Results go to stdout with exit code 0, failures as a message on stderr with
 * exit code 1.
 */
#include "printer_command.h"

#include "built_in_settings.h"
#include "health/paper_count.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

const char usage[] = "usage: fennictl printer [loaded N] (N: the prints the new roll holds, 1 to "
                     "10000)";

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl printer: %s\n", qUtf8Printable(message));
    return 1;
}

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

// A roll's size as typed: digits only, 1 to the largest roll.
std::optional<int> rollSize(const QString &text)
{
    // Five characters are at most 99999, so toInt cannot overflow. The comparison with 0x80 is
    // needed because isDigit also accepts the digits of other scripts. "00400" passes as 400;
    // "+400" and "000400" do not.
    if (text.isEmpty() || text.size() > 5 || !std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.isDigit() && c < u'\x80';
        }))
        return std::nullopt;
    const int roll = text.toInt();
    if (roll < 1 || roll > PaperCount::maxRoll)
        return std::nullopt;
    return roll;
}

// A damaged count is the one state that fails; having no roll recorded yet is a normal answer with
// exit code 0.
int show(const PaperCount &count)
{
    const PaperReading reading = count.read();
    if (reading.state == PaperReading::State::damaged)
        return fail(QStringLiteral("%1; fennictl printer loaded N, with the roll now in, starts "
                                   "the count afresh")
                        .arg(reading.error));
    print(QStringLiteral("paper count: %1").arg(QDir::toNativeSeparators(count.filePath())));
    if (reading.state == PaperReading::State::notLoaded) {
        print(QStringLiteral("no roll recorded: run fennictl printer loaded N when you put in a "
                             "roll of N prints"));
        return 0;
    }
    // The time is labelled UTC without being converted here, so loadedAt must already be in UTC.
    // Without a valid time the roll line simply ends after the number of prints.
    const QString loaded =
        reading.loadedAt.isValid()
            ? QStringLiteral(", loaded %1 UTC")
                  .arg(reading.loadedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            : QString();
    print(QStringLiteral("roll:    %1 prints%2").arg(reading.roll).arg(loaded));
    print(QStringLiteral("printed: %1").arg(reading.printed));
    // Tests whether there is a number, not whether it is above zero: a roll used up exactly still
    // prints a 0 here.
    if (const std::optional<qint64> left = reading.left())
        print(QStringLiteral("left:    %1%2")
                  .arg(*left)
                  .arg(reading.isLow() ? QStringLiteral(" (low: have a fresh roll at hand)")
                                       : QString()));
    else
        print(QStringLiteral("left:    unknown: more prints were made than the roll holds (the "
                             "roll was changed without fennictl printer loaded N)"));
    return 0;
}

} // namespace

const CommandHelp printerHelp{
    .name = "printer",
    .arguments = "[loaded N]",
    .summary = "the paper count: roll, prints made, prints left; with loaded N,\n"
               "record a fresh roll of N prints (1 to 10000)",
};

int runPrinterCommand(const QStringList &arguments)
{
    if (asksForHelp(arguments))
        return printHelp(printerHelp);
    const PaperCount count(builtInSettings(QString()).dataFolder);
    if (arguments.size() == 1)
        return show(count);
    // Anything but the exact word "loaded" and one number gets the usage line, before the stored
    // count is touched.
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("loaded"))
        return fail(QString::fromLatin1(usage));
    const std::optional<int> roll = rollSize(arguments.at(2));
    if (!roll)
        return fail(QString::fromLatin1(usage));
    QString error;
    if (!count.load(*roll, &error))
        return fail(error);
    print(QStringLiteral("loaded: a roll of %1 prints, none made yet (%2)")
              .arg(*roll)
              .arg(QDir::toNativeSeparators(count.filePath())));
    return 0;
}
