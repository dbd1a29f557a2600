#include "file_workers.h"

#include <QThreadPool>

QThreadPool *FileWorkers::pool()
{
    static QThreadPool *const workers = [] {
        auto *threads = new QThreadPool; // lives for the whole run
        // Jobs that mostly wait for the disk: a few at once, on any number of cores.
        threads->setMaxThreadCount(4);
        return threads;
    }();
    return workers;
}
