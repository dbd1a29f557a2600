/*
 * Keeps one kiosk process running from the event loop, steered by its signals, a local socket and
 * three single-shot timers. startKiosk() passes the channel's name and the restart history in the
 * environment; the kiosk connects back, and its words restart the silence timer or announce a
 * chosen end. An end, whether exit, crash, kill or failed start, comes to kioskEnded(), which
 * finishes, starts the kiosk at once or arms the back-off timer that leads to startKiosk() again.
 * m_kiosk is null between runs, and once m_stopping is set no new run begins.
 */
#include "kiosk_supervisor.h"

#include "health/supervision.h"
#include "kiosk_end.h"
#include "utility/kiosk_log.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QRandomGenerator>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

using namespace std::chrono;

namespace {

// "0.5 s", "30 s", "10 min".
QString inSeconds(milliseconds duration)
{
    // Minutes are used only for whole ones from two up: 600 s reads "10 min", but 60 s and 150 s
    // stay in seconds.
    if (duration >= minutes(2) && duration % minutes(1) == milliseconds(0))
        return QString::number(duration_cast<minutes>(duration).count()) + QStringLiteral(" min");
    return QString::number(double(duration.count()) / 1000.0, 'g', 4) + QStringLiteral(" s");
}

} // namespace

KioskSupervisor::KioskSupervisor(SupervisorOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_policy(m_options.restarts)
{
    m_clock.start();
    m_silence.setSingleShot(true);
    m_silence.callOnTimeout(this, &KioskSupervisor::kioskSilent);
    m_backOff.setSingleShot(true);
    m_backOff.callOnTimeout(this, &KioskSupervisor::startKiosk);
    m_closeGrace.setSingleShot(true);
    m_closeGrace.callOnTimeout(this, [this] {
        if (!m_kiosk)
            return;
        log(QStringLiteral("the kiosk did not close within %1: killed")
                .arg(inSeconds(m_options.closeGrace)));
        // The kill ends in the finished signal, and kioskEnded() then closes the supervision.
        m_kiosk->kill();
    });
    connect(&m_channel, &QLocalServer::newConnection, this, &KioskSupervisor::kioskConnected);
}

KioskSupervisor::~KioskSupervisor()
{
    // The kiosk never outlives its supervisor unseen.
    if (m_kiosk && m_kiosk->state() != QProcess::NotRunning) {
        m_kiosk->kill();
        m_kiosk->waitForFinished(5000);
    }
}

bool KioskSupervisor::start(QString *error)
{
    // A name of this run's own: a second supervisor, or a test's, never meets this one's kiosk.
    const QString name = QStringLiteral("fennic-supervisor-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 16);
    m_channel.setSocketOptions(QLocalServer::UserAccessOption);
    // The channel listens before the first start, as the kiosk gets its full name in the
    // environment and may connect at once.
    if (!m_channel.listen(name)) {
        *error = QStringLiteral("the kiosk's channel %1 did not open: %2")
                     .arg(name, m_channel.errorString());
        return false;
    }
    startKiosk();
    return true;
}

void KioskSupervisor::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // In the wait between two runs no process is left to report an end, so the pending start is
    // dropped and stop() finishes by itself.
    m_backOff.stop();
    if (!m_kiosk) {
        log(QStringLiteral("asked to end; no kiosk runs"));
        finish(0);
        return;
    }
    log(QStringLiteral("asked to end: the kiosk closes"));
    // A closing kiosk may stop ticking; from here only the grace timer bounds it.
    m_silence.stop();
    if (m_kioskSocket && m_kioskSocket->state() == QLocalSocket::ConnectedState)
        m_kioskSocket->write(Supervision::closeWord);
    else
        m_kiosk->terminate(); // a kiosk that has not connected yet
    m_closeGrace.start(m_options.closeGrace);
}

void KioskSupervisor::startKiosk()
{
    if (m_stopping)
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&environment](const char *name, const QString &value) {
        // An empty value removes the variable, so one inherited from the supervisor's own
        // environment does not reach the kiosk.
        if (value.isEmpty())
            environment.remove(QString::fromLatin1(name));
        else
            environment.insert(QString::fromLatin1(name), value);
    };
    set(Supervision::channelVariable, m_channel.fullServerName());
    set(Supervision::restartsTodayVariable, QString::number(m_restartsToday));
    set(Supervision::lastRestartVariable, m_lastCause);
    set(Supervision::restartsStoppedVariable, m_restartsStopped);

    auto *kiosk = new QProcess(this);
    m_kiosk = kiosk;
    m_kioskEnding = false;
    m_silenceCause.clear();
    kiosk->setProcessEnvironment(environment);
    kiosk->setProgram(m_options.kiosk);
    kiosk->setArguments(m_options.arguments);
    kiosk->setProcessChannelMode(QProcess::ForwardedChannels);
#ifdef Q_OS_LINUX
    // A terminal's Ctrl+C reaches the supervisor alone, which closes the kiosk deliberately; and
    // a supervisor that is killed takes the kiosk along, so a new one never meets an old kiosk.
    kiosk->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
#endif
    connect(kiosk, &QProcess::finished, this,
            [this, kiosk](int exitCode, QProcess::ExitStatus status) {
                if (kiosk != m_kiosk)
                    return;
                // A word written just before the end, still with the system: taken without waiting.
                if (m_kioskSocket)
                    m_kioskSocket->waitForReadyRead(0);
                // Read before the verdict below, since an ending word turns even a crash into a
                // deliberate end, while the exit code counts only for a normal exit of a kiosk not
                // killed for silence.
                readWords();
                const bool deliberate =
                    m_kioskEnding || (m_silenceCause.isEmpty() && status == QProcess::NormalExit &&
                                      exitCode == Supervision::deliberateExitCode);
                kioskEnded(m_silenceCause.isEmpty() ? describeKioskEnd(exitCode, status)
                                                    : m_silenceCause,
                           deliberate);
            });
    connect(kiosk, &QProcess::errorOccurred, this, [this, kiosk](QProcess::ProcessError error) {
        // A failed start brings no finished signal, so it is handled here; a crash brings both and
        // is left to the handler above, or it would be counted twice.
        if (kiosk == m_kiosk && error == QProcess::FailedToStart)
            kioskEnded(QStringLiteral("did not start: ") + kiosk->errorString(), false);
    });
    connect(kiosk, &QProcess::started, this, [this, kiosk] {
        log(QStringLiteral("started %1 (process %2)").arg(m_options.kiosk).arg(kiosk->processId()));
    });
    // Set before start(), which can report a failure at once: kioskEnded() then has this run's
    // start time and stops the timer.
    m_runStartedAt = milliseconds(m_clock.elapsed());
    m_silence.start(m_options.silence);
    kiosk->start();
}

