/*
 * Turns messages and errors into JSON envelopes, keeps errors as files in one folder and posts
 * them from there one after another. start() has to succeed first: it parses the DSN that decides
 * whether reports are sent, and publishes the object that the terminate hook writes through.
 * captureException() and the terminate hook go through queue(), while captureMessage() sends its
 * envelope straight from memory and leaves no file. A single sending pass runs at a time;
 * m_sending marks it, and m_sendAgain makes it list the folder once more.
 */
#include "crash_reporter.h"

#include "fatal_error_hooks.h"
#include "net/http_gateway.h"
#include "platform/durable_file.h"
#include "platform/temporary_files.h"
#include "utility/kiosk_log.h"
#include "utility/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <qcorosignal.h>

namespace {

// Set by start() and cleared by the same object's destructor. The terminate hook is a plain
// function pointer without a context argument, so it finds the reporter here.
CrashReporter *g_instance = nullptr;

// sendQueued() lists files by this ending, and the signal handler in fatal_error_hooks spells out
// the same one, so the two have to change together.
const QString reportSuffix = QStringLiteral(".envelope");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString levelName(CrashReporter::Level level)
{
    switch (level) {
    case CrashReporter::Level::Info:
        return QStringLiteral("info");
    case CrashReporter::Level::Error:
        return QStringLiteral("error");
    case CrashReporter::Level::Fatal:
        break;
    }
    return QStringLiteral("fatal");
}

// Runs in the terminate handler just before the process ends, so it only writes the file; sending
// is left to a later run's start().
void recordTerminate(const QString &type, const QString &message)
{
    if (g_instance)
        g_instance->queue(
            g_instance->envelope(CrashReporter::Level::Fatal, message, type, message));
}

// The ingest endpoint answers with an event id; a larger answer is not its own.
constexpr qint64 ingestAnswerLimit = 64 * 1024;

// 2xx: stored; 4xx other than 429: the service will never take it. Both end the report's life.
bool isFinal(int status)
{
    // For example, 200 and 400 are final, while 429, 503 and the 0 of a missing answer keep the
    // file for another pass.
    return (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
}

} // namespace

CrashReporter::CrashReporter(Options options, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(network)
{}

CrashReporter::~CrashReporter()
{
    // If another reporter has called start() since, the hooks and the pointer belong to that one
    // and must stay.
    if (g_instance == this) {
        FatalErrorHooks::uninstall();
        g_instance = nullptr;
    }
}

CrashReporter *CrashReporter::instance()
{
    return g_instance;
}

QString CrashReporter::defaultReportFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // An empty location must not turn into "/crash-reports" at the root of the file system.
    return data.isEmpty() ? QString() : data + QStringLiteral("/crash-reports");
}

bool CrashReporter::start(QString *error)
{
    // An empty DSN is a valid choice, but a malformed one fails the start before the folder is
    // created or a hook installed.
    if (!m_options.dsn.isEmpty()) {
        m_dsn = CrashDsn::parse(m_options.dsn, error);
        if (!m_dsn)
            return false;
    }
    const QString folder = m_options.reportFolder;
    // mkpath() also succeeds for a folder that already exists, hence the separate test that it can
    // be written.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) {
        if (error)
            *error = QStringLiteral("cannot write the crash-report folder \"%1\"").arg(folder);
        return false;
    }

    // What a reporter left half-written when its process died; a young one may be another
    // process's report being written right now.
    for (const QString &path : sweepStaleTemporaries(folder))
        KioskLog::line(QStringLiteral("Leftover temporary file deleted: ") + path);

    // Set before the hooks go in, because recordTerminate() drops its report while this is null.
    g_instance = this;
    m_started = true;
    FatalErrorHooks::install(folder, m_options.release.toUtf8(), recordTerminate);
    if (m_dsn) {
        sendQueuedInBackground(); // reports of an earlier run, a crash among them
    } else {
        KioskLog::line(QStringLiteral("Crash reports are kept in ") +
                       QDir::toNativeSeparators(folder));
    }
    return true;
}

