#pragma once

class QThreadPool;

// The thread pool of the picture workers. Its threads never expire, so each keeps its decode
// buffer (and TurboJPEG instances) from one guest visit to the next.
namespace ImageWorkers {
QThreadPool *pool();
}
