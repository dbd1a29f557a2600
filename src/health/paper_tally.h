#pragma once

#include <QObject>
#include <QString>
#include <qcorotask.h>

class QThreadPool;

// Counts each print the kiosk makes off the roll in the paper count of its data folder (see
// PaperCount), in the kiosk's worker for such file work: a print never waits for the disk. It
// logs when the count turns low or unknown, and a count that cannot be kept once until it can
// again. Without a data folder nothing is counted.
class PaperTally : public QObject
{
    Q_OBJECT

public:
    PaperTally(QString dataFolder, QThreadPool *worker, QObject *parent = nullptr);

    // One print off the roll; returns at once.
    void countPrint();

private:
    QCoro::Task<> count();

    QString m_dataFolder;
    QThreadPool *m_worker;
    QString m_problem; // the last failure logged
};
