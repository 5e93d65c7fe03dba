// The engine's settings keys, read and written by one pass in file order, and what loading them sets going.
#include "sequencer/detect/LumMD.h"

#include <climits>
#include <cmath>
#include <string>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/settings/ESet.h"
#include "sequencer/detect/LumMDProximityAlarm.h"
#include "sequencer/sonartask/TskLumaro.h"

namespace {

// The corner keys of a four-cornered zone, in file order, with the corner each one fills (corners are
// stored near-left, far-right, near-right, far-left).
struct CornerKey {
    const char* suffix;
    int corner;
    bool y;
};
constexpr CornerKey kCornerKeys[] = {
    {"NearLeftX", 0, false},  {"NearLeftY", 0, true}, {"NearRightX", 2, false}, {"NearRightY", 2, true},
    {"FarRightX", 1, false},  {"FarRightY", 1, true}, {"FarLeftX", 3, false},   {"FarLeftY", 3, true},
};

constexpr int kMinPipeGateVertices = 3;
constexpr int kMinDetections = 1;
constexpr int kMaxDetections = 20;
constexpr double kSecondsPerMinute = 60.0;

// A value that is no number at all stands for no value: it takes the default. Every finite value stays as
// the file has it, inside the panel's range or not.
void Finite(CESetObj& set, const std::string& key, double& v, double def)
{
    set.Item(key, v);
    if (set.IsLoading() && !std::isfinite(v))
        v = def;
}

void Finite(CESetObj& set, const std::string& key, float& v, float def)
{
    set.Item(key, v);
    if (set.IsLoading() && !std::isfinite(v))
        v = def;
}

// Colours are stored as the file's unsigned long (0x00BBGGRR).
void Colour(CESetObj& set, const std::string& key, COLORREF& c)
{
    unsigned long v = c;
    set.Item(key, v);
    c = COLORREF(v & 0xFFFFFFFFu);
}

void Zone(CESetObj& set, const std::string& prefix, CV3 (&corners)[4], const CV3 (&defaults)[4])
{
    for (const CornerKey& k : kCornerKeys) {
        CV3& c = corners[k.corner];
        Finite(set, prefix + k.suffix, k.y ? c.y : c.x, k.y ? defaults[k.corner].y : defaults[k.corner].x);
    }
}

// The tracker record's unsigned fields are 16-bit in the kit's record and unsigned int in the file.
void Count(CESetObj& set, const std::string& key, uint16_t& v)
{
    unsigned int u = v;
    set.Item(key, u);
    v = uint16_t(u > 0xFFFFu ? 0xFFFFu : u);
}

} // namespace

void CLumMD::Settings(CESetObj& set)
{
    SettingsDetection(set);
    SettingsZones(set);
    SettingsReporting(set);
    if (m_pProxAlarm)
        m_pProxAlarm->Settings(set);
    SettingsTracker(set);
    if (set.IsLoading())
        AfterSettingsLoaded();
    GetProximityRegion();
    OnBnEnableDrawPipeDetGate();
}

void CLumMD::SettingsDetection(CESetObj& set)
{
    set.Item("MD_Enable", MD_Enable);
    set.Item("MD_LogTgtData", MD_LogTgtData);
    set.Item("MD_TrackingMode", MD_TrackingMode);
    set.Item("MD_ShowImg", MD_ShowImg);
    set.Item("MD_ShowTgts", MD_ShowTgts);
    Finite(set, "MD_AvgSpd", MD_AvgSpd, 0.1);
    Finite(set, "MD_AvgSub", MD_AvgSub, 1.5);
    set.Item("MD_DetThresh", MD_DetThresh);
    set.Item("MD_FldThresh", MD_FldThresh);
    Finite(set, "MD_PtsThresh", MD_PtsThresh, 0.01875);
    set.Item("MD_TgtQuickSet", MD_TgtQuickSet);
    Finite(set, "MD_TgtSzMin0", MD_TgtSzMin0, 0.3);
    Finite(set, "MD_TgtSzMin1", MD_TgtSzMin1, 0.35);
    Finite(set, "MD_TgtSzMax0", MD_TgtSzMax0, 3.0);
    Finite(set, "MD_TgtSzMax1", MD_TgtSzMax1, 3.5);
    Finite(set, "MD_TgtRngMin0", MD_TgtRngMin0, 0.0);
    Finite(set, "MD_TgtRngMax1", MD_TgtRngMax1, 120.0);
}

