#pragma once

#include <QString>
#include <chrono>

// An exclusive lock on a whole file: flock() on POSIX, LockFileEx() on Windows. The lock dies
// with the process, so a crashed kiosk never leaves a box locked.
class FileLock
{
public:
    FileLock() = default;
    virtual ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Creates the file if needed and locks it, without waiting; the file is never followed if it
    // is a link and never emptied. False with `error` (when given) set when another holder has it
    // or the file cannot be opened.
    [[nodiscard]] bool acquire(const QString &path, QString *error);
    // The same, waiting up to `wait` while another holder has the lock. Any other failure (the
    // file cannot be opened, a folder or a link is in its place) is final and ends it at once.
    [[nodiscard]] bool acquire(const QString &path, std::chrono::milliseconds wait, QString *error);
    // Deletes the file while still holding it, then unlocks and closes it. Nothing when not held.
    void removeAndRelease();
    // Unlocks and closes the file; it stays on disk.
    void release();
    bool isHeld() const { return m_handle != invalidHandle; }

    // Whether someone holds the lock of the file at `path`, found out by taking it and letting
    // go at once. Creates nothing and follows no link.
    static bool isTaken(const QString &path);

protected:
    // Called between opening the file and locking it, when another holder can still delete it.
    virtual void beforeLocking() {}

private:
    enum class Attempt
    {
        locked,
        heldByAnother,
        failed
    };
    Attempt tryAcquire(const QString &path, QString *error);

#ifdef _WIN32
    using Handle = void *;
    static inline Handle const invalidHandle = reinterpret_cast<void *>(-1);
#else
    using Handle = int;
    static constexpr Handle invalidHandle = -1;
#endif
    Handle m_handle = invalidHandle;
    QString m_path;
};
