#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <chrono>

class QTcpSocket;

// A raw HTTP peer on 127.0.0.1 for exchanges no well-behaved server has: it reads each request
// (its headers and a body of its Content-Length), as fast as it comes or at a set rate, sends the
// scripted answer bytes (at once or after a set delay) and ends the connection as the script
// says; it counts the connections the client ends first. It runs on the thread that
// makes it, so the test's event loop (e.g. QCoro::waitFor) drives it.
class ScriptedHttpPeer : public QObject
{
    Q_OBJECT

public:
    enum class Ending
    {
        close,         // the answer, then an orderly close (FIN)
        reset,         // the answer, then a reset (RST)
        silence,       // the answer, then nothing: the connection stays open
        endlessChunks, // the answer's headers, then chunks of a body that never ends
        trickle        // the answer, then `trickledBody` a few bytes at a time, then a close
    };
    struct Script
    {
        QByteArray answer;
        Ending ending = Ending::close;
        qint64 readBytesPerSecond = 0; // 0: each request is read as fast as it comes
        QByteArray trickledBody;       // with Ending::trickle
        qint64 trickleBytes = 1;       // sent every `trickleTick`
        // How long the answer waits once the request is read (a service that answers late).
        std::chrono::milliseconds answerAfter{0};
    };
    static constexpr std::chrono::milliseconds trickleTick{100};

    explicit ScriptedHttpPeer(Script script, QObject *parent = nullptr);
    // The first connection follows `first`, every later one `later` (a peer that misbehaves
    // once). The read rate is the first script's.
    ScriptedHttpPeer(Script first, Script later, QObject *parent = nullptr);
    ~ScriptedHttpPeer() override;

    QUrl url() const;
    int requestsRead() const { return m_requestsRead; }
    // The connections that the client ended (closed or aborted) before the peer did.
    int closedByClient() const { return m_closedByClient; }
    // The body bytes of the endless answers that the peer's socket took so far.
    qint64 endlessBytesSent() const { return m_endlessBytesSent; }

private:
    struct Connection;
    void accept();
    void readFrom(Connection &connection, qint64 most);
    void answer(Connection &connection);
    void sendMoreChunks(QTcpSocket *socket);
    void trickle(Connection &connection);

    Script m_script;
    Script m_laterScript;
    int m_accepted = 0;
    QTcpServer m_server;
    QList<Connection *> m_connections;
    int m_requestsRead = 0;
    int m_closedByClient = 0;
    qint64 m_endlessBytesSent = 0;
};
