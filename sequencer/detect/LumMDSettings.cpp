// The engine's settings keys: one table of key, member and default in file order, read and written by one pass, taken whole when an engine is made and restored by the resets, and what loading them sets going.
#include "sequencer/detect/LumMD.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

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
    {"NearLeftX", 0, false}, {"NearLeftY", 0, true}, {"NearRightX", 2, false}, {"NearRightY", 2, true},
    {"FarRightX", 1, false}, {"FarRightY", 1, true}, {"FarLeftX", 3, false},   {"FarLeftY", 3, true},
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

// The health check's minutes, which its panel edits, follow its period in seconds.
void TakeHealthCheckPeriod(CLumMD& md)
{
    if (md.JSONHealthCheckFrequency < 0.0)
        md.JSONHealthCheckFrequency = 0.0;
    // A period past what a count of minutes holds is no period anyone waits for: the longest one.
    const double minutes = std::trunc(md.JSONHealthCheckFrequency / kSecondsPerMinute);
    md.m_iHealthCheckMinutes = minutes > double(INT_MAX) ? INT_MAX : int(minutes);
}

// ---- the stretches of the file that are code, not one member with its default ----

// The zones and the pipe gate are the task's: an engine without one has none to keep.
void TaskZones(CLumMD& md, CESetObj& set)
{
    static const CV3 kNoCorners[4] = {};
    static const CV3 kGateCorners[4] = {{-1.0, 1.0, 0.0}, {1.0, 3.0, 0.0}, {}, {}};
    CTskLumaro* task = md.m_pTask;
    if (!task)
        return;
    Zone(set, "MD_Gate", task->m_vGate, kGateCorners);
    set.Item("m_iNumberOfPipeGateVertices", task->m_iNumberOfPipeGateVertices);
    for (int v = 0; v < CTask::kPipeGateVertices; ++v) {
        Finite(set, Oru::Format("m_vPipeGateUIValuesX%d", v), task->m_vPipeGateUIValues[v].x, 0.0);
        Finite(set, Oru::Format("m_vPipeGateUIValuesY%d", v), task->m_vPipeGateUIValues[v].y, 0.0);
    }
    Zone(set, "MD_ExcludeZone2_", task->m_vExclZone2, kNoCorners);
    Zone(set, "MD_CollisionAlert_", task->m_vCollisionAlert, kNoCorners);
}

// The colours by target type, whose defaults hang on the Pelagrix mode and whose type 0 no reset touches
// (ResetToDefaults sets them itself), then the task's zone colours.
void Colours(CLumMD& md, CESetObj& set)
{
    for (int i = 0; i < CLumMD::kTgtColourKeys; ++i)
        Colour(set, Oru::Format("MD_TgtCols%d", i), md.MD_TgtCols[i]);
    if (CTskLumaro* task = md.m_pTask) {
        Colour(set, "MD_ColourGate", task->MD_ColourGate);
        Colour(set, "MD_ColourGate2", task->MD_ColourGate2);
        Colour(set, "MD_ColourProximityArea", task->MD_ColourProximityArea);
        Colour(set, "MD_ColourCollisionAlert", task->MD_ColourCollisionAlert);
    }
}

// The tidal flow is the task's and kept in its own keys: written here for the file's readers, never
// taken back.
void TidalFlow(CLumMD& md, CESetObj& set)
{
    CV3 flow = md.m_pTask ? md.m_pTask->GetTidalFlow() : CV3();
    set.Item("TidalFlowX", flow.x);
    set.Item("TidalFlowY", flow.y);
}

// A buoy position read from the file moves the geodesy and everyone who shows it.
void BuoyRead(CLumMD& md, CESetObj& set)
{
    if (!set.IsLoading())
        return;
    md.EventLog("MD: Buoy LatLong Changed: %f %f", md.m_vBuoyLatLong.x, md.m_vBuoyLatLong.y);
    md.BuoyLatLongUpdate();
    COruWnd::InfoMsg(ORUMSG_BUOY_POS, &md.m_vBuoyLatLong);
}

