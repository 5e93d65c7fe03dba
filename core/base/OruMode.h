// The sonar mode the program runs in (Oru::oruMode), chosen at start. The values are stored in the
// user's profile, so they never change.
#pragma once

enum class OruMode : int {
    kImaging = 0,
    kProfiling = 1,
    // The Q51 pan-and-tilt sonar unit.
    kQ51 = 2,
};

// Profiling and the Q51 unit share the profiler's layout and gates.
constexpr bool ProfilingOrQ51(OruMode mode)
{
    return mode == OruMode::kProfiling || mode == OruMode::kQ51;
}
