#pragma once

#include <chrono>

// The waits of a capture series. The defaults are the kiosk's; tests run the same series with
// shorter ones.
struct CaptureTimings
{
    std::chrono::milliseconds getReady{3000};      // "Get ready!" before the first countdown
    std::chrono::milliseconds pause{500};          // then the preview alone
    std::chrono::milliseconds firstTick{800};      // one step of the first photo's countdown
    std::chrono::milliseconds betweenPhotos{1000}; // preview alone before a later countdown
    std::chrono::milliseconds laterTick{600};      // one step of a later photo's countdown
    std::chrono::milliseconds flashRise{100};      // the flash rises in it and falls in as much
    std::chrono::milliseconds messageBar{4000};    // how long a message stays
    std::chrono::milliseconds cameraRetry{5000};   // the next try to open a missing camera
};
