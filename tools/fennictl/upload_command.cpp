#include "upload_command.h"

#include "booth_service/photo_upload.h"
#include "booth_service/upload_queue.h"
#include "built_in_settings.h"
#include "platform/http_gateway.h"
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

QString uploadKey(const PendingUpload &entry)
{
    // Neither part holds a "/": both are plain names.
    return entry.eventId + QLatin1Char('/') + entry.fileName;
}

void printPending(const PendingUpload &entry, int attempts, const QString &note = {})
{
    print(QStringLiteral("pending %1: %2 failed attempts since %3%4")
              .arg(described(entry), QString::number(attempts),
                   entry.firstFailure.toString(Qt::ISODate), note));
}

// One pass over the queue, as the kiosk's own (UploadRetrier) makes it, so a running kiosk and
// this command share the queue safely: each strip is sent once, no lock is held while it goes,
// and the queue is changed under its lock afterwards, entries added meanwhile kept. Returns the
// exit code.
QCoro::Task<int> sendPending(QNetworkAccessManager *network, QUrl photoBaseUrl, QString orderFolder,
                             std::chrono::milliseconds timeout)
{
    const UploadQueue queue(orderFolder);
    const UploadQueueContents found = queue.read();
    for (const QString &problem : found.problems)
        std::fprintf(stderr, "fennictl upload: %s: %s\n", qUtf8Printable(queue.filePath()),
                     qUtf8Printable(problem));
    if (!found.ok())
        co_return fail(found.error);

    QSet<QString> handled, leaving, failed;
    for (const PendingUpload &entry : found.entries) {
        const QString key = uploadKey(entry);
        if (handled.contains(key))
            continue;
        handled.insert(key);
        if (!QFileInfo(entry.stripPath).isFile()) {
            print(QStringLiteral("dropped %1: the strip %2 is gone")
                      .arg(described(entry), entry.stripPath));
            leaving.insert(key);
            continue;
        }
        if (co_await putPhotoFile(network, photoBaseUrl, entry.eventId, entry.fileName,
                                  entry.stripPath, timeout)) {
            print(QStringLiteral("sent ") + described(entry));
            leaving.insert(key);
        } else {
            printPending(entry, std::min(entry.attempts + 1, UploadQueue::maxAttempts));
            failed.insert(key);
        }
    }

    const UploadQueueContents after = queue.update([&](QList<PendingUpload> &queued) {
        queued.removeIf(
            [&](const PendingUpload &entry) { return leaving.contains(uploadKey(entry)); });
        for (PendingUpload &entry : queued)
            if (failed.contains(uploadKey(entry)))
                entry.attempts = std::min(entry.attempts + 1, UploadQueue::maxAttempts);
    });
    if (!after.ok())
        co_return fail(QStringLiteral("cannot update the upload queue: ") + after.error);
    for (const PendingUpload &entry : after.entries)
        if (!handled.contains(uploadKey(entry)))
            printPending(entry, entry.attempts, QStringLiteral(" (queued while this ran)"));
    if (after.unreadBytes > 0)
        print(QStringLiteral("pending: %1 more bytes of the queue, for the next run")
                  .arg(after.unreadBytes));
    if (handled.isEmpty() && after.entries.isEmpty() && after.unreadBytes == 0)
        print(QStringLiteral("nothing pending"));
    co_return after.entries.isEmpty() && after.unreadBytes == 0 ? 0 : 1;
}

} // namespace

int runUploadCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("Booth service base address."),
                                           QStringLiteral("URL"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("timeout"), QStringLiteral("Seconds each strip's upload may take."),
        QStringLiteral("SECONDS"),
        QString::number(
            std::chrono::duration_cast<std::chrono::seconds>(photoUploadTimeout).count()));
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
    if (parser.isSet(serviceOption)) {
        const std::optional<QUrl> service = HttpGateway::webAddress(parser.value(serviceOption));
        if (!service)
            return fail(QStringLiteral("--service must be an http or https address"));
        photoBaseUrl = *service;
    }
    const std::optional<qint64> timeoutSeconds = wholeSeconds(parser.value(timeoutOption), 1, 3600);
    if (!timeoutSeconds)
        return fail(QStringLiteral("--timeout must be a whole number of seconds from 1 to 3600"));

    QNetworkAccessManager network;
    return QCoro::waitFor(
        sendPending(&network, photoBaseUrl, orderFolder, std::chrono::seconds(*timeoutSeconds)));
}
