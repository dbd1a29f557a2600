#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

// The reference booth service as a child process on 127.0.0.1 with a free port, or with `port`
// (a service started again where the kiosk already knows it); stopped when this object goes.
class BoothServiceProcess
{
public:
    BoothServiceProcess(const QString &binary, const QStringList &arguments, quint16 port = 0);
    ~BoothServiceProcess();

    bool isRunning() const { return m_url.isValid(); }
    QUrl url(const QString &path = QString()) const;
    QString errorOutput() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QUrl m_url;
};
