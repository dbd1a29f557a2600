#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <chrono>

// The kiosk's end of the supervisor's channel (see health/supervision.h). Create it on the UI
// thread: its tick comes from that thread's event loop, so a UI thread that hangs falls silent,
// while a long wait elsewhere (a booking, a download on a worker) never does.
//
// Nothing here waits: words are handed to the socket, which writes them when the supervisor
// takes them. A supervisor that stops reading costs at most a few words of memory: a tick is
// dropped while an earlier word is still unsent (the supervisor sees the silence anyway).
class SupervisorLink : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxUnsentBytes = 64;

    explicit SupervisorLink(const QString &channel,
                            std::chrono::milliseconds every = std::chrono::seconds(1),
                            QObject *parent = nullptr);

    // From now on the kiosk's end is its own choice (an installer has been started or announced
    // its close): the supervisor does not start it again, however it ends.
    void tellEnding();
    // Bytes handed to the socket and not yet written to the supervisor.
    qint64 unsentBytes() const { return m_socket.bytesToWrite(); }
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }

signals:
    // The supervisor asks the kiosk to close its window, deliberately.
    void closeRequested();

private:
    void tick();
    void readWords();

    QLocalSocket m_socket;
    QTimer m_ticks;
    QByteArray m_received;
    bool m_ending = false;
};
