// CLumMD's classification of targets: the ordered tests that give each target its type, the overlap processing before them, the static-target queries, and the pipe's gate and position report.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/base/OruMsg.h"
#include "core/math/Mat.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "vehicle/Node.h"

namespace {

// Counted flags of a target: it has been counted in the day's totals as potential, probable, possible.
constexpr uint32_t kCountedPotential = 0x1;
constexpr uint32_t kCountedProbable = 0x2;
constexpr uint32_t kCountedPossible = 0x4;

// Outside pipe tracking a target this many times the largest size is more than one animal.
constexpr double kExtraLargeFactor = 3.0;
// A ray or a bait ball is about as long as it is wide: range extent and width within half of each other.
constexpr double kRayRatioSlack = 0.5;
// In pipe tracking the size limits follow the pipe diameter (mm): a width below D / 100 x 0.075 is too
// narrow to be the pipe, one above D / 100 / 0.075 too wide.
constexpr double kPipeSizeFactor = 0.075;
// Beams either side within which two boxes of one image overlap.
constexpr int kOverlapBeams = 5;
// A track slower than this on average (m/s) that never left its box is part of the scene.
constexpr double kStaticSpeed = 0.3;
// Polygons on the plane are compared in millimetres: the plane test multiplies whole units.
constexpr double kMillimetres = 1000.0;

// Whether the target has been counted under flag; counts it once in its life.
void CountOnce(CLumTgt& tgt, uint32_t flag, int& count)
{
    if (tgt.m_nCounted & flag)
        return;
    tgt.m_nCounted |= flag;
    ++count;
}

// The mean direction agreement of a track's steps; only called with steps.
double MeanDirection(const CLumTgt& tgt)
{
    return tgt.m_hist.m_dDirSum / double(tgt.m_hist.m_nSamples);
}

// The history counts more steps than the threshold; a negative threshold lets every track through.
bool HasMoreStepsThan(const CLumTgt& tgt, int64_t steps)
{
    return int64_t(tgt.m_hist.m_nSamples) > steps;
}

// The gate shrunk about the middle of its extent by the pipe's radius, so a pipe touching the gate's
// edge with its side is told from one whose middle is still well inside.
void InnerGate(const double gate[][2], int n, double diameterMm, double inner[][2])
{
    if (n <= 0)
        return;
    double lo[2] = {gate[0][0], gate[0][1]}, hi[2] = {gate[0][0], gate[0][1]};
    for (int i = 1; i < n; ++i)
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], gate[i][k]);
            hi[k] = std::max(hi[k], gate[i][k]);
        }
    const double scale = 1.0 - diameterMm / 2000.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) {
            const double mid = 0.5 * (lo[k] + hi[k]);
            inner[i][k] = mid + (gate[i][k] - mid) * scale;
        }
}

// A point in the box's corners, in whole millimetres.
bool InsideCorners(const double corners[4][2], const CV3& p)
{
    return CLumTgt::PointInPolygon(corners, 4, p.x * kMillimetres, p.y * kMillimetres) != 0;
}

// Every recorded step's position lies within the box's present corners.
bool StepsStayInBox(const CLumTgt& tgt)
{
    const CV3* const box[4] = {&tgt.m_vNL, &tgt.m_vNR, &tgt.m_vFR, &tgt.m_vFL};
    double corners[4][2];
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = box[i]->x * kMillimetres;
        corners[i][1] = box[i]->y * kMillimetres;
    }
    return std::all_of(tgt.m_hist.m_steps.begin(), tgt.m_hist.m_steps.end(),
                       [&](const CLumTgtStep& s) { return InsideCorners(corners, s.m_vPos); });
}

void UpdateCentre(CLumMD& md, CLumTgt& tgt, CPing* ping);
void ReportPipePosition(CLumMD& md, CPing* ping, const CLumTgtPtr& tgt);
bool IsExcludedByGate(CLumMD& md, const CLumTgtPtr& tgt, CPing* ping);

} // namespace

// ---- the cascade ----

