/*
 * Holds one attached window, moves and resizes it, and filters its events so that a handler can
 * refuse a close. Geometry calls go through leaveFullScreen() first and do nothing while no window
 * is attached. A close is passed to the handler together with the kind last announced.
 */
#include "window_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cmath>

WindowManager::WindowManager(QObject *parent) : QObject(parent) {}

bool WindowManager::ensureInitialized(QString *error)
{
    if (!QGuiApplication::primaryScreen()) {
        if (error)
            *error = QStringLiteral("no display is available (platform \"%1\")")
                         .arg(QGuiApplication::platformName());
        return false;
    }
    return true;
}

void WindowManager::attach(QWindow *window)
{
    // The filter leaves the old window first, so closes of a window no longer managed don't reach
    // the handler; null just detaches.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

QRectF WindowManager::bounds() const
{
    return m_window ? QRectF(m_window->geometry()) : QRectF();
}

void WindowManager::setPosition(const QPointF &topLeft)
{
    if (!m_window)
        return;
    leaveFullScreen();
    // Rounds to the nearest whole pixel, halves away from zero: 10.5 becomes 11, -10.5 becomes
    // -11.
    m_window->setPosition(std::lround(topLeft.x()), std::lround(topLeft.y()));
}

void WindowManager::setSize(const QSizeF &size)
{
    if (!m_window)
        return;
    leaveFullScreen();
    m_window->resize(int(std::lround(size.width())), int(std::lround(size.height())));
}

void WindowManager::leaveFullScreen()
{
    // A window manager keeps a full-screen (or maximised) window where it is and ignores a
    // new position or size: the window becomes an ordinary one first.
    if (m_window->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized))
        m_window->setWindowStates(Qt::WindowNoState);
}

bool WindowManager::eventFilter(QObject *watched, QEvent *event)
{
    // With no handler set, the close goes ahead.
    if (watched == m_window && event->type() == QEvent::Close && m_closeHandler &&
        !m_closeHandler(m_nextClose)) {
        // Ignoring the event refuses the close; returning true keeps it from the window itself.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
