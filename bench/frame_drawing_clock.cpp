/*
 * Times a window's frames from beforeRendering to frameSwapped, adding each duration to a running
 * total and to a longest value that takeLongest hands out and resets to zero.
 */
#include "frame_drawing_clock.h"

#include <QQuickWindow>
#include <algorithm>

FrameDrawingClock::FrameDrawingClock(QQuickWindow *window, const VisitClock &clock) : m_clock(clock)
{
    // Direct: on the drawing thread itself, as the frame starts and ends.
    connect(
        window, &QQuickWindow::beforeRendering, this, [this] { m_started = m_clock.now(); },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // -1 means no frame is open, so a swap without a recorded start adds nothing.
            if (m_started < 0)
                return;
            const double frame = m_clock.now() - m_started;
            m_total += frame;
            m_longest = std::max(m_longest, frame);
            m_started = -1;
        },
        Qt::DirectConnection);
}

double FrameDrawingClock::takeLongest()
{
    return std::exchange(m_longest, 0.0);
}
