#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// A crash-report DSN, scheme://PUBLIC_KEY@HOST[:PORT][/PREFIX]/PROJECT_ID, and the ingest
// endpoint it names.
struct CrashDsn
{
    QString text;
    QString publicKey;
    QString projectId;
    QUrl envelopeUrl; // scheme://HOST[:PORT][/PREFIX]/api/PROJECT_ID/envelope/

    // Nothing when the text is not a web address (HttpGateway::webAddress) with a public key,
    // a host and a numeric project id; then `error` (when given) says which.
    [[nodiscard]] static std::optional<CrashDsn> parse(const QString &text, QString *error);
};
