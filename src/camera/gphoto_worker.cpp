#include "gphoto_worker.h"

#include "camera/live_view_frame.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic_int threadsRunning{0};

// A camera that is busy answers an empty frame: asked again a little later.
constexpr auto busyPause = std::chrono::milliseconds(30);

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

struct GphotoWorker::State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedJob> jobs;
    Abandoned abandoned{false};
    std::function<void()> newsArrived; // cleared when the owner lets go
    bool told = false;                 // the owner was told of the news and has not taken it

    QSize liveViewSize; // empty: off
    std::chrono::milliseconds liveViewBound{0};
    bool liveViewEnded = false; // for this connection
    LiveViewNews news;
    quint64 received = 0;
    quint64 dropped = 0;

    std::atomic<qint64> deadline{0}; // of the call in progress, steady milliseconds; 0: none
    QPromise<void> finished;

    // With the lock held.
    void tell()
    {
        if (!told && newsArrived) {
            told = true;
            newsArrived();
        }
    }
};

GphotoWorker::GphotoWorker(std::function<void()> newsArrived) : m_state(std::make_shared<State>())
{
    m_state->newsArrived = std::move(newsArrived);
    m_state->finished.start();
    ++threadsRunning;
    std::thread(&GphotoWorker::serve, m_state).detach();
}

GphotoWorker::~GphotoWorker()
{
    std::lock_guard lock(m_state->mutex);
    m_state->abandoned = true;
    m_state->newsArrived = nullptr;
    m_state->jobs.clear(); // their futures are cancelled
    m_state->wake.notify_all();
}

void GphotoWorker::post(std::chrono::milliseconds bound, Job job, Waiting waiting)
{
    std::lock_guard lock(m_state->mutex);
    m_state->jobs.push_back({bound, std::move(job), waiting});
    m_state->wake.notify_all();
}

void GphotoWorker::setLiveView(QSize size, std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_state->mutex);
    m_state->liveViewSize = size;
    m_state->liveViewBound = bound;
    m_state->wake.notify_all();
}

GphotoWorker::LiveViewNews GphotoWorker::takeNews()
{
    std::lock_guard lock(m_state->mutex);
    m_state->told = false;
    return std::exchange(m_state->news, {});
}

quint64 GphotoWorker::framesReceived() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->received;
}

quint64 GphotoWorker::framesDropped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->dropped;
}

bool GphotoWorker::overdue() const
{
    const qint64 deadline = m_state->deadline;
    return deadline != 0 && nowMs() > deadline;
}

QFuture<void> GphotoWorker::finished() const
{
    return m_state->finished.future();
}

int GphotoWorker::runningThreads()
{
    return threadsRunning;
}

void GphotoWorker::serve(std::shared_ptr<State> state)
{
    {
        GphotoSession session;
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] {
                return state->abandoned || !state->jobs.empty() ||
                       (session.isOpen() && state->liveViewSize.isValid() && !state->liveViewEnded);
            });
            if (state->abandoned)
                break;
            if (!state->jobs.empty()) {
                auto [bound, job, waiting] = std::move(state->jobs.front());
                state->jobs.pop_front();
                state->deadline = nowMs() + bound.count();
                lock.unlock();
                job(session, state->abandoned);
                state->deadline = 0;
                lock.lock();
                continue;
            }
            lock.unlock();
            fetchFrame(session, *state);
            lock.lock();
        }
        lock.unlock();
        state->jobs.clear();
        state->deadline = 0;
    } // the session closes the camera
    state->finished.finish();
    --threadsRunning;
}

void GphotoWorker::fetchFrame(GphotoSession &session, State &state)
{
    QSize size;
    {
        std::lock_guard lock(state.mutex);
        size = state.liveViewSize;
        state.deadline = nowMs() + state.liveViewBound.count();
    }
    const GphotoAnswer answer = session.preview();
    const auto arrived =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    state.deadline = 0;
    bool jobWaiting = false;
    {
        std::lock_guard lock(state.mutex);
        jobWaiting = std::any_of(state.jobs.begin(), state.jobs.end(), [](const QueuedJob &job) {
            return job.waiting == Waiting::beforeTheFrame;
        });
    }
    // A picture asked for meanwhile goes first: the shutter waits for no decode. The frame is
    // let go of, as one the owner had no time for.
    std::optional<QVideoFrame> frame;
    if (answer.ok() && !answer.data.isEmpty() && !jobWaiting)
        frame = LiveViewFrame::decode(answer.data, size);
    if (frame)
        frame->setStartTime(arrived.count());

    std::unique_lock lock(state.mutex);
    if (!answer.ok()) {
        state.liveViewEnded = true;
        state.news.failure = answer;
        state.tell();
        return;
    }
    if (jobWaiting && !answer.data.isEmpty()) {
        ++state.received;
        ++state.dropped;
        return;
    }
    if (!frame) { // busy, or a frame that does not decode: the next one may
        state.wake.wait_for(lock, busyPause,
                            [&] { return state.abandoned || !state.jobs.empty(); });
        return;
    }
    ++state.received;
    if (state.news.frame)
        ++state.dropped; // the owner had not shown the one before: only the newest is kept
    state.news.frame = std::move(frame);
    state.tell();
}
