// CLumMD's parent targets: finding, creating and updating them, overlapping parents, and targets seen by several sonars.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "core/display/ColTbl.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/MultiSonarTidoraParent.h"
#include "sequencer/targets/TidoraParentTgt.h"

namespace {

using CParentPtr = std::shared_ptr<CTidoraParentTgt>;

// Targets and parents of two sonars are one object when their boxes on the plane meet within this, metres.
constexpr double kCrossSonarTol = 0.5;
// A parent's record not updated for longer than this, seconds, goes at the next ageing once it lost a merge.
constexpr double kStaleParentTime = 2.0;
// Two mean velocities within 60 degrees of each other: the older of two overlapping parents survives.
constexpr double kSameHeading = 0.5;
// A crowded image gives the shark verdict twice the frames.
constexpr size_t kCrowdedParentImage = 50;

// Box-only target the unions are measured in: a target copied per offer would copy its whole track.
CLumTgt& UnionScratch()
{
    thread_local CLumTgt scratch;
    return scratch;
}

// The sizes of ref's box joined with tgt's, tgt's cells held inside the image: what the two would measure as one.
void UnionSizes(const CLumTgt& ref, const CLumTgt& tgt, CTgtImg* img, double& rangeSize, double& bearingSize)
{
    CLumTgt& u = UnionScratch();
    u.m_nRMin = ref.m_nRMin;
    u.m_nRMax = ref.m_nRMax;
    u.m_nBMin = ref.m_nBMin;
    u.m_nBMax = ref.m_nBMax;
    u.m_nBrgAtRMin = ref.m_nBrgAtRMin;
    CTidoraParentTgt::JoinClamped(u, tgt, img->m_nRngs, img->m_nBrgs);
    u.GetSizeRBm(rangeSize, bearingSize, img->Ping());
}

// How many of the two ends lo, hi lie in [from, to].
int EndsWithin(uint32_t lo, uint32_t hi, uint32_t from, uint32_t to)
{
    return int(lo >= from && lo <= to) + int(hi >= from && hi <= to);
}

// Cells two intervals share, at least 1, so boxes found overlapping with a margin always weigh something.
int64_t SharedCells(uint32_t aMin, uint32_t aMax, uint32_t bMin, uint32_t bMax)
{
    const int64_t shared = (int64_t(aMax) - aMin) + (int64_t(bMax) - bMin) -
                           (int64_t(std::max(aMax, bMax)) - int64_t(std::min(aMin, bMin)));
    return std::max<int64_t>(shared, 1);
}

int64_t OverlapArea(const CLumTgt& a, const CLumTgt& b)
{
    return SharedCells(a.m_nRMin, a.m_nRMax, b.m_nRMin, b.m_nRMax) *
           SharedCells(a.m_nBMin, a.m_nBMax, b.m_nBMin, b.m_nBMax);
}

CV3 Unit(CV3 v)
{
    v.Normalise();
    return v;
}

bool IsStale(const CLumTgt& record, double now)
{
    return std::fabs(record.m_dLastTime - now) > kStaleParentTime;
}

bool OfferTargetsToParent(CLumMD& md, const CParentPtr& parent, CTgtImg* img, bool first, double rangeLimit,
                          double bearingLimit, CLumTgtList& shared);
void ReportSharkParent(CLumMD& md, const CParentPtr& parent, CPing* ping);
void RefreshParent(CLumMD& md, CTidoraParentTgt& parent, CTgtImg* img, CPing* ping);
CParentPtr ChooseSurvivor(const CParentPtr& p, const CParentPtr& q);
void AbsorbNestedParent(const CParentPtr& p, const CParentPtr& q);
void SettleSurvivor(CLumMD& md, CTgtImg* img, const CParentPtr& p, const CParentPtr& survivor);

} // namespace

// ---- the image's parent stage ----

