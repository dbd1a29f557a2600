/*
 * Sends the strips waiting in an order's upload queue and reports what became of each. The command
 * line is checked in full before any network object is made; then one pass of UploadRetrier does
 * the work. Its entryHandled signal prints the outcomes during the pass and notes which entries
 * were dealt with, and the pass's result afterwards shows what is still queued. The exit code is 0
 * only when nothing remains and no error occurred.
 */
#include "upload_command.h"

#include "built_in_settings.h"
#include "delivery/photo_upload.h"
#include "delivery/upload_queue.h"
#include "delivery/upload_retrier.h"
#include "net/http_gateway.h"
#include "whole_seconds.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSet>
#include <cstdio>
#include <qcorotask.h>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl upload: %s\n", qUtf8Printable(message));
    return 1;
}

// Each line goes out at once: an operator watching a slow service sees every strip's outcome
// as it comes.
void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

// The queue's names are plain names and its paths hold no control characters, so they print
// as they are.
QString described(const PendingUpload &entry)
{
    return QStringLiteral("%1 (event %2)").arg(entry.fileName, entry.eventId);
}

// Identifies a strip across the signal and the pass's result. The event is part of the key because
// two events may hold strips of the same file name.
QString uploadKey(const PendingUpload &entry)
{
    // Neither part holds a "/": both are plain names.
    return entry.eventId + QLatin1Char('/') + entry.fileName;
}

// The attempts are a parameter of their own because the entry's count is right only for a strip
// this pass did not try.
void printPending(const PendingUpload &entry, int attempts, const QString &note = {})
{
    print(QStringLiteral("pending %1: %2 failed attempts since %3%4")
              .arg(described(entry), QString::number(attempts),
                   entry.firstFailure.toString(Qt::ISODate), note));
}

// The kiosk's own pass over the queue (UploadRetrier), so a running kiosk and this command share
// it safely, with the strips the kiosk no longer sends by itself (refused by the service) sent
// too: this is the operator's hand. Each strip's outcome is printed as it comes. Returns the exit
// code.
int sendPending(QNetworkAccessManager *network, const QUrl &photoBaseUrl,
                const QString &orderFolder, std::chrono::milliseconds timeout)
{
    UploadRetryTimings timings;
    timings.total = timeout;
    UploadRetrier retrier(network, photoBaseUrl, timings);
    // Keys of the entries the pass reported, whatever their outcome; compared below with what
    // remains.
    QSet<QString> handled;
    // Connected before the pass starts, as an outcome signalled earlier would be neither printed
    // nor noted.
    QObject::connect(
        &retrier, &UploadRetrier::entryHandled, &retrier,
        [&handled](const PendingUpload &entry, UploadRetrier::Outcome outcome, int status) {
            handled.insert(uploadKey(entry));
            switch (outcome) {
            case UploadRetrier::Outcome::sent:
                return print(QStringLiteral("sent ") + described(entry));
            case UploadRetrier::Outcome::gone:
                return print(QStringLiteral("dropped %1: the strip %2 is gone")
                                 .arg(described(entry), entry.stripPath));
            case UploadRetrier::Outcome::skipped:
                return print(QStringLiteral("skipped %1: %2 is not a strip of this order, it "
                                            "leaves the queue unsent")
                                 .arg(described(entry), entry.stripPath));
            // The failure just met is added to the entry's count, so 3 attempts print as 4, but
            // the number stops at maxAttempts. The status is shown only for a lasting refusal;
            // other failures get no note.
            case UploadRetrier::Outcome::failed:
                return printPending(
                    entry, std::min(entry.attempts + 1, UploadQueue::maxAttempts),
                    PendingUpload::isLastingRefusal(status)
                        ? QStringLiteral(" (the service refuses it: status %1)").arg(status)
                        : QString());
            }
        });
    // waitFor runs an event loop until the pass is done, which the network replies need to arrive.
    // This relies on the QCoreApplication that main creates before running a command.
    const UploadPass pass =
        QCoro::waitFor(retrier.sendPending(orderFolder, UploadRetrier::Refused::sentAgain));
    // An entry that remains without having been reported was not tried in this pass, so its count
    // is printed unchanged.
    for (const PendingUpload &entry : pass.remaining)
        if (!handled.contains(uploadKey(entry)))
            printPending(entry, entry.attempts, QStringLiteral(" (queued while this ran)"));
    if (pass.unreadBytes > 0)
        print(QStringLiteral("pending: %1 more bytes of the queue, for the next run")
                  .arg(pass.unreadBytes));
    // Checked after the lines above so that the operator still sees what was done before the
    // error.
    if (!pass.error.isEmpty())
        return fail(pass.error);
    // Refused strips are looked at separately so that they too lead to exit code 1, even when
    // nothing else remains.
    const bool remains = pass.somethingRemains() || !pass.refused.isEmpty();
    // Needs both conditions: after a pass that sent everything nothing remains either, but the
    // strips' own lines have already said so.
    if (handled.isEmpty() && !remains)
        print(QStringLiteral("nothing pending"));
    return remains ? 1 : 0;
}

} // namespace

const CommandHelp uploadHelp{
    .name = "upload",
    .arguments = "ORDER_FOLDER [--service URL] [--timeout SECONDS]",
    .summary = "send the strips whose upload failed; exit 1 while some remain",
};

int runUploadCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("Booth service base address."),
                                           QStringLiteral("URL"));
    // The default is given as text, so without --timeout the same value passes through the same
    // check below as a typed one.
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"), QStringLiteral("Seconds each strip's upload may take."),
        QStringLiteral("SECONDS"),
        QString::number(
            std::chrono::duration_cast<std::chrono::seconds>(photoUploadTimeout).count()));
    // Comes before parsing, since the parser is given no help option and would reject --help as
    // unknown.
    if (asksForHelp(arguments))
        return printHelp(uploadHelp, {serviceOption, timeoutOption});
    parser.addOptions({serviceOption, timeoutOption});
    parser.addPositionalArgument(QStringLiteral("ORDER_FOLDER"), QStringLiteral("Order folder."));
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral(
            "usage: fennictl upload ORDER_FOLDER [--service URL] [--timeout SECONDS]"));
    const QString orderFolder = parser.positionalArguments().constFirst();
    if (!QFileInfo(orderFolder).isDir())
        return fail(QStringLiteral("%1 is not a folder").arg(orderFolder));

    QUrl photoBaseUrl =
        builtInSettings(QCoreApplication::applicationDirPath() + QStringLiteral("/assets"))
            .photoBaseUrl;
    // The address is checked only when given; otherwise the one from the built-in settings stands.
    if (parser.isSet(serviceOption)) {
        const std::optional<QUrl> service = HttpGateway::webAddress(parser.value(serviceOption));
        if (!service)
            return fail(QStringLiteral("--service must be an http or https address"));
        photoBaseUrl = *service;
    }
    // Both ends are allowed: 1 and 3600 pass, 0 and 3601 are refused. The seconds turn into
    // milliseconds on the way into sendPending, 90 becoming 90000.
    const std::optional<qint64> timeoutSeconds = wholeSeconds(parser.value(timeoutOption), 1, 3600);
    if (!timeoutSeconds)
        return fail(QStringLiteral("--timeout must be a whole number of seconds from 1 to 3600"));

    // Lives here so that it outlasts the retrier, which is local to sendPending and works through
    // this pointer.
    QNetworkAccessManager network;
    return sendPending(&network, photoBaseUrl, orderFolder, std::chrono::seconds(*timeoutSeconds));
}
