#include "upload_retrier.h"

#include "delivery/photo_upload.h"
#include "delivery/queued_strip.h"
#include "platform/file_workers.h"
#include "utility/log_categories.h"

#include <QFileInfo>
#include <QPointer>
#include <array>
#include <exception>
#include <qcorofuture.h>
#include <qcorotimer.h>

namespace {

// How often a pass that waits for the one under way looks again.
constexpr std::chrono::milliseconds passPoll(20);

QString uploadKey(const PendingUpload &entry)
{
    // Neither part holds a "/": both are plain names.
    return entry.eventId + QLatin1Char('/') + entry.fileName;
}

// The queue as a pass finds it, with what it could tell of the strips on the disk.
struct QueueSnapshot
{
    UploadQueueContents contents;
    QList<PendingUpload> stillUnsaved;
    QString saveError;
};

// One more failed send of the entry, answered with `status` (0 when no answer came).
void countFailure(PendingUpload &entry, int status)
{
    entry.attempts = std::min(entry.attempts + 1, UploadQueue::maxAttempts);
    if (PendingUpload::isLastingRefusal(status)) {
        entry.refusals = std::min(entry.refusals + 1, UploadQueue::maxAttempts);
        entry.refusedStatus = status;
    } else {
        entry.refusals = 0;
        entry.refusedStatus = 0;
    }
}

} // namespace

UploadRetrier::UploadRetrier(QNetworkAccessManager *network, QUrl photoBaseUrl,
                             UploadRetryTimings timings, QObject *parent)
    : QObject(parent), m_network(network), m_photoBaseUrl(std::move(photoBaseUrl)),
      m_timings(timings), m_backoff(timings.first)
{
    m_timer.setSingleShot(true);
    // The task runs on by itself and catches what it throws.
    m_timer.callOnTimeout(this, [this] { runScheduledPasses(); });
}

void UploadRetrier::setTimings(UploadRetryTimings timings)
{
    m_timings = timings;
    m_backoff = timings.first;
}

bool UploadRetrier::queueFailed(const QString &orderFolder, const QString &eventId,
                                const QString &fileName, const QString &stripPath, int status)
{
    // The guest's own upload is the first failed send: a refusal there is the first refusal.
    PendingUpload entry{eventId, fileName, QFileInfo(stripPath).absoluteFilePath(),
                        QDateTime::currentDateTimeUtc()};
    countFailure(entry, status);
    if (const QString why = UploadQueue::refusal(entry); !why.isEmpty()) {
        // Such a strip could not be sent under that name either.
        qCWarning(lcUploads).noquote()
            << "not queued for another upload:" << stripPath << "of event" << eventId << "-" << why;
        return false;
    }
    // The task runs on by itself and catches what it throws.
    appendInBackground(orderFolder, entry);
    return true;
}

QCoro::Task<> UploadRetrier::appendInBackground(QString orderFolder, PendingUpload entry)
{
    QPointer<UploadRetrier> self(this);
    const UploadQueue queue(orderFolder);
    // The append waits for the queue's lock and syncs the disk: in a worker, so a slow or full
    // disk never holds up the guest's next screen. (The future is made before it is awaited,
    // see doSendPending.)
    QFuture<QString> appending = FileWorkers::run([queue, entry] {
        QString error;
        if (queue.append(entry, &error))
            return QString();
        return error.isEmpty() ? QStringLiteral("the queue cannot be written") : error;
    });
    QString error;
    try {
        error = co_await appending;
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!self)
        co_return;
    if (error.isEmpty()) {
        qCInfo(lcUploads).noquote() << "queued" << entry.fileName << "of event" << entry.eventId
                                    << "in" << queue.filePath() << "for another upload";
    } else {
        qCWarning(lcUploads).noquote()
            << "cannot queue" << entry.fileName << "of event" << entry.eventId << "in"
            << queue.filePath() << "-" << error << "- kept in memory until the next pass";
        m_unsaved[orderFolder] << entry;
    }
    if (!m_folders.contains(orderFolder))
        m_folders << orderFolder;
    if (m_roundRunning)
        m_queuedDuringRound.insert(orderFolder); // the round's end schedules the next
    else if (!m_timer.isActive())
        scheduleAfterFailure();
    emit queued(orderFolder);
}

void UploadRetrier::watchOrderFolder(const QString &orderFolder)
{
    if (orderFolder.isEmpty())
        return;
    if (!m_folders.contains(orderFolder))
        m_folders << orderFolder;
    if (m_roundRunning)
        m_roundAgain = true;
    else
        schedule(std::chrono::milliseconds(0));
}

void UploadRetrier::schedule(std::chrono::milliseconds delay)
{
    m_timer.start(delay);
    emit passScheduled(delay.count());
}