// The first test that claims the target decides; a selected target stays selected.
eTargetType CLumMD::DetermineTargetStatus(CTgtImg* img, CLumTgtPtr tgt, CLumMDSonar*, CPing* ping)
{
    if (!tgt)
        return TGT_INVALID;
    if (PipeTracking())
        GetHoltmarkGate(img);
    else
        GetGate(img);
    UpdateCentre(*this, *tgt, ping);
    if (PipeTracking())
        ReportPipePosition(*this, ping, tgt);
    if (tgt->m_nType == TGT_SELECTED) {
        if (m_trackedPos.IsZero())
            UpdateTrackedTargetPosition(ping, tgt);
        return TGT_SELECTED;
    }
    if (IsExcludedByGate(*this, tgt, ping))
        return TGT_INVALID;
    if (!PipeTracking() && IsTargetInUnwantedArea(tgt, ping, img))
        return TGT_INVALID;
    if (IsTargetGrouped(tgt, ping))
        return TGT_GROUP;
    if (IsTargetSmallSize(tgt, ping))
        return TGT_SMALL;
    if (IsTargetLargeSize(tgt, ping))
        return IsTargetExtraLargeSize(tgt, ping) ? TGT_EXTRA_LARGE : TGT_LARGE;
    if (IsTargetRayBaitball(tgt, ping))
        return TGT_RAY;
    if (IsTargetProbable(tgt, ping))
        return TGT_PROBABLE;
    if (IsTargetPotential(tgt, ping))
        return TGT_POTENTIAL;
    if (!PipeTracking() && IsTargetTidal(tgt))
        return TGT_TIDAL;
    IsTargetPossible(tgt, ping);
    return TGT_POSSIBLE;
}

CV3 CLumMD::MountPoint(uint32_t sonar) const
{
    if (!m_pTask || sonar < 1 || sonar > uint32_t(CTskLumaro::kHeads))
        return CV3();
    CNode* mount = m_pTask->MountNode[sonar - 1];
    if (!mount)
        return CV3();
    CMat pose;
    double heave = 0.0;
    mount->GetMatAtTime(m_dTime_MD, pose, heave, true);
    const CV3 at = pose.Org();
    return CV3(at.x, at.y, 0.0);
}

namespace {

// The recording the target is seen in, then its position from this image. The recording's tail joined
// the target's list when the name was taken, so an unchanged name costs nothing.
void UpdateCentre(CLumMD& md, CLumTgt& tgt, CPing* ping)
{
    const std::string* log = md.m_pTask ? md.m_pTask->m_link : nullptr;
    if (log && !log->empty() && tgt.m_sLogFile != *log) {
        tgt.m_sLogFile = *log;
        tgt.AddECDFileToList(*log);
    }
    const CV3 reference = !md.m_pTask          ? CV3()
                          : md.m_iTideAvg == 0 ? md.m_pTask->GetTidalFlow()
                                               : md.m_pTask->m_vRefDir2;
    tgt.UpdateCentreXY(ping, md.m_dTime_MD, reference, CV3(md.MD_TgtSzMin1, md.MD_TgtSzMax1, 0.0),
                       md.MountPoint(tgt.m_nSonar));
}

// The pipe display follows the pipe target: first the time it was seen, then where.
void ReportPipePosition(CLumMD& md, CPing* ping, const CLumTgtPtr& tgt)
{
    if (!md.m_pTask || tgt->m_vCentre.IsZero())
        return;
    md.m_vLastPipePos = tgt->m_vCentre;
    md.m_pTask->m_vSelPt = md.m_vLastPipePos;
    md.m_pTask->m_selSonar = 0;
    md.UpdateTrackedTargetPosition(ping, tgt);
    double seen = md.m_dTime_MD;
    COruWnd::InfoMsg(ORUMSG_PIPE_SEEN, &seen);
    CV3 status[2] = {CV3(tgt->m_dFrontRange, tgt->m_dFrontBrg, 0.0), tgt->m_vCentre};
    COruWnd::InfoMsg(ORUMSG_PIPE_STATUS, status);
}

// The gate step: true when the target is invalid for lying in the gate (or, in pipe tracking, for the
// pipe leaving it while other targets are listed).
// A lone pipe outside its gate is still the pipe: the operator is told and tracking goes on. Among several
// targets the ones outside are not it.
bool IsExcludedByGate(CLumMD& md, const CLumTgtPtr& tgt, CPing* ping)
{
    if (!md.PipeTracking())
        return md.IsTargetInGate(tgt, ping);
    if (!md.m_pTask || !md.m_pTask->m_pipeDrawn || md.IsPipeInGate(tgt, ping))
        return false;
    if (md.m_tgtList.size() != 1)
        return true;
    md.m_pTask->m_sAlarmText = "Outside Gate";
    return false;
}

} // namespace

// ---- the tests ----

bool CLumMD::IsTargetGrouped(CLumTgtPtr tgt, CPing*)
{
    return tgt && tgt->m_bGrouped && m_bUseGroups;
}

