#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

// Milliseconds since the clock started.
class VisitClock
{
public:
    VisitClock() { m_clock.start(); }
    double now() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    QElapsedTimer m_clock;
};

// The UI thread's scheduler figures in milliseconds: its time on a core, and its time ready to run
// but waiting for one while other threads had the cores. Zero where the kernel keeps none.
struct SchedulerTimes
{
    double onCore = 0;
    double waitingForCore = 0;
};

// A 1 ms timer on the UI thread: each turn's lateness is how long the thread was kept from it.
// Of that, the kiosk's own stall leaves out the time the thread waited for a core that another
// thread had (a build on the same machine); it keeps the time the thread worked or was blocked.
// Each turn goes to the sink as it comes; the probe keeps nothing, so it can run for hours.
class StallProbe
{
public:
    struct Turn
    {
        double late; // milliseconds past the turn's due time
        double own;  // the same less the time spent waiting for a core
        double busy; // the UI thread's time on a core since the last turn
        double at;   // on the clock, when the turn came
    };
    using Sink = std::function<void(const Turn &)>;

    // Must be created on the UI thread.
    StallProbe(const VisitClock &clock, Sink sink);
    ~StallProbe();
    StallProbe(const StallProbe &) = delete;
    StallProbe &operator=(const StallProbe &) = delete;

    // Turns are judged from the first one after start(): a pause in between is not a stall.
    void start();
    void stop();

private:
    void turn();

    const VisitClock &m_clock;
    Sink m_sink;
    QTimer m_timer;
    int m_schedstat;
    std::optional<std::pair<double, SchedulerTimes>> m_last;
};
