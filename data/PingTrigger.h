// How a ping's Trigger tells a head to ping. The values are stored in settings files and sent to the
// heads, so they never change.
#pragma once

#include <cstdint>

namespace PingTrigger {

// The head pings on its own at its own rate; the loop paces itself by the ping delay.
constexpr uint16_t kFree = 0;
// Ping on demand in the head's trigger modes 1 and 2, without the run bit.
constexpr uint16_t kOnDemand1 = 1;
constexpr uint16_t kOnDemand2 = 2;
// Ping on demand in trigger mode 2 with the run bit: each run configuration starts one ping.
constexpr uint16_t kRun = 3;

} // namespace PingTrigger
