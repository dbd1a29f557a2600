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

    static std::optional<CrashDsn> parse(const QString &text, QString *error);
};
