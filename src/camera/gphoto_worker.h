#pragma once

#include "gphoto_session.h"

#include <QFuture>
#include <QPromise>
#include <QSize>
#include <QVideoFrame>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The thread of one camera: every libgphoto2 call of its session runs there, one at a time, jobs
// first and live-view frames in between while live view is on. The owner never waits for it: it
// learns of a call that overruns its bound from overdue(), and lets go of a thread stuck in
// libgphoto2 by destroying the worker. The thread then holds everything it uses (its session,
// its queue, the newest frame) by itself; when the stuck call returns at last, it touches
// nothing of its former owner, closes the camera, frees all of it and ends.
class GphotoWorker
{
public:
    // Whether the worker was let go of; a job checks it before it leaves anything behind.
    using Abandoned = std::atomic_bool;

    // Something for the owner: the newest decoded live-view frame, or why live view ended. A
    // frame's start time is when the camera gave it, in microseconds of std::chrono::steady_clock.
    struct LiveViewNews
    {
        std::optional<QVideoFrame> frame;
        std::optional<GphotoAnswer> failure;
    };

    // `newsArrived` runs on the worker's thread (with its lock held, so it must only post) when
    // news comes that the owner has not been told of yet; never after the worker is destroyed.
    explicit GphotoWorker(std::function<void()> newsArrived);
    ~GphotoWorker();
    GphotoWorker(const GphotoWorker &) = delete;
    GphotoWorker &operator=(const GphotoWorker &) = delete;

    // Whether a job waiting lets the live-view frame in flight go undecoded: a picture does, so
    // that the shutter waits for no decode; a reading that nobody waits for does not.
    enum class Waiting
    {
        beforeTheFrame,
        afterTheFrame
    };

    // Runs `job` on the worker's thread, bounded by `bound` from the moment it starts. The future
    // is cancelled if the worker is destroyed before it ran.
    template <typename Result>
    QFuture<Result> run(std::chrono::milliseconds bound,
                        std::function<Result(GphotoSession &, const Abandoned &)> job,
                        Waiting waiting = Waiting::beforeTheFrame)
    {
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        post(
            bound,
            [promise, job = std::move(job)](GphotoSession &session, const Abandoned &abandoned) {
                promise->addResult(job(session, abandoned));
                promise->finish();
            },
            waiting);
        return future;
    }

    // Live view on, its frames fitted into `size` with each frame's fetch bounded by `bound`;
    // an empty size turns it off.
    void setLiveView(QSize size, std::chrono::milliseconds bound);
    LiveViewNews takeNews();
    quint64 framesReceived() const;
    quint64 framesDropped() const;

    // A call has run past its bound.
    bool overdue() const;
    // Ends when the thread has closed the camera and ended.
    QFuture<void> finished() const;

    // The worker threads still running, those let go of included.
    static int runningThreads();

private:
    struct State;
    using Job = std::function<void(GphotoSession &, const Abandoned &)>;
    struct QueuedJob
    {
        std::chrono::milliseconds bound;
        Job job;
        Waiting waiting;
    };
    void post(std::chrono::milliseconds bound, Job job, Waiting waiting);
    static void serve(std::shared_ptr<State> state);
    static void fetchFrame(GphotoSession &session, State &state);

    std::shared_ptr<State> m_state;
};
