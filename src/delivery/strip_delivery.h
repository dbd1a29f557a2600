#pragma once

#include "provider/visit_recorder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <qcorotask.h>

class QNetworkAccessManager;
class UploadRetrier;

// A composed strip, ready to go out: the visit it ends and where it belongs.
struct StripToDeliver
{
    QString stripFile;   // the composed strip in the day's strip folder
    QString fileName;    // its name everywhere: hot folder, upload, download page
    QString eventId;     // the booth service's event, for the upload
    QString orderFolder; // the order's folder: retry queue and visit log
    VisitRecorder::VisitId visit = VisitRecorder::noVisit;
};

// What became of a strip.
struct DeliveryOutcome
{
    bool printed = false;
    // `yes` stored by the service, `queued` taken by the retry queue, `no` neither, `none` not
    // shared in this mode.
    VisitRecord::Upload upload = VisitRecord::Upload::none;

    bool uploaded() const { return upload == VisitRecord::Upload::yes; }
};

// How long a guest waits for their strip's upload: a service that takes the strip slowly or never
// answers costs the guest this much, then the strip goes to the retry queue (whose background
// sends have no such limit) and the guest to the no-QR screen.
inline constexpr std::chrono::milliseconds guestUploadWait = std::chrono::seconds(15);

// What becomes of a composed strip, as the kiosk's mode says: the copy into the printer's hot
// folder (when it prints), the upload to the booth service or, when it fails or takes longer
// than the guest's wait, the retry queue (when it shares), then the visit record of what really
// happened. It knows no screen: the capture screen and the print choice call it and pick their
// next screen from the outcome. A delivery runs to its end whatever happens to the screen that
// started it.
//
// A failed copy is not caught: the visit is recorded as not printed and the CopyFileError goes
// on to the caller (and from there to the crash reporter); nothing is uploaded then.
class StripDelivery : public QObject
{
    Q_OBJECT

public:
    StripDelivery(QNetworkAccessManager *network, QUrl photoBaseUrl, QString hotFolder,
                  UploadRetrier *retrier, VisitRecorder *visits, QObject *parent = nullptr);

    // Delivers the strip as `mode` says: normal prints and shares, print-only prints, QR-only
    // shares.
    QCoro::Task<DeliveryOutcome> deliver(StripToDeliver strip, VisitRecord::Mode mode);
    // Delivers a strip whose guest left before seeing it: never printed, for nobody would take
    // the print, but shared as the mode says (so the guest's photos still reach the event's
    // page) and its visit recorded. In print-only mode it stays in the strip folder only.
    QCoro::Task<DeliveryOutcome> deliverWithoutGuest(StripToDeliver strip, VisitRecord::Mode mode);

    // The guest's upload wait from the next upload on; guestUploadWait unless a test sets it.
    void setUploadWait(std::chrono::milliseconds wait) { m_uploadWait = wait; }

signals:
    // The strip's copy into the hot folder under `fileName` begins; it ends with printed() or
    // copyFailed().
    void copying(const QString &fileName);
    // The strip is in the hot folder under `fileName`, whole: one print more.
    void printed(const QString &fileName);
    // The copy failed: nothing lies in the hot folder under `fileName`. `cause` in plain words,
    // as copyFailureCause() gives it.
    void copyFailed(const QString &fileName, const QString &cause);

private:
    QCoro::Task<DeliveryOutcome> run(StripToDeliver strip, bool printing, bool sharing);
    QCoro::Task<VisitRecord::Upload> share(const StripToDeliver &strip);
    void record(const StripToDeliver &strip, const DeliveryOutcome &outcome);

    QNetworkAccessManager *m_network;
    QUrl m_photoBaseUrl;
    QString m_hotFolder;
    QPointer<UploadRetrier> m_retrier;
    VisitRecorder *m_visits;
    std::chrono::milliseconds m_uploadWait = guestUploadWait;
};
