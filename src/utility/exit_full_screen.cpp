/*
 * Recognises a press in the page's top-right corner and shrinks the window, at once or after a
 * delay.
 */
#include "exit_full_screen.h"

#include "utility/log_categories.h"
#include "utility/window_manager.h"

#include <QTimer>

bool isInExitCorner(QPointF pressPosition, qreal pageWidth)
{
    // On a page 1920 wide, x from 1870 and y up to 50 count. The outer edges are not checked, so
    // the press must lie on the page.
    return pressPosition.x() >= pageWidth - exitCornerSize && pressPosition.y() <= exitCornerSize;
}

void resizeWindow(WindowManager &windowManager)
{
    // Read before anything changes: 1920 x 1080 gives the position (320, 180). A window narrower
    // than 1280 gets a negative x.
    const QRectF bounds = windowManager.bounds();
    if (bounds.isNull()) // the adapter has no window: nothing to change
        return;
    // Floating point on purpose: the adapter alone decides how to place a half pixel.
    const QPointF position((bounds.width() - ordinaryWindowSize.width()) / 2,
                           (bounds.height() - ordinaryWindowSize.height()) / 2);
    qCInfo(lcScreens).nospace() << "the window leaves full screen: " << bounds.width() << " x "
                                << bounds.height() << " becomes " << ordinaryWindowSize.width()
                                << " x " << ordinaryWindowSize.height() << " at (" << position.x()
                                << ", " << position.y() << ")";
    windowManager.setPosition(position);
    windowManager.setSize(ordinaryWindowSize);
}

void scheduleResizeWindow(WindowManager *windowManager, std::chrono::milliseconds delay)
{
    if (!windowManager)
        return;
    // As the timer's context, the window manager cancels the call when it is destroyed, so the
    // captured pointer is not used afterwards.
    QTimer::singleShot(delay, windowManager, [windowManager] { resizeWindow(*windowManager); });
}
