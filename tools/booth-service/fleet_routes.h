#pragma once

#include "fleet_view.h"

#include <chrono>
#include <memory>
#include <string>

namespace httplib {
class Server;
}
class FleetStore;

struct FleetSettings
{
    std::string token; // what reading the fleet needs; empty: those routes answer 404
    std::chrono::seconds lateAfter = defaultLateAfter;
};

// The booths' heartbeats and the operator's view of them:
//   PUT /booths/NAME/status   a kiosk's status (booth_status.h), no token: 204, or 400 (bad name,
//                             JSON or field), 413 (over 16 KiB), 429 (a booth past 1000)
//   GET /fleet                the fleet page (fleet_page.h)
//   GET /fleet.json           the same as JSON (fleet_view.h)
//   GET /metrics              the same for Prometheus (fleet_metrics.h)
// The three readers need the token: 401 without it or with a wrong one.
// Call before the server's catch-all routes.
void addFleetRoutes(httplib::Server &server, std::shared_ptr<FleetStore> store,
                    const FleetSettings &settings);
