// A pipe drawn into generated sonar images: the quiet narrow fan it shows well in, its half-circle cross-section, and the point a right click on a cell gives.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/math/ML.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "tools/detectkit/SynthScene.h"

namespace PipeArc {

constexpr double kDiameterMm = 325.0;

// A narrow fan of many beams, so a 325 mm pipe at a few metres spans tens of beams and a match means something.
inline SynthSonar NarrowSonar()
{
    SynthSonar s;
    s.lines = 400;
    s.beams = 256;
    s.rangeM = 10.0;
    s.apertureDeg = 30.0;
    return s;
}

// Nothing but what a test draws: no noise, seabed or objects.
inline CSynthScene QuietScene()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return CSynthScene(EngineRig::kSeed, o, {NarrowSonar()});
}

inline uint8_t* Cell(CTgtImg& img, int line, int beam)
{
    return &img.m_pData[size_t(line) * img.m_nBrgs + size_t(beam)];
}

// The cross-section of a pipe of the diameter lying at nearLine on beam: a half circle as wide in beams as the
// pipe is at that range, bulging towards the sonar, its near face brightest as a real pipe's is. Returns the
// half width in beams.
inline int DrawPipe(CTgtImg& img, int nearLine, int beam, double diameterMm = kDiameterMm)
{
    const CPing& p = *img.Ping();
    const double step = std::fabs(p.Bearings()[0] - p.Bearings()[1]);
    const double range = p.GetImgRLM(nearLine);
    const int half = int(diameterMm / 1000.0 / (range * step) / 2.0);
    const int centre = nearLine + half;
    for (int k = 0; k <= 400; ++k) {
        const double a = ML::pi * k / 400.0;
        const int line = centre - int(std::lround(half * std::sin(a)));
        const int b = beam + int(std::lround(half * std::cos(a)));
        const uint8_t level = uint8_t(120.0 + 100.0 * std::sin(a));
        for (int thick = 0; thick < 2; ++thick)
            *Cell(img, line + thick, b) = level;
    }
    return half;
}

// What a right click in the middle of a cell gives: metres, x across (right positive), y ahead.
inline CV3 PointOf(const CTgtImg& img, int line, int beam)
{
    const double* b = img.Ping()->Bearings();
    const double range = img.Ping()->GetImgRLM(1) * (line + 0.5);
    const double bearing = b[0] - (b[0] - b[1]) * (beam + 0.5);
    return CV3(-range * std::sin(bearing), range * std::cos(bearing), 0.0);
}

} // namespace PipeArc