void CLumMD::FindTidoraParentTargets(CColTbl* palette, CPing* ping, CTgtImg* fl, CTgtImg* img)
{
    if (m_tgtList.empty() || !fl)
        return;
    double rangeLimit = MD_TgtSzMax1, bearingLimit = MD_TgtSzMax1;
    GetRangeBearingOverlapValues(m_tgtList.front(), rangeLimit, bearingLimit);
    UpdateExistingTidoraParent(fl, true, rangeLimit, bearingLimit);
    CTidoraParentList fresh;
    for (auto it = m_tgtList.begin(); it != m_tgtList.end(); ++it) {
        const CLumTgt& t = **it;
        if (t.m_nParents != 0 || t.m_vVel.IsZero())
            continue;
        if (CParentPtr parent = CreateNewParent(it, fl, ping, rangeLimit, bearingLimit))
            fresh.push_back(parent);
    }
    FindOverlappingTidoraParents(std::move(fresh), img ? img : fl);
    UpdateParentsDataForDisplay(palette, fl, img);
}

namespace {

// The last update of the list's first target, or the image time for an empty list.
double ParentReferenceTime(const CLumMD& md)
{
    return md.m_tgtList.empty() ? double(md.m_dTime_MD) : md.m_tgtList.front()->m_dLastTime;
}

// The sizes every child is measured against: (MD_TgtSzMin1, MD_TgtSzMax1, MD_TgtSzMin0).
CV3 ChildSizeLimits(const CLumMD& md)
{
    return CV3(md.MD_TgtSzMin1, md.MD_TgtSzMax1, md.MD_TgtSzMin0);
}

// AddChildTgt, and what a joining child renews in the parent's record; false when refused.
bool JoinParent(CLumMD& md, CTidoraParentTgt& parent, const CLumTgtPtr& child, CTgtImg* img, CV3 limits, bool first,
                CLumTgtList& shared)
{
    const CV3 flow = md.m_pTask ? md.m_pTask->GetTidalFlow() : CV3();
    if (!parent.AddChildTgt(child, img, md.m_dTime_MD, flow, limits, first))
        return false;
    parent.m_pTgt->m_dLastTime = child->m_dPrevTime;
    if (child->m_nParents > 1)
        shared.push_back(child);
    return true;
}

} // namespace

// ---- offering targets to the parents ----

bool CLumMD::UpdateExistingTidoraParent(CTgtImg* img, bool first, double rangeLimit, double bearingLimit)
{
    if (!img)
        return false;
    bool added = false;
    CLumTgtList shared;
    // Each parent starts from the limits the one before it left.
    for (const CParentPtr& parent : m_tidoraParentList) {
        if (!parent || !parent->m_pTgt)
            continue;
        GetRangeBearingOverlapValues(parent->m_pTgt, rangeLimit, bearingLimit);
        if (parent->m_pPrefChild) {
            double rangeSize = 0.0, bearingSize = 0.0;
            parent->m_pPrefChild->GetSizeRBm(rangeSize, bearingSize, img->Ping());
            // A lead already larger than the limits: the larger limit goes along range.
            if (rangeLimit < rangeSize || bearingLimit < bearingSize) {
                const double larger = std::max(rangeLimit, bearingLimit), smaller = std::min(rangeLimit, bearingLimit);
                rangeLimit = larger;
                bearingLimit = smaller;
            }
        }
        if (OfferTargetsToParent(*this, parent, img, first, rangeLimit, bearingLimit, shared))
            added = true;
    }
    UpdateTargetsOnMultipleParentLists(std::move(shared), img->Ping());
    return added;
}