void CLumMD::SettingsZones(CESetObj& set)
{
    static const CV3 kNoCorners[4] = {};
    static const CV3 kGateCorners[4] = {{-1.0, 1.0, 0.0}, {1.0, 3.0, 0.0}, {}, {}};
    // The zones, the pipe gate and their colours are the task's: an engine without one has none to keep.
    CTskLumaro* task = m_pTask;
    if (task) {
        Zone(set, "MD_Gate", task->m_vGate, kGateCorners);
        set.Item("m_iNumberOfPipeGateVertices", task->m_iNumberOfPipeGateVertices);
        for (int v = 0; v < CTask::kPipeGateVertices; ++v) {
            Finite(set, Oru::Format("m_vPipeGateUIValuesX%d", v), task->m_vPipeGateUIValues[v].x, 0.0);
            Finite(set, Oru::Format("m_vPipeGateUIValuesY%d", v), task->m_vPipeGateUIValues[v].y, 0.0);
        }
        Zone(set, "MD_ExcludeZone2_", task->m_vExclZone2, kNoCorners);
        Zone(set, "MD_CollisionAlert_", task->m_vCollisionAlert, kNoCorners);
    }
    Finite(set, "MD_TgtMaxSpeed", MD_TgtMaxSpeed, 2.0);
    Finite(set, "MD_PipeDiameter", m_pipeMask.m_dDiameter, 325.0);
    set.Item("MD_Action", MD_Action);
    set.Item("MD_LogTime", MD_LogTime);
    for (int i = 0; i < kTgtColourKeys; ++i)
        Colour(set, Oru::Format("MD_TgtCols%d", i), MD_TgtCols[i]);
    if (task) {
        Colour(set, "MD_ColourGate", task->MD_ColourGate);
        Colour(set, "MD_ColourGate2", task->MD_ColourGate2);
        Colour(set, "MD_ColourProximityArea", task->MD_ColourProximityArea);
        Colour(set, "MD_ColourCollisionAlert", task->MD_ColourCollisionAlert);
    }
    set.Item("MD_EnableCSVSiles", MD_EnableCSVSiles);
}

void CLumMD::SettingsReporting(CESetObj& set)
{
    // The tidal flow is the task's and kept in its own keys: written here for the file's readers, never
    // taken back.
    CV3 flow = m_pTask ? m_pTask->GetTidalFlow() : CV3();
    set.Item("TidalFlowX", flow.x);
    set.Item("TidalFlowY", flow.y);
    set.Item("NumTurbines", NumTurbines);
    Finite(set, "DistSonarTurbine", DistSonarTurbine, 2.0);
    Finite(set, "ProximityDist", ProximityDist, 5.0);
    Finite(set, "EarlyWarningDist", EarlyWarningDist, 30.0);
    set.Item("UseLocalTimeForReporting", UseLocalTimeForReporting);

    Finite(set, "BuoyLatLongX", m_vBuoyLatLong.x, -33.895);
    Finite(set, "BuoyLatLongY", m_vBuoyLatLong.y, 151.2805);
    if (set.IsLoading()) {
        EventLog("MD: Buoy LatLong Changed: %f %f", m_vBuoyLatLong.x, m_vBuoyLatLong.y);
        BuoyLatLongUpdate();
        COruWnd::InfoMsg(ORUMSG_BUOY_POS, &m_vBuoyLatLong);
    }

    set.Item("EnableHTTP_POSTs", EnableHTTP_POSTs);
    Finite(set, "JSONPostingFrequency", JSONPostingFrequency, 1.0);
    Finite(set, "JSONHealthCheckFrequency", JSONHealthCheckFrequency, 180.0);
    if (set.IsLoading()) {
        if (JSONHealthCheckFrequency < 0.0)
            JSONHealthCheckFrequency = 0.0;
        // A period past what a count of minutes holds is no period anyone waits for: the longest one.
        const double minutes = std::trunc(JSONHealthCheckFrequency / kSecondsPerMinute);
        m_iHealthCheckMinutes = minutes > double(INT_MAX) ? INT_MAX : int(minutes);
    }
}

