#pragma once

#include "health/supervision.h"

#include <QDate>
#include <QString>
#include <optional>

// What one run of the kiosk leaves in its data folder for the next: the last booking made (its
// number and the local day), and whether the run ended by a deliberate close. Both files are
// written whole (replaced in one step, on the disk before the rename), so a power cut leaves the
// old file or the new one, never a part.
namespace RunRecord {

inline constexpr char lastBookingFile[] = "last-booking.json";
inline constexpr char deliberateCloseFile[] = "closed-deliberately";

struct LastBooking
{
    QString bookingNumber;
    QDate day; // the kiosk's local day of the booking
};

[[nodiscard]] bool writeLastBooking(const QString &dataFolder, const LastBooking &booking,
                                    QString *error);
// Nothing when there is no record or it cannot be read as one.
std::optional<LastBooking> readLastBooking(const QString &dataFolder);

[[nodiscard]] bool markDeliberateClose(const QString &dataFolder, QString *error);
// Whether the last run closed deliberately; the mark is removed, so that the next start knows
// only of this run's end. A kiosk that never ran leaves none either.
bool takeDeliberateClose(const QString &dataFolder);

// The booking a start goes on with: the last one made, when it was made `today` and the last run
// ended without choosing to (the supervisor restarted the kiosk, or no deliberate close was
// recorded, as after a power cut). Never after the supervisor stopped restarting: the operator
// must see why on the booking form.
std::optional<QString> bookingToResume(const SupervisedStart &start, bool closedDeliberately,
                                       const std::optional<LastBooking> &last, const QDate &today);

} // namespace RunRecord
