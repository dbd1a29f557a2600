#pragma once

#include "platform/thread_priority.h"

#include <QFuture>
#include <QtConcurrent>

class QThreadPool;

// The picture workers. Their threads never expire, so each keeps its decode buffer (and TurboJPEG
// instances) from one guest visit to the next, and they run a step below the UI thread's
// priority, so a frame of the countdown never waits for a core that a decode holds.
namespace ImageWorkers {

QThreadPool *pool();

// Runs `job(arguments...)` on a picture worker.
template <typename Job, typename... Arguments> auto run(Job job, Arguments... arguments)
{
    return QtConcurrent::run(pool(), [job, arguments...] {
        ThreadPriority::lowerThisThread();
        return job(arguments...);
    });
}

} // namespace ImageWorkers
