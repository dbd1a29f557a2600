#pragma once

#include <QByteArray>

// What the process holds, read from /proc/self and the C library.
struct ProcessReading
{
    double rssMiB = 0;  // VmRSS
    double heapMiB = 0; // malloc's blocks in use (small ones and those mapped on their own)
    int threads = 0;
    int files = 0;   // descriptors other than sockets: files, pipes, event and timer handles
    int sockets = 0; // connections to the booth service, the X server's
};

ProcessReading readProcess();

// Resident memory by mapping, largest first, as "name=MiB" words: what a MiB is spent on (the
// heap, anonymous mappings such as the QML engine's and the driver's, each library, fonts).
QByteArray residentParts(int largest);
