#pragma once

// Background work that must not keep the UI thread waiting for a core.
namespace ThreadPriority {

// Lowers the calling thread's scheduling priority a step below the process's other threads: on
// Linux a per-thread nice value (no privilege needed, and still a fair share of the cores on a
// busy machine), on Windows THREAD_PRIORITY_BELOW_NORMAL. Once per thread is enough; later calls
// do nothing.
void lowerThisThread();

} // namespace ThreadPriority
