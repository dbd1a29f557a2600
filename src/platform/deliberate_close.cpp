#include "deliberate_close.h"

#include <QCoreApplication>

#ifdef _WIN32
#include <windows.h>
#endif

DeliberateCloseListener::DeliberateCloseListener(std::function<void()> heard)
    : m_heard(std::move(heard))
{
#ifdef _WIN32
    m_message = RegisterWindowMessageW(deliberateCloseMessageName);
#endif
    if (m_message != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

DeliberateCloseListener::~DeliberateCloseListener()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DeliberateCloseListener::nativeEventFilter(const QByteArray &eventType, void *message,
                                                qintptr *result)
{
#ifdef _WIN32
    // A message sent to a window reaches its window procedure as "windows_generic_MSG"; a posted
    // one passes the dispatcher first and comes here again from the window procedure.
    if (eventType != "windows_generic_MSG" || static_cast<MSG *>(message)->message != m_message)
        return false;
    m_heard();
    if (result)
        *result = 1;
    return true;
#else
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    Q_UNUSED(result)
    return false;
#endif
}