void KioskSupervisor::kioskEnded(const QString &cause, bool deliberate)
{
    m_silence.stop();
    m_closeGrace.stop();
    // Deleted later because this can run inside the process's own signal.
    m_kiosk->deleteLater();
    m_kiosk = nullptr;
    if (m_kioskSocket)
        m_kioskSocket->abort();
    m_kioskSocket = nullptr;
    // Half a word from this run must not join the next run's first.
    m_received.clear();
    if (m_stopping) {
        log(QStringLiteral("the kiosk %1; the supervisor ends").arg(cause));
        finish(0);
        return;
    }
    if (deliberate) {
        log(QStringLiteral("the kiosk %1 after a deliberate close; the supervisor ends")
                .arg(cause));
        finish(0);
        return;
    }
    // Set already, so this was the extra run after the crash loop.
    if (!m_restartsStopped.isEmpty()) {
        log(QStringLiteral("the kiosk %1; restarts have stopped: the supervisor ends").arg(cause));
        finish(1);
        return;
    }
    const milliseconds now(m_clock.elapsed());
    const std::optional<milliseconds> wait = m_policy.ended(now, now - m_runStartedAt);
    if (!wait) {
        const RestartTimings &timings = m_policy.timings();
        m_restartsStopped = QStringLiteral("it ended %1 times within %2, the last time %3")
                                .arg(timings.loopEnds)
                                .arg(inSeconds(timings.loopWindow), cause);
        log(QStringLiteral("the kiosk %1: restarts stop, %2; it starts once more to show it")
                .arg(cause, m_restartsStopped));
        // Starts without a back-off; the day's count and the last cause stay as they were.
        startKiosk();
        return;
    }
    const QDate today = QDate::currentDate();
    // The first restart of a day counts from zero: after three on one day, the next day's first
    // logs "restart 1 today".
    if (today != m_countedDay) {
        m_countedDay = today;
        m_restartsToday = 0;
    }
    ++m_restartsToday;
    m_lastCause = cause;
    log(QStringLiteral("restart %1 today: the kiosk %2; it starts again in %3")
            .arg(m_restartsToday)
            .arg(cause, inSeconds(*wait)));
    m_backOff.start(*wait);
}

void KioskSupervisor::kioskConnected()
{
    while (QLocalSocket *socket = m_channel.nextPendingConnection()) {
        // Only the running kiosk speaks here: one that ended has no connection left to make.
        if (!m_kiosk || m_kioskSocket) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_kioskSocket = socket;
        socket->setParent(m_kiosk);
        connect(socket, &QLocalSocket::readyRead, this, &KioskSupervisor::readWords);
        // stop() came before this connection and could not send the word then.
        if (m_stopping)
            socket->write(Supervision::closeWord);
    }
}

void KioskSupervisor::readWords()
{
    if (!m_kioskSocket)
        return;
    m_received += m_kioskSocket->readAll();
    qsizetype end;
    // Bytes may arrive in pieces: of "ab\ncd" the word "ab\n" is taken, newline included, and "cd"
    // waits for more.
    while ((end = m_received.indexOf('\n')) >= 0) {
        const QByteArray word = m_received.left(end + 1);
        m_received.remove(0, end + 1);
        // After stop() a tick must not start the silence timer again.
        if (word == Supervision::aliveWord && !m_stopping)
            m_silence.start(m_options.silence);
        else if (word == Supervision::endingWord)
            m_kioskEnding = true;
    }
    if (m_received.size() > 64)
        m_received.clear(); // no word is that long
}

void KioskSupervisor::kioskSilent()
{
    if (!m_kiosk)
        return;
    // Told in the restart's line.
    m_silenceCause =
        QStringLiteral("hung (no alive tick for %1): killed").arg(inSeconds(m_options.silence));
    // The cause is set before the kill, so the finished handler reports the silence instead of the
    // signal.
    m_kiosk->kill();
}

void KioskSupervisor::finish(int exitCode)
{
    // The channel closes first, so whoever handles finished() meets no new connection.
    m_channel.close();
    emit finished(exitCode);
}

void KioskSupervisor::log(const QString &text) const
{
    KioskLog::line(QStringLiteral("Supervisor: ") + text);
}
