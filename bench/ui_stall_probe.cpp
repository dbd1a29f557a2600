/*
 * Measures how late a 1 ms timer fires on its thread and splits that lateness by the kernel's
 * scheduler figures and the drawing time, passing each turn to the sink.
 */
#include "ui_stall_probe.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reading at offset 0 lets one open descriptor give fresh figures at each turn; the kernel's
// nanoseconds become milliseconds.
SchedulerTimes schedulerTimes(int schedstat)
{
    char text[128] = {};
    unsigned long long onCore = 0, waiting = 0;
    if (schedstat < 0 || pread(schedstat, text, sizeof text - 1, 0) <= 0 ||
        std::sscanf(text, "%llu %llu", &onCore, &waiting) != 2)
        return {};
    return {double(onCore) / 1e6, double(waiting) / 1e6};
}

} // namespace

// thread-self is resolved at open(), so the descriptor stays with the creating thread.
StallProbe::StallProbe(const VisitClock &clock, Sink sink, DrawingTime drawingTime)
    : m_clock(clock), m_sink(std::move(sink)), m_drawingTime(std::move(drawingTime)),
      m_schedstat(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    m_timer.callOnTimeout([this] { turn(); });
}

StallProbe::~StallProbe()
{
    if (m_schedstat >= 0)
        close(m_schedstat);
}

void StallProbe::start()
{
    m_last.reset();
    m_timer.start();
}

void StallProbe::stop()
{
    m_timer.stop();
}

void StallProbe::turn()
{
    const double now = m_clock.now();
    const SchedulerTimes times = schedulerTimes(m_schedstat);
    const double drawn = m_drawingTime ? m_drawingTime() : 0;
    if (m_last) {
        // Turns at 10 and 18 ms are 7 ms late; with 3 ms spent waiting for a core, own is 4.
        const double late = std::max(0.0, now - m_last->at - 1);
        const double waiting = times.waitingForCore - m_last->times.waitingForCore;
        m_sink({.late = late,
                .own = std::max(0.0, late - waiting),
                .busy = times.onCore - m_last->times.onCore,
                .at = now,
                .besideDrawing = std::max(0.0, late - (drawn - m_last->drawn))});
    }
    m_last = Reading{now, times, drawn};
}
