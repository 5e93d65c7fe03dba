// The sonar mode the program runs in (Oru::oruMode), chosen at start. The values are stored in the
// user's profile, so they never change.
#pragma once

namespace OruMode {

constexpr int kImaging = 0;
constexpr int kProfiling = 1;
// The Q51 pan-and-tilt sonar unit.
constexpr int kQ51 = 2;

} // namespace OruMode
