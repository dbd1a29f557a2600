#include "camera_status.h"

void CameraStatus::opened(const QString &name)
{
    set(true, name, QString());
}

void CameraStatus::failed(const QString &name, const QString &error)
{
    set(false, name, error);
}

void CameraStatus::pictureFailed(const QString &name, const QString &error)
{
    set(true, name, error);
}

void CameraStatus::noneListed()
{
    // The last failure stays: it may tell why the camera went away.
    set(false, QString(), m_lastError);
}

void CameraStatus::set(bool present, const QString &name, const QString &lastError)
{
    if (m_present == present && m_name == name && m_lastError == lastError)
        return;
    m_present = present;
    m_name = name;
    m_lastError = lastError;
    emit changed();
}
