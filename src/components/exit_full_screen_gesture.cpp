/*
 * Turns a long press in the page's exit corner into a delayed change of the window: the position
 * is tested first, then the window manager is fetched through the AppContext and the resize is
 * scheduled.
 */
#include "exit_full_screen_gesture.h"

#include "app/app_context.h"
#include "utility/exit_full_screen.h"
#include "utility/log_categories.h"

#include <chrono>

ExitFullScreenGesture::ExitFullScreenGesture(QObject *parent)
    : QObject(parent), m_resizeDelay(int(resizeWindowDelay.count()))
{}

void ExitFullScreenGesture::setResizeDelay(int milliseconds)
{
    // An unchanged value emits nothing, so bindings on the property are not evaluated again.
    if (milliseconds == m_resizeDelay)
        return;
    m_resizeDelay = milliseconds;
    emit resizeDelayChanged();
}

void ExitFullScreenGesture::handleLongPress(QPointF pressPosition, qreal pageWidth)
{
    if (!isInExitCorner(pressPosition, pageWidth))
        return;
    // Looked up now rather than kept: the change belongs to the context, not to this page.
    AppContext *context = AppContext::of(this);
    if (!context) {
        qCWarning(lcScreens) << "a long press in the exit corner without an AppContext";
        return;
    }
    qCInfo(lcScreens) << "a long press in the exit corner: the window leaves full screen in"
                      << m_resizeDelay << "ms";
    // The delay is read here, so a later setResizeDelay affects only the next press.
    scheduleResizeWindow(context->windowManager(), std::chrono::milliseconds(m_resizeDelay));
}
