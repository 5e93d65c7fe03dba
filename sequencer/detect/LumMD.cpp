// The detect-and-track engine as an object: construction, attaching to its task, defaults, resets, destruction, the task's way to it (ITaskEngine), and letting go of a panel that closes.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cfloat>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EList.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "sequencer/detect/LumMDPanelView.h"
#include "sequencer/detect/LumMDProximityAlarm.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDTrackerContext.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/TaskCtrls.h"

ORU_IMPLEMENT_DYNCREATE(CLumMD, COruWnd)

namespace {

// On the message bar, held until the operator clicks it away.
constexpr int kKitMissingFlags = MB_OK_BTN | MB_HOLD | MB_ICON_STOP;
// Names the file looked for, so whoever installs the kit sees where it belongs.
constexpr const char* kKitMissingText = "Detect + Track is not available:\nthe tracker kit %s\nis missing or "
                                        "incomplete.\nPlease contact Varnoch for more information.";

// The switches each tracking mode sets in engine and task: click-and-track, pipe tracking and the Pelagrix
// mode. Detect + Track sets pipe tracking alone and leaves the other two as they were; a mode not listed
// (3) clears all three.
struct ModeSwitches {
    int mode;
    bool pipeOnly;
    TrackingFlags flags;
};
constexpr ModeSwitches kModeSwitches[] = {
    {CLumMD::kClickAndTrack, false, {true, false, false}},      {CLumMD::kDetectAndTrack, true, {false, false, false}},
    {CLumMD::kMovementDetection, false, {false, false, false}}, {CLumMD::kPipeTracking, false, {false, true, false}},
    {CLumMD::kPelagrix, false, {false, false, true}},
};
constexpr ModeSwitches kAllOff{-1, false, {false, false, false}};

const ModeSwitches& SwitchesOf(int mode)
{
    for (const ModeSwitches& m : kModeSwitches)
        if (m.mode == mode)
            return m;
    return kAllOff;
}

constexpr const char* kWindowName = "Lumaro Movement Detection";
// What is still queued for the log files when an engine goes is written first; a disk that hangs does
// not hold the close up longer than this.
constexpr uint32_t kLogFlushMs = 10000;

// Target colours that depend on the Pelagrix mode: types 1, 4, 5, 6, 7 and 10.
struct ModeColours {
    int type;
    COLORREF normal;
    COLORREF pelagrix;
};
constexpr ModeColours kModeColours[] = {
    {1, 0x0000ff, 0x00ff00}, {4, 0x408080, 0x787878}, {5, 0x00ff00, 0x00ffff},
    {6, 0x00ffff, 0xffffff}, {7, 0x787878, 0x408080}, {10, 0xffffff, 0x0000ff},
};
// A turbine's gate lies downstream of it, on the side the tide runs to: the tide of each layout and the
// gate's corners (near-left, far-right, near-right, far-left).
struct TideGate {
    double flowX, flowY;
    CV3 corners[4];
};
const TideGate kTideGates[] = {
    {-1.0, 0.0, {{-1.5, 28.0, 0.0}, {0.0, 40.0, 0.0}, {0.0, 28.0, 0.0}, {-1.5, 40.0, 0.0}}},
    {1.0, 0.0, {{2.5, 28.0, 0.0}, {4.0, 40.0, 0.0}, {4.0, 28.0, 0.0}, {2.5, 40.0, 0.0}}},
};

// Target colours every reset restores.
constexpr std::pair<int, COLORREF> kFixedColours[] = {{2, 0xff0080}, {3, 0xff4040}, {8, 0x00ffff}, {9, 0x00ffff}};

void BuildMembers(CLumMD& md);
void ResetGate(CLumMD& md);

} // namespace

// ---- construction and destruction ----

CLumMD::CLumMD()
{
    BuildMembers(*this);
}

CLumMD::CLumMD(CTskLumaro* task)
{
    BuildMembers(*this);
    CLumMD::Attach(task);
}

void CLumMD::Attach(CTskLumaro* task)
{
    m_pTask = task;
    if (m_pTask)
        m_pTask->m_pipeDrawn = 0;
    ResetToDefaults();
    m_iLastPipeDrawn = 0;
    if (m_pTask)
        m_pTask->m_iNumberOfPipeGateVertices = 4;
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
}

namespace {

// Construction's shared steps: the members' starting values, then (working engine) the task's.
void BuildMembers(CLumMD& md)
{
    md.TakeSettingDefaults();
    md.m_reportLogger.m_loc0 = Oru::dataDir;
    md.m_reportLogger.m_loc1.clear();
    // The program announces its data folders while its settings load, which is before the task makes its
    // engine: the engine starts from the folders in force, and later announcements move it.
    md.m_sLogTo_loc0_MD = Oru::dataDir;
    md.m_sLogTo_loc1_MD = Oru::dataDir2;
    md.m_bTidoraMode = 0;
    md.InitVars();
}

} // namespace

