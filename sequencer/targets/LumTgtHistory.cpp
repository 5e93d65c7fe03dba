// A target's motion history: its steps and the peer it was last compared with.
#include "sequencer/targets/LumTgtHistory.h"

void CLumTgtHistory::Reset()
{
    const double huge = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::min();
    m_vVelSum.Zero();
    m_vMeanVel.Zero();
    m_vSlowest = CV3(huge, huge, huge);
    m_vFastest.Zero();
    m_dDirSum = 0.0;
    // Above any product of unit vectors, so the first sample always becomes the smallest.
    m_dDirMin = 1000.0;
    m_dDirMax = 0.0;
    m_nSamples = 0;
    m_steps.clear();
    m_nRngExtSum = 0;
    m_nBrgExtSum = 0;
    m_dXExtSum = 0.0;
    m_dYExtSum = 0.0;
    m_vRef.Zero();
    m_sRefName.clear();
    m_vLargestExt = CV3(tiny, tiny, 0.0);
}

// The mean velocity is recomputed at the next counted update; the reference and the largest extents
// describe the box that receives the track, not the one it came from.
CLumTgtHistory& CLumTgtHistory::operator=(const CLumTgtHistory& o)
{
    if (this == &o)
        return *this;
    m_vVelSum = o.m_vVelSum;
    m_vSlowest = o.m_vSlowest;
    m_vFastest = o.m_vFastest;
    m_dDirSum = o.m_dDirSum;
    m_dDirMin = o.m_dDirMin;
    m_dDirMax = o.m_dDirMax;
    m_nSamples = o.m_nSamples;
    m_steps = o.m_steps;
    m_nRngExtSum = o.m_nRngExtSum;
    m_nBrgExtSum = o.m_nBrgExtSum;
    m_dXExtSum = o.m_dXExtSum;
    m_dYExtSum = o.m_dYExtSum;
    return *this;
}