QByteArray CrashReporter::envelope(Level level, const QString &message,
                                   const QString &exceptionType,
                                   const QString &exceptionValue) const
{
    const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
    QJsonObject header{{QStringLiteral("event_id"), eventId}};
    if (m_dsn) {
        header.insert(QStringLiteral("trace"),
                      QJsonObject{{QStringLiteral("public_key"), m_dsn->publicKey},
                                  {QStringLiteral("sample_rate"),
                                   QString::number(m_options.tracesSampleRate)}});
    }

    QJsonObject event{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), levelName(level)},
        {QStringLiteral("logger"), QStringLiteral("fennicapp")},
        {QStringLiteral("release"), m_options.release},
        {QStringLiteral("environment"), m_options.environment},
        {QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), message}}},
        {QStringLiteral("contexts"),
         QJsonObject{{QStringLiteral("os"),
                      QJsonObject{{QStringLiteral("name"), QSysInfo::productType()},
                                  {QStringLiteral("version"), QSysInfo::productVersion()}}}}},
    };
    if (!exceptionType.isEmpty()) {
        const QJsonObject value{{QStringLiteral("type"), exceptionType},
                                {QStringLiteral("value"), exceptionValue}};
        event.insert(QStringLiteral("exception"),
                     QJsonObject{{QStringLiteral("values"), QJsonArray{value}}});
    }

    // Serialised once, so that the length in the item header counts exactly the bytes sent: a
    // payload of 400 bytes gives 400, without the closing line feed. Compact JSON holds no line
    // breaks, which keeps each of the three parts on its own line.
    const QByteArray payload = compact(event);
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("event")},
                           {QStringLiteral("length"), payload.size()}};
    return compact(header) + '\n' + compact(item) + '\n' + payload + '\n';
}

QString CrashReporter::queue(const QByteArray &envelope) const
{
    // The time comes first so that sorting by name sends older reports first; the random id keeps
    // two reports of the same millisecond apart.
    const QString path = m_options.reportFolder + QStringLiteral("/report-") +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128) + reportSuffix;
    QString error;
    if (!replaceFile(path, envelope, true, &error)) {
        qCWarning(lcCrash) << "cannot write crash report" << path << error;
        return {};
    }
    return path;
}

QCoro::Task<> CrashReporter::captureMessage(QString message)
{
    // Without a DSN the message is dropped rather than queued, and a send that fails is not
    // repeated.
    if (!m_dsn)
        co_return;
    QCoro::Task<int> sending = send(envelope(Level::Info, message));
    co_await std::move(sending);
}

void CrashReporter::captureException(const QString &type, const QString &message)
{
    qCCritical(lcCrash) << "uncaught error:" << type << message;
    // On disk before sending starts, so the report survives a failed exchange or the end of the
    // process.
    const QString file = queue(envelope(Level::Error, message, type, message));
    if (!file.isEmpty() && m_dsn)
        sendQueuedInBackground();
}

QCoro::Task<> CrashReporter::flush()
{
    if (!m_dsn)
        co_return;
    // A running pass may have listed the folder before the newest report was written. It emits
    // queueIdle only after the extra round, so waiting for the signal covers that report too.
    if (m_sending) {
        m_sendAgain = true; // the running pass goes round once more
        co_await qCoro(this, &CrashReporter::queueIdle);
    } else {
        co_await sendQueued();
    }
}

void CrashReporter::sendQueuedInBackground()
{
    // The pointer is a parameter, not a capture: a coroutine copies its parameters into its own
    // frame, while captures would go with the lambda object at the end of this statement.
    [](QPointer<CrashReporter> self) -> QCoro::Task<> {
        if (self)
            co_await self->sendQueued();
    }(this);
}

QCoro::Task<> CrashReporter::sendQueued()
{
    // A second pass alongside the first would post the same files twice.
    if (m_sending) {
        m_sendAgain = true;
        co_return;
    }
    m_sending = true;
    QPointer<CrashReporter> self(this);
    do {
        // Cleared before the folder is listed, so a request arriving during the waits below sets
        // it again and brings another round.
        m_sendAgain = false;
        const QDir folder(m_options.reportFolder);
        const QStringList files =
            folder.entryList({QLatin1Char('*') + reportSuffix}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            const QString path = folder.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray envelope = file.readAll();
            // Closed before the wait, since Windows would refuse to remove a file that is still
            // open.
            file.close();
            const int status = co_await send(envelope);
            // The reporter may have been destroyed during the wait, so the guard is tested before
            // a member is used again; the file then stays queued.
            if (!self)
                co_return;
            if (isFinal(status)) {
                QFile::remove(path);
                emit reportSent(path);
            }
        }
    } while (m_sendAgain);
    // Cleared before the signal, so a slot that calls flush() from queueIdle starts a new pass
    // instead of waiting for this finished one.
    m_sending = false;
    emit queueIdle();
}

// Needs m_dsn to be set and does not test it; start(), captureMessage(), captureException() and
// flush() each check it before heading here.
QCoro::Task<int> CrashReporter::send(QByteArray envelope)
{
    QNetworkRequest request(m_dsn->envelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth",
                         "Sentry sentry_version=7, sentry_client=fennic-crash-reporter/1.0, "
                         "sentry_key=" +
                             m_dsn->publicKey.toUtf8());
    QCoro::Task<HttpAnswer> sending = HttpGateway::send(
        m_network, "POST", request, std::chrono::milliseconds(m_options.sendTimeoutMs),
        ingestAnswerLimit, std::move(envelope));
    const HttpAnswer answer = co_await std::move(sending);
    if (!answer.answered())
        qCWarning(lcCrash).noquote() << "crash report not sent:" << answer.failure;
    co_return answer.status;
}
