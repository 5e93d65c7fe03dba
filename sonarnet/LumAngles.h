// LumAngles: degrees and radians. Records and callers speak degrees, the beam tables hold radians.
#pragma once

#include <numbers>

namespace LumAngles {

inline constexpr double kRadPerDeg = std::numbers::pi / 180.0;
inline constexpr double kDegPerRad = 180.0 / std::numbers::pi;

} // namespace LumAngles