CLumMD::~CLumMD()
{
    // The panels let go of the engine first: nothing of the teardown reaches them.
    if (m_view)
        m_view->OnEngineGoing();
    m_view = nullptr;
    // A broadcast from another thread (link lost) must not reach an engine being torn down.
    Unlink();
    ClearTargetList();
    m_pProxAlarm.reset();
    StopRezIdorTracking();
    StopTrackerThread();
    CLumMDLogWriter::Process().Flush(kLogFlushMs);
}

void CLumMD::StopTrackerThread()
{
    if (m_trackerThread) {
        if (m_tracker)
            m_tracker->m_stopEvent.Set();
        m_trackerThread->Join();
        m_trackerThread.reset();
    }
    // The context goes only once nothing runs on it any more.
    m_tracker.reset();
}

// ---- starting values ----

void CLumMD::InitVars()
{
    m_name = kWindowName;
    m_dTime_MD = 0.0;
    m_pTask = nullptr;
    m_bSending = 0;
    m_logman = 0;
    m_iLogTimeLeft = 0;
    m_bImgSeen = false;
    m_iStatusLed = 0;
    m_iSBStatusLed = 0;
    m_sUnits = EUnits::Get(0);
    m_bTidoraMode = 0;
    ResetToDefaults();
    InitRezIdorVars();
    InitMovementDetectionVars();
    InitLinkLogVars();
    for (int& n : m_iTgtCounts)
        n = 0;
    ResetBrushes();
    m_bReplay = 0;
    m_bUseMultipleTrackedTargets = 0;
    m_bNewFile = false;
    m_vLastGateTestPos = CV3(DBL_MAX, DBL_MAX, 0.0);
    m_iEZBack = m_iEZBackCur = m_iEZBackPrev = kNoEdge;
    m_bInProxRegion = false;
    m_iPipeHistTime = 30;
    m_iPipeGateState = 0;
}

void CLumMD::InitReportingVars()
{
    m_bLogAllTgts = 0;
    m_bInclPotentials = m_bTidoraMode ? 1 : 0;
}

void CLumMD::InitMovementDetectionVars()
{
    m_dTime_MD = 0.0;
    m_dTidalThresh = 0.8;
    m_dOtherThresh = 0.6;
    m_iTideAvg = 0;
    InitReportingVars();
    if (m_pTask && !PipeTracking())
        m_pTask->m_pipeDrawn = 0;
    m_bProxAlarm = m_bEwAlarm = 0;
    m_online = 0;
    for (CLumMDSonar& sonar : m_sonars)
        sonar.m_bListsCleared = false;
    m_bPipeFound = false;
    // A new acquisition of the pipe starts from the next selection point.
    m_iPipeRng = m_iPipeBrg = 0;
    m_iLastPipeRng = m_iLastPipeBrg = 0;
    m_vPrevSelPt = m_vLastPipePos = CV3();
}

void CLumMD::InitRezIdorVars()
{
    RestoreSettings(ERestore::kTracker);
}

// ---- resets ----

void CLumMD::ResetToDefaults()
{
    ResetMDCounts();
    EventLog("MD:Reset To Defaults ");
    if (m_pTask)
        ResetGate(*this);
    // Every key of the settings table that "Reset to Defaults" covers, and the health check's minutes
    // derived from its period; the tracker's settings and the operator's switches stay.
    RestoreSettings(ERestore::kDefaults);
    m_iStatusLed = 0;
    m_bImgSeen = false;
    // Kept in no file: the shark lengths the Pelagrix screen edits and the frames a valid target needs.
    m_dSharkLenMin = 1.5;
    m_dSharkLenMax = 5.0;
    m_iPersistFramesCtrl = 10;
    m_iPersistFrames = 4;
    // The daily report goes back to midnight, in the report panel's words and in the poll's numbers alike.
    m_sReportHour = m_sReportMinute = m_sReportSecond = "00";
    m_iReportHour = m_iReportMinute = m_iReportSecond = 0;

    // The colours by target type are no table row: their defaults hang on the Pelagrix mode, and type 0
    // keeps the colour the settings or the operator gave it.
    for (const auto& [type, colour] : kFixedColours)
        MD_TgtCols[type] = colour;
    const bool pelagrix = SharkMode();
    for (const ModeColours& c : kModeColours)
        MD_TgtCols[c.type] = pelagrix ? c.pelagrix : c.normal;
    MD_TgtCols[11] = kOpenColour11;
    ResetBrushes();
    InitActionVars();
    OnActionChange();

    ClearCountsAndLists();
    InitJSONVars();
}

namespace {

// The task's gate back to its default, or a turbine layout's by the tide.
void ResetGate(CLumMD& md)
{
    // The near-right and far-left corners of the plain gate stay as the operator left them.
    CV3* gate = md.m_pTask->m_vGate;
    gate[0] = CV3(-1.0, 1.0, gate[0].z);
    gate[1] = CV3(1.0, 3.0, gate[1].z);
    if (!md.m_bTidoraMode)
        return;
    const CV3 flow = md.m_pTask->GetTidalFlow();
    for (const TideGate& t : kTideGates) {
        if (flow.x != t.flowX || flow.y != t.flowY)
            continue;
        for (int i = 0; i < 4; ++i)
            gate[i] = CV3(t.corners[i].x, t.corners[i].y, gate[i].z);
    }
}

} // namespace

