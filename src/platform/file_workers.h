#pragma once

#include <QtConcurrent>

class QThreadPool;

// The threads for the kiosk's own file work: the visit log's and the upload queue's appends,
// the hot-folder copies, the event's downloads written to disk, the looks at a folder. Not Qt's
// global pool: Qt's raster engine splits each large fill and blend of a frame across that pool
// and the UI thread waits for the pieces, so a file job there waiting on the disk (an fsync
// takes tens of milliseconds) would hold a frame up with it, on a two-core PC most of all.
namespace FileWorkers {

QThreadPool *pool();

// Runs `job` on a file worker.
template <typename Job> auto run(Job job)
{
    return QtConcurrent::run(pool(), std::move(job));
}

} // namespace FileWorkers
