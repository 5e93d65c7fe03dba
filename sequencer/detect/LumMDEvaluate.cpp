// CLumMD's ageing of its target and parent lists, the evaluation pass that classifies and counts every target and makes the overlay palette, the list orders and the published target positions.
#include "sequencer/detect/LumMD.h"

#include <cmath>
#include <memory>

#include "core/display/ColTbl.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

namespace {

// The overlay paints flooded cells with the palette's last entry.
constexpr unsigned kFloodEntry = 255;
constexpr COLORREF kFloodColour = 0xFF00FF;
// Only a list longer than this is thinned of small targets.
constexpr size_t kCrowdedList = 100;
// Cells a target keeps from each image edge to count as wholly seen.
constexpr int64_t kEdgeCells = 2;
// The expected-direction source of every target in the Pelagrix mode.
constexpr uint32_t kSharkRefMode = 2;

// Why a followed target's track ends: it aged out in its own head's images, or that head fell silent.
constexpr const char* kEchoLost = "its echo was no longer found where it was last seen (faded, hidden or out of "
                                  "the fan)";
constexpr const char* kHeadSilent = "its head has sent no picture for 3 s";
// A head without an image for this long is lost, as its fan's "No Data" says: its followed targets end.
constexpr double kSilentSonarSeconds = 3.0;

// One image less to live; true when none is left. A life already spent is not lowered further, so a
// damaged count never runs past the counter's end.
bool AgesOut(int32_t& life)
{
    if (life > 0)
        --life;
    return life <= 0;
}

// The parent order reads a missing target as one without steps or updates.
uint32_t StepsOf(const CLumTgtPtr& t)
{
    return t ? t->m_hist.m_nSamples : 0;
}
double LastUpdateOf(const CLumTgtPtr& t)
{
    return t ? t->m_dLastTime : 0.0;
}

// The evaluation pass's steps: a target's type for this image, whether it leaves the list, its alarms, and
// what follows the last target.
eTargetType ClassifyForPass(CLumMD& md, CTgtImg* fl, const CLumTgtPtr& tgt, CLumMDSonar* sonar, CPing* ping);
bool LeavesThePass(const CLumMD& md, const CLumTgt& tgt, eTargetType type, const CPing* ping);
bool IsCrowdedSmallTarget(const CLumMD& md, const CLumTgt& tgt, const CPing* ping);
void RaiseTargetAlarms(CLumMD& md, CTgtImg* fl, const CLumTgtPtr& tgt, eTargetType type, CPing* ping);
void FinishEvaluation(CLumMD& md, CColTbl* palette, CPing* ping, CTgtImg* fl, CTgtImg* img);

} // namespace

// ---- ageing ----

