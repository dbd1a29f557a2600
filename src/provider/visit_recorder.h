#pragma once

#include "provider/visit_log.h"
#include "utility/app_config.h"

#include <QString>
#include <optional>

// The guest visit under way, from the composed strip to the screen that ends it. The capture
// screen begins it; whichever result path ends the visit finishes it, which appends it to the
// order folder's visit log. A visit is written once: a second finish does nothing, and a visit
// that never began (the guest left the capture screen) is never written.
class VisitRecorder
{
public:
    // The mode of the kiosk's configuration: QR-only, print-only or normal.
    static VisitRecord::Mode modeOf(const AppConfig &config);

    void begin(VisitRecord::Mode mode, qint64 processingMs);
    // Appends the visit to the log of `orderFolder`; a failure is logged, never raised: the
    // guest's visit goes on whatever the counters do.
    void finish(const QString &orderFolder, bool printed, VisitRecord::Upload uploaded);
    bool isOpen() const { return m_visit.has_value(); }

private:
    std::optional<VisitRecord> m_visit;
};
