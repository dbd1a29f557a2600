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
        // The lateness less the frames drawn on this thread meanwhile (see FrameDrawingClock):
        // what the kiosk's own work kept the thread from, where a render thread draws.
        double besideDrawing;
    };
    using Sink = std::function<void(const Turn &)>;
    // The milliseconds spent drawing frames on the UI thread so far.
    using DrawingTime = std::function<double()>;

    // Must be created on the UI thread. Without a drawing time, besideDrawing is the lateness.
    StallProbe(const VisitClock &clock, Sink sink, DrawingTime drawingTime = {});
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
    DrawingTime m_drawingTime;
    QTimer m_timer;
    int m_schedstat;
    struct Reading
    {
        double at;
        SchedulerTimes times;
        double drawn;
    };
    std::optional<Reading> m_last;
};
