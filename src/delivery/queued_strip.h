#pragma once

#include "delivery/upload_queue.h"

#include <QFile>
#include <QString>
#include <memory>

// A queue entry's strip, opened for its upload, or why it is not sent.
struct QueuedStrip
{
    std::unique_ptr<QFile> file; // open for reading; empty when the strip is not sent
    bool gone = false;           // nothing at the strip's path: the strip was deleted
    QString refusal;             // why the line may never be sent
    QString unavailable;         // why the strip cannot be read now (rights, a busy disk)
};

// Opens the strip of an entry of the order folder's queue. The queue file is outside data, so
// only what the kiosk itself queues is ever read: a regular file, with no other name, at
// <order folder>/<yyMMdd>/strip_photos/<file name>, reached from the order folder without
// following a link. The entry's path must end in those three steps and hold no "." or "..";
// what comes before them is the order folder as the caller names it (an operator may spell it
// otherwise than the kiosk did). Anything else (another folder, a link at the strip or at one of
// its folders, a device, a second name) is refused, so no line can make the kiosk publish
// another file.
QueuedStrip openQueuedStrip(const QString &orderFolder, const PendingUpload &entry);
