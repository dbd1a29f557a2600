#pragma once

#include <QString>

// An exclusive lock on a whole file, taken without waiting: flock() on POSIX, LockFileEx() on
// Windows. The lock dies with the process, so a crashed kiosk never leaves a box locked.
class FileLock
{
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Creates or empties the file and locks it. False with `error` set when another process
    // holds it or the file cannot be opened.
    bool acquire(const QString &path, QString *error);
    // Unlocks and closes the file; it stays on disk.
    void release();
    bool isHeld() const { return m_handle != invalidHandle; }

private:
#ifdef _WIN32
    using Handle = void *;
    static inline Handle const invalidHandle = reinterpret_cast<void *>(-1);
#else
    using Handle = int;
    static constexpr Handle invalidHandle = -1;
#endif
    Handle m_handle = invalidHandle;
};