namespace {

// One parent's pass over the target list; targets that end up in several parents join shared.
bool OfferTargetsToParent(CLumMD& md, const CParentPtr& parent, CTgtImg* img, bool first, double rangeLimit,
                          double bearingLimit, CLumTgtList& shared)
{
    CTidoraParentTgt& p = *parent;
    CPing* ping = img->Ping();
    const CLumTgt& record = *p.m_pTgt;
    const CV3 limits(rangeLimit, bearingLimit, md.MD_TgtSzMin0);
    bool added = false;
    // Once near, near for the rest of this parent's pass.
    bool near = false;
    p.IdentifyMainChildTarget(ping, ParentReferenceTime(md), md.MD_TgtSzMax0);
    for (const CLumTgtPtr& t : md.m_tgtList) {
        if (t->m_nSonar != record.m_nSonar) {
            p.IsTargetFromOtherSonarOverlappingParent(t, kCrossSonarTol, kCrossSonarTol);
            continue;
        }
        const int inRange = EndsWithin(t->m_nRMin, t->m_nRMax, p.m_nRMin, p.m_nRMax);
        const int inBearing = EndsWithin(t->m_nBMin, t->m_nBMax, p.m_nBMin, p.m_nBMax);
        double unionRange = 0.0, unionBearing = 0.0;
        bool overlap = inRange > 0 && inBearing > 0;
        if (!overlap) {
            if (!record.m_vVel.IsZero()) {
                if (p.IsTgtBehindLargestChild(t))
                    near = true;
                // A lead about to go hands on to what touches the box.
                if (p.m_pPrefChild && p.m_pPrefChild->m_iLife == 1 && (inRange > 0 || inBearing > 0))
                    near = true;
            }
            if (!p.m_pPrefChild)
                p.IdentifyMainChildTarget(ping, md.m_dTime_MD, md.MD_TgtSzMax0);
            const CLumTgt& ref = p.m_pPrefChild ? *p.m_pPrefChild : record;
            UnionSizes(ref, *t, img, unionRange, unionBearing);
            overlap = p.IsTargetOverlappingParent(t, 0, 0);
        }
        const bool fits = unionRange <= rangeLimit && unionBearing <= bearingLimit && near;
        if (!(fits || overlap) || !JoinParent(md, p, t, img, limits, first, shared))
            continue;
        p.m_pTgt->m_iLife = 2 * md.m_iPersistFrames;
        added = true;
    }
    return added;
}

} // namespace

// ---- growing a new parent ----

namespace {

CParentPtr StartParent(CLumMD& md, const CLumTgtPtr& seed, CTgtImg* img, CLumTgtList& shared)
{
    auto parent = std::make_shared<CTidoraParentTgt>();
    if (JoinParent(md, *parent, seed, img, ChildSizeLimits(md), true, shared))
        parent->m_pTgt->m_nType = TGT_GROUP;
    return parent;
}

} // namespace

CParentPtr CLumMD::CreateNewParent(CLumTgtList::iterator seed, CTgtImg* img, CPing* ping, double rangeLimit,
                                   double bearingLimit)
{
    if (seed == m_tgtList.end() || !*seed || !img)
        return nullptr;
    const CLumTgtPtr s = *seed;
    // The limits passed in only say which way the seed's partner may be long.
    const bool longAcross = rangeLimit <= bearingLimit;
    rangeLimit = longAcross ? MD_TgtSzMin1 : MD_TgtSzMax0;
    bearingLimit = longAcross ? MD_TgtSzMax0 : MD_TgtSzMin1;
    CParentPtr result;
    bool started = false;
    CLumTgtList shared;
    for (auto it = std::next(seed); it != m_tgtList.end(); ++it) {
        const CLumTgtPtr& t = *it;
        // Another sonar's target is only compared on the plane: never a partner.
        if (t->m_nSonar != s->m_nSonar) {
            s->IsTargetFromOtherSonarOverlapping(t, kCrossSonarTol, kCrossSonarTol);
            continue;
        }
        if (s->m_nParents != 0 || t->m_nParents != 0)
            continue;
        double unionRange = 0.0, unionBearing = 0.0;
        UnionSizes(*s, *t, img, unionRange, unionBearing);
        const bool smallSeed = s->m_dSizeR < MD_TgtSzMax0 || s->m_dSizeB < MD_TgtSzMax0;
        if (!smallSeed || unionRange > rangeLimit || unionBearing > bearingLimit || !s->m_bProbable || s->m_bRay)
            continue;
        if (!started)
            result = StartParent(*this, s, img, shared);
        started = true;
        if (result && JoinParent(*this, *result, t, img, ChildSizeLimits(*this), false, shared))
            result->m_pTgt->m_iLife = 2 * m_iPersistFrames;
    }
    // A parent of one child is that child: not kept.
    if (result && result->m_children.size() <= 1)
        result.reset();
    const CV3& largest = s->m_hist.m_vLargestExt;
    if (std::max(largest.x, largest.y) > MD_TgtSzMin1)
        result = StartParent(*this, s, img, shared);
    if (result)
        result->IdentifyMainChildTarget(ping, ParentReferenceTime(*this), MD_TgtSzMin1);
    UpdateTargetsOnMultipleParentLists(std::move(shared), ping);
    if (result && result->m_pTgt) {
        result->m_pTgt->m_nID = TakeTgtId(false);
        result->m_pTgt->m_dFirstTime = m_dTime_MD;
        result->m_bUseLocalTime = UseLocalTimeForReporting > 0;
    }
    return result;
}

