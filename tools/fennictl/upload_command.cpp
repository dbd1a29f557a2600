#include "upload_command.h"

#include "booth_service/upload_retrier.h"
#include "built_in_settings.h"
#include "platform/http_gateway.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <cstdio>
#include <qcorotask.h>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "fennictl upload: %s\n", qUtf8Printable(message));
    return 1;
}

void print(const QString &line)
{
    std::printf("%s\n", qUtf8Printable(line));
}

// The queue's names are plain names and its paths hold no control characters, so they print
// as they are.
QString described(const PendingUpload &entry)
{
    return QStringLiteral("%1 (event %2)").arg(entry.fileName, entry.eventId);
}

} // namespace

int runUploadCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("Booth service base address."),
                                           QStringLiteral("URL"));
    parser.addOption(serviceOption);
    parser.addPositionalArgument(QStringLiteral("ORDER_FOLDER"), QStringLiteral("Order folder."));
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("usage: fennictl upload ORDER_FOLDER [--service URL]"));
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

    // The kiosk's own pass over the queue, so a running kiosk and this command share it safely.
    QNetworkAccessManager network;
    UploadRetrier retrier(&network, photoBaseUrl);
    const UploadPass pass = QCoro::waitFor(retrier.sendPending(orderFolder));
    for (const PendingUpload &entry : pass.sent)
        print(QStringLiteral("sent ") + described(entry));
    for (const PendingUpload &entry : pass.dropped)
        print(QStringLiteral("dropped %1: the strip %2 is gone")
                  .arg(described(entry), entry.stripPath));
    for (const PendingUpload &entry : pass.remaining)
        print(QStringLiteral("pending %1: %2 failed attempts since %3")
                  .arg(described(entry))
                  .arg(entry.attempts)
                  .arg(entry.firstFailure.toString(Qt::ISODate)));
    if (pass.unreadBytes > 0)
        print(QStringLiteral("pending: %1 more bytes of the queue, for the next run")
                  .arg(pass.unreadBytes));
    if (!pass.error.isEmpty())
        return fail(pass.error);
    if (pass.sent.isEmpty() && pass.dropped.isEmpty() && !pass.somethingRemains())
        print(QStringLiteral("nothing pending"));
    return pass.somethingRemains() ? 1 : 0;
}