void UploadRetrier::scheduleAfterFailure()
{
    schedule(m_backoff);
    m_backoff = std::min(2 * m_backoff, m_timings.longest);
}

QCoro::Task<> UploadRetrier::runScheduledPasses()
{
    QPointer<UploadRetrier> self(this);
    m_roundRunning = true;
    bool remains = false;
    try {
        const QStringList folders = m_folders;
        for (const QString &folder : folders) {
            const UploadPass pass = co_await sendPending(folder);
            if (!self)
                co_return;
            if (pass.somethingRemains() || m_unsaved.contains(folder))
                remains = true;
            else if (!m_queuedDuringRound.contains(folder))
                m_folders.removeAll(folder); // a new failure there brings it back
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcUploads).noquote() << "a pass over the upload queues failed:" << error.what();
        remains = true;
    } catch (...) {
        if (!self)
            co_return;
        qCCritical(lcUploads) << "a pass over the upload queues failed";
        remains = true;
    }
    m_roundRunning = false;
    remains = remains || !m_queuedDuringRound.isEmpty();
    m_queuedDuringRound.clear();
    if (std::exchange(m_roundAgain, false))
        schedule(std::chrono::milliseconds(0));
    else if (remains)
        scheduleAfterFailure();
    else
        m_backoff = m_timings.first; // everything is on the service
    emit passesFinished();
}

QCoro::Task<UploadPass> UploadRetrier::sendPending(QString orderFolder, Refused refused)
{
    QPointer<UploadRetrier> self(this);
    while (m_passRunning) {
        co_await QCoro::sleepFor(passPoll);
        if (!self)
            co_return UploadPass{.error = QStringLiteral("the kiosk is closing")};
    }
    m_passRunning = true;
    try {
        UploadPass pass = co_await doSendPending(std::move(orderFolder), refused);
        if (self)
            m_passRunning = false;
        co_return pass;
    } catch (...) {
        if (self)
            m_passRunning = false;
        throw;
    }
}

QCoro::Task<std::pair<UploadRetrier::Outcome, int>> UploadRetrier::sendOne(QString orderFolder,
                                                                           PendingUpload entry)
{
    QPointer<UploadRetrier> self(this);
    QueuedStrip strip = openQueuedStrip(orderFolder, entry);
    if (strip.gone) {
        qCWarning(lcUploads).noquote()
            << "the strip" << entry.stripPath << "is gone:" << entry.fileName << "of event"
            << entry.eventId << "leaves the upload queue";
        co_return std::pair{Outcome::gone, 0};
    }
    if (!strip.unavailable.isEmpty()) {
        qCWarning(lcUploads).noquote() << "cannot read" << entry.stripPath << "now -"
                                       << strip.unavailable << "- it stays queued";
        co_return std::pair{Outcome::failed, 0};
    }
    if (!strip.file) {
        qCWarning(lcUploads).noquote()
            << "not sent:" << entry.stripPath << "of event" << entry.eventId << "-" << strip.refusal
            << "- the line leaves the upload queue";
        co_return std::pair{Outcome::skipped, 0};
    }
    // The task is made before it is awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<int> sending =
        uploadPhoto(m_network, m_photoBaseUrl, entry.eventId, entry.fileName, std::move(strip.file),
                    HttpGateway::Timeouts(m_timings.total, m_timings.stall));
    const int status = co_await std::move(sending);
    if (!self)
        co_return std::pair{Outcome::failed, status};
    if (status == 200) {
        qCInfo(lcUploads).noquote() << "sent" << entry.fileName << "of event" << entry.eventId
                                    << "after" << entry.attempts << "failed attempts";
        co_return std::pair{Outcome::sent, status};
    }
    qCInfo(lcUploads).noquote() << entry.fileName << "of event" << entry.eventId
                                << "is not stored yet (status" << status << "); it stays queued";
    co_return std::pair{Outcome::failed, status};
}

