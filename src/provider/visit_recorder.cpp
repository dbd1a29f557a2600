#include "visit_recorder.h"

#include "utility/log_categories.h"

VisitRecord::Mode VisitRecorder::modeOf(const AppConfig &config)
{
    if (config.qrOnly)
        return VisitRecord::Mode::qrOnly;
    return config.printOnly ? VisitRecord::Mode::printOnly : VisitRecord::Mode::normal;
}

void VisitRecorder::begin(VisitRecord::Mode mode, qint64 processingMs)
{
    VisitRecord visit;
    visit.mode = mode;
    visit.processingMs = processingMs;
    m_visit = visit;
}

void VisitRecorder::finish(const QString &orderFolder, bool printed, VisitRecord::Upload uploaded)
{
    if (!m_visit)
        return;
    VisitRecord visit = *m_visit;
    m_visit.reset();
    visit.time = QDateTime::currentDateTimeUtc();
    visit.printed = printed;
    visit.uploaded = uploaded;
    QString error;
    if (!appendVisit(orderFolder, visit, &error))
        qCWarning(lcScreens).noquote() << "the visit was not counted:" << error;
}
