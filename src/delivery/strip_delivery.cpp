/*
 * Takes a strip through copy, upload and visit record, in that order, as one coroutine. Both
 * public entry points only turn the mode into two switches, printing and sharing, and hand over to
 * the same run. The object may be destroyed while a copy or an upload is awaited, so a QPointer to
 * it is tested after each wait, before members are used or signals sent again; if it is gone, no
 * visit is recorded.
 */
#include "strip_delivery.h"

#include "delivery/photo_upload.h"
#include "delivery/upload_retrier.h"
#include "platform/hot_folder_copy.h"
#include "utility/log_categories.h"

StripDelivery::StripDelivery(QNetworkAccessManager *network, QUrl photoBaseUrl, QString hotFolder,
                             UploadRetrier *retrier, VisitRecorder *visits, QObject *parent)
    : QObject(parent), m_network(network), m_photoBaseUrl(std::move(photoBaseUrl)),
      m_hotFolder(std::move(hotFolder)), m_retrier(retrier), m_visits(visits)
{}

QCoro::Task<DeliveryOutcome> StripDelivery::deliver(StripToDeliver strip, VisitRecord::Mode mode)
{
    return run(std::move(strip), mode != VisitRecord::Mode::qrOnly,
               mode != VisitRecord::Mode::printOnly);
}

QCoro::Task<DeliveryOutcome> StripDelivery::deliverWithoutGuest(StripToDeliver strip,
                                                                VisitRecord::Mode mode)
{
    return run(std::move(strip), false, mode != VisitRecord::Mode::printOnly);
}

// Takes the strip by value: it lives in this coroutine's frame across every wait, which also keeps
// the reference given to share() valid.
QCoro::Task<DeliveryOutcome> StripDelivery::run(StripToDeliver strip, bool printing, bool sharing)
{
    QPointer<StripDelivery> self(this);
    DeliveryOutcome outcome;
    if (printing) {
        emit copying(strip.fileName);
        try {
            // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
            const QString printed = m_hotFolder + QLatin1Char('/') + strip.fileName;
            co_await copyFile(strip.stripFile, printed);
        } catch (const std::exception &error) {
            qCWarning(lcScreens).noquote() << "printing failed:" << QString::fromUtf8(error.what());
            if (self) {
                // The outcome is still untouched here, so the visit is recorded as not printed and
                // with upload `none`, even in a mode that shares.
                record(strip, outcome);
                const auto *copyError = dynamic_cast<const CopyFileError *>(&error);
                emit copyFailed(strip.fileName, copyError ? copyFailureCause(*copyError)
                                                          : QString::fromUtf8(error.what()));
            }
            // Rethrown even when the object is gone, so the caller learns of the failure either
            // way.
            throw;
        }
        if (!self)
            co_return outcome;
        outcome.printed = true;
        emit printed(strip.fileName);
    }
    if (sharing) {
        outcome.upload = co_await share(strip);
        if (!self)
            co_return outcome;
    }
    record(strip, outcome);
    co_return outcome;
}

QCoro::Task<VisitRecord::Upload> StripDelivery::share(const StripToDeliver &strip)
{
    QPointer<StripDelivery> self(this);
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice. Past
    // the wait the request is aborted, so a late answer cannot count it as stored.
    QCoro::Task<int> sending = sendPhotoFile(m_network, m_photoBaseUrl, strip.eventId,
                                             strip.fileName, strip.stripFile, m_uploadWait);
    const int status = co_await std::move(sending);
    if (!self)
        co_return VisitRecord::Upload::no;
    // A 503, or 0 for no answer, goes to the retry queue with its status. Without a retrier, or
    // when it does not take the strip, `queued` stays false.
    const bool uploaded = status == 200;
    // The queue counts this answer too: a service that refuses the strip has seen it once.
    const bool queued = !uploaded && m_retrier &&
                        m_retrier->queueFailed(strip.orderFolder, strip.eventId, strip.fileName,
                                               strip.stripFile, status);
    co_return VisitRecord::uploadOutcome(uploaded, queued);
}

void StripDelivery::record(const StripToDeliver &strip, const DeliveryOutcome &outcome)
{
    m_visits->finish(strip.visit, strip.orderFolder, outcome.printed, outcome.upload);
}
