#pragma once

#include "fleet_view.h"

#include <string>

inline constexpr const char *metricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// GET /metrics: the fleet in Prometheus' text exposition format 0.0.4, one gauge family per
// measure, one sample per booth (label booth="NAME"; the free disk bytes also drive="orders" or
// "hotFolder"; the camera's information, always 1, its kind and model). Whole numbers are
// written whole (bytes to the last one), others as decimals (seconds, frames a second). A
// measure the booth does not know (null) has no sample.
std::string fleetMetrics(const FleetView &view);

// A label value as the format writes it between quotes: backslash, quote and line feed escaped.
std::string metricLabelValue(const std::string &value);
