#pragma once

class QFileDevice;

// Flushes the file's written bytes to the disk itself (fsync / FlushFileBuffers), so that a
// power cut right after cannot take them back.
bool syncToDisk(QFileDevice &file);
