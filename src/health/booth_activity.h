#pragma once

#include "provider/visit_log.h"

#include <QDateTime>
#include <QString>

// What the booth has done since its event was booked in this run: the visits, the prints, the
// prints deleted from the hot folder unprinted (the printer never took them), the strips that
// reached the booth service (during the visit or sent again later from the queue), and when the
// last visit ended. A new booking starts the counts afresh.
class BoothActivity
{
public:
    void booked(const QString &bookingNumber, const QDateTime &at);
    void visitEnded(const VisitRecord &visit);
    void uploadSentAgain();
    void printDeletedUnprinted();

    QString bookingNumber() const { return m_bookingNumber; } // empty before a booking
    QDateTime bookedAt() const { return m_bookedAt; }         // UTC; invalid before a booking
    int visits() const { return m_visits; }
    int prints() const { return m_prints; }
    int uploads() const { return m_uploads; }
    int deletedUnprinted() const { return m_deletedUnprinted; }
    QDateTime lastVisitAt() const { return m_lastVisitAt; } // UTC; invalid before the first

private:
    QString m_bookingNumber;
    QDateTime m_bookedAt;
    int m_visits = 0;
    int m_prints = 0;
    int m_uploads = 0;
    int m_deletedUnprinted = 0;
    QDateTime m_lastVisitAt;
};
