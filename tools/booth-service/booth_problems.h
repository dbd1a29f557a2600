#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QtGlobal>
#include <vector>

// What needs the operator's help at a booth, as the fleet page, its JSON and the metrics name it.
enum class BoothProblem
{
    Late,           // no status for the lateness threshold (3 minutes)
    PrinterStalled, // prints lie in the hot folder: paper, ribbon, door, printing software
    PaperLow,       // prints left <= max(10 % of the roll, 30)
    UploadsWaiting, // strips in the kiosk's retry queue
    UploadsRefused, // strips the service refused for good
    DiskLow,        // under lowDiskBytes free on the orders' or the hot folder's drive
    CameraMissing,
};

inline constexpr qint64 lowDiskBytes = qint64(1) << 30;
inline constexpr qint64 paperLowFloor = 30;

// The problem's name in the fleet's JSON: "late", "printerStalled", "paperLow", ...
QLatin1String problemKey(BoothProblem problem);

// Whether the paper (a kept status's "paper" group) runs low; false while the count is unknown.
bool isPaperLow(const QJsonObject &paper);

// The problems a kept status reports itself, in the order of BoothProblem; never Late, which
// only the time since the status says.
std::vector<BoothProblem> reportedProblems(const QJsonObject &status);
