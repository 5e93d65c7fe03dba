// A target's motion history: its steps and the peer it was last compared with.
#pragma once

#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <string>

#include "core/math/V3.h"
#include "sequencer/targets/LumTgtData.h"

// What another sonar saw of the same object at a step: the other target's flood and its newest box.
struct CLumTgtPeer {
    CFloodFillData flood;
    uint32_t type = 0;
    uint32_t steps = 0;                 // the other target's step count
    uint32_t rMin = std::numeric_limits<uint32_t>::max();
    uint32_t rMax = 0;
    uint32_t bMin = std::numeric_limits<uint32_t>::max();
    uint32_t bMax = 0;
};

// One counted position update of a target. Change, drift and travel are against the step before:
// the signed change, the running sum of changes and the running sum of their sizes.
struct CLumTgtStep {
    CV3 m_vFront;                 // x front range (m), y front bearing (degrees, sign inverted)
    CV3 m_vPos;
    CV3 m_vVel;
    CV3 m_vMeanVel;               // the history's mean velocity after this update
    uint32_t m_nType = 0;
    uint8_t m_bWritten = 0;       // row written to the target data file
    double m_dTime = 0.0;
    std::string m_sLogFile;       // the recording the image came from
    uint8_t m_bSlow = 0;          // speed at most 2.0 m/s
    uint32_t m_nRMin = 0, m_nRMax = 0, m_nBMin = 0, m_nBMax = 0;
    int16_t m_nFrontEdge = 0;     // this update's front edge, -1 without velocity
    double m_dNearR = 0.0, m_dFarR = 0.0;
    double m_dNLX = 0.0, m_dNRX = 0.0;          // x of the near corners, relative to the sonar
    double m_dLeftAng = 0.0, m_dRightAng = 0.0; // 1.570796 less the bearing of each side
    CV3 m_vSize;                  // (far range - near range, across size, 0)
    CV3 m_vSizeSum;
    CV3 m_vMeanSize;
    double m_dSizeMag = 0.0, m_dSizeMagSum = 0.0, m_dMeanSizeMag = 0.0;
    double m_dExtMax = 0.0, m_dExtMaxSum = 0.0, m_dMeanExtMax = 0.0;   // larger of the x and y extents
    double m_dExtMin = 0.0, m_dExtMinSum = 0.0, m_dMeanExtMin = 0.0;   // smallest larger extent so far
    CV3 m_vExtents;               // (x extent, y extent, 0)
    std::shared_ptr<CBiometricData> m_pBio;
    int16_t m_nClassWritten = 0;  // row written to the classifier file
    uint32_t m_nPeerWritten = 0;  // the peer's row written to the classifier file

    int32_t m_iRMinChg = 0, m_iRMaxChg = 0;
    int32_t m_iRMinDrift = 0, m_iRMaxDrift = 0;
    uint32_t m_nRMinTravel = 0, m_nRMaxTravel = 0;
    int32_t m_iBMinChg = 0, m_iBMaxChg = 0;
    int32_t m_iBMinDrift = 0, m_iBMaxDrift = 0;
    uint32_t m_nBMinTravel = 0, m_nBMaxTravel = 0;
    double m_dNearRChg = 0.0, m_dFarRChg = 0.0;
    double m_dNearRDrift = 0.0, m_dFarRDrift = 0.0;
    double m_dNearRTravel = 0.0, m_dFarRTravel = 0.0;
    double m_dNLXChg = 0.0, m_dNRXChg = 0.0;
    double m_dNLXDrift = 0.0, m_dNRXDrift = 0.0;
    double m_dNLXTravel = 0.0, m_dNRXTravel = 0.0;

    CLumTgtPeer m_peer;
};

// Running statistics of a target's track and its steps, oldest first.
class CLumTgtHistory {
public:
    static constexpr size_t kMaxSteps = 1001;

    CLumTgtHistory() { Reset(); }
    CLumTgtHistory(const CLumTgtHistory&) = default;
    // Takes the track (sums, extremes, samples, steps, extent sums); the mean velocity, the reference
    // and the largest extents stay this history's own.
    CLumTgtHistory& operator=(const CLumTgtHistory& o);

    // Back to a new history's values.
    void Reset();

    // Initial values are Reset's.
    CV3 m_vVelSum;
    CV3 m_vMeanVel;
    CV3 m_vSlowest;               // the velocity of the slowest counted update
    CV3 m_vFastest;
    double m_dDirSum;             // sum of the direction products
    double m_dDirMin;
    double m_dDirMax;
    uint32_t m_nSamples;          // counted updates
    std::list<CLumTgtStep> m_steps;
    uint32_t m_nRngExtSum;        // cells
    uint32_t m_nBrgExtSum;
    double m_dXExtSum;            // metres
    double m_dYExtSum;
    CV3 m_vRef;                   // the reference direction of the last update
    std::string m_sRefName;       // and its name
    CV3 m_vLargestExt;            // largest x and y extents met
};
