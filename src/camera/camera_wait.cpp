/*
 * Settles a wait with the first of event, time-out or device closing, then wakes the coroutine
 * through finished().
 */
#include "camera_wait.h"

#include "camera_device.h"

#include <qcorosignal.h>

CameraWait::CameraWait(CameraDevice *device, std::optional<std::chrono::milliseconds> timeout)
{
    connect(device, &CameraDevice::released, this, &CameraWait::close);
    connect(device, &QObject::destroyed, this, &CameraWait::close);
    if (timeout) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(Outcome::TimedOut); });
        m_timer.start(*timeout);
    }
}

QCoro::Task<CameraWait::Outcome> CameraWait::outcome()
{
    // The wait may be settled before it is awaited; finished() would not come again and the
    // coroutine would hang.
    if (!m_outcome)
        co_await qCoro(this, &CameraWait::finished);
    co_return m_closed ? Outcome::Closed : *m_outcome;
}

void CameraWait::close()
{
    // Set even when an outcome is already stored, which is how a late closing still overrides it.
    m_closed = true;
    finish(Outcome::Closed);
}

void CameraWait::finish(Outcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = outcome;
    m_timer.stop();
    emit finished();
}
