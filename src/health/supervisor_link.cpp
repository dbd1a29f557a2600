#include "supervisor_link.h"

#include "health/supervision.h"
#include "utility/log_categories.h"

SupervisorLink::SupervisorLink(const QString &channel, std::chrono::milliseconds every,
                               QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QLocalSocket::readyRead, this, &SupervisorLink::readWords);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        qCWarning(lcSupervision).noquote()
            << "the supervisor's channel failed:" << m_socket.errorString();
    });
    m_ticks.callOnTimeout(this, &SupervisorLink::tick);
    m_ticks.start(every);
    m_socket.connectToServer(channel, QIODevice::ReadWrite);
    tick();
}

void SupervisorLink::tellEnding()
{
    if (m_ending)
        return;
    m_ending = true;
    // One word, whatever waits before it: the memory stays bounded.
    if (isConnected()) {
        m_socket.write(Supervision::endingWord);
        m_socket.flush(); // hands the socket what it takes now; never waits
    }
}

void SupervisorLink::tick()
{
    if (isConnected() &&
        m_socket.bytesToWrite() + qsizetype(sizeof Supervision::aliveWord) <= maxUnsentBytes)
        m_socket.write(Supervision::aliveWord);
}

void SupervisorLink::readWords()
{
    // Only short words come; a supervisor that sends more is not followed into memory.
    m_received += m_socket.read(maxUnsentBytes);
    qsizetype end;
    while ((end = m_received.indexOf('\n')) >= 0) {
        const QByteArray word = m_received.left(end + 1);
        m_received.remove(0, end + 1);
        if (word == Supervision::closeWord)
            emit closeRequested();
    }
    if (m_received.size() > maxUnsentBytes)
        m_received.clear();
    if (m_socket.bytesAvailable() > 0)
        QTimer::singleShot(0, this, &SupervisorLink::readWords);
}
