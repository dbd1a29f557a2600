#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QtGlobal>
#include <vector>

// What needs the operator's help at a booth, as the fleet page, its JSON and the metrics name it,
// from the heaviest down: the order in which they show.
enum class BoothProblem
{
    Late,           // no status for the lateness threshold (3 minutes)
    PrinterStalled, // prints lie in the hot folder: paper, ribbon, door, printing software
    PrinterFailing, // the last copy into the hot folder failed and none has succeeded since
    CameraMissing,
    PaperOut,         // no print left on the roll
    CameraBatteryLow, // the camera's battery under cameraBatteryLowPercent
    UploadsRefused,   // strips the service refused for good
    PaperLow,         // prints left <= max(10 % of the roll, 30), but some
    DiskLow,          // under lowDiskBytes free on the orders' or the hot folder's drive
    UploadsWaiting,   // strips in the kiosk's retry queue
};

// How soon the operator must come: now, as no guest gets a print (or nothing is known of the
// booth), or soon, before guests notice.
enum class Urgency
{
    Now,
    Soon
};

inline constexpr qint64 lowDiskBytes = qint64(1) << 30;
inline constexpr qint64 paperLowFloor = 30;
inline constexpr qint64 cameraBatteryLowPercent = 20;

// The problem's name in the fleet's JSON: "late", "printerStalled", "paperLow", ...
QLatin1String problemKey(BoothProblem problem);

Urgency urgencyOf(BoothProblem problem);

// The problem's weight, 0 the heaviest: the order of BoothProblem, a stalled and a failing
// printer alike.
int problemRank(BoothProblem problem);

// Whether the paper (a kept status's "paper" group) runs low, or is out; false while the count is
// unknown.
bool isPaperLow(const QJsonObject &paper);
bool isPaperOut(const QJsonObject &paper);
// Whether the camera (a kept status's "camera" group) reports a battery under
// cameraBatteryLowPercent; false when it reports none.
bool isCameraBatteryLow(const QJsonObject &camera);

// The problems a kept status reports itself, in the order of BoothProblem; never Late, which
// only the time since the status says.
std::vector<BoothProblem> reportedProblems(const QJsonObject &status);
