#pragma once

#include "ui_stall_probe.h"

#include <QObject>

class QQuickWindow;

// The time a window's frames take to draw, summed: from the start of each frame's rendering to
// its swap, on the thread that draws them. Offscreen with the software renderer that is the UI
// thread, where a kiosk's render thread (Direct3D or OpenGL) would draw instead; the stall
// probe leaves it out to tell a frame being drawn from the kiosk's own work.
class FrameDrawingClock : public QObject
{
    Q_OBJECT

public:
    FrameDrawingClock(QQuickWindow *window, const VisitClock &clock);

    double total() const { return m_total; }
    // The longest frame since the last call.
    double takeLongest();

private:
    const VisitClock &m_clock;
    double m_started = -1;
    double m_total = 0;
    double m_longest = 0;
};
