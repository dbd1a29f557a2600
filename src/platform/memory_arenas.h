#pragma once

// The C library's allocator gives each thread that allocates a heap of its own (up to eight per
// core with glibc). The picture workers' large, short-lived blocks fragment those heaps, and a
// kiosk that runs all day then holds far more resident memory than it uses. Capping the heaps
// keeps resident memory near what is in use, at no measurable cost in speed.
namespace MemoryArenas {

// Call first thing in main, before any thread starts. Does nothing where the C library has no
// such heaps to cap.
void limitForLongRuns();

} // namespace MemoryArenas
