#pragma once

#include <QList>
#include <chrono>
#include <optional>

// When the supervisor starts the kiosk again after an end it did not choose.
struct RestartTimings
{
    // The wait before the first restart, doubled for each one after, up to the longest.
    std::chrono::milliseconds firstBackOff{1000};
    std::chrono::milliseconds longestBackOff{60000};
    // A run at least this long was a working kiosk: the next wait is the first again.
    std::chrono::milliseconds steadyRun{std::chrono::minutes(10)};
    // This many ends within the window are a crash loop: restarting stops.
    int loopEnds = 5;
    std::chrono::milliseconds loopWindow{std::chrono::minutes(10)};
};

class RestartPolicy
{
public:
    explicit RestartPolicy(RestartTimings timings) : m_timings(timings) {}

    // A run of `ran` ended at `at` (a steady clock's time): the wait before the next start, or
    // nothing when this end completes a crash loop.
    std::optional<std::chrono::milliseconds> ended(std::chrono::milliseconds at,
                                                   std::chrono::milliseconds ran);
    const RestartTimings &timings() const { return m_timings; }

private:
    RestartTimings m_timings;
    std::chrono::milliseconds m_nextBackOff{0};
    QList<std::chrono::milliseconds> m_recentEnds;
};