QCoro::Task<UploadPass> UploadRetrier::doSendPending(QString orderFolder, Refused refused)
{
    QPointer<UploadRetrier> self(this);
    UploadPass pass;
    const UploadQueue queue(orderFolder);
    const QList<PendingUpload> unsaved = m_unsaved.take(orderFolder);

    // The file work in a worker: a slow disk must not hold up the screens.
    // (The future is made before it is awaited: g++ 12 destroys a lambda's captures twice when
    // the lambda is a temporary inside a co_await expression.)
    QFuture<QueueSnapshot> reading = FileWorkers::run([queue, unsaved] {
        QueueSnapshot found;
        for (const PendingUpload &entry : unsaved) {
            if (!queue.append(entry, &found.saveError))
                found.stillUnsaved << entry;
        }
        found.contents = queue.read();
        return found;
    });
    QueueSnapshot snapshot = co_await reading;
    if (!self)
        co_return pass;
    if (!snapshot.stillUnsaved.isEmpty()) {
        qCWarning(lcUploads).noquote()
            << snapshot.stillUnsaved.size() << "failed uploads still cannot be queued in"
            << queue.filePath() << "-" << snapshot.saveError << "- sent from memory";
        pass.error = snapshot.saveError;
    }
    for (const QString &problem : std::as_const(snapshot.contents.problems))
        qCWarning(lcUploads).noquote() << queue.filePath() + QLatin1Char(':') << problem;
    for (const QString &note : std::as_const(snapshot.contents.notes))
        qCWarning(lcUploads).noquote() << queue.filePath() + QLatin1Char(':') << note;
    if (!snapshot.contents.ok()) {
        qCWarning(lcUploads).noquote() << snapshot.contents.error;
        pass.error = snapshot.contents.error;
    }

    // Each pending upload once, one after the other: no file lock is held meanwhile. What the
    // disk would not take is sent from memory all the same.
    QSet<QString> handled, leaving;
    QHash<QString, int> failed; // the status of each failed send
    QList<PendingUpload> inMemory;
    const QList<PendingUpload> &entries = snapshot.contents.entries;
    // Named: the loop awaits, and the lists must outlive every turn of it.
    const std::array<const QList<PendingUpload> *, 2> lists{&entries, &snapshot.stillUnsaved};
    for (const QList<PendingUpload> *list : lists) {
        const bool fromMemory = list != &entries;
        for (PendingUpload entry : *list) {
            const QString key = uploadKey(entry);
            if (handled.contains(key))
                continue;
            handled.insert(key);
            if (entry.isRefused() && refused == Refused::leftAlone) {
                if (fromMemory)
                    inMemory << entry;
                continue;
            }
            const auto [outcome, status] = co_await sendOne(orderFolder, entry);
            if (!self)
                co_return pass;
            emit entryHandled(entry, outcome, status);
            switch (outcome) {
            case Outcome::sent:
                leaving.insert(key);
                pass.sent << entry;
                break;
            case Outcome::gone:
                leaving.insert(key);
                pass.dropped << entry;
                break;
            case Outcome::skipped:
                leaving.insert(key);
                pass.skipped << entry;
                break;
            case Outcome::failed:
                failed.insert(key, status);
                if (fromMemory) {
                    countFailure(entry, status);
                    inMemory << entry;
                }
                break;
            }
        }
    }
    if (!inMemory.isEmpty())
        m_unsaved[orderFolder] += inMemory;
    const auto sortOut = [&pass](const QList<PendingUpload> &left) {
        for (const PendingUpload &entry : left)
            (entry.isRefused() ? pass.refused : pass.remaining) << entry;
    };
    if (!snapshot.contents.ok()) {
        sortOut(inMemory);
        co_return pass;
    }

    // The queue as it is now, under its lock again: entries added during the sends stay.
    QFuture<UploadQueueContents> rewriting = FileWorkers::run([queue, leaving, failed] {
        return queue.update([&](QList<PendingUpload> &queued) {
            queued.removeIf(
                [&](const PendingUpload &entry) { return leaving.contains(uploadKey(entry)); });
            for (PendingUpload &entry : queued) {
                if (const auto status = failed.constFind(uploadKey(entry)); status != failed.cend())
                    countFailure(entry, *status);
            }
        });
    });
    const UploadQueueContents after = co_await rewriting;
    if (!self)
        co_return pass;
    if (!after.ok()) {
        qCWarning(lcUploads).noquote() << "cannot update the upload queue:" << after.error;
        pass.error = after.error;
        // Not on the service yet: everything that was neither sent nor dropped.
        for (const PendingUpload &entry : entries)
            if (!leaving.contains(uploadKey(entry)))
                pass.remaining << entry;
        sortOut(inMemory);
        co_return pass;
    }
    QSet<QString> refusedBefore;
    for (const PendingUpload &entry : entries)
        if (entry.isRefused())
            refusedBefore.insert(uploadKey(entry));
    for (const PendingUpload &entry : after.entries) {
        const QString key = uploadKey(entry);
        if (entry.isRefused() && failed.contains(key) && !refusedBefore.contains(key))
            qCWarning(lcUploads).noquote()
                << entry.fileName << "of event" << entry.eventId << "is refused by the service"
                << "(status" << entry.refusedStatus << ") and is no longer sent again by itself;"
                << "send it by hand with fennictl upload";
    }
    sortOut(after.entries);
    sortOut(inMemory);
    pass.unreadBytes = after.unreadBytes;
    co_return pass;
}