bool CLumMD::IsTargetSmallSize(CLumTgtPtr tgt, CPing* ping)
{
    if (!tgt)
        return false;
    if (PipeTracking()) {
        double range = 0.0, width = 0.0;
        tgt->GetSizeRBm(range, width, ping);
        return width < m_pipeMask.m_dDiameter / 100.0 * kPipeSizeFactor;
    }
    double first = 0.0, second = 0.0;
    tgt->GetSizeM(first, second, ping);
    return first < MD_TgtSzMin0;
}

bool CLumMD::IsTargetLargeSize(CLumTgtPtr tgt, CPing* ping)
{
    if (!tgt)
        return false;
    if (PipeTracking()) {
        double range = 0.0, width = 0.0;
        tgt->GetSizeRBm(range, width, ping);
        return width > m_pipeMask.m_dDiameter / 100.0 / kPipeSizeFactor;
    }
    double first = 0.0, second = 0.0;
    tgt->GetSizeM(first, second, ping);
    return second > MD_TgtSzMax1;
}

bool CLumMD::IsTargetExtraLargeSize(CLumTgtPtr tgt, CPing* ping)
{
    if (!tgt)
        return false;
    if (PipeTracking())
        return IsTargetLargeSize(tgt, ping);
    double first = 0.0, second = 0.0;
    tgt->GetSizeM(first, second, ping);
    return first > kExtraLargeFactor * MD_TgtSzMax0 || second > kExtraLargeFactor * MD_TgtSzMax1;
}

// Reads the sizes the last placement or size query stored.
bool CLumMD::IsTargetRayBaitball(CLumTgtPtr tgt, CPing*)
{
    if (!tgt)
        return false;
    const double range = tgt->m_dSizeR, width = tgt->m_dSizeB;
    if (!(width >= MD_TgtSzMax0 && range >= MD_TgtSzMax0 && width > 0.0) ||
        !(std::fabs(1.0 - range / width) < kRayRatioSlack))
        return false;
    tgt->m_nType = TGT_RAY;
    tgt->m_bRay = 1;
    return true;
}

// A persistent track that does not drift with the reference; in pipe tracking one that does not jump.
bool CLumMD::IsTargetProbable(CLumTgtPtr tgt, CPing*)
{
    if (!tgt || tgt->m_iLife < 1 || !HasMoreStepsThan(*tgt, m_iPersistFramesCtrl))
        return false;
    if (PipeTracking()) {
        if (!(tgt->m_vVel.Length() < MD_TgtMaxSpeed * (m_dTime_MD - m_dPrevTime)))
            return false;
    } else {
        if (!(MeanDirection(*tgt) < m_dOtherThresh))
            return false;
        CountOnce(*tgt, kCountedProbable, m_dayRecord.m_nProbable);
    }
    // Ids run past the largest int late in the day: written unsigned.
    EventLogProbableList("Prob : Pref child: %u,", tgt->m_nID);
    tgt->m_bProbable = 1;
    return true;
}

bool CLumMD::IsTargetPotential(CLumTgtPtr tgt, CPing*)
{
    if (!tgt || tgt->m_iLife < 1 || !HasMoreStepsThan(*tgt, m_iPersistFramesCtrl / 2))
        return false;
    if (!PipeTracking() && !(MeanDirection(*tgt) < m_dTidalThresh))
        return false;
    CountOnce(*tgt, kCountedPotential, m_dayRecord.m_nPotential);
    tgt->m_bPotential = 1;
    return true;
}

bool CLumMD::IsTargetTidal(CLumTgtPtr tgt)
{
    if (!tgt || tgt->m_hist.m_dDirSum == 0.0 || tgt->m_hist.m_nSamples == 0)
        return false;
    return MeanDirection(*tgt) > m_dTidalThresh;
}

bool CLumMD::IsTargetPossible(CLumTgtPtr tgt, CPing*)
{
    if (tgt)
        CountOnce(*tgt, kCountedPossible, m_dayRecord.m_nPossible);
    return true;
}

// ---- overlaps ----

