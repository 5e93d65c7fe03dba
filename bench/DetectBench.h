// The detection benchmarks' sonar: 2000 lines by 512 beams over 40 m, the image every detection benchmark measures on.
#pragma once

#include "tools/detectkit/SynthScene.h"

namespace DetectBench {

constexpr int kLines = 2000;
constexpr int kBeams = 512;

inline SynthSonar Sonar()
{
    SynthSonar s;
    s.lines = kLines;
    s.beams = kBeams;
    s.rangeM = 40.0;
    return s;
}

} // namespace DetectBench
