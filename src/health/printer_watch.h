#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>
#include <qcorotask.h>

// When a print counts as waiting and the printer as stalled, both from the print's copy into the
// hot folder, and how often the folder is looked at while prints are followed.
struct PrinterWatchTimings
{
    std::chrono::milliseconds waitingAfter{60000};
    std::chrono::milliseconds stalledAfter{120000};
    std::chrono::milliseconds checkEvery{5000};
};

// The printer as the hot folder shows it.
struct HotFolderStatus
{
    int waiting = 0; // prints not taken `waitingAfter` or longer after their copy
    std::optional<qint64> oldestAgeSeconds; // of the waiting ones, the longest since its copy
    bool stalled = false;                   // a print has waited longer than `stalledAfter`
};

// Follows the prints the kiosk copies into the printer's hot folder. The hot-folder software
// takes each print file out of the folder when it prints it: a print still there `waitingAfter`
// after its copy is waiting, and one not taken after `stalledAfter` means the printer has stalled
// (paper, ribbon, door, the software not running). The guest's flow does not change; the state is
// logged once per change (fennic.printer and a plain log line) and signalled.
//
// The folder is looked at on a timer while prints are followed: a stat of each followed file, in
// a worker. The screens clear the folder's JPEGs at each visit's start through clearHotFolder():
// a print cleared that way had not been taken, so one that had already waited stays followed as
// not printed, until the printer takes another print and so shows that it prints again.
class PrinterWatch : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        fine,
        waiting,
        stalled
    };
    Q_ENUM(State)

    // Prints followed at most; beyond, the oldest is forgotten.
    static constexpr int maxFollowedPrints = 1000;

    explicit PrinterWatch(QString hotFolder, PrinterWatchTimings timings = {},
                          QObject *parent = nullptr);

    // The kiosk has just copied the print `fileName` into the hot folder.
    void notePrint(const QString &fileName);
    // Deletes the JPEGs lying in the hot folder (see deleteAllFilesInFolder) on the folder
    // cleanup's thread (FolderCleanup); returns their names.
    QCoro::Task<QStringList> clearHotFolder();
    // The thresholds from now on, for the prints followed already too.
    void setTimings(PrinterWatchTimings timings);

    State state() const { return m_state; }
    HotFolderStatus status() const;
    const QString &hotFolder() const { return m_hotFolder; }

    static QString stateName(State state);

signals:
    void stateChanged(PrinterWatch::State state);

private:
    struct Print
    {
        QString fileName;
        std::chrono::steady_clock::time_point copiedAt;
        bool inFolder = true; // false once the kiosk itself cleared it away, not printed
    };

    QCoro::Task<> look();
    void judge();
    void logChange(const HotFolderStatus &status) const;

    QString m_hotFolder;
    PrinterWatchTimings m_timings;
    QList<Print> m_prints; // in the order of their copies
    QTimer m_timer;
    bool m_looking = false;
    State m_state = State::fine;
};
