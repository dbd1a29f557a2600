#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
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
    bool failing = false; // the last copy into the hot folder failed, and none has worked since
    QString error;        // why, in plain words; empty when not failing
};

// Follows the prints the kiosk copies into the printer's hot folder. The hot-folder software
// takes each print file out of the folder when it prints it: a print still there `waitingAfter`
// after its copy is waiting, and one not taken after `stalledAfter` means the printer has stalled
// (paper, ribbon, door, the software not running). The guest's flow does not change; the state is
// logged once per change (fennic.printer and a plain log line) and signalled.
//
// The folder is looked at on a timer while prints are followed: a stat of each followed file, in
// a worker. The screens clear the folder's JPEGs at each visit's start through clearHotFolder(),
// which leaves the prints being copied and those younger than `stalledAfter` where they are: the
// printer may still come to them. An older one is deleted as not printed (printDeletedUnprinted)
// and stays followed as such, until the printer takes another print and so shows that it prints
// again. Only a print that leaves the folder by itself counts as taken: a look at the folder
// that overlaps a clearing is dropped, since what went missing then may be the clearing's doing.
//
// Copies that fail make the hot folder failing (status().failing), logged once, until a copy
// works again.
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

    // The kiosk begins to copy the print `fileName` into the hot folder: clearings leave it.
    void noteCopying(const QString &fileName);
    // The kiosk has just copied the print `fileName` into the hot folder: copying works.
    void notePrint(const QString &fileName);
    // The copy of `fileName` failed, `cause` saying why in plain words.
    void noteCopyFailed(const QString &fileName, const QString &cause);
    // Deletes the JPEGs lying in the hot folder (see deleteAllFilesInFolder) on the folder
    // cleanup's thread (FolderCleanup), but for the prints the watch has not judged yet (being
    // copied, or copied `stalledAfter` ago or less); returns the names deleted.
    QCoro::Task<QStringList> clearHotFolder();
    // The thresholds from now on, for the prints followed already too.
    void setTimings(PrinterWatchTimings timings);

    State state() const { return m_state; }
    HotFolderStatus status() const;
    const QString &hotFolder() const { return m_hotFolder; }

    static QString stateName(State state);

signals:
    void stateChanged(PrinterWatch::State state);
    // Copying into the hot folder began to fail, fails for another cause, or works again.
    void copyingChanged(bool failing);
    // A clearing deleted the print `fileName`, copied at `copiedAt` (UTC), which the printer had
    // not taken by its stall threshold.
    void printDeletedUnprinted(const QString &fileName, const QDateTime &copiedAt);

private:
    struct Print
    {
        QString fileName;
        std::chrono::steady_clock::time_point copiedAt;
        QDateTime copiedAtUtc;
        bool cleared = false; // deleted by a clearing of the kiosk's, not printed
    };
    class KeptNames;

    QCoro::Task<> look();
    void judge();
    void logChange(const HotFolderStatus &status) const;

    QString m_hotFolder;
    PrinterWatchTimings m_timings;
    QList<Print> m_prints; // in the order of their copies
    // The names a clearing leaves, read by the cleanup thread as it deletes.
    std::shared_ptr<KeptNames> m_kept;
    QTimer m_timer;
    bool m_looking = false;
    int m_clearingsUnderway = 0;
    quint64 m_clearingsBegun = 0;
    std::optional<QString> m_copyFailure;
    State m_state = State::fine;
};
