// CLumMD's target lists, per-type counters and brushes, and the cross-references of outside detections with its targets.
#include "sequencer/detect/LumMD.h"

#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

namespace {

// A brush gives up its old colour and takes the current one.
void Remake(CBrush& brush, COLORREF colour)
{
    brush.DeleteObject();
    brush.CreateSolidBrush(colour);
}

bool HoldsId(const CLumMDDayRecord::EventList& list, uint32_t id)
{
    return std::any_of(list.begin(), list.end(), [id](const CLumMDEventRec& r) { return r.m_nID == id; });
}

} // namespace

// ---- counters and brushes ----

void CLumMD::ResetTargetCounts()
{
    std::fill(std::begin(m_iTgtCounts), std::end(m_iTgtCounts), 0);
}

void CLumMD::ResetBrushes()
{
    for (int i = 0; i < kTgtTypes; ++i)
        Remake(m_tgtBrushes[i], MD_TgtCols[i]);
    Remake(m_sbDetectBrush, SB_DetectCol);
    Remake(m_sbTrackBrush, SB_TrackedCol);
    if (!m_pTask)
        return;
    CTask& t = *m_pTask;
    const COLORREF zones[] = {t.MD_ColourGate, t.MD_ColourGate2, t.MD_ColourProximityArea, t.MD_ColourCollisionAlert};
    for (size_t i = 0; i < std::size(zones); ++i)
        Remake(t.m_zoneBrushes[i], zones[i]);
}

// ---- clearing ----

void CLumMD::CleanLists()
{
    if (m_bImgSeen)
        EventLog("MD: CleanLists()");
    UpdateDailySummaryIfNeeded();
    ClearTargetList();
    // Every sonar's average held the targets just forgotten: each rebuilds its own at its next image.
    for (CLumMDSonar& sonar : m_sonars)
        sonar.m_bListsCleared = true;
}

void CLumMD::UpdateDailySummaryIfNeeded()
{
    if (!m_bImgSeen || !m_bTidoraMode)
        return;
    EventLog("MD: UpdateDailyReportsOnStatusChange() before clearing list");
    const uint8_t wasReporting = m_bStatusReport;
    m_bStatusReport = 1;
    UpdateDailyReportsOnStatusChange();
    m_bStatusReport = wasReporting;
}

void CLumMD::ClearTargetList()
{
    m_tgtList.clear();
    m_tidoraParentList.clear();
    m_staticTgtList.clear();
    ResetTargetCounts();
    ResetBrushes();
    if (m_bImgSeen)
        EventLog("MD: ClearTargetList()");
}

void CLumMD::ClearStaticTargetList()
{
    m_staticTgtList.clear();
}

// ---- single entries ----

CLumTgtList::iterator CLumMD::DeleteTarget(CLumTgtList::iterator pos)
{
    if (pos == m_tgtList.end())
        return pos;
    // Parents still holding it let it go at their next pruning.
    if (*pos)
        (*pos)->m_iLife = 1;
    return m_tgtList.erase(pos);
}

// By identity, not by id: a copy of a listed target is another target.
bool CLumMD::DeleteTargetFromMainTargetList(CLumTgtPtr target)
{
    const auto pos = std::find(m_tgtList.begin(), m_tgtList.end(), target);
    if (!target || pos == m_tgtList.end())
        return false;
    if (target->m_nParents != 0)
        target->m_iLife = 1;
    m_tgtList.erase(pos);
    return true;
}

CTidoraParentList::iterator CLumMD::DeleteTidoraParentTarget(CTidoraParentList::iterator pos)
{
    return pos == m_tidoraParentList.end() ? pos : m_tidoraParentList.erase(pos);
}

bool CLumMD::DeleteTargetFromTidoraParentTargetList(std::shared_ptr<CTidoraParentTgt> parent)
{
    const auto pos = std::find(m_tidoraParentList.begin(), m_tidoraParentList.end(), parent);
    if (!parent || pos == m_tidoraParentList.end())
        return false;
    m_tidoraParentList.erase(pos);
    return true;
}

void CLumMD::ReplaceChildInTidoraParentLists(CTgtImg* img, CLumTgtPtr oldChild, CLumTgtPtr newChild)
{
    if (!oldChild)
        return;
    for (const auto& parent : m_tidoraParentList) {
        if (!parent)
            continue;
        const auto pos = parent->FindChildTarget(oldChild);
        if (pos == parent->m_children.end())
            continue;
        // Erased, not removed: the old child's parent count stays as it was.
        parent->m_children.erase(pos);
        if (newChild) {
            const CV3 flow = m_pTask ? m_pTask->GetTidalFlow() : CV3();
            parent->AddChildTgt(newChild, img, m_dTime_MD, flow, CV3(MD_TgtSzMin1, MD_TgtSzMax1, MD_TgtSzMin0), false);
        }
        return;
    }
}

