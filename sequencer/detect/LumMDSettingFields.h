// SLumMDSettingFields: what the operator sets on the detect-and-track engine; the members its settings table keeps, and the choices kept in no file.
#pragma once

#include <cstdint>

#include "core/math/V3.h"
#include "kits/tracker/ROVazuviz.h"
#include "platform/gui/Geom.h"
#include "sequencer/detect/LumMDDimensions.h"

// The members the settings table keeps (LumMDSettings.cpp: key, member and default) carry no initialiser:
// their one default is the table's, which the making of an engine applies before anything reads them.
struct SLumMDSettingFields {
    static constexpr int kTgtColourKeys = 11;           // MD_TgtCols0 .. MD_TgtCols10; the twelfth colour has no key
    static constexpr COLORREF kOpenColour0 = 0x808080;  // type 0 until the settings or the operator choose
    static constexpr COLORREF kOpenColour11 = 0xFF00FF; // type 11, which has no settings key
    // What MD_ShowTgts draws over the picture (the settings key keeps these values).
    enum ETgtDisplay {
        kShowNone = 0,
        kShowBoxes = 1,
        kShowMovedBoxes = 2,     // boxes of targets with 2 path steps or more
        kShowBoxesOverFlood = 5, // boxes over the flooded cells
    };
    static constexpr uint32_t kMinShownSteps = 2; // path steps a target needs under kShowMovedBoxes

    // ---- detection ----
    int MD_Enable;
    int MD_ShowImg;
    int MD_ShowTgts;
    double MD_AvgSpd;
    double MD_AvgSub;
    unsigned char MD_DetThresh;
    unsigned char MD_FldThresh;
    double MD_PtsThresh;
    int MD_TgtQuickSet;
    double MD_TgtSzMin0, MD_TgtSzMin1, MD_TgtSzMax0, MD_TgtSzMax1;
    double MD_TgtRngMin0, MD_TgtRngMax1;
    double MD_TgtMaxSpeed;
    int MD_Action;
    int MD_LogTime;
    // MD_TgtCols0 .. MD_TgtCols10, then the twelfth colour (type 11), which has no settings key. No table row:
    // their defaults hang on the Pelagrix mode (ResetToDefaults).
    COLORREF MD_TgtCols[SLumMDDimensions::kTgtTypes] = {kOpenColour0};
    int MD_LogTgtData;
    int MD_EnableCSVFiles;

    // ---- turbines and reporting ----
    int NumTurbines;
    double DistSonarTurbine, ProximityDist, EarlyWarningDist;
    int UseLocalTimeForReporting;
    CV3 m_vBuoyLatLong; // x latitude, y longitude
    double JSONPostingFrequency;
    double JSONHealthCheckFrequency; // s
    int m_iHealthCheckMinutes;       // the panel's minutes, derived from JSONHealthCheckFrequency whenever it is taken
    int EnableHTTP_POSTs;

    // ---- the tracker kit ----
    int SB_Enabled;
    ROVazuvizParameters m_sbParams; // the SB_ fields the kit's record carries
    float SB_TargetSize;            // kept with them; the kit's record has no place for it
    double SB_ActiveRngWin, SB_ActiveBrgWin;
    COLORREF SB_DetectCol, SB_TrackedCol;

    // ---- choices kept in no file ----
    double m_dSharkLenMin = 1.5, m_dSharkLenMax = 5.0; // the shark lengths the Pelagrix screen edits
    int m_iPersistFramesCtrl = 10;                     // the frames the panel's field holds until it is taken
    int m_iPersistFrames = 4;                          // the frames a valid target needs
    int m_iTideAvg = 0;                                // 0 tidal, 1 average
    int m_bLogAllTgts = 0;
    int m_bInclPotentials = 0;
    double m_dTidalThresh = 0.8, m_dOtherThresh = 0.6;
    int m_bUseGroups = 0; // overlapping targets classified as groups
    int m_bUseMultipleTrackedTargets = 0;
    int m_iPipeHistTime = 30; // the pipe view's history length
};