// ---- one parent per target ----

void CLumMD::UpdateTargetsOnMultipleParentLists(CLumTgtList targets, CPing* ping)
{
    for (const CLumTgtPtr& t : targets) {
        if (!t)
            continue;
        std::vector<CParentPtr> holders;
        CParentPtr nearest, owner;
        double best = std::numeric_limits<double>::max();
        int owners = 0;
        for (const CParentPtr& p : m_tidoraParentList) {
            if (!p || !p->m_pTgt || p->FindChildTarget(t) == p->m_children.end())
                continue;
            holders.push_back(p);
            const CLumTgt& lead = p->m_pPrefChild ? *p->m_pPrefChild : *p->m_pTgt;
            const double distance = (t->m_vCentre - lead.m_vCentre).Length();
            if (distance < best)
                best = distance, nearest = p;
            if (p->m_pPrefChild && *p->m_pPrefChild == *t)
                ++owners, owner = p;
        }
        CParentPtr winner = owners == 1 ? owner : nearest;
        if (owner && nearest && owner != nearest &&
            nearest->m_pTgt->m_hist.m_nSamples < owner->m_pTgt->m_hist.m_nSamples)
            winner = owner;
        for (const CParentPtr& p : holders) {
            if (p == winner)
                continue;
            p->RemoveChildAndUpdateMaxSize(t);
            if (p->m_children.empty() && p->m_pTgt->m_hist.m_steps.empty())
                p->m_pTgt->m_iLife = 1;
            else
                p->IdentifyMainChildTarget(ping, m_dTime_MD, MD_TgtSzMax0);
        }
    }
}

// ---- per-image refresh ----

void CLumMD::UpdateParentsDataForDisplay(CColTbl* palette, CTgtImg* img, CTgtImg* /*second*/)
{
    if (palette) {
        palette->SetElement(TGT_GROUP, MD_TgtCols[TGT_GROUP]);
        palette->SetElement(TGT_SHARK, MD_TgtCols[TGT_SHARK]);
    }
    if (!img)
        return;
    CPing* ping = img->Ping();
    const bool sharkMode = SharkMode();
    for (const CParentPtr& parent : m_tidoraParentList) {
        if (!parent || !parent->m_pTgt || parent->m_pTgt->m_nBMin == CLumTgt::kNoBox)
            continue;
        const CLumTgt& record = *parent->m_pTgt;
        const CLumTgtPtr& lead = parent->m_pPrefChild;
        const bool closeShark = record.m_nType == TGT_SHARK && lead && lead->m_dFrontRange <= EarlyWarningDist;
        if (sharkMode && (closeShark || record.m_nType == TGT_GROUP)) {
            if (m_pTask->m_sAlarmText.empty())
                m_pTask->m_sAlarmText = "Proximity Alert";
            m_bProxAlarm = m_bEwAlarm = 1;
        }
        parent->m_pTgt->UpdateCentreXY(ping, m_dTime_MD, CV3(), CV3(MD_TgtSzMin1, MD_TgtSzMax1, 0.0),
                                       MountPoint(record.m_nSonar));
        if (sharkMode)
            ReportSharkParent(*this, parent, ping);
        if (record.m_nType < unsigned(kTgtTypes))
            ++m_iTgtCounts[record.m_nType];
        RefreshParent(*this, *parent, img, ping);
    }
}

