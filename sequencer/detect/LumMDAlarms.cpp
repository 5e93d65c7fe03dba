// CLumMD's proximity area, the proximity, early-warning and collision alarms, and the routing of classified targets to their logs.
#include "sequencer/detect/LumMD.h"

#include "sequencer/detect/LumMDPanelView.h"
#include <algorithm>
#include <cstdint>
#include <string>

#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// A zone's corners are stored near-left, far-right, near-right, far-left.
constexpr int kNL = 0, kFR = 1, kNR = 2, kFL = 3;
constexpr uint16_t kEdges = 4;

// The two stored corners of each edge, by edge code (0 right, 1 far, 2 left, 3 near). An edge and the one
// opposite list their corners in the same order, so corner i of one faces corner i of the other across the
// zone.
constexpr int kEdgeCorners[kEdges][2] = {
    {kNR, kFR}, // right
    {kFL, kFR}, // far
    {kNL, kFL}, // left
    {kNL, kNR}, // near
};

constexpr uint16_t Opposite(uint16_t edge)
{
    return uint16_t((edge + 2) % kEdges);
}

// The proximity area by the exclusion zone's back edge: it lies against the opposite (upstream) edge, and
// its polygon starts at one of its inner corners and walks round. Rows in the order the edge name is
// compared.
struct BackEdgeArea {
    const char* back; // as DesignateBackOfExclusionZone names it
    uint16_t code;
    int polygon[4]; // the area's stored corners in polygon order
};
constexpr BackEdgeArea kAreaByBackEdge[] = {
    {"Right", 0, {kNR, kFR, kFL, kNL}},
    {"Left", 2, {kFL, kNL, kNR, kFR}},
    {"Far", 1, {kFR, kFL, kNL, kNR}},
    {"Near", 3, {kNL, kNR, kFR, kFL}},
};

const BackEdgeArea* AreaAgainstBackEdge(const std::string& back)
{
    for (const BackEdgeArea& row : kAreaByBackEdge)
        if (back == row.back)
            return &row;
    return nullptr;
}

CV3 Unit(CV3 v)
{
    v.Normalise();
    return v;
}

// A zone laid against one edge of the gate: its inner corners are the gate's on that edge, and each outer
// corner lies depth[i] further out along the gate's side through its inner corner, away from the gate.
void PlaceAgainst(const CV3 gate[4], uint16_t edge, const double depth[2], CV3 zone[4])
{
    const int* on = kEdgeCorners[edge];
    const int* across = kEdgeCorners[Opposite(edge)];
    for (int i = 0; i < 2; ++i) {
        const CV3 inner = gate[on[i]];
        zone[across[i]] = inner;
        zone[on[i]] = inner + Unit(inner - gate[across[i]]) * depth[i];
    }
}

// A zone that lay against the gate's edge from moves to its edge to, each side keeping its depth. A zone
// never drawn stays where it is.
void MoveZone(const CV3 gate[4], CV3 zone[4], uint16_t from, uint16_t to)
{
    if (std::all_of(zone, zone + 4, [](const CV3& c) { return c.IsZero(); }))
        return;
    const int* outer = kEdgeCorners[from];
    const int* inner = kEdgeCorners[Opposite(from)];
    const double depth[2] = {(zone[outer[0]] - zone[inner[0]]).Length(), (zone[outer[1]] - zone[inner[1]]).Length()};
    PlaceAgainst(gate, to, depth, zone);
}

// After a tidal flow change: the zones around the gate follow the new back edge. The collision alert zone
// watches the upstream side and the second exclusion zone the downstream side: after the flow turned they
// follow it.
void MoveZonesToNewFlow(CLumMD& md)
{
    const uint16_t before = md.m_iEZBackPrev, now = md.m_iEZBack;
    if (before < kEdges && now < kEdges && before != now) {
        const CV3* gate = md.m_pTask->m_vGate;
        MoveZone(gate, md.m_pTask->m_vCollisionAlert, Opposite(before), Opposite(now));
        MoveZone(gate, md.m_pTask->m_vExclZone2, before, now);
        md.GetCollisionAlertZone(nullptr);
        md.m_iEZBackPrev = now;
    }
    md.m_bEZReplace = 0;
}

} // namespace

// ---- the proximity area ----

void CLumMD::GetProximityRegion()
{
    DesignateBackOfExclusionZone();
    const BackEdgeArea* row = AreaAgainstBackEdge(m_sEZBack);
    // Without a back edge the area keeps its last corners.
    if (!row || !m_pTask)
        return;
    CV3* area = m_pTask->m_vProxArea;
    const double depth[2] = {ProximityDist, ProximityDist};
    PlaceAgainst(m_pTask->m_vGate, Opposite(row->code), depth, area);
    for (int i = 0; i < 4; ++i) {
        m_dProxRegionXY[i][0] = area[row->polygon[i]].x;
        m_dProxRegionXY[i][1] = area[row->polygon[i]].y;
    }
    GetCollisionAlertZone(nullptr);
    if (m_bEZReplace)
        MoveZonesToNewFlow(*this);
}

