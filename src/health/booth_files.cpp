/*
 * Gathers what the booth's status needs from the disk, then copies it into that status.
 * readBoothFiles() does the file work and returns plain facts without touching a status;
 * applyBoothFiles() only copies those facts, so the two steps can run apart.
 */
#include "booth_files.h"

#include "delivery/upload_queue.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace {

// Free bytes for this user on the drive that holds `path`, or the nearest folder above it that
// exists; nothing when the drive does not say.
std::optional<qint64> freeBytes(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFileInfo place(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // Climbs until something exists, so a folder not made yet still gets its drive's figure; a
    // root is its own parent, which ends the loop.
    while (!place.exists() && place.path() != place.filePath())
        place = QFileInfo(place.path());
    const QStorageInfo drive(place.filePath());
    if (!drive.isValid() || !drive.isReady() || drive.bytesAvailable() < 0)
        return std::nullopt;
    return drive.bytesAvailable();
}

BoothStatus::Queue readQueue(const QString &orderFolder, const QDateTime &now)
{
    BoothStatus::Queue queue;
    if (orderFolder.isEmpty()) {
        queue.waiting = queue.refused = 0;
        return queue;
    }
    const UploadQueueContents contents = UploadQueue(orderFolder).read();
    if (!contents.ok())
        return queue;
    int waiting = 0, refused = 0;
    for (const PendingUpload &entry : contents.entries) {
        if (entry.isRefused()) {
            ++refused;
            continue;
        }
        ++waiting;
        // A failure time ahead of `now`, as after the clock was set back, counts as age 0. Waiting
        // entries aged 40 and 90 seconds give 90; refused ones never reach this line.
        const qint64 age = std::max<qint64>(0, entry.firstFailure.secsTo(now));
        queue.oldestAgeSeconds = std::max(queue.oldestAgeSeconds.value_or(0), age);
    }
    queue.waiting = waiting;
    queue.refused = refused;
    return queue;
}

} // namespace

BoothFileFacts readBoothFiles(const BoothFilePlaces &places, const QDateTime &now)
{
    BoothFileFacts facts;
    facts.queue = readQueue(places.orderFolder, now);
    facts.disk.ordersFreeBytes = freeBytes(places.ordersRoot);
    facts.disk.hotFolderFreeBytes = freeBytes(places.hotFolder);
    if (!places.dataFolder.isEmpty())
        facts.paper = PaperCount(places.dataFolder).read();
    return facts;
}

void applyBoothFiles(const BoothFileFacts &facts, BoothStatus &status)
{
    status.queue = facts.queue;
    status.disk = facts.disk;
    // Cleared before the early return, so a reused status keeps no old paper figures.
    status.paper = {};
    const PaperReading &paper = facts.paper;
    if (paper.state != PaperReading::State::counted)
        return;
    status.paper.roll = paper.roll;
    status.paper.printed = paper.printed;
    status.paper.left = paper.left();
    if (status.paper.left)
        status.paper.low = paper.isLow();
}
