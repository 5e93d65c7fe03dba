// SLumMDImageWork: what the detect-and-track engine works on from image to image: the time, the per-sonar records and work images, the target lists, counters, gates and zones, the pipe's last place and the alarms raised.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/math/V3.h"
#include "platform/gui/GdiObject.h"
#include "sequencer/detect/LumMDDimensions.h"
#include "sequencer/targets/LumMDSonar.h"
#include "sequencer/targets/LumMask.h"

class CLumTgt;
class CMultiSonarTidoraParentTarget;
class CTgtImg;
class CTidoraParentTgt;

using CLumTgtPtr = std::shared_ptr<CLumTgt>;
using CLumTgtList = std::list<CLumTgtPtr>;
using CTidoraParentList = std::list<std::shared_ptr<CTidoraParentTgt>>;
using CMultiSonarList = std::list<std::shared_ptr<CMultiSonarTidoraParentTarget>>;

struct SLumMDImageWork {
    static constexpr int kGateVertices = 8;
    static constexpr uint16_t kNoEdge = 0xffff;

    // ---- per-sonar records, indexed by an image's sonar index minus one ----
    CLumMDSonar m_sonars[SLumMDDimensions::kSonars];

    // ---- time and per-image state ----
    // Image being processed, s since 1980; atomic since events of any thread stamp with it.
    std::atomic<double> m_dTime_MD{0.0};
    double m_dPrevTime = 0.0;
    double m_dAvgStart = 0.0;
    CTgtImg* m_pCurImg = nullptr; // only during Digitise
    int m_nLastRngs[SLumMDDimensions::kSonars] = {};
    bool m_bImgSeen = false;
    bool m_bNewFile = false;
    bool m_bPipeFound = false;
    // Cells, at most the rows of the image it was set for (a margin past them reaches no further).
    int m_iRangeOverlap = 2;
    uint32_t m_nImgBeams = 0;   // beams of the image being processed, for the parent stage
    double m_dReportTime = 0.0; // the image's time as the report stages read it

    // What one image's passes work in, kept per sonar and reused: allocating these blocks for every image
    // cost many times the work done in them.
    struct CImgDeleter {
        void operator()(CTgtImg* p) const;
    };
    using CImgPtr = std::unique_ptr<CTgtImg, CImgDeleter>;
    struct CWorkImages {
        CImgPtr move;    // the movement image
        CImgPtr flood;   // this frame's flood image; after the frame, the spare the overlay draws on
        CImgPtr overlay; // the tracker's overlay
    };
    CWorkImages m_work[SLumMDDimensions::kSonars];

    // ---- counters and display ----
    int m_iTgtCounts[SLumMDDimensions::kTgtTypes] = {};
    CBrush m_tgtBrushes[SLumMDDimensions::kTgtTypes];
    std::string m_sUnits;
    int m_iStatusLed = 0; // 0 detection disabled, 2 detection active

    // ---- lists ----
    CLumTgtList m_tgtList;
    CLumTgtList m_staticTgtList;
    CTidoraParentList m_tidoraParentList;
    CMultiSonarList m_multiSonarList;
    CV3 m_vHydrophoneDetection; // x bearing (degrees), y range (m) of an outside detection; zero: none

    // ---- target identity (LumMDSegment.cpp) ----
    int m_iTgtCounter = 0;      // last counter of an id, 1 to 9999 within one second
    double m_dLastIdTime = 0.0; // image time of the last id; 0 before the first

    // ---- region growing (LumMDSegment.cpp) ----
    // The region's intensities, kept between regions so a region costs no allocation once the buffer has grown.
    std::vector<uint32_t> m_floodInts;

    // ---- evaluation (LumMDEvaluate.cpp) ----
    CV3 m_vFirstTgtPos; // centre of the list's first target; zero for an empty list
    CV3 m_vMeanTgtVel;  // mean velocity of the last evaluation's valid targets

    // ---- gates and zones (LumMDZones.cpp, LumMDAlarms.cpp) ----
    // The gate polygon as (x, y) pairs: the exclusion zone's corners near-left, near-right, far-right,
    // far-left, or in pipe tracking the pipe gate's vertices.
    double m_dGateXY[kGateVertices][2] = {};
    double m_dCollisionZoneXY[4][2] = {}; // the collision alert zone in the same order
    double m_dProxRegionXY[4][2] = {};    // the proximity area as (x, y) pairs, walked round its edge
    uint8_t m_bEZReplace = 0;             // a tidal flow change asks for the zones around the gate to move
    CV3 m_vEZCentre;                      // mean of the exclusion zone's corners; zero until the first designation
    std::string m_sEZBack;                // "Right", "Far", "Left", "Near", or empty: none found
    uint16_t m_iEZBack = kNoEdge;         // its code: 0 right, 1 far, 2 left, 3 near
    uint16_t m_iEZBackCur = kNoEdge;      // the latest designation's code
    uint16_t m_iEZBackPrev = kNoEdge;     // the code in force before the last tidal flow change

    // ---- alarms ----
    uint8_t m_bProxAlarm = 0, m_bEwAlarm = 0;
    bool m_bInProxRegion = false;
    bool m_bMovementAlarmed = false; // alarm 6130 went out for the image being painted (LumMDOverlay.cpp)

    // ---- selection and the pipe (LumMDClickTrack.cpp, LumMDPipe.cpp) ----
    CV3 m_vPrevSelPt;             // the task's selection point handled last
    CV3 m_trackedPos;             // front range, centre bearing of the target published last; unmirrored
    bool m_bTrackEndSaid = false; // alarm 6132 stands for a track that ended; the next selection clears it
    CLumMask m_pipeMask;          // its diameter is a row of the settings table
    int m_iPipeGateState = 0;
    int m_iLastPipeDrawn = 0;
    CV3 m_vLastGateTestPos;
    int m_iPipeRng = 0, m_iPipeBrg = 0;
    int m_iLastPipeRng = 0, m_iLastPipeBrg = 0;
    CV3 m_vLastPipePos;
};