void HealthCheckRead(CLumMD& md, CESetObj& set)
{
    if (set.IsLoading())
        TakeHealthCheckPeriod(md);
}

// The proximity alarm keeps its own keys, when the task asked for one.
void ProximityAlarm(CLumMD& md, CESetObj& set)
{
    if (md.m_pProxAlarm)
        md.m_pProxAlarm->Settings(set);
}

// ---- the table ----

// Where a row's value lives: a member of the engine, or a member of one of its records.
template <auto Member> auto& Field(CLumMD& md)
{
    return md.*Member;
}
template <auto Record, auto Member> auto& Field(CLumMD& md)
{
    return (md.*Record).*Member;
}

using Step = void (*)(CLumMD&, CESetObj&);
// The field's type says how the file holds it: whole numbers as they are; lengths, times and rates
// falling back to the default when they are no number; the tracker record's counts as unsigned int;
// colours as 0x00BBGGRR. A step is a stretch of code in its place in the file.
using RowField = std::variant<int& (*)(CLumMD&), unsigned char& (*)(CLumMD&), double& (*)(CLumMD&), float& (*)(CLumMD&),
                              uint16_t& (*)(CLumMD&), COLORREF& (*)(CLumMD&), Step>;
using R = CLumMD::ERestore;

struct SettingRow {
    const char* key; // null for a step
    RowField field;
    double def; // exact for every field: whole numbers, colours and the float fields' values
    R restore;
};

constexpr SettingRow Code(Step step)
{
    return {nullptr, step, 0.0, R::kNewEngine};
}

