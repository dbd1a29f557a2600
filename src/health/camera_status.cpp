/*
 * Records how the latest tries to reach a camera ended and signals when presence, name or error
 * differ. Each report ends in set(), which alone emits changed(). A failure or an empty listing
 * marks the camera as away only once one has opened, and the next opening counts as a single
 * return.
 */
#include "camera_status.h"

CameraStatus::CameraStatus(QObject *parent, std::function<QDate()> today)
    : QObject(parent), m_today(std::move(today))
{}

int CameraStatus::reconnectsToday() const
{
    return m_reconnectDay == m_today() ? m_reconnects : 0;
}

void CameraStatus::opened(const QString &name, const QString &kind)
{
    if (m_everOpened && m_away) {
        const QDate today = m_today();
        // Two returns yesterday and one today give 1, not 3.
        m_reconnects = m_reconnectDay == today ? m_reconnects + 1 : 1;
        m_reconnectDay = today;
    }
    m_everOpened = true;
    m_away = false;
    // A new camera's readings are its own, none of the one before.
    if (m_model != name || (!kind.isEmpty() && m_kind != kind))
        m_readings = {};
    m_model = name;
    if (!kind.isEmpty())
        m_kind = kind;
    set(true, name, QString());
}

void CameraStatus::failed(const QString &name, const QString &error)
{
    m_away = m_everOpened;
    set(false, name, error);
}

void CameraStatus::pictureFailed(const QString &name, const QString &error)
{
    set(true, name, error);
}

void CameraStatus::noneListed()
{
    m_away = m_everOpened;
    // The last failure stays: it may tell why the camera went away.
    set(false, QString(), m_lastError);
}

void CameraStatus::set(bool present, const QString &name, const QString &lastError)
{
    if (m_present == present && m_name == name && m_lastError == lastError)
        return;
    // Stored before the signal, so that a slot reads the new values.
    m_present = present;
    m_name = name;
    m_lastError = lastError;
    emit changed();
}
