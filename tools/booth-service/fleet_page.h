#pragma once

#include "fleet_view.h"

#include <string>

// The Content-Security-Policy of the fleet page: it runs no script and loads nothing.
inline constexpr const char *fleetPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// GET /fleet: one row per booth (on a phone's width, one card), in the view's order, with its
// problems, and every text from a kiosk escaped. It reloads itself every 30 s, at `reloadUrl`
// (relative to the page) when one is given: the token's query when the page was opened with one.
std::string fleetPage(const FleetView &view, const std::string &reloadUrl);
