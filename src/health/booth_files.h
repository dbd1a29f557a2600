#pragma once

#include "health/booth_status.h"
#include "health/paper_count.h"

#include <QDateTime>
#include <QString>

// Where the parts of a booth's status that lie on its disks are found.
struct BoothFilePlaces
{
    QString orderFolder; // the booked order's folder (its upload queue); empty before a booking
    QString ordersRoot;  // the folder the order folders go into (its drive's free space)
    QString hotFolder;
    QString dataFolder; // the kiosk's data folder (the paper count)
};

// Those parts as one reading found them.
struct BoothFileFacts
{
    BoothStatus::Queue queue;
    BoothStatus::Disk disk;
    PaperReading paper;
};

// Reads the upload queue, the free space of the two drives and the paper count: file-system work
// that may wait for a slow or sleeping drive, so it runs in a worker, never on the UI thread. Ages
// are taken from `now`.
BoothFileFacts readBoothFiles(const BoothFilePlaces &places, const QDateTime &now);

// Puts the facts into the status.
void applyBoothFiles(const BoothFileFacts &facts, BoothStatus &status);
