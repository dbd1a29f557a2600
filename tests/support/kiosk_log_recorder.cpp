/*
 * Hooks the log's line observer to a list behind a mutex, so lines logged on other threads can be
 * read or cleared by the test.
 */
#include "kiosk_log_recorder.h"

#include "utility/kiosk_log.h"

KioskLogRecorder::KioskLogRecorder()
{
    KioskLog::setLineObserver([this](const QString &line) {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    });
}

KioskLogRecorder::~KioskLogRecorder()
{
    KioskLog::setLineObserver(nullptr);
}

QStringList KioskLogRecorder::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void KioskLogRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}
