#pragma once

#include <chrono>
#include <functional>

// Runs the event loop as the kiosk does (no polling sleeps in between, which a stall probe would
// count) until `done` holds or `timeout` has passed; whether `done` holds.
bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);
