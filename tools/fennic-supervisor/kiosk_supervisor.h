#pragma once

#include "restart_policy.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <chrono>

class QLocalSocket;

struct SupervisorOptions
{
    QString kiosk; // the kiosk's program
    QStringList arguments;
    // A kiosk whose UI thread has not ticked for this long (from its start on) hangs.
    std::chrono::milliseconds silence{std::chrono::seconds(30)};
    // How long a kiosk asked to close may take before it is killed.
    std::chrono::milliseconds closeGrace{std::chrono::seconds(10)};
    RestartTimings restarts;
};

// Runs the kiosk and starts it again when it ends without having chosen to: a crash, a fatal
// signal, an exit code other than the window close's, or a silence of its alive ticks (then it
// is killed first). Each restart is one log line with its cause; the kiosk learns the day's count
// and the last cause from its environment (health/supervision.h). After a crash loop the kiosk is
// started once more with what happened, which its booking form and heartbeat show; that run's
// end, like a deliberate one, ends the supervisor.
class KioskSupervisor : public QObject
{
    Q_OBJECT

public:
    explicit KioskSupervisor(SupervisorOptions options, QObject *parent = nullptr);
    ~KioskSupervisor() override;

    // Opens the channel and starts the kiosk; false, with `error` set, when the channel cannot
    // be opened.
    bool start(QString *error);
    // Ends the kiosk (its deliberate close, a kill after the grace), then the supervision.
    void stop();

signals:
    // The supervision is over: 0 after a deliberate end or stop(), 1 after restarts stopped.
    void finished(int exitCode);

private:
    void startKiosk();
    void kioskEnded(const QString &cause, bool deliberate);
    void kioskConnected();
    void readWords();
    void kioskSilent();
    void finish(int exitCode);
    void log(const QString &text) const;

    SupervisorOptions m_options;
    RestartPolicy m_policy;
    QLocalServer m_channel;
    QPointer<QProcess> m_kiosk;
    QPointer<QLocalSocket> m_kioskSocket;
    QByteArray m_received;
    QTimer m_silence;
    QTimer m_backOff;
    QTimer m_closeGrace;
    QElapsedTimer m_clock; // the steady time of the ends and the runs
    std::chrono::milliseconds m_runStartedAt{0};
    QString m_silenceCause;     // set when the supervisor killed a silent kiosk
    bool m_kioskEnding = false; // the kiosk said its end is its own choice
    bool m_stopping = false;
    QString m_restartsStopped; // what the last start shows; set once restarts stopped
    QDate m_countedDay;
    int m_restartsToday = 0;
    QString m_lastCause;
};