// The list is in order of first range line, so once a later target starts beyond A's reach so do all
// after it. Each removal hands back the iterator after the removed target: nothing is skipped or seen twice.
// A target without a box takes no part on either side: its beam window would reach every beam.
void CLumMD::ProcessOverlappingTargets(CPing* ping)
{
    const int lineMargin = DoubledRangeOverlap();
    for (auto a = m_tgtList.begin(); a != m_tgtList.end();) {
        const CLumTgtPtr tgtA = *a;
        if (!tgtA) {
            ++a;
            continue;
        }
        if (tgtA->m_vNL.IsZero() || tgtA->m_vFR.IsZero())
            tgtA->UpdateBoxXY(ping, MountPoint(tgtA->m_nSonar));
        if (tgtA->m_nBMin == CLumTgt::kNoBox) {
            ++a;
            continue;
        }
        bool aRemoved = false;
        for (auto b = std::next(a); b != m_tgtList.end();) {
            const CLumTgtPtr tgtB = *b;
            if (!tgtB || tgtB->m_nBMin == CLumTgt::kNoBox) {
                ++b;
                continue;
            }
            if (tgtA->IsTargetOverlapping(tgtB, lineMargin, kOverlapBeams)) {
                if (!PipeTracking()) {
                    tgtA->m_bGrouped = tgtB->m_bGrouped = 1;
                    ++b;
                    continue;
                }
                // Two tracks on one pipe: the one followed longer carries on with the better life.
                const bool aOlder = tgtA->m_hist.m_nSamples >= tgtB->m_hist.m_nSamples;
                CLumTgt& keep = aOlder ? *tgtA : *tgtB;
                const CLumTgt& drop = aOlder ? *tgtB : *tgtA;
                if (drop.m_iLife > keep.m_iLife) {
                    keep.m_iLife = drop.m_iLife;
                    keep.m_nType = drop.m_nType;
                }
                if (aOlder) {
                    b = DeleteTarget(b);
                    continue;
                }
                a = DeleteTarget(a);
                aRemoved = true;
                break;
            }
            if (tgtA->IsThisTargetPossiblyAReflectionOf(tgtB)) {
                ++b;
                continue;
            }
            if (int64_t(tgtA->m_nRMax) + lineMargin < int64_t(tgtB->m_nRMin))
                break;
            ++b;
        }
        if (!aRemoved)
            ++a;
    }
}

// ---- static targets ----

bool CLumMD::IsTargetStatic(CLumTgtPtr tgt)
{
    if (!tgt || !HasMoreStepsThan(*tgt, m_iPersistFrames) || !StepsStayInBox(*tgt))
        return false;
    const CLumTgtHistory& h = tgt->m_hist;
    const CV3 meanVel = h.m_nSamples ? h.m_vVelSum / double(h.m_nSamples) : h.m_vVelSum;
    if (!(meanVel.Length() < kStaticSpeed))
        return false;
    // Asked again about the same target, the list keeps it once.
    if (std::find(m_staticTgtList.begin(), m_staticTgtList.end(), tgt) == m_staticTgtList.end())
        m_staticTgtList.push_back(tgt);
    return true;
}

bool CLumMD::DoesTgtOverlapAStaticTarget(CLumTgtPtr tgt)
{
    if (!tgt || tgt->m_hist.m_nSamples != 0)
        return false;
    return std::any_of(m_staticTgtList.begin(), m_staticTgtList.end(),
                       [&](const CLumTgtPtr& s) { return tgt->IsTargetOverlapping(s, 0, 0); });
}

// ---- the pipe's gate ----

void CLumMD::GetHoltmarkGate(CTgtImg*)
{
    const int n = PipeGateVertices();
    for (int i = 0; i < n; ++i) {
        m_dGateXY[i][0] = m_pTask->m_vPipeGateUIValues[i].x;
        m_dGateXY[i][1] = m_pTask->m_vPipeGateUIValues[i].y;
    }
}

// 0 inside the inner gate, 2 between it and the gate, 1 outside the gate; 5 overrides either when the pipe
// moved more than its own diameter since the last test, which a real pipe never does between images.
bool CLumMD::IsPipeInGate(CLumTgtPtr tgt, CPing*)
{
    if (!tgt)
        return true;
    const int n = PipeGateVertices();
    const double diameter = m_pipeMask.m_dDiameter;
    double inner[CTask::kPipeGateVertices][2] = {};
    InnerGate(m_dGateXY, n, diameter, inner);
    int state = tgt->IsAllTargetCartesianInArea(inner, n)                  ? 0
                : tgt->IsAnyCornerTargetCartesianOutsideArea(m_dGateXY, n) ? 1
                                                                           : 2;
    const bool inGate = state != 1;

    const CV3& pos = tgt->m_vCentre;
    const bool tested = !(m_vLastGateTestPos.x == DBL_MAX && m_vLastGateTestPos.y == DBL_MAX);
    const double dx = pos.x - m_vLastGateTestPos.x, dy = pos.y - m_vLastGateTestPos.y;
    const double reach = diameter / 1000.0;
    if (tested && dx * dx + dy * dy > reach * reach) {
        state = 5;
        EventLog("CLumMD::IsPipeInGate: Pipe movement greater than expected");
    }
    m_iPipeGateState = state;
    InfoMsg(ORUMSG_PIPE_IN_GATE, &m_iPipeGateState);
    m_vLastGateTestPos = pos;
    return inGate;
}