namespace {

// The shark verdict, and for a shark its records and the recordings it was seen in.
void ReportSharkParent(CLumMD& md, const CParentPtr& parent, CPing* ping)
{
    CLumTgt& record = *parent->m_pTgt;
    parent->UpdateFrontEdgeID(ping);
    const int frames = md.m_tgtList.size() > kCrowdedParentImage ? 2 * md.m_iPersistFrames : md.m_iPersistFrames;
    // The roots change under the event lock on whichever thread logs: the verdict takes a copy made under it.
    CTidoraReportLogger logger;
    {
        CMutexLock lock(md.m_eventLock);
        logger = md.m_reportLogger;
    }
    parent->IsParentAShark(md.m_dTime_MD, logger, frames, md.MD_TgtSzMax0);
    if (record.m_nType != TGT_SHARK)
        return;
    if (parent->m_nSharkCount > 1)
        md.JSONLogShark(parent, "Prob shark: ,");
    parent->m_bReported = true;
    char lead[32] = "";
    if (parent->m_pPrefChild)
        std::snprintf(lead, sizeof lead, "%u", parent->m_pPrefChild->m_nID);
    char text[64];
    std::snprintf(text, sizeof text, "children: (pref %s), ", lead);
    md.LogTargetData(parent->m_pTgt, ping, text, true);
    const std::string& recording = md.CurrentLogFile();
    if (record.m_sLogFile.empty() && !recording.empty()) {
        record.m_sLogFile = recording;
        record.AddECDFileToList(recording);
    }
    md.m_bKeepPrevFile = md.m_bKeepCurFile = md.m_bKeepNextFile = 1;
}

// The children checked against the record's limits, and the box rebuilt from them while the record is
// beyond both limits either way.
void RefreshParent(CLumMD& md, CTidoraParentTgt& parent, CTgtImg* img, CPing* ping)
{
    const CLumTgt& record = *parent.m_pTgt;
    double rangeLimit = 0.0, bearingLimit = 0.0;
    md.GetRangeBearingOverlapValues(parent.m_pTgt, rangeLimit, bearingLimit);
    parent.CheckChildrenAreValid(ping, img, rangeLimit, bearingLimit, md.m_dTime_MD);
    double rangeSize = 0.0, bearingSize = 0.0;
    if (record.GetSizeRBmAlarm(rangeSize, bearingSize, ping, CV3(rangeLimit, bearingLimit, 0.0)))
        parent.UpdateAllFromChildren();
    const CV3 limits(rangeLimit, bearingLimit, md.MD_TgtSzMax0);
    parent.UpdateBBToThisFrame(img, limits);
    for (int i = 0; i < 2 && record.GetSizeRBmAlarm(rangeSize, bearingSize, ping, limits); ++i)
        parent.UpdateAllFromChildren();
}

} // namespace

bool CLumMD::CheckCumulativeImgForTargetSize(CLumTgtPtr tgt, CTgtImg* img, CTgtImg* /*second*/)
{
    if (!tgt || !img || !img->m_nRngs || !img->m_nBrgs)
        return false;
    CTgtImg scratch;
    scratch.Alloc(img->m_nRngs, img->m_nBrgs);
    scratch.ClearData();
    CFloodFillData d;
    const CRBMinMax whole{0, img->m_nRngs - 1, 0, img->m_nBrgs - 1};
    if (!FloodFillRegionOld(img, &scratch, int(tgt->m_flood.firstR), int(tgt->m_flood.firstB), d, whole))
        return false;
    CLumTgt& region = UnionScratch();
    region.m_nRMin = d.rMin;
    region.m_nRMax = d.rMax;
    region.m_nBMin = d.bMin;
    region.m_nBMax = std::min(d.bMax, img->m_nBrgs - 1);
    double rangeSize = 0.0, bearingSize = 0.0;
    region.GetSizeRBm(rangeSize, bearingSize, img->Ping());
    return rangeSize > MD_TgtSzMax0 || bearingSize > MD_TgtSzMax0;
}