// By id: a copy finds the listed target.
CLumTgtList::iterator CLumMD::FindTargetOnMainList(CLumTgtPtr target)
{
    if (!target)
        return m_tgtList.end();
    return std::find_if(m_tgtList.begin(), m_tgtList.end(), [&](const CLumTgtPtr& t) { return t && *t == *target; });
}

// ---- cross-references ----

namespace {

// The ping that placed a target: its sonar's image while the slot holds one, else the task's record.
const CPing* PingOfSonar(const CLumMD& md, uint32_t sonar)
{
    if (!md.m_pTask)
        return nullptr;
    if (sonar >= 1 && int(sonar) <= std::min(md.m_pTask->NPings, CLumMD::kSonars))
        if (const CTgtImg* img = md.m_pTask->m_pings[sonar - 1].m_pCurImg)
            return img->Ping();
    return &md.m_pTask->m_ping;
}

} // namespace

void CLumMD::CrossReferenceImpactAlarmWithTargetsInExclusionZone()
{
    ++m_dayRecord.m_nImpacts;
    const double now = m_dTime_MD;
    const double impact = m_pTask ? m_pTask->m_comDetectValue : 0.0;
    for (const CLumMDEventRec& seen : m_dayRecord.m_exclZoneTargets) {
        if (!(std::fabs(seen.m_dTime - now) < 1.0))
            continue;
        CLumMDEventRec r = LumMDEventAt(now, seen.m_nID, seen.m_sType);
        r.m_dValue = impact;
        r.m_vCentre = seen.m_vCentre;
        r.m_vMatchBrgRng = seen.m_vBrgRng;
        KeepLogFilesAround();
        // One entry per target for the whole day: the first impact that found it.
        if (!HoldsId(m_dayRecord.m_impactTargets, r.m_nID))
            m_dayRecord.m_impactTargets.push_back(std::move(r));
    }
}

void CLumMD::CrossReferenceHydrophoneTargetWithTidoraTarget()
{
    ++m_dayRecord.m_nHydrophoneDetections;
    const double now = m_dTime_MD;
    const double tolerance = std::max(MD_TgtSzMax0, MD_TgtSzMax1);
    for (const CLumTgtPtr& t : m_tgtList) {
        if (!t)
            continue;
        t->GetCentreFrontMD(PingOfSonar(*this, t->m_nSonar));
        // The bearing window scales with the target's own angular width over its front width; a target
        // without a front width has none (the comparison with NaN or infinity fails safe).
        const double brgLimit = t->m_dBrgWidth * tolerance / t->m_dFrontWidth;
        if (!(std::fabs(t->m_dFrontBrg - m_vHydrophoneDetection.x) < brgLimit &&
              std::fabs(t->m_dFrontRange - m_vHydrophoneDetection.y) < tolerance))
            continue;
        CLumMDEventRec r = LumMDEventAt(now, t->m_nID, t->GetTargetTypeString());
        if (m_pTask)
            r.AddName(LumLogNameTail(CurrentLogFile()));
        r.m_vMatchBrgRng = CV3(t->m_dFrontBrg, t->m_dFrontRange, 0.0);
        r.m_vDetection = m_vHydrophoneDetection;
        m_dayRecord.m_hydrophoneTargets.push_back(std::move(r));
        KeepLogFilesAround();
    }
}

void CLumMD::TakeComDetection()
{
    // Only a turbine layout with reporting on takes detections from outside.
    if (!MD_Enable || !m_pTask || !m_pTask->m_bTidoraMode)
        return;
    if (m_pTask->m_comDetectValue != 0.0)
        CrossReferenceImpactAlarmWithTargetsInExclusionZone();
    // A hydrophone that reported no bearing or no range has nothing to match.
    if (m_vHydrophoneDetection.x != 0.0 && m_vHydrophoneDetection.y != 0.0)
        CrossReferenceHydrophoneTargetWithTidoraTarget();
    GetProximityRegion();
    UpdateEWLabels();
}

// The recordings either side of a related target outlive the rolling retention.
void CLumMD::KeepLogFilesAround()
{
    m_bKeepPrevFile = 1;
    m_bKeepCurFile = 1;
    m_bKeepNextFile = 1;
}
