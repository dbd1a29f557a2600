#include "image_workers.h"

#include <QThreadPool>

QThreadPool *ImageWorkers::pool()
{
    static QThreadPool *const workers = [] {
        auto *threads = new QThreadPool; // lives for the whole run
        threads->setExpiryTimeout(-1);
        // Three photos of a series may be processed at once, and no more threads than that: each
        // keeps its buffers for the whole run, and a strip landing on yet another idle thread of
        // a larger pool would leave one more set behind on a machine with many cores.
        threads->setMaxThreadCount(3);
        return threads;
    }();
    return workers;
}