// ---- overlapping parents ----

void CLumMD::FindOverlappingTidoraParents(CTidoraParentList newParents, CTgtImg* img)
{
    CPing* ping = img ? img->Ping() : nullptr;
    m_tidoraParentList.splice(m_tidoraParentList.end(), newParents);
    m_tidoraParentList.remove(nullptr);
    m_tidoraParentList.sort(SortFuncParents);
    for (auto it = m_tidoraParentList.begin(); it != m_tidoraParentList.end();) {
        const CParentPtr p = *it;
        p->IdentifyMainChildTarget(ping, m_dTime_MD, MD_TgtSzMax0);
        CTidoraParentList overlapping;
        for (auto later = std::next(it); later != m_tidoraParentList.end(); ++later)
            if (p->m_pTgt->IsTargetOverlapping((*later)->m_pTgt, m_iRangeOverlap, m_iRangeOverlap))
                overlapping.push_back(*later);
        if (overlapping.empty()) {
            ++it;
            continue;
        }
        UpdateFromOverlappingTidoraParents(img, p, std::move(overlapping), true);
        if (p->PruneOutOfDateChildren(ping, m_dTime_MD) || p->m_pTgt->m_iLife <= m_iPersistFrames)
            it = m_tidoraParentList.erase(it);
        else
            ++it;
    }
    CheckForMultiSonarTidoraTargets();
}

void CLumMD::UpdateFromOverlappingTidoraParents(CTgtImg* img, CParentPtr parent, CTidoraParentList overlapping,
                                                bool fresh)
{
    if (!parent || !parent->m_pTgt)
        return;
    const CLumTgt& record = *parent->m_pTgt;
    int64_t best = 0;
    CParentPtr survivor;
    for (const CParentPtr& q : overlapping) {
        if (!q || !q->m_pTgt)
            continue;
        const int64_t area = OverlapArea(record, *q->m_pTgt);
        if (area > best && (fresh || record.m_dLastTime != q->m_pTgt->m_dLastTime)) {
            if (CParentPtr chosen = ChooseSurvivor(parent, q))
                survivor = chosen, best = area;
            continue;
        }
        AbsorbNestedParent(parent, q);
    }
    if (survivor)
        SettleSurvivor(*this, img, parent, survivor);
}

