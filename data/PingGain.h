// How a ping's GainMode sets the head's gains: which gain the operator sets, how the sequencer
// configures the head and which gain images are compensated by. The values are stored in recordings
// and settings files, so they never change.
#pragma once

#include <cstdint>

namespace PingGain {

// The operator sets a percentage; the head runs its gain on a linear software ramp from bfGain.
constexpr uint16_t kLinear = 0;
// The operator sets the beamformer's gain in dB (bfGain).
constexpr uint16_t kDb = 1;
// The operator sets a percentage; the head applies its own rescale curve. Only second-generation
// heads ping in this mode.
constexpr uint16_t kPercent = 2;

} // namespace PingGain
