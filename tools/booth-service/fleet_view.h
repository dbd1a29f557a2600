#pragma once

#include "booth_problems.h"
#include "fleet_store.h"

#include <QByteArray>
#include <QDateTime>
#include <chrono>
#include <vector>

// One booth as the fleet's readers show it at a moment.
struct BoothState
{
    BoothRecord record;
    qint64 secondsSinceHeartbeat = 0;
    std::vector<BoothProblem> problems; // Late first, then in the order of BoothProblem
    QDateTime newestProblem;            // when the newest of them began; invalid without any
};

// The fleet at `now`: the booths with problems first, the newest problem first, then the others;
// alike ones by name. The fleet page, its JSON and the metrics all show this.
struct FleetView
{
    QDateTime now;
    std::chrono::seconds lateAfter;
    std::vector<BoothState> booths;
};

inline constexpr std::chrono::seconds defaultLateAfter(180);

FleetView fleetView(std::vector<BoothRecord> records, const QDateTime &now,
                    std::chrono::seconds lateAfter);

// GET /fleet.json: {"generatedAt", "lateAfterSeconds", "booths": [{"booth", "receivedAt",
// "secondsSinceHeartbeat", "problems": ["late", ...], "problemsSince": {...}, "status": {...}}]}.
QByteArray fleetJson(const FleetView &view);