namespace {

// The one of two overlapping parents that goes on, or none; a Q never updated takes P's update time.
CParentPtr ChooseSurvivor(const CParentPtr& p, const CParentPtr& q)
{
    CLumTgt& pr = *p->m_pTgt;
    CLumTgt& qr = *q->m_pTgt;
    if (qr.m_dLastTime == 0.0)
        qr.m_dLastTime = pr.m_dLastTime;
    if (pr.m_dFirstTime == qr.m_dFirstTime)
        return pr.m_hist.m_steps.size() < qr.m_hist.m_steps.size() ? q : p;
    if (qr.m_dFirstTime > pr.m_dFirstTime)
        return p;
    // The older parent survives only while both head the same way.
    const double heading = Unit(pr.m_hist.m_vMeanVel) | Unit(qr.m_hist.m_vMeanVel);
    return heading >= kSameHeading ? q : nullptr;
}

// Nested parents of one image: the one with more steps takes the other's children and box.
void AbsorbNestedParent(const CParentPtr& p, const CParentPtr& q)
{
    CLumTgt& pr = *p->m_pTgt;
    CLumTgt& qr = *q->m_pTgt;
    if (pr.m_dLastTime != qr.m_dLastTime)
        return;
    if (!qr.IsTargetInsideThis(p->m_pTgt, 0, 0) && !pr.IsTargetInsideThis(q->m_pTgt, 0, 0))
        return;
    // A tie goes to the later parent.
    const bool pAbsorbs = pr.m_hist.m_nSamples > qr.m_hist.m_nSamples;
    CTidoraParentTgt& absorber = pAbsorbs ? *p : *q;
    CTidoraParentTgt& absorbed = pAbsorbs ? *q : *p;
    for (auto it = absorbed.m_children.begin(); it != absorbed.m_children.end();) {
        // A child both held stays once; the list it left no longer counts it.
        if (absorber.FindChildTarget(*it) != absorber.m_children.end()) {
            if ((*it)->m_nParents > 0)
                --(*it)->m_nParents;
            it = absorbed.m_children.erase(it);
            continue;
        }
        const auto next = std::next(it);
        absorber.m_children.splice(absorber.m_children.end(), absorbed.m_children, it);
        it = next;
    }
    const CLumTgt& from = *absorbed.m_pTgt;
    absorber.m_pTgt->MinRB(from.m_nRMin, from.m_nBMin);
    absorber.m_pTgt->MaxRB(from.m_nRMax, from.m_nBMax);
    absorbed.m_pTgt->m_iLife = 1;
}

// Both alive: the survivor takes the parent's children and the parent goes. Otherwise each of the two
// goes once it has not been updated for a while.
void SettleSurvivor(CLumMD& md, CTgtImg* img, const CParentPtr& p, const CParentPtr& survivor)
{
    CLumTgt& pr = *p->m_pTgt;
    CLumTgt& sr = *survivor->m_pTgt;
    if (pr.m_iLife >= md.m_iPersistFrames && sr.m_iLife >= md.m_iPersistFrames) {
        if (survivor == p || !img)
            return;
        const CV3 flow = md.m_pTask ? md.m_pTask->GetTidalFlow() : CV3();
        // A copy: a child the survivor already holds is taken off its list and put back.
        const CTidoraParentTgt::TgtList children = p->m_children;
        for (const CLumTgtPtr& child : children)
            survivor->AddChildTgt(child, img, md.m_dTime_MD, flow, ChildSizeLimits(md), false);
        pr.m_iLife = 1;
        return;
    }
    if (IsStale(pr, md.m_dTime_MD))
        pr.m_iLife = 1;
    if (IsStale(sr, md.m_dTime_MD))
        sr.m_iLife = 1;
}

} // namespace

void CLumMD::EvaluateOverlappingParents(CParentPtr /*parent*/, CTidoraParentList& parents, bool /*flag*/, CPing* ping)
{
    for (auto it = parents.begin(); it != parents.end();) {
        const CParentPtr& q = *it;
        const bool stale =
            !q || !q->m_pTgt || q->PruneOutOfDateChildren(ping, m_dTime_MD) || q->m_pTgt->m_iLife <= m_iPersistFrames;
        if (!stale) {
            ++it;
            continue;
        }
        DeleteTargetFromTidoraParentTargetList(q);
        it = parents.erase(it);
    }
}

// ---- several sonars ----

// The pairs a multi-sonar record would be formed from are weighed; forming records is not done, so the
// answer stays unused and the list stays as it is.
void CLumMD::CheckForMultiSonarTidoraTargets()
{
    if (m_tidoraParentList.size() < 2)
        return;
    for (auto a = m_tidoraParentList.begin(); a != m_tidoraParentList.end(); ++a) {
        for (auto b = std::next(a); b != m_tidoraParentList.end(); ++b) {
            if (AreTheseTwoTargetsInAMultiSonarTarget(*a, *b))
                continue;
            (void)(*a)->m_pTgt->IsTargetOverlapping_UseXY((*b)->m_pTgt, kCrossSonarTol, kCrossSonarTol);
        }
    }
}

bool CLumMD::AreTheseTwoTargetsInAMultiSonarTarget(CParentPtr a, CParentPtr b)
{
    return std::any_of(m_multiSonarList.begin(), m_multiSonarList.end(), [&](const auto& record) {
        return record && record->IsSonarOnList(a) && record->IsSonarOnList(b);
    });
}

bool CLumMD::UpdateTargetIfAlreadyOnMultiSonarList(CParentPtr parent)
{
    return std::any_of(m_multiSonarList.begin(), m_multiSonarList.end(),
                       [&](const auto& record) { return record && record->IsSonarOnList(parent); });
}