void CLumMD::SettingsTracker(CESetObj& set)
{
    ROVazuvizParameters& p = m_sbParams;
    set.Item("SB_Enabled", SB_Enabled);
    Finite(set, "SB_ActiveRngWin", SB_ActiveRngWin, 3.0);
    Finite(set, "SB_ActiveBrgWin", SB_ActiveBrgWin, 10.0);
    Finite(set, "SB_TargetHeight", p.TargetHeight, 1.0f);
    Finite(set, "SB_TargetWidth", p.TargetWidth, 1.0f);
    Finite(set, "SB_TargetSize", SB_TargetSize, 1.0f);
    Finite(set, "SB_MinWidth", p.MinWidth, 0.0f);
    Finite(set, "SB_MinHeight", p.MinHeight, 0.0f);
    Finite(set, "SB_MaxWidth", p.MaxWidth, 4.0f);
    Finite(set, "SB_MaxHeight", p.MaxHeight, 4.0f);
    Finite(set, "SB_MinWorkRng", p.MinWorkRange, 0.5f);
    Finite(set, "SB_MaxWorkRng", p.MaxWorkRange, 100.0f);
    Finite(set, "SB_TrackerError", p.TrackerError, 1.0f);
    Count(set, "SB_MaxDetections", p.MaxDetections);
    Finite(set, "SB_Sensitivity", p.Sensitivity, 50.0f);
    Count(set, "SB_DetectionFrames", p.DetectionFrames);
    Finite(set, "SB_MinBearing", p.MinBearing, -90.0f);
    Finite(set, "SB_MaxBearing", p.MaxBearing, 90.0f);
    Finite(set, "SB_DetectProb", p.DetectProb, 0.1f);
    Colour(set, "SB_DetectCol", SB_DetectCol);
    Colour(set, "SB_TrackedCol", SB_TrackedCol);
}

void CLumMD::MakeLoadedValuesSafe()
{
    // A file restores the modes up to movement detection; any other starts as Click + Track.
    if (MD_TrackingMode < kClickAndTrack || MD_TrackingMode > kMovementDetection)
        MD_TrackingMode = kClickAndTrack;
    if (m_pTask) {
        int& n = m_pTask->m_iNumberOfPipeGateVertices;
        n = n < kMinPipeGateVertices ? kMinPipeGateVertices : n > CTask::kPipeGateVertices ? CTask::kPipeGateVertices : n;
    }
    uint16_t& d = m_sbParams.MaxDetections;
    d = d < kMinDetections ? kMinDetections : d > kMaxDetections ? kMaxDetections : d;
}

void CLumMD::AfterSettingsLoaded()
{
    MakeLoadedValuesSafe();
    for (int& n : m_iTgtCounts)
        n = 0;
    ResetBrushes();
    OnTrackingModeChange();
    UpdateTrackingModeUI();
    if (m_bClickTrack)
        MD_ShowTgts = kShowBoxes;
    if (MD_Enable) {
        const int sonars = m_pTask ? m_pTask->NPings : 0;
        for (int n = 0; n < sonars && n < kSonars; ++n)
            StartSettle(&m_sonars[n], "CLumMD::Settings");
    }
    if (SB_Enabled)
        StartRezIdorTracking();
    UpdateRezIdorStatusLEDs();
}
