/*
 * Plays a server that misbehaves on cue. Each accepted connection gets a script, the first one its
 * own and the later ones a shared one; its request is read at the script's pace until headers and
 * body are complete, then answered once, and the script's ending decides what becomes of the
 * connection. Everything is driven by socket signals and timers, so the peer's thread needs a
 * running event loop. Connection records stay until the peer is destroyed, even after their
 * sockets close, because the handlers hold pointers to them.
 */
#include "scripted_http_peer.h"

#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

constexpr std::chrono::milliseconds readTick(50);
constexpr qint64 chunkBytes = 8192;
constexpr qint64 queuedChunkBytes = 64 * 1024;

// The declared body length of a request whose headers end at `headerEnd`.
qint64 contentLength(const QByteArray &head)
{
    // Header names match in any case. Without the header the length is 0, so the request is
    // complete at the end of its headers.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

void setSocketOption(qintptr socket, int level, int option, const void *value, int size)
{
#ifdef Q_OS_WIN
    ::setsockopt(SOCKET(socket), level, option, static_cast<const char *>(value), size);
#else
    ::setsockopt(int(socket), level, option, value, socklen_t(size));
#endif
}

} // namespace

// The peer owns both this record and its socket.
struct ScriptedHttpPeer::Connection
{
    QTcpSocket *socket = nullptr;
    const Script *script = nullptr;
    QByteArray received;
    QTimer reader;  // paces a slow reader
    QTimer trickle; // paces a slow answer
    qint64 trickled = 0;
    bool answered = false;
    // Set before the peer closes or aborts, so that the disconnect that follows is not counted as
    // the client's.
    bool closing = false; // the peer ends the connection itself
};

ScriptedHttpPeer::ScriptedHttpPeer(Script script, QObject *parent)
    : ScriptedHttpPeer(script, script, parent)
{}

ScriptedHttpPeer::ScriptedHttpPeer(Script first, Script later, QObject *parent)
    : QObject(parent), m_script(std::move(first)), m_laterScript(std::move(later))
{
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("the scripted peer cannot listen");
    // Decided by the first script's rate alone, as the listening socket is set up before any
    // connection comes.
    if (m_script.readBytesPerSecond > 0) {
        // A small receive window and segments of a real network's size, taken over by the
        // accepted sockets: the sender's buffers then stay as small as on a real uplink (with
        // loopback's 64 KiB segments they would take a whole strip at once), so it sees its
        // bytes leave at the reader's pace.
        const int window = 4096;
        setSocketOption(m_server.socketDescriptor(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
#ifdef TCP_MAXSEG
        const int segment = 1024;
        setSocketOption(m_server.socketDescriptor(), IPPROTO_TCP, TCP_MAXSEG, &segment,
                        sizeof segment);
#endif
    }
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpPeer::accept);
}

ScriptedHttpPeer::~ScriptedHttpPeer()
{
    for (Connection *connection : std::as_const(m_connections)) {
        // The abort may report a disconnect at once, and its handler reads this flag; so the flag
        // comes first and the record is deleted last.
        connection->closing = true;
        connection->socket->abort();
        delete connection->socket;
        delete connection;
    }
}

QUrl ScriptedHttpPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void ScriptedHttpPeer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Takes the socket from the server, its parent until now; the peer's destructor deletes
        // it.
        socket->setParent(nullptr);
        auto *connection = new Connection;
        connection->socket = socket;
        connection->script = m_accepted++ == 0 ? &m_script : &m_laterScript;
        m_connections << connection;
        if (const qint64 rate = connection->script->readBytesPerSecond; rate > 0) {
            // 20000 bytes a second make 1000 per tick. A rate below 20 would round down to 0 and
            // never read, hence at least one byte.
            const qint64 perTick = std::max<qint64>(1, rate * readTick.count() / 1000);
            // Without this limit Qt would empty the system's buffer into its own, and the sender
            // would never be held back.
            socket->setReadBufferSize(perTick);
            connection->reader.setInterval(readTick);
            connect(&connection->reader, &QTimer::timeout, this,
                    [this, connection, perTick] { readFrom(*connection, perTick); });
            connection->reader.start();
        } else {
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, connection] { readFrom(*connection, -1); });
        }
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            if (!connection->closing)
                ++m_closedByClient;
        });
        // Room in the queue is the cue to refill it, which keeps the endless answer going without
        // a timer.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] {
            if (connection->script->ending == Ending::endlessChunks)
                sendMoreChunks(connection->socket);
        });
        // Set for every connection, but started only by the trickle ending.
        connection->trickle.setInterval(trickleTick);
        connect(&connection->trickle, &QTimer::timeout, this,
                [this, connection] { trickle(*connection); });
    }
}

