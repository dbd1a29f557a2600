#include "image_workers.h"

#include <QThreadPool>

QThreadPool *ImageWorkers::pool()
{
    static QThreadPool *const workers = [] {
        auto *threads = new QThreadPool; // lives for the whole run
        threads->setExpiryTimeout(-1);
        // The three photos of a series, each processed at once (the strip follows on the last
        // one's thread). No more: each thread keeps buffers of a photo's size.
        threads->setMaxThreadCount(3);
        return threads;
    }();
    return workers;
}
