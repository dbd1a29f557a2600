#pragma once

#include "imaging/image_workers.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>
#include <utility>

// Keeps every picture worker busy from its making until release() (or its end): photo work
// handed over meanwhile waits behind it, so a test can let a capture series' last photo, and the
// strip composed after it, start exactly when it chooses.
class PictureWorkersHold
{
public:
    PictureWorkersHold() : m_workers(ImageWorkers::pool()->maxThreadCount())
    {
        // Queued before any later job: a worker that frees up takes one of these first.
        for (int worker = 0; worker < m_workers; ++worker)
            ImageWorkers::pool()->start([gate = m_gate] { gate->acquire(); });
    }
    ~PictureWorkersHold() { release(); }
    PictureWorkersHold(const PictureWorkersHold &) = delete;
    PictureWorkersHold &operator=(const PictureWorkersHold &) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate->release(m_workers);
    }

private:
    // Shared with the jobs, which may outlive the hold.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_workers;
    bool m_released = false;
};
