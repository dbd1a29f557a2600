#pragma once

#include "delivery/upload_queue.h"
#include "net/http_gateway.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <qcorotask.h>

class QNetworkAccessManager;

// How long the retrier waits before it tries again: `first` after a failure, doubled after every
// failure that follows, never more than `longest`. A send in the background has no total limit
// (a 2 MB strip takes minutes over a slow venue uplink, and no guest waits for it) unless `total`
// is set; it ends when less than a trickle (HttpGateway::Timeouts::defaultStallFloor bytes) has
// been sent and received over `stall`, so a service that sends a byte now and then cannot hold
// the queue behind it.
struct UploadRetryTimings
{
    std::chrono::milliseconds first{30000};
    std::chrono::milliseconds longest{600000};
    std::chrono::milliseconds stall{60000};
    std::chrono::milliseconds total = HttpGateway::Timeouts::noLimit;
};

// What one pass over an order folder's queue did.
struct UploadPass
{
    QList<PendingUpload> sent;
    QList<PendingUpload> remaining; // still queued after the pass, with their attempts
    QList<PendingUpload> refused;   // still queued, marked refused: left for the operator
    QList<PendingUpload> dropped;   // their strip was gone
    QList<PendingUpload> skipped;   // their strip path may not be sent: out of the queue
    qint64 unreadBytes = 0;         // queue bytes past the read budget, for a later pass
    QString error;                  // the queue could not be read or written

    bool somethingRemains() const
    {
        return !remaining.isEmpty() || unreadBytes > 0 || !error.isEmpty();
    }
};

// Sends the strips whose upload failed again, in the background, until the booth service has
// them: a failed upload goes into its order folder's queue (UploadQueue), and passes over the
// queues follow with a growing wait while something remains. A pass runs on the event loop and
// does its file work in a worker thread, so it never holds up a screen; one pass runs at a time.
class UploadRetrier : public QObject
{
    Q_OBJECT

public:
    // What a pass did with one entry.
    enum class Outcome
    {
        sent,    // the service has the strip
        failed,  // the send failed; the entry stays queued
        gone,    // its strip is deleted; the entry leaves the queue
        skipped, // its strip path may not be sent; the entry leaves the queue
    };
    Q_ENUM(Outcome)

    UploadRetrier(QNetworkAccessManager *network, QUrl photoBaseUrl,
                  UploadRetryTimings timings = {}, QObject *parent = nullptr);

    // Keeps the strip whose upload just failed and schedules a pass after the current wait.
    // `status` is the service's answer to that upload (0 when none came): it counts as the
    // entry's first failed send, so a lasting refusal there is the first of the refusals. Returns
    // at once, true when the strip is taken: the entry is appended and synced to the disk in a
    // worker, then `queued` is emitted (while the disk refuses it, it is kept and sent from
    // memory). False when no such entry can be kept (e.g. an event without an id).
    [[nodiscard]] bool queueFailed(const QString &orderFolder, const QString &eventId,
                                   const QString &fileName, const QString &stripPath,
                                   int status = 0);
    // The order folder of the booked event: what waits there from an earlier run is sent now.
    void watchOrderFolder(const QString &orderFolder);
    // One pass over the folder's queue: each pending strip is sent once; sent ones leave the
    // queue, those whose file is gone are dropped, the others count one attempt more. Waits for
    // a pass under way to end first. Entries added meanwhile (by this kiosk or another process)
    // stay queued. Entries marked refused are sent only when `refused` says so (by hand).
    enum class Refused
    {
        leftAlone,
        sentAgain
    };
    QCoro::Task<UploadPass> sendPending(QString orderFolder, Refused refused = Refused::leftAlone);

    // The waits from now on, the next failure's wait starting again at `timings.first`: the
    // kiosk keeps its defaults, a test of a whole kiosk sets shorter ones. A pass already
    // scheduled keeps its time.
    void setTimings(UploadRetryTimings timings);
    // The wait before the pass that the next failure schedules.
    std::chrono::milliseconds backoff() const { return m_backoff; }
    bool isPassScheduled() const { return m_timer.isActive(); }

signals:
    // A pass over the known queues is due in `delayMs` milliseconds.
    void passScheduled(qint64 delayMs);
    // A scheduled pass over the known queues has ended.
    void passesFinished();
    // A failed upload given to queueFailed is in its folder's queue (or kept in memory).
    void queued(const QString &orderFolder);
    // A pass has handled the entry (with the service's status when it was sent, 0 when none
    // came): for a caller that reports each one as it happens.
    void entryHandled(const PendingUpload &entry, UploadRetrier::Outcome outcome, int status);

private:
    void schedule(std::chrono::milliseconds delay);
    // After a failure: a pass after the current wait, and a longer wait for the next failure.
    void scheduleAfterFailure();
    QCoro::Task<> runScheduledPasses();
    QCoro::Task<> appendInBackground(QString orderFolder, PendingUpload entry);
    QCoro::Task<UploadPass> doSendPending(QString orderFolder, Refused refused);
    // Sends one entry's strip; its outcome and, when it was sent, the service's status.
    QCoro::Task<std::pair<Outcome, int>> sendOne(QString orderFolder, PendingUpload entry);

    QNetworkAccessManager *m_network;
    QUrl m_photoBaseUrl;
    UploadRetryTimings m_timings;
    std::chrono::milliseconds m_backoff;
    QTimer m_timer;
    bool m_passRunning = false;
    bool m_roundRunning = false;
    bool m_roundAgain = false;
    // Folders whose queue may hold something, in the order they became known.
    QStringList m_folders;
    // Folders that got a new entry while a round of passes ran.
    QSet<QString> m_queuedDuringRound;
    // Entries that could not be written to their queue, kept here for the next pass.
    QHash<QString, QList<PendingUpload>> m_unsaved;
};
