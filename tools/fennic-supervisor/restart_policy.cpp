/*
 * Turns the end of a run into the wait before the next start, remembering the recent ends and the
 * next wait between calls.
 */
#include "restart_policy.h"

#include <algorithm>

std::optional<std::chrono::milliseconds> RestartPolicy::ended(std::chrono::milliseconds at,
                                                              std::chrono::milliseconds ran)
{
    m_recentEnds.append(at);
    m_recentEnds.removeIf(
        [&](std::chrono::milliseconds end) { return at - end >= m_timings.loopWindow; });
    if (m_recentEnds.size() >= m_timings.loopEnds)
        return std::nullopt;
    if (ran >= m_timings.steadyRun || m_nextBackOff.count() == 0)
        m_nextBackOff = m_timings.firstBackOff;
    const std::chrono::milliseconds wait = m_nextBackOff;
    // With the default timings, quick crashes wait 1, 2, 4 and 8 s; the fifth within the window
    // returns nothing.
    m_nextBackOff = std::min(m_nextBackOff * 2, m_timings.longestBackOff);
    return wait;
}
