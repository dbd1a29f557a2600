#include "booth_service_process.h"

BoothServiceProcess::BoothServiceProcess(const QString &binary, const QStringList &arguments,
                                         quint16 port)
{
    m_process.start(
        binary, arguments + QStringList{"--host", "127.0.0.1", "--port", QString::number(port)});
    // The first line on stdout names the address once the socket is listening. (Under Wine on a
    // busy machine a start has been seen to take over 20 s.)
    while (m_process.waitForReadyRead(60000) || m_process.canReadLine()) {
        if (!m_process.canReadLine())
            continue;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("listening on ")) {
            m_url = QUrl(QString::fromUtf8(line.mid(13)));
            return;
        }
    }
}

BoothServiceProcess::~BoothServiceProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QUrl BoothServiceProcess::url(const QString &path) const
{
    return m_url.resolved(QUrl(path));
}
