/*
 * Holds open visits in memory; finishing one removes it from the map, completes its record and
 * leaves the disk write to a worker.
 */
#include "visit_recorder.h"

#include "platform/file_workers.h"
#include "utility/log_categories.h"

VisitRecord::Mode VisitRecorder::modeOf(const AppConfig &config)
{
    // qrOnly wins when both flags are set.
    if (config.qrOnly)
        return VisitRecord::Mode::qrOnly;
    return config.printOnly ? VisitRecord::Mode::printOnly : VisitRecord::Mode::normal;
}

VisitRecorder::VisitId VisitRecorder::begin(VisitRecord::Mode mode, qint64 processingMs)
{
    // Ids ascend, so the first key is the oldest visit: with 16 open it is dropped, and finishing
    // it later gives false.
    while (m_open.size() >= maxOpenVisits)
        m_open.erase(m_open.begin());
    VisitRecord visit;
    visit.mode = mode;
    visit.processingMs = processingMs;
    // Incremented first, so ids start at 1 and 0 stays free for noVisit.
    m_open.insert(++m_lastId, visit);
    return m_lastId;
}

QFuture<bool> VisitRecorder::finish(VisitId visit, const QString &orderFolder, bool printed,
                                    VisitRecord::Upload uploaded)
{
    if (!m_open.contains(visit))
        return QtFuture::makeReadyFuture(false);
    VisitRecord record = m_open.take(visit);
    record.time = QDateTime::currentDateTimeUtc();
    record.printed = printed;
    record.uploaded = uploaded;
    // Called before the write, so the observer also gets a visit whose append then fails.
    if (m_finishObserver)
        m_finishObserver(record);
    // Captures copies, so the worker touches no member of the recorder.
    return FileWorkers::run([orderFolder, record] {
        QString error;
        if (appendVisit(orderFolder, record, &error))
            return true;
        qCWarning(lcScreens).noquote() << "the visit was not counted:" << error;
        return false;
    });
}