// ---- alarms ----

void CLumMD::EvaluateProximityAlarm(CTgtImg* img, CLumTgtPtr tgt, eTargetType type, CPing* ping)
{
    if (ClickTrack() || !tgt)
        return;
    const bool in = IsInProximityZone(img, tgt, ping);
    if (in && type == TGT_PROBABLE) {
        // The turbine layout sounds for as long as the target stays; elsewhere a target sounds once per visit.
        if (m_bTidoraMode) {
            if (m_pTask && m_pTask->m_bUseExclZone)
                tgt->m_bProximity = m_bProxAlarm = 1;
        } else if (!tgt->m_bProximity) {
            tgt->m_bProximity = m_bProxAlarm = 1;
        }
    } else if (!in && type != TGT_PROBABLE) {
        tgt->m_bProximity = 0;
    }
}

void CLumMD::EvaluateEarlyWarning(CTgtImg* img, CLumTgtPtr tgt, eTargetType type, CPing* ping)
{
    if (!tgt || !m_pTask)
        return;
    const bool sharkMode = SharkMode();
    if (type != (sharkMode ? TGT_SHARK : TGT_PROBABLE))
        return;
    // The Pelagrix mode raises the flags only: its operators read the targets, not a text.
    std::string& text = m_pTask->m_sAlarmText;
    if (m_bTidoraMode) {
        if (m_vEZCentre.IsZero() || !m_pTask->m_bUseExclZone || !IsTargetInCollisionAlertZone(tgt, img, ping))
            return;
        // The text starts every image empty, so the alert is written whatever the text holds.
        if (!sharkMode)
            text = CTask::kCollisionAlert;
        m_bEwAlarm = 1;
        return;
    }
    if (PipeTracking())
        return;
    if (!(tgt->m_dFrontRange <= EarlyWarningDist) || IsTargetBehindExclusionZone(tgt))
        return;
    if (text.empty() && !sharkMode)
        text = "Proximity Alert";
    m_bProxAlarm = m_bEwAlarm = 1;
    UpdateTargetInArea(tgt, "Early Warning", ping);
}

// ---- target logs ----

namespace {

bool IsLoggedTarget(const CLumMD& md, const CLumTgt& tgt, eTargetType type)
{
    return type == TGT_PROBABLE || tgt.m_nPrevType == TGT_PROBABLE || tgt.m_bProbable ||
           (md.m_bInclPotentials && type == TGT_POTENTIAL) || md.m_bLogAllTgts;
}

// A logged target names the recording it was first logged in, and the recordings around it are kept.
void KeepRecordingOf(CLumMD& md, CLumTgt& tgt)
{
    const std::string* recording = md.m_pTask ? md.m_pTask->m_link : nullptr;
    if (tgt.m_sLogFile.empty() && recording && !recording->empty()) {
        tgt.m_sLogFile = *recording;
        tgt.AddECDFileToList(*recording);
    }
    md.KeepLogFilesAround();
}

} // namespace

void CLumMD::LogTargetStatus(CLumTgtPtr tgt, CPing* ping, eTargetType type)
{
    if (!tgt)
        return;
    const std::string name = LumTgtTypeName(type);
    if (MD_EnableCSVFiles)
        LogTargetDataForTKLRClassifiers(tgt, ping);
    const bool sharkMode = SharkMode();
    if (!sharkMode && IsLoggedTarget(*this, *tgt, type)) {
        LogTargetData(tgt, ping, name, false);
        KeepRecordingOf(*this, *tgt);
    }
    if (type == TGT_SHARK || tgt->m_bShark) {
        LogTargetData(tgt, ping, name, false);
        KeepRecordingOf(*this, *tgt);
    }
    if (type == TGT_GROUP)
        LogTargetData(tgt, ping, name, false);
}

// ---- panels ----

void CLumMD::UpdateEWLabels()
{
    if (m_view)
        m_view->RefreshLabels();
}

void CLumMD::UpdateEWControls()
{
    if (m_view)
        m_view->RefreshControls();
}

void CLumMD::OnTidalFlowChange()
{
    if (m_pTask) {
        const CV3 flow = m_pTask->GetTidalFlow();
        EventLog("MD:Tidal Flow Changed (x,y): %f %f\n", flow.x, flow.y);
    }
    // The zones around the gate move to the new flow at the next proximity pass.
    m_iEZBackPrev = m_iEZBackCur;
    m_bEZReplace = 1;
    if (m_view)
        m_view->OnTidalFlowChanged();
}
