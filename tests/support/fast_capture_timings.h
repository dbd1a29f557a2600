#pragma once

#include "camera/capture_timings.h"

// A whole capture series in well under a second, besides the photo workers: for tests and
// benchmarks that run whole visits.
inline CaptureTimings fastCaptureTimings()
{
    using namespace std::chrono_literals;
    return {.getReady = 30ms,
            .pause = 10ms,
            .firstTick = 20ms,
            .betweenPhotos = 30ms,
            .laterTick = 15ms,
            .flashRise = 20ms,
            .messageBar = 300ms,
            .cameraRetry = 50ms};
}
