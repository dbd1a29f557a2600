#pragma once

#include <QMutex>
#include <QStringList>

// Records the kiosk's plain log lines while it lives. It holds the log's one line observer and
// removes it when it goes, however the test ends, so no later test writes into a dead list.
class KioskLogRecorder
{
public:
    KioskLogRecorder();
    ~KioskLogRecorder();
    KioskLogRecorder(const KioskLogRecorder &) = delete;
    KioskLogRecorder &operator=(const KioskLogRecorder &) = delete;

    QStringList lines() const;
    void clear();

private:
    mutable QMutex m_mutex; // lines may come from worker threads
    QStringList m_lines;
};
