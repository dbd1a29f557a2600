/*
 * Keeps the booth's running counts in memory: booked() sets all four to zero, and the calls that
 * follow raise them as visits end, strips are sent again or prints are deleted.
 */
#include "booth_activity.h"

void BoothActivity::booked(const QString &bookingNumber, const QDateTime &at)
{
    m_bookingNumber = bookingNumber;
    m_bookedAt = at.toUTC();
    m_visits = m_prints = m_uploads = m_deletedUnprinted = 0;
}

void BoothActivity::visitEnded(const VisitRecord &visit)
{
    ++m_visits;
    m_prints += visit.printed ? 1 : 0;
    m_uploads += visit.uploaded == VisitRecord::Upload::yes ? 1 : 0;
    m_lastVisitAt = visit.time.toUTC();
}

void BoothActivity::uploadSentAgain()
{
    ++m_uploads;
}

void BoothActivity::printDeletedUnprinted()
{
    ++m_deletedUnprinted;
}
