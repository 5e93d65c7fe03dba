// OruVehicle's alarm and status codes: the keys of the status console lines the vehicle library raises.
#pragma once

#include <cstdint>

// A code keys one line of its console: a later report with the same code replaces the line. The
// values are the numbers the consoles show and log, so they never change. The library raises no
// alarm of its own.

namespace VehicleStatus {
// A sensor node's newest message and where it puts the sensor.
inline constexpr uint32_t kSensorMessage = 99999;
// The tide the common reference point chose, or that it has none.
inline constexpr uint32_t kTideSelection = 99999940;
} // namespace VehicleStatus