void CLumMD::UpdateTargetList(CPing* ping, CTgtImg* img)
{
    // The first image after a reset made every listed target just now: nothing has gone unseen yet.
    if (!m_bImgSeen)
        return;
    const bool zonesApply = !PipeTracking() && !ClickTrack();
    const uint32_t sonar = ping ? uint32_t(ping->PingID) : 0;
    for (auto it = m_tgtList.begin(); it != m_tgtList.end();) {
        CLumTgt& tgt = **it;
        // A followed target is searched for in its own head's images alone, so only they age it: the other
        // heads' images between two searches would otherwise spend its life, and one search that missed
        // (or a few more images of another head) dropped it with its echo still there.
        if (IsFollowed(tgt) && tgt.m_nSonar != sonar) {
            if (!IsSilentSonar(tgt.m_nSonar)) {
                ++it;
                continue;
            }
            SayTrackEnded(tgt, kHeadSilent);
            it = DeleteTarget(it);
            continue;
        }
        if (AgesOut(tgt.m_iLife) || (zonesApply && IsTargetInUnwantedArea(*it, ping, img))) {
            if (IsFollowed(tgt))
                SayTrackEnded(tgt, kEchoLost);
            it = DeleteTarget(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_tidoraParentList.begin(); it != m_tidoraParentList.end();) {
        const CLumTgtPtr& record = (*it)->m_pTgt;
        if (!record || AgesOut(record->m_iLife) || (zonesApply && IsTargetInUnwantedArea(record, ping, img)))
            it = DeleteTidoraParentTarget(it);
        else
            ++it;
    }
}

bool CLumMD::IsSilentSonar(uint32_t sonar) const
{
    if (sonar < 1 || sonar > uint32_t(kSonars))
        return false;
    const double last = m_sonars[sonar - 1].m_dLastImageTime;
    return last != 0.0 && m_dTime_MD - last > kSilentSonarSeconds;
}

// ---- the evaluation pass ----

CColTbl* CLumMD::CreatePal(CTgtImg* fl, CPing* ping, CTgtImg* img)
{
    CalculateFirstTargetPosition(ping);
    if ((PipeTracking() || ClickTrack()) && !m_bUseMultipleTrackedTargets)
        DeleteAllButFirstTargetPosition();
    ResetTargetCounts();
    ProcessOverlappingTargets(ping);
    if (m_tgtList.empty()) {
        m_vMeanTgtVel = CV3();
        FinishEvaluation(*this, nullptr, ping, fl, img);
        return nullptr;
    }

    auto palette = std::make_unique<CColTbl>();
    const int index = fl ? SonarIndexOf(*fl) : 0;
    CLumMDSonar* sonar = index ? &m_sonars[index - 1] : nullptr;
    CV3 velSum;
    int velCount = 0;
    for (auto it = m_tgtList.begin(); it != m_tgtList.end();) {
        // Held here as well: the removal below lets the list's hold go.
        const CLumTgtPtr tgt = *it;
        const eTargetType type = ClassifyForPass(*this, fl, tgt, sonar, ping);
        if (LeavesThePass(*this, *tgt, type, ping)) {
            it = DeleteTarget(it);
            continue;
        }
        RaiseTargetAlarms(*this, fl, tgt, type, ping);
        // Types past the coloured ones are neither counted nor painted.
        const bool coloured = type < unsigned(kTgtTypes);
        if (coloured)
            ++m_iTgtCounts[type];
        tgt->m_nType = type;
        LogTargetStatus(tgt, ping, type);
        // Invalid targets have left the list by now: every one still here is counted.
        velSum += tgt->m_vVel;
        ++velCount;
        if (coloured)
            palette->SetElement(type, MD_TgtCols[type]);
        ++it;
    }
    palette->SetElement(kFloodEntry, kFloodColour);
    if (velCount)
        velSum /= double(velCount);
    m_vMeanTgtVel = velSum;
    FinishEvaluation(*this, palette.get(), ping, fl, img);
    return palette.release();
}

namespace {

eTargetType ClassifyForPass(CLumMD& md, CTgtImg* fl, const CLumTgtPtr& tgt, CLumMDSonar* sonar, CPing* ping)
{
    tgt->GetCentreFrontMD(ping);
    tgt->m_nRefMode = md.SharkMode() ? kSharkRefMode : uint32_t(md.m_iTideAvg);
    const eTargetType type = md.DetermineTargetStatus(fl, tgt, sonar, ping);
    if (!tgt->m_hist.m_steps.empty())
        tgt->m_hist.m_steps.back().m_nType = type;
    return type;
}

bool LeavesThePass(const CLumMD& md, const CLumTgt& tgt, eTargetType type, const CPing* ping)
{
    if (type == TGT_INVALID || type == TGT_EXTRA_LARGE)
        return true;
    return type == TGT_SMALL && IsCrowdedSmallTarget(md, tgt, ping);
}

// A crowded list sheds the small targets it saw whole that have not shown they are real: a short or
// faltering track, a box under two cells either way, or (outside pipe tracking, where a pipe's width
// decides) a size well below the smallest target wanted.
bool IsCrowdedSmallTarget(const CLumMD& md, const CLumTgt& tgt, const CPing* ping)
{
    if (!ping || tgt.m_bProbable || md.m_tgtList.size() <= kCrowdedList)
        return false;
    const int64_t rMin = tgt.m_nRMin, rMax = tgt.m_nRMax, bMin = tgt.m_nBMin, bMax = tgt.m_nBMax;
    const bool clearOfEdges =
        rMax < ping->EndRngL - kEdgeCells && bMin > kEdgeCells && bMax < ping->NumBeams - kEdgeCells;
    if (!clearOfEdges)
        return false;
    if (tgt.m_hist.m_nSamples < 2 || tgt.m_iLife < md.m_iPersistFrames - 1 || rMax - rMin < 2 || bMax - bMin < 2)
        return true;
    if (md.PipeTracking())
        return false;
    double shorter = 0.0, longer = 0.0;
    tgt.GetSizeM(shorter, longer, ping);
    return shorter < md.MD_TgtSzMin0 / 3.0 || longer < md.MD_TgtSzMin1 / 3.0;
}

void RaiseTargetAlarms(CLumMD& md, CTgtImg* fl, const CLumTgtPtr& tgt, eTargetType type, CPing* ping)
{
    // Click-and-track follows what the operator chose: no alarm is raised for it.
    if (md.ClickTrack())
        return;
    if (md.m_pProxAlarm || md.m_bTidoraMode)
        md.EvaluateProximityAlarm(fl, tgt, type, ping);
    // In the Pelagrix mode only a target that was probable before is warned of.
    const bool sharkMode = md.SharkMode();
    if (!sharkMode || tgt->m_nPrevType == TGT_PROBABLE)
        md.EvaluateEarlyWarning(fl, tgt, type, ping);
}

void FinishEvaluation(CLumMD& md, CColTbl* palette, CPing* ping, CTgtImg* fl, CTgtImg* img)
{
    md.UpdateEWLabels();
    const bool sharkMode = md.SharkMode();
    if (sharkMode)
        md.FindTidoraParentTargets(palette, ping, fl, img);
    if (md.m_iTgtCounts[sharkMode ? TGT_SHARK : TGT_PROBABLE] > 0)
        md.Action();
}

} // namespace

// ---- published positions ----

void CLumMD::CalculateFirstTargetPosition(CPing* ping)
{
    if (m_tgtList.empty()) {
        m_vFirstTgtPos = CV3();
        if (m_pTask)
            m_pTask->TgtPosA = m_pTask->TgtPosB = CV3();
        return;
    }
    const CLumTgtPtr& first = m_tgtList.front();
    m_vFirstTgtPos = first->m_vCentre;
    if (m_pTask) {
        CV3 shown = m_vFirstTgtPos;
        if (m_pTask->m_inverted)
            shown.x = -shown.x;
        if (m_pTask->m_inverted2)
            shown.y = -shown.y;
        m_pTask->TgtPosA = shown;
    }
    UpdateTrackedTargetPosition(ping, first);
}

void CLumMD::UpdateTrackedTargetPosition(CPing* /*ping*/, CLumTgtPtr tgt)
{
    if (!tgt)
        return;
    m_trackedPos = CV3(tgt->m_dFrontRange, tgt->m_dFrontBrg, 0.0);
    if (!m_pTask)
        return;
    // An empty name is no recording: nothing to find the target in later.
    const std::string* recording = m_pTask->m_link;
    if (recording && !recording->empty()) {
        tgt->m_sLogFile = *recording;
        tgt->AddECDFileToList(*recording);
    }
    // The page shows range and bearing as the view is turned; the engine keeps them as measured.
    CV3 shown = m_trackedPos;
    if (m_pTask->m_inverted)
        shown.y = -shown.y;
    if (m_pTask->m_inverted2)
        shown.x = -shown.x;
    m_pTask->TgtPosB = shown;
}

void CLumMD::DeleteAllButFirstTargetPosition()
{
    if (m_tgtList.size() <= 1)
        return;
    const CLumTgtPtr kept = m_tgtList.front();
    EventLog("MD:DeleteAllButFirstTargetPosition");
    ClearTargetList();
    if (kept->m_dFirstTime == 0.0)
        kept->m_dFirstTime = m_dTime_MD;
    m_tgtList.push_back(kept);
}

// ---- proximity and overlap margins ----

bool CLumMD::IsInProximityZone(CTgtImg* /*img*/, CLumTgtPtr tgt, CPing* ping)
{
    if (!tgt)
        return false;
    if (m_bTidoraMode) {
        if (!m_pTask)
            return false;
        GetProximityRegion();
        const CV3* a = m_pTask->m_vProxArea;
        // Stored near-left, far-right, near-right, far-left; walked round the edge.
        const double area[4][2] = {{a[0].x, a[0].y}, {a[2].x, a[2].y}, {a[1].x, a[1].y}, {a[3].x, a[3].y}};
        // Without a near edge no region has been built yet.
        if (area[0][0] == 0.0 && area[0][1] == 0.0 && area[1][0] == 0.0 && area[1][1] == 0.0)
            return false;
        const bool in = tgt->IsAnyCornerTargetCartesianInArea(area, 4);
        if (in)
            UpdateTargetInArea(tgt, "Proximity", ping);
        return in;
    }
    if (ClickTrack() || !ping)
        return false;
    return ping->GetImgRLM(1) * double(tgt->m_nRMin) < ProximityDist;
}

void CLumMD::GetRangeBearingOverlapValues(CLumTgtPtr tgt, double& rangeOverlap, double& bearingOverlap)
{
    if (!tgt)
        return;
    // Short along the way a target heads, long across it.
    const auto headingAcrossBeams = [&] {
        rangeOverlap = MD_TgtSzMin1;
        bearingOverlap = MD_TgtSzMax1;
    };
    const auto headingAlongRange = [&] {
        rangeOverlap = MD_TgtSzMax1;
        bearingOverlap = MD_TgtSzMin1;
    };
    switch (tgt->m_nFrontEdge) {
    case 0:
    case 2: headingAcrossBeams(); break;
    case 1:
    case 3: headingAlongRange(); break;
    case 4: {
        const CV3& v = tgt->m_vVel;
        if (v.IsZero())
            rangeOverlap = bearingOverlap = MD_TgtSzMax1;
        else if (std::fabs(v.y) < std::fabs(v.x))
            headingAcrossBeams();
        else
            headingAlongRange();
        break;
    }
    default: break;
    }
}

// ---- list orders ----

bool CLumMD::SortFuncTgtList(const CLumTgtPtr& a, const CLumTgtPtr& b)
{
    return a->m_nRMin != b->m_nRMin ? a->m_nRMin < b->m_nRMin : a->m_nRMax < b->m_nRMax;
}

// Parents whose main child has the shorter track go first, so the longer-lived parent of two that
// merge is the one that takes the other in.
bool CLumMD::SortFuncParents(const std::shared_ptr<CTidoraParentTgt>& a, const std::shared_ptr<CTidoraParentTgt>& b)
{
    if (!a || !b)
        return !a && b;
    if (!a->m_pPrefChild || !b->m_pPrefChild)
        return StepsOf(a->m_pTgt) < StepsOf(b->m_pTgt);
    const uint32_t stepsA = StepsOf(a->m_pPrefChild), stepsB = StepsOf(b->m_pPrefChild);
    if (stepsA != stepsB)
        return stepsA < stepsB;
    return LastUpdateOf(a->m_pTgt) < LastUpdateOf(b->m_pTgt);
}

bool CLumMD::SortFuncTgts(const CLumTgtPtr& a, const CLumTgtPtr& b)
{
    return CLumTgt::SortFuncTgts(a.get(), b.get());
}

bool CLumMD::SortFuncClosest(const CLumTgtPtr& a, const CLumTgtPtr& b)
{
    return CLumTgt::SortFuncClosest(a.get(), b.get());
}
