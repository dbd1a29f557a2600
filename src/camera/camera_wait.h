#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <qcorotask.h>

class CameraDevice;

// One wait of a camera device's coroutine: for an event of the camera, for a time-out, or for
// the end of the device. It lives in the coroutine's frame, not in the device, so it still ends
// when the device is released or destroyed meanwhile; the coroutine then reports a CameraError
// and does not touch the device again.
class CameraWait : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Ended,
        TimedOut,
        Closed
    };
    Q_ENUM(Outcome)

    // Without a time-out the wait lasts until end() or the device's release or destruction.
    explicit CameraWait(CameraDevice *device,
                        std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // The awaited event happened.
    void end() { finish(Outcome::Ended); }
    // True once the device was released or destroyed after the wait began.
    bool isClosed() const { return m_closed; }
    // Resumes, from the event loop, once the wait is over. A release or destruction before the
    // resumption makes it Closed whatever came first: the device is no longer the waiter's.
    QCoro::Task<Outcome> outcome();

signals:
    void finished();

private:
    void close();
    void finish(Outcome outcome);

    std::optional<Outcome> m_outcome;
    bool m_closed = false;
    QTimer m_timer;
};
