/*
 * Starts Xvfb in the constructor and stops it in the destructor, so the server lives as long as
 * the object. The constructor blocks while it tries one display number after another, and leaves
 * either m_display or m_error set; isRunning() looks at the former only.
 */
#include "xvfb_server.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

XvfbServer::XvfbServer()
{
    for (int number = 90; number < 140; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        // Either file marks the number as taken, even a lock file whose server is gone.
        if (QFileInfo::exists(socket) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        const QString display = QStringLiteral(":%1").arg(number);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("Xvfb"),
                        {display, QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        // A program that cannot be started would fail for the other numbers too, so the search
        // ends here.
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
            return;
        }
        // The server is ready once its socket is there.
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket) && m_process.state() == QProcess::Running &&
               !deadline.hasExpired())
            QThread::msleep(10);
        if (QFileInfo::exists(socket)) {
            m_display = display;
            return;
        }
        // The old process has to be gone before the same QProcess can start on the next number.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_error = QStringLiteral("no free X display from :90 to :139 for Xvfb");
}

XvfbServer::~XvfbServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    // Waits for the killed process to go; returns at once when it ended after terminate().
    m_process.waitForFinished(5000);
}
