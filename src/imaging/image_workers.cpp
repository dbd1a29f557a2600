#include "image_workers.h"

#include <QThreadPool>
#include <algorithm>

QThreadPool *ImageWorkers::pool()
{
    static QThreadPool *const workers = [] {
        auto *threads = new QThreadPool; // lives for the whole run
        threads->setExpiryTimeout(-1);
        // Three photos of a series may be processed at once.
        threads->setMaxThreadCount(std::max(3, QThread::idealThreadCount()));
        return threads;
    }();
    return workers;
}
