#pragma once

// Caps the C library's heap arenas at two for the whole process, where the C library is glibc:
// each thread that allocates may otherwise get an arena of its own (up to eight per core), and
// the kiosk has many threads that allocate a little now and then (Qt's pools, the picture workers,
// with OpenGL through Mesa's llvmpipe one rasterizer per core). Each arena keeps the room freed in
// it, so their free room stays resident between guests. The kiosk's threads seldom allocate at
// once; two arenas are enough. Elsewhere (Windows' heap) this does nothing. Call it first, before
// any thread starts.
void limitMallocArenas();
