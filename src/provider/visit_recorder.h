#pragma once

#include "provider/visit_log.h"
#include "utility/app_config.h"

#include <QFuture>
#include <QMap>
#include <QString>
#include <functional>

// The guest visits under way, from the composed strip to the screen that ends each one. The
// capture screen begins a visit; whichever result path ends it finishes it, which appends it to
// the order folder's visit log. Visits overlap: a guest who leaves while an upload runs still has
// a visit open when the next guest's strip is composed, so each is known by its own id. A visit
// is written once; one that is never finished (the guest left the capture screen while the strip
// was composed) is forgotten once many newer ones are open.
class VisitRecorder
{
public:
    using VisitId = quint64;
    static constexpr VisitId noVisit = 0;
    static constexpr int maxOpenVisits = 16;

    // The mode of the kiosk's configuration: QR-only, print-only or normal.
    static VisitRecord::Mode modeOf(const AppConfig &config);

    VisitId begin(VisitRecord::Mode mode, qint64 processingMs);
    // The visit begun last, or noVisit: the print-or-back screen ends the visit of its strip.
    VisitId latest() const { return m_open.isEmpty() ? noVisit : m_open.lastKey(); }
    bool isOpen(VisitId visit) const { return m_open.contains(visit); }
    // Appends the visit to the log of `orderFolder`, in a worker: a slow disk never holds up a
    // screen. A failure is logged, never raised: the guest's visit goes on whatever the counters
    // do. Nothing happens for a visit that is not open (already finished, or never begun); the
    // future then ends at once with false.
    QFuture<bool> finish(VisitId visit, const QString &orderFolder, bool printed,
                         VisitRecord::Upload uploaded);
    // Also hands each finished visit's record to the observer, on the caller's thread, as it is
    // finished; nullptr stops it.
    void setFinishObserver(std::function<void(const VisitRecord &)> observer)
    {
        m_finishObserver = std::move(observer);
    }

private:
    std::function<void(const VisitRecord &)> m_finishObserver;
    QMap<VisitId, VisitRecord> m_open;
    VisitId m_lastId = noVisit;
};
