#pragma once

#include <QPointF>
#include <QSizeF>
#include <chrono>

class WindowManager;

// The operator's hidden way out of full screen: a long press in the top-right corner of a page
// turns the kiosk window, a moment later, into an ordinary window of a fixed size. There is no
// way back; opening the window full screen is the host's task.

// The corner that takes the long press, measured from the page's top-right corner.
inline constexpr qreal exitCornerSize = 50;
// The ordinary window the full-screen one becomes, in logical pixels.
inline constexpr QSizeF ordinaryWindowSize(1280, 720);
// From the recognised long press to the window change.
inline constexpr std::chrono::milliseconds resizeWindowDelay(3000);

// Whether a long press that started at `pressPosition` (relative to the page's top-left corner)
// lies in the corner of a page `pageWidth` wide. The corner's inner edges belong to it.
bool isInExitCorner(QPointF pressPosition, qreal pageWidth);

// Reads the window's size W x H, moves the window to ((W - 1280) / 2, (H - 720) / 2), then sets
// its size to 1280 x 720. The position comes from the window's own size, so a window that covers
// a screen with its top-left corner at the origin ends up centred on it. Without a window (empty
// bounds) nothing changes.
void resizeWindow(WindowManager &windowManager);

// Runs resizeWindow once, `delay` from now. The timer belongs to the window manager, not to the
// screen that asked: the change still happens when that screen is gone by then. Every call
// schedules a change of its own.
void scheduleResizeWindow(WindowManager *windowManager,
                          std::chrono::milliseconds delay = resizeWindowDelay);