// Every key the engine writes, in the order of the file.
constexpr SettingRow kSettingRows[] = {
    // Detection.
    {"MD_Enable", &Field<&CLumMD::MD_Enable>, 0, R::kNewEngine},
    {"MD_LogTgtData", &Field<&CLumMD::MD_LogTgtData>, 1, R::kNewEngine},
    {"MD_TrackingMode", &Field<&CLumMD::MD_TrackingMode>, CLumMD::kClickAndTrack, R::kNewEngine},
    {"MD_ShowImg", &Field<&CLumMD::MD_ShowImg>, 0, R::kDefaults},
    {"MD_ShowTgts", &Field<&CLumMD::MD_ShowTgts>, CLumMD::kShowBoxes, R::kDefaults},
    {"MD_AvgSpd", &Field<&CLumMD::MD_AvgSpd>, 0.1, R::kDefaults},
    {"MD_AvgSub", &Field<&CLumMD::MD_AvgSub>, 1.5, R::kDefaults},
    {"MD_DetThresh", &Field<&CLumMD::MD_DetThresh>, 13, R::kDefaults},
    {"MD_FldThresh", &Field<&CLumMD::MD_FldThresh>, 8, R::kDefaults},
    {"MD_PtsThresh", &Field<&CLumMD::MD_PtsThresh>, 0.01875, R::kDefaults},
    {"MD_TgtQuickSet", &Field<&CLumMD::MD_TgtQuickSet>, 1, R::kDefaults}, // "Medium", the sizes below
    {"MD_TgtSzMin0", &Field<&CLumMD::MD_TgtSzMin0>, 0.3, R::kDefaults},
    {"MD_TgtSzMin1", &Field<&CLumMD::MD_TgtSzMin1>, 0.35, R::kDefaults},
    {"MD_TgtSzMax0", &Field<&CLumMD::MD_TgtSzMax0>, 3.0, R::kDefaults},
    {"MD_TgtSzMax1", &Field<&CLumMD::MD_TgtSzMax1>, 3.5, R::kDefaults},
    {"MD_TgtRngMin0", &Field<&CLumMD::MD_TgtRngMin0>, 0.0, R::kDefaults},
    {"MD_TgtRngMax1", &Field<&CLumMD::MD_TgtRngMax1>, 120.0, R::kDefaults},
    // Zones, action and colours.
    Code(&TaskZones),
    {"MD_TgtMaxSpeed", &Field<&CLumMD::MD_TgtMaxSpeed>, 2.0, R::kDefaults},
    {"MD_PipeDiameter", &Field<&CLumMD::m_pipeMask, &CLumMask::m_dDiameter>, 325.0, R::kNewEngine},
    {"MD_Action", &Field<&CLumMD::MD_Action>, 0, R::kDefaults},
    {"MD_LogTime", &Field<&CLumMD::MD_LogTime>, 120, R::kDefaults},
    Code(&Colours),
    {"MD_EnableCSVSiles", &Field<&CLumMD::MD_EnableCSVFiles>, 0, R::kNewEngine},
    // Turbines and reporting.
    Code(&TidalFlow),
    {"NumTurbines", &Field<&CLumMD::NumTurbines>, 2, R::kDefaults},
    {"DistSonarTurbine", &Field<&CLumMD::DistSonarTurbine>, 2.0, R::kDefaults},
    {"ProximityDist", &Field<&CLumMD::ProximityDist>, 5.0, R::kDefaults},
    {"EarlyWarningDist", &Field<&CLumMD::EarlyWarningDist>, 30.0, R::kDefaults},
    {"UseLocalTimeForReporting", &Field<&CLumMD::UseLocalTimeForReporting>, 0, R::kNewEngine},
    {"BuoyLatLongX", &Field<&CLumMD::m_vBuoyLatLong, &CV3::x>, -33.895, R::kDefaults},
    {"BuoyLatLongY", &Field<&CLumMD::m_vBuoyLatLong, &CV3::y>, 151.2805, R::kDefaults},
    Code(&BuoyRead),
    {"EnableHTTP_POSTs", &Field<&CLumMD::EnableHTTP_POSTs>, 1, R::kDefaults},
    {"JSONPostingFrequency", &Field<&CLumMD::JSONPostingFrequency>, 1.0, R::kDefaults},
    {"JSONHealthCheckFrequency", &Field<&CLumMD::JSONHealthCheckFrequency>, 180.0, R::kDefaults},
    Code(&HealthCheckRead),
    Code(&ProximityAlarm),
    // The tracker kit.
    {"SB_Enabled", &Field<&CLumMD::SB_Enabled>, 0, R::kNewEngine},
    {"SB_ActiveRngWin", &Field<&CLumMD::SB_ActiveRngWin>, 3.0, R::kTracker},
    {"SB_ActiveBrgWin", &Field<&CLumMD::SB_ActiveBrgWin>, 10.0, R::kTracker},
    {"SB_TargetHeight", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::TargetHeight>, 1.0, R::kTracker},
    {"SB_TargetWidth", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::TargetWidth>, 1.0, R::kTracker},
    {"SB_TargetSize", &Field<&CLumMD::SB_TargetSize>, 1.0, R::kTracker},
    {"SB_MinWidth", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MinWidth>, 0.0, R::kTracker},
    {"SB_MinHeight", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MinHeight>, 0.0, R::kTracker},
    {"SB_MaxWidth", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MaxWidth>, 4.0, R::kTracker},
    {"SB_MaxHeight", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MaxHeight>, 4.0, R::kTracker},
    {"SB_MinWorkRng", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MinWorkRange>, 0.5, R::kTracker},
    {"SB_MaxWorkRng", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MaxWorkRange>, 100.0, R::kTracker},
    {"SB_TrackerError", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::TrackerError>, 1.0, R::kTracker},
    {"SB_MaxDetections", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MaxDetections>, 5, R::kTracker},
    {"SB_Sensitivity", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::Sensitivity>, 50.0, R::kTracker},
    {"SB_DetectionFrames", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::DetectionFrames>, 2, R::kTracker},
    {"SB_MinBearing", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MinBearing>, -90.0, R::kTracker},
    {"SB_MaxBearing", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::MaxBearing>, 90.0, R::kTracker},
    {"SB_DetectProb", &Field<&CLumMD::m_sbParams, &ROVazuvizParameters::DetectProb>, 0.1, R::kTracker},
    {"SB_DetectCol", &Field<&CLumMD::SB_DetectCol>, 0x00ff00, R::kDefaults},
    {"SB_TrackedCol", &Field<&CLumMD::SB_TrackedCol>, 0xffff00, R::kDefaults},
};

