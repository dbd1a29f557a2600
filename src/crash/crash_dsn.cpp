/*
 * Takes the text of a DSN apart step by step and stops at the first part that does not fit, then
 * assembles the envelope address from the pieces.
 */
#include "crash_dsn.h"

#include "net/http_gateway.h"

#include <QRegularExpression>

std::optional<CrashDsn> CrashDsn::parse(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<CrashDsn> {
        if (error)
            *error = QStringLiteral("crash-report DSN is invalid: %1").arg(why);
        return std::nullopt;
    };

    const std::optional<QUrl> address = HttpGateway::webAddress(text);
    if (!address)
        return fail(QStringLiteral("expected an http(s) address"));
    const QUrl &url = *address;
    if (url.userName().isEmpty())
        return fail(QStringLiteral("the public key (user part) is missing"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("the host is missing"));

    const QString path = url.path();
    // Splits at the last slash: for a path of /prefix/42 the id is 42, and /prefix goes back in
    // front of /api/42/envelope/.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString projectId = path.mid(slash + 1);
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    // A path ending in a slash gives an empty id, which the pattern rejects because it needs at
    // least one digit.
    if (slash < 0 || !digits.match(projectId).hasMatch())
        return fail(QStringLiteral("the path must end in the numeric project id"));

    CrashDsn dsn;
    dsn.text = text;
    dsn.publicKey = url.userName();
    dsn.projectId = projectId;
    // Built from single parts rather than copied from url, which keeps the user name, a password
    // or a query out of the address.
    QUrl endpoint;
    endpoint.setScheme(url.scheme());
    endpoint.setHost(url.host());
    endpoint.setPort(url.port());
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + projectId +
                     QStringLiteral("/envelope/"));
    dsn.envelopeUrl = endpoint;
    return dsn;
}
