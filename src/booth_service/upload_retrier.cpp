#include "upload_retrier.h"

#include "booth_service/photo_upload.h"
#include "utility/log_categories.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>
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
    QList<bool> stripThere; // per entry
    QList<PendingUpload> stillUnsaved;
    QString saveError;
};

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

void UploadRetrier::queueFailed(const QString &orderFolder, const QString &eventId,
                                const QString &fileName, const QString &stripPath)
{
    const PendingUpload entry{eventId, fileName, QFileInfo(stripPath).absoluteFilePath(),
                              QDateTime::currentDateTimeUtc(), 1};
    if (const QString why = UploadQueue::refusal(entry); !why.isEmpty()) {
        // Such a strip could not be sent under that name either.
        qCWarning(lcUploads).noquote()
            << "not queued for another upload:" << stripPath << "of event" << eventId << "-" << why;
        return;
    }
    // The task runs on by itself and catches what it throws.
    appendInBackground(orderFolder, entry);
}

QCoro::Task<> UploadRetrier::appendInBackground(QString orderFolder, PendingUpload entry)
{
    QPointer<UploadRetrier> self(this);
    const UploadQueue queue(orderFolder);
    // The append waits for the queue's lock and syncs the disk: in a worker, so a slow or full
    // disk never holds up the guest's next screen. (The future is made before it is awaited,
    // see doSendPending.)
    QFuture<QString> appending = QtConcurrent::run([queue, entry] {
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

QCoro::Task<UploadPass> UploadRetrier::sendPending(QString orderFolder)
{
    QPointer<UploadRetrier> self(this);
    while (m_passRunning) {
        co_await QCoro::sleepFor(passPoll);
        if (!self)
            co_return UploadPass{.error = QStringLiteral("the kiosk is closing")};
    }
    m_passRunning = true;
    try {
        UploadPass pass = co_await doSendPending(std::move(orderFolder));
        if (self)
            m_passRunning = false;
        co_return pass;
    } catch (...) {
        if (self)
            m_passRunning = false;
        throw;
    }
}

QCoro::Task<UploadPass> UploadRetrier::doSendPending(QString orderFolder)
{
    QPointer<UploadRetrier> self(this);
    UploadPass pass;
    const UploadQueue queue(orderFolder);
    const QList<PendingUpload> unsaved = m_unsaved.take(orderFolder);

    // The file work in a worker: a slow disk must not hold up the screens.
    // (The future is made before it is awaited: g++ 12 destroys a lambda's captures twice when
    // the lambda is a temporary inside a co_await expression.)
    QFuture<QueueSnapshot> reading = QtConcurrent::run([queue, unsaved] {
        QueueSnapshot found;
        for (const PendingUpload &entry : unsaved) {
            if (!queue.append(entry, &found.saveError))
                found.stillUnsaved << entry;
        }
        found.contents = queue.read();
        for (const PendingUpload &entry : std::as_const(found.contents.entries))
            found.stripThere << QFileInfo(entry.stripPath).isFile();
        return found;
    });
    QueueSnapshot snapshot = co_await reading;
    if (!self)
        co_return pass;
    if (!snapshot.stillUnsaved.isEmpty()) {
        m_unsaved[orderFolder] += snapshot.stillUnsaved;
        pass.error = snapshot.saveError;
    }
    for (const QString &problem : std::as_const(snapshot.contents.problems))
        qCWarning(lcUploads).noquote() << queue.filePath() + QLatin1Char(':') << problem;
    if (!snapshot.contents.ok()) {
        qCWarning(lcUploads).noquote() << snapshot.contents.error;
        pass.error = snapshot.contents.error;
        co_return pass;
    }

    // Each pending upload once, one after the other: no file lock is held meanwhile.
    QNetworkAccessManager *network = m_network;
    const QUrl photoBaseUrl = m_photoBaseUrl;
    QSet<QString> handled, leaving, failed;
    const QList<PendingUpload> &entries = snapshot.contents.entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const PendingUpload &entry = entries[i];
        const QString key = uploadKey(entry);
        if (handled.contains(key))
            continue;
        handled.insert(key);
        if (!snapshot.stripThere[i]) {
            qCWarning(lcUploads).noquote()
                << "the strip" << entry.stripPath << "is gone:" << entry.fileName << "of event"
                << entry.eventId << "leaves the upload queue";
            leaving.insert(key);
            pass.dropped << entry;
            continue;
        }
        const bool stored = co_await putPhotoFile(network, photoBaseUrl, entry.eventId,
                                                  entry.fileName, entry.stripPath);
        if (!self)
            co_return pass;
        if (stored) {
            qCInfo(lcUploads).noquote() << "sent" << entry.fileName << "of event" << entry.eventId
                                        << "after" << entry.attempts << "failed attempts";
            leaving.insert(key);
            pass.sent << entry;
        } else {
            qCInfo(lcUploads).noquote() << entry.fileName << "of event" << entry.eventId
                                        << "is not stored yet; it stays queued";
            failed.insert(key);
        }
    }

    // The queue as it is now, under its lock again: entries added during the sends stay.
    QFuture<UploadQueueContents> rewriting = QtConcurrent::run([queue, leaving, failed] {
        return queue.update([&](QList<PendingUpload> &queued) {
            queued.removeIf(
                [&](const PendingUpload &entry) { return leaving.contains(uploadKey(entry)); });
            for (PendingUpload &entry : queued) {
                if (failed.contains(uploadKey(entry)))
                    entry.attempts = std::min(entry.attempts + 1, UploadQueue::maxAttempts);
            }
        });
    });
    const UploadQueueContents after = co_await rewriting;
    if (!after.ok()) {
        qCWarning(lcUploads).noquote() << "cannot update the upload queue:" << after.error;
        pass.error = after.error;
        // Not on the service yet: everything that was neither sent nor dropped.
        for (const PendingUpload &entry : entries)
            if (!leaving.contains(uploadKey(entry)))
                pass.remaining << entry;
        co_return pass;
    }
    pass.remaining = after.entries;
    pass.unreadBytes = after.unreadBytes;
    co_return pass;
}
