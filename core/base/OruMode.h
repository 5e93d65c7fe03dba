// The sonar mode the program runs in (Oru::oruMode), chosen at start. The values are stored in settings
// and picked on the command line, so they never change.
#pragma once

namespace OruMode {

constexpr int kImaging = 0;
constexpr int kProfiling = 1;
// Imaging with the Q51 head family's own identification and file names.
constexpr int kQ51 = 2;

} // namespace OruMode