void CLumMD::ClearCountsAndLists()
{
    for (int& n : m_iTgtCounts)
        n = 0;
    CleanLists();
    // Panels built on the engine show what is in force.
    UpdateEWControls();
}

void CLumMD::ResetMDCounts()
{
    EventLog("MD:Reset MD Counts ");
    if (PipeTracking())
        MD_Enable = 1;
    const int sonars = m_pTask ? m_pTask->NPings : 0;
    for (int n = 0; n < sonars && n < kSonars; ++n) {
        // The images stay: the next image of the sonar settles against them.
        m_sonars[n].m_nSettle = 0;
        m_sonars[n].m_nRngs = 0;
        m_sonars[n].m_nBrgs = 0;
        m_sonars[n].m_fSpdSnd = 0.0f;
    }
    m_dPrevTime = m_dTime_MD = 0.0;
    ClearCountsAndLists();
}

bool CLumMD::SortFuncMostRecent(const CLumTgt* a, const CLumTgt* b)
{
    return a->m_dLastTime < b->m_dLastTime;
}

// ---- modes ----

void CLumMD::TakeTaskFlags()
{
    if (!m_pTask)
        return;
    m_bTidoraMode = m_pTask->m_bTidoraMode;
    InitReportingVars();
    if (m_pTask->OuterInhibit)
        InitProximityAlarm();
}

void CLumMD::OnTrackingModeChange()
{
    if (MD_TrackingMode == kDetectAndTrack && !TrackerKit().m_bAvailable) {
        Oru::MsgBox(kKitMissingFlags, kKitMissingText, TrackerKitPath().c_str());
        MD_TrackingMode = kClickAndTrack;
    }
    UpdateTrackingModeUI();
    SwitchToTrackingMode();
    COruWnd::UpdateAllWnds();
}

void CLumMD::SwitchToTrackingMode()
{
    const ModeSwitches& s = SwitchesOf(MD_TrackingMode);
    if (s.pipeOnly)
        SwitchPipeTrackingToMode();
    else if (m_pTask)
        m_pTask->SetTracking(s.flags);
}

void CLumMD::SwitchPipeTrackingToMode()
{
    if (!m_pTask)
        return;
    TrackingFlags flags = m_pTask->Tracking();
    flags.pipeTracking = SwitchesOf(MD_TrackingMode).flags.pipeTracking;
    m_pTask->SetTracking(flags);
}

void CLumMD::UpdateTrackingModeUI()
{
    const int mode = MD_TrackingMode;
    // Switching between the two tracking modes carries "enabled" over to the detector of the new mode;
    // pipe tracking always detects, without the tracker.
    const int wanted = (MD_Enable || SB_Enabled) ? 1 : 0;
    const int md = mode == kDetectAndTrack ? 0 : mode == kPipeTracking ? 1 : wanted;
    const int sb = mode == kDetectAndTrack ? wanted : 0;
    if (MD_Enable != md) {
        MD_Enable = md;
        OnBnEnableMD();
    }
    SwitchPipeTrackingToMode();
    // Through the tracker's handler, so a running tracker thread stops when the mode leaves Detect + Track.
    if (SB_Enabled != sb) {
        SB_Enabled = sb;
        OnBnEnableRezIdorMD();
    }
    m_modesInForce = ModesInForce();
    if (m_view)
        m_view->OnModeChanged();
}

bool CLumMD::ClickTrack() const
{
    return m_pTask && m_pTask->Tracking().clickTrack;
}

bool CLumMD::PipeTracking() const
{
    return m_pTask && m_pTask->Tracking().pipeTracking;
}

bool CLumMD::SharkMode() const
{
    return m_pTask && m_pTask->Tracking().sharkMode;
}

uint32_t CLumMD::ModesInForce() const
{
    const int mode = MD_TrackingMode;
    return m_modesInForce | (mode >= 0 && mode < 32 ? 1u << mode : 0u);
}

// ---- the sonar task's way to its engine ----

CLumMD* CLumMD::Of(const CTskLumaro& task)
{
    return dynamic_cast<CLumMD*>(task.m_md);
}

void CLumMD::TakeImage(CTgtImg* img)
{
    if (MD_TrackingMode == kDetectAndTrack && img && m_pTask) {
        FollowSonarOfClick();
        if (SonarIndexOf(*img) == m_sbSonar)
            RezIdorTrack(img);
    }
    Digitise(img);
}

void CLumMD::EventLogLine(const std::string& text)
{
    EventLog("%s", text.c_str());
}

bool CLumMD::Replaying() const
{
    return m_bReplay != 0;
}
