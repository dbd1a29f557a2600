#pragma once

#include "crash_dsn.h"

#include <QObject>
#include <QString>
#include <optional>
#include <qcorotask.h>

class QNetworkAccessManager;

// The crash-report client. Every report is an envelope file in the report folder first; with a
// DSN set, queued files are POSTed to its ingest endpoint and deleted once accepted, so a report
// written by a crash goes out at the next start. Without a DSN the files stay on disk.
//
// Uncaught errors reach it through runDetached(), std::terminate and fatal signals; the last
// two are written from the failing process itself (see fatal_error_hooks).
class CrashReporter : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString dsn; // empty: reports stay local
        QString reportFolder;
        QString release; // e.g. "fennicapp@0.1.0"
        QString environment = QStringLiteral("production");
        double tracesSampleRate = 1.0;
        int sendTimeoutMs = 10000; // one report's whole exchange with the ingest endpoint
    };

    enum class Level
    {
        Info,
        Error,
        Fatal
    };

    CrashReporter(Options options, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~CrashReporter() override;

    // Checks the DSN, creates the report folder, deletes the stale temporaries that a report
    // being written when its process died left there (sweepStaleTemporaries), installs the
    // fatal-error hooks and becomes the process's reporter. Queued reports start going out. False
    // with `error` (when given) set on failure.
    [[nodiscard]] bool start(QString *error);
    bool isStarted() const { return m_started; }
    static CrashReporter *instance();

    // An informational event, e.g. "App launch". Sent only when a DSN is set; completes once
    // the service answered (or failed to).
    QCoro::Task<> captureMessage(QString message);
    // An error that nothing caught. Written to the report folder at once, then sent.
    void captureException(const QString &type, const QString &message);

    // Sends every queued report; completes when the queue has been tried once.
    QCoro::Task<> flush();

    QString reportFolder() const { return m_options.reportFolder; }
    // The application's own report folder: "crash-reports" in its local data folder, on Windows
    // %LOCALAPPDATA%\<organization>\<application>\crash-reports. Empty when the system names
    // no such folder.
    static QString defaultReportFolder();
    const std::optional<CrashDsn> &dsn() const { return m_dsn; }

    // One envelope: header line, item header line, event payload line.
    QByteArray envelope(Level level, const QString &message, const QString &exceptionType = {},
                        const QString &exceptionValue = {}) const;
    // Writes an envelope atomically as a new queued report; returns its path or "" on failure.
    QString queue(const QByteArray &envelope) const;

signals:
    void reportSent(const QString &file);
    void queueIdle();

private:
    void sendQueuedInBackground();
    QCoro::Task<> sendQueued();
    // The HTTP status of the ingest endpoint's answer (through HttpGateway), 0 when none came.
    QCoro::Task<int> send(QByteArray envelope);

    Options m_options;
    QNetworkAccessManager *m_network;
    std::optional<CrashDsn> m_dsn;
    bool m_started = false;
    bool m_sending = false;
    bool m_sendAgain = false;
};
