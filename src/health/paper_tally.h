#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <qcorotask.h>

class PaperCount;
struct PaperReading;
class QThreadPool;

// Counts each print the kiosk makes off the roll in the paper count of its data folder (see
// PaperCount), and gives back those deleted from the hot folder unprinted, in the kiosk's worker
// for such file work: a print never waits for the disk. It logs when the count turns low or
// unknown, and a count that cannot be kept once until it can again. Without a data folder nothing
// is counted.
class PaperTally : public QObject
{
    Q_OBJECT

public:
    PaperTally(QString dataFolder, QThreadPool *worker, QObject *parent = nullptr);

    // One print off the roll; returns at once.
    void countPrint();
    // One print counted at `countedAt` (UTC) back to the roll, as it never took its paper;
    // returns at once.
    void givePrintBack(const QDateTime &countedAt);

private:
    enum class Change
    {
        printMade,
        printGivenBack
    };
    using Step = std::function<bool(const PaperCount &, QString *error, PaperReading *after)>;
    QCoro::Task<> change(Change kind, Step step);

    QString m_dataFolder;
    QThreadPool *m_worker;
    QString m_problem; // the last failure logged
};