// One row in both directions of the file.
void Serve(const SettingRow& row, CLumMD& md, CESetObj& set)
{
    std::visit(
        [&](auto field) {
            if constexpr (std::is_same_v<decltype(field), Step>) {
                field(md, set);
            } else {
                auto& v = field(md);
                using T = std::remove_reference_t<decltype(v)>;
                if constexpr (std::is_floating_point_v<T>)
                    Finite(set, row.key, v, T(row.def));
                else if constexpr (std::is_same_v<T, uint16_t>)
                    Count(set, row.key, v);
                else if constexpr (std::is_same_v<T, COLORREF>)
                    Colour(set, row.key, v);
                else
                    set.Item(row.key, v);
            }
        },
        row.field);
}

void AfterSettingsLoaded(CLumMD& md);

} // namespace

void CLumMD::Settings(CESetObj& set)
{
    for (const SettingRow& row : kSettingRows)
        Serve(row, *this, set);
    if (set.IsLoading())
        AfterSettingsLoaded(*this);
    GetProximityRegion();
    OnBnEnableDrawPipeDetGate();
}

namespace {

void TakeDefault(const SettingRow& row, CLumMD& md)
{
    std::visit(
        [&](auto field) {
            if constexpr (!std::is_same_v<decltype(field), Step>) {
                auto& v = field(md);
                v = std::remove_reference_t<decltype(v)>(row.def);
            }
        },
        row.field);
}

} // namespace

void CLumMD::RestoreSettings(ERestore which)
{
    for (const SettingRow& row : kSettingRows)
        if (row.restore == which)
            TakeDefault(row, *this);
    if (which == ERestore::kDefaults)
        TakeHealthCheckPeriod(*this);
}

void CLumMD::TakeSettingDefaults()
{
    for (const SettingRow& row : kSettingRows)
        TakeDefault(row, *this);
    TakeHealthCheckPeriod(*this);
}

double CLumMD::SettingDefault(const std::string& key)
{
    for (const SettingRow& row : kSettingRows)
        if (row.key && key == row.key)
            return row.def;
    return std::numeric_limits<double>::quiet_NaN();
}

namespace {

// Counts, indices and periods a file may hold out of range are put back where the arithmetic holds.
void MakeLoadedValuesSafe(CLumMD& md)
{
    // A file restores the modes up to movement detection; any other starts as Click + Track.
    if (md.MD_TrackingMode < CLumMD::kClickAndTrack || md.MD_TrackingMode > CLumMD::kMovementDetection)
        md.MD_TrackingMode = CLumMD::kClickAndTrack;
    if (md.m_pTask) {
        int& n = md.m_pTask->m_iNumberOfPipeGateVertices;
        n = n < kMinPipeGateVertices       ? kMinPipeGateVertices
            : n > CTask::kPipeGateVertices ? CTask::kPipeGateVertices
                                           : n;
    }
    uint16_t& d = md.m_sbParams.MaxDetections;
    d = d < kMinDetections ? kMinDetections : d > kMaxDetections ? kMaxDetections : d;
}

void AfterSettingsLoaded(CLumMD& md)
{
    MakeLoadedValuesSafe(md);
    for (int& n : md.m_iTgtCounts)
        n = 0;
    md.ResetBrushes();
    md.OnTrackingModeChange();
    md.UpdateTrackingModeUI();
    if (md.ClickTrack())
        md.MD_ShowTgts = CLumMD::kShowBoxes;
    if (md.MD_Enable) {
        const int sonars = md.m_pTask ? md.m_pTask->NPings : 0;
        for (int n = 0; n < sonars && n < CLumMD::kSonars; ++n)
            md.StartSettle(&md.m_sonars[n], "CLumMD::Settings");
    }
    if (md.SB_Enabled)
        md.StartRezIdorTracking();
    md.UpdateRezIdorStatusLEDs();
}

} // namespace
