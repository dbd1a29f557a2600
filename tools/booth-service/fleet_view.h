#pragma once

#include "booth_problems.h"
#include "fleet_store.h"

#include <QByteArray>
#include <QDateTime>
#include <chrono>
#include <optional>
#include <vector>

// One booth as the fleet's readers show it at a moment.
struct BoothState
{
    BoothRecord record;
    qint64 secondsSinceHeartbeat = 0;
    std::vector<BoothProblem> problems; // in the order of BoothProblem, the heaviest first
    QDateTime heaviestSince; // when the newest of its heaviest problems began; invalid without any

    bool isLate() const { return !problems.empty() && problems.front() == BoothProblem::Late; }
    // How soon the booth needs help, by its heaviest problem; nullopt while it has none.
    std::optional<Urgency> urgency() const;
};

// The fleet at `now`: the booths by their heaviest problem (booth_problems.h), those of one
// weight the newest first, then the booths without problems; alike ones by name, without regard
// to case. The fleet page, its JSON and the metrics all show this.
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
// "secondsSinceHeartbeat", "help": "now", "soon" or null, "problems": ["late", ...],
// "problemsSince": {...}, "status": {...}}]}.
QByteArray fleetJson(const FleetView &view);
