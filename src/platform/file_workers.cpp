#include "file_workers.h"

#include <QThreadPool>

// Destroyed at the process's exit, which waits for its threads: a thread left idle there keeps
// a Windows process from ending under Wine.
Q_GLOBAL_STATIC(QThreadPool, fileWorkers)

QThreadPool *FileWorkers::pool()
{
    QThreadPool *workers = fileWorkers();
    // Jobs that mostly wait for the disk: a few at once, on any number of cores.
    workers->setMaxThreadCount(4);
    return workers;
}