void ScriptedHttpPeer::readFrom(Connection &connection, qint64 most)
{
    // One answer per connection: whatever the client sends afterwards is ignored.
    if (connection.answered)
        return;
    connection.received += most < 0 ? connection.socket->readAll() : connection.socket->read(most);
    const qsizetype headerEnd = connection.received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    // With the blank line found at 100 and a declared body of 50, the request is whole at 154
    // bytes.
    const qint64 whole = headerEnd + 4 + contentLength(connection.received.left(headerEnd));
    if (connection.received.size() < whole)
        return;
    ++m_requestsRead;
    connection.answered = true;
    connection.reader.stop();
    // The delayed call is dropped if the peer goes first, and the record lives as long as the
    // peer, so the reference holds. The client may have left meanwhile, hence the check of the
    // state.
    if (connection.script->answerAfter.count() > 0)
        QTimer::singleShot(connection.script->answerAfter, this, [this, &connection] {
            if (connection.socket->state() == QAbstractSocket::ConnectedState)
                answer(connection);
        });
    else
        answer(connection);
}

void ScriptedHttpPeer::answer(Connection &connection)
{
    QTcpSocket *socket = connection.socket;
    socket->write(connection.script->answer);
    // Hands the answer to the system now: a reset below would discard what Qt still had queued.
    socket->flush();
    switch (connection.script->ending) {
    case Ending::close:
        connection.closing = true;
        // Closes only after the queued bytes are written, unlike an abort.
        socket->disconnectFromHost();
        break;
    case Ending::reset: {
        connection.closing = true;
        // No lingering: the close sends a reset instead of a FIN.
        const struct linger noLinger = {1, 0};
        setSocketOption(socket->socketDescriptor(), SOL_SOCKET, SO_LINGER, &noLinger,
                        sizeof noLinger);
        socket->abort();
        break;
    }
    // The connection stays open with nothing more to come, so it is up to the client to give up.
    case Ending::silence:
        break;
    case Ending::endlessChunks:
        sendMoreChunks(socket);
        break;
    case Ending::trickle:
        connection.trickle.start();
        break;
    }
}

void ScriptedHttpPeer::trickle(Connection &connection)
{
    QTcpSocket *socket = connection.socket;
    const QByteArray &body = connection.script->trickledBody;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        connection.trickle.stop(); // the client has given up
        return;
    }
    // The last piece may be shorter: a body of 10 sent by 4 goes out as 4, 4 and 2. The count then
    // stands at 12, which is why the end is tested with "at least".
    socket->write(body.mid(connection.trickled, connection.script->trickleBytes));
    socket->flush();
    connection.trickled += connection.script->trickleBytes;
    if (connection.trickled >= body.size()) {
        connection.trickle.stop();
        connection.closing = true;
        socket->disconnectFromHost();
    }
}

// Tops up the queue and returns. No chunk of size zero is ever sent, so a client reading the
// chunked body never sees it end.
void ScriptedHttpPeer::sendMoreChunks(QTcpSocket *socket)
{
    // The chunk's size is written in hex, as chunked coding wants it: 8192 becomes "2000".
    static const QByteArray chunk =
        QByteArray::number(chunkBytes, 16) + "\r\n" + QByteArray(chunkBytes, 'x') + "\r\n";
    // The limit keeps memory bounded when the client reads slowly or not at all: eight chunks
    // waiting in Qt's queue end the loop. What the system accepts leaves that queue and makes room
    // for more.
    while (socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() < queuedChunkBytes) {
        socket->write(chunk);
        // Counts body bytes without the chunk framing, as they are queued and not as they arrive,
        // summed over all connections.
        m_endlessBytesSent += chunkBytes;
        socket->flush();
    }
}
