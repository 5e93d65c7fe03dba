// CTidoraParentTgt: one object joined from its detections over many images.
#include "sequencer/targets/TidoraParentTgt.h"

#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>

// Gathers shared detections under one parent and keeps a record target whose box stands for the
// whole group. An offer through AddChildTgt first removes a held target of the same id, then sets
// the size flags, judges the child by them, lists it, and restarts or grows the record's box.
// Erasing a child lowers its parent count, and the box methods carry the parent's extents and
// cells back into the record. Boxes are unsigned range and beam cells, empty when a minimum is
// kNoBox and its maximum 0; sizes in metres need a ping. Some overlap tests widen the record, so
// call order matters.
CTidoraParentTgt::CTidoraParentTgt() : m_pTgt(std::make_shared<CLumTgt>()) {}

// A copy carries the object (record, children, box and verdict) but starts its per-image
// bookkeeping afresh.
CTidoraParentTgt::CTidoraParentTgt(const CTidoraParentTgt& o)
    : m_pTgt(std::make_shared<CLumTgt>()), m_pPrefChild(o.m_pPrefChild), m_children(o.m_children),
      m_pLargestChild(o.m_pLargestChild), m_pOldestChild(o.m_pOldestChild), m_pMostProbChild(o.m_pMostProbChild),
      m_dLatestChildTime(o.m_dLatestChildTime), m_dAbsorbTime(o.m_dAbsorbTime), m_nTgtRngExtent(o.m_nTgtRngExtent),
      m_nTgtBrgExtent(o.m_nTgtBrgExtent), m_nMaxRngExtent(o.m_nMaxRngExtent), m_nMaxBrgExtent(o.m_nMaxBrgExtent),
      m_nRMin(o.m_nRMin), m_nRMax(o.m_nRMax), m_nBMin(o.m_nBMin), m_nBMax(o.m_nBMax), m_bReported(o.m_bReported),
      m_bTailSeen(o.m_bTailSeen), m_nSharkCount(o.m_nSharkCount), m_nSharkFrames(o.m_nSharkFrames),
      m_bProbChildSeen(o.m_bProbChildSeen), m_bPotChildSeen(o.m_bPotChildSeen), m_bUseLocalTime(o.m_bUseLocalTime)
{
    // The record's contents are copied into this parent's own target, so later changes to one
    // record do not show in the other. The children remain shared pointers to the same targets.
    if (o.m_pTgt)
        *m_pTgt = *o.m_pTgt;
}

// Assignment goes member by member: unlike copy construction it takes over the record pointer
// itself, and the per-image lists with it.
CTidoraParentTgt& CTidoraParentTgt::operator=(const CTidoraParentTgt& o) = default;
CTidoraParentTgt::~CTidoraParentTgt() = default;

bool CTidoraParentTgt::operator==(const CTidoraParentTgt& o) const
{
    // A parent without a record equals nothing, not even itself.
    return m_pTgt && o.m_pTgt && m_pTgt->m_nID == o.m_pTgt->m_nID;
}

// ---- shared measures ----

bool CTidoraParentTgt::SameTgt(const TgtPtr& a, const TgtPtr& b)
{
    return a && b && a->m_nID == b->m_nID;
}
bool CTidoraParentTgt::IsDropped(const TgtPtr& t)
{
    return t->m_iLife == 1;
}
bool CTidoraParentTgt::IsAlive(const TgtPtr& t)
{
    // A life of 0 counts as neither alive nor dropped.
    return t->m_iLife > 1;
}

int CTidoraParentTgt::PingLines(const CPing* ping)
{
    return ping ? ping->EndRngL : 0;
}
int CTidoraParentTgt::PingBeams(const CPing* ping)
{
    return ping ? ping->NumBeams : 0;
}

uint32_t CTidoraParentTgt::AtMostLastBeam(const CPing* ping, uint32_t cell)
{
    // Signed 64-bit arithmetic lets a ping without beams give -1, which is then raised to 0. With
    // 256 beams, cell 300 becomes 255; with no ping it becomes 0.
    return uint32_t(std::max<int64_t>(0, std::min<int64_t>(cell, int64_t(PingBeams(ping)) - 1)));
}

double CTidoraParentTgt::AcrossSize(const CPing* ping, uint32_t rMin, uint32_t rMax, uint32_t b1, uint32_t b2)
{
    double a1 = 0.0, a2 = 0.0;
    // A bearing that cannot be read gives width 0, which passes any non-negative limit.
    if (!ping || !CLumTgt::BearingOfCell(ping, b1, a1) || !CLumTgt::BearingOfCell(ping, b2, a2))
        return 0.0;
    // The two range cells add as unsigned, as the box stores them.
    const uint32_t rSum = rMin + rMax;
    // Arc length: mean range times the bearing difference. If one line is 0.1 m, cells 100 and 120
    // with bearings 0.05 apart give 0.1 * 220 * 0.5 * 0.05 = 0.55 m. The absolute value makes the
    // order of the beams irrelevant.
    return std::fabs(ping->GetImgRLM(1) * double(rSum) * 0.5 * (a1 - a2));
}

void CTidoraParentTgt::SetBox(CLumTgt& t, uint32_t rMin, uint32_t rMax, uint32_t bMin, uint32_t bMax)
{
    t.m_nRMin = rMin;
    t.m_nRMax = rMax;
    t.m_nBMin = bMin;
    t.m_nBMax = bMax;
    // The bearing at the nearest range is reset too, so a reused target does not keep the one of
    // its previous box.
    t.m_nBrgAtRMin = bMin;
}

void CTidoraParentTgt::JoinClamped(CLumTgt& acc, const CLumTgt& tgt, int64_t lines, int64_t lastBeam)
{
    // Cells are widened to signed 64 bits before clamping, so a large unsigned cell reads as the
    // upper bound, not as a negative number. An upper bound of -1, from a ping without beams, ends
    // at 0.
    auto clamp = [](int64_t v, int64_t hi) { return uint32_t(std::max<int64_t>(0, std::min<int64_t>(v, hi))); };
    acc.MinRB(clamp(tgt.m_nRMin, lines), clamp(tgt.m_nBMin, lastBeam));
    acc.MaxRB(clamp(tgt.m_nRMax, lines), clamp(tgt.m_nBMax, lastBeam));
}

void CTidoraParentTgt::JoinAndMeasure(CLumTgt& acc, const CLumTgt& tgt, const CPing* ping, double& rangeSize,
                                      double& acrossSize)
{
    // Zeroed before the ping test, so a caller without a ping reads sizes of 0 and acc keeps its
    // box.
    rangeSize = acrossSize = 0.0;
    if (!ping)
        return;
    JoinClamped(acc, tgt, PingLines(ping), int64_t(PingBeams(ping)) - 1);
    acc.GetSizeRBm(rangeSize, acrossSize, ping);
}

CLumTgt& CTidoraParentTgt::Scratch(int slot)
{
    thread_local CLumTgt scratch[2];
    return scratch[slot];
}

void CTidoraParentTgt::OwnClampedSizes(const CLumTgt& tgt, const CPing* ping, double& rangeSize, double& acrossSize)
{
    CLumTgt& scratch = Scratch(0);
    // The slot still holds the box of its last use. Starting from the empty box makes the join
    // yield tgt's own clamped box instead of a union with an earlier target.
    SetBox(scratch, CLumTgt::kNoBox, 0, CLumTgt::kNoBox, 0);
    JoinAndMeasure(scratch, tgt, ping, rangeSize, acrossSize);
}

void CTidoraParentTgt::GrowRecordByParentBox()
{
    m_pTgt->MinRB(m_nRMin, m_nBMin);
    m_pTgt->MaxRB(m_nRMax, m_nBMax);
}

bool CTidoraParentTgt::IsNewImage(const CLumTgt& child, double time, bool firstOfImage) const
{
    // A latest child time of 0.0 means that no child has been timed yet. AddChildTgt and
    // UpdateValuesForFrame both ask this for one offer, so m_dLatestChildTime must not move until
    // the second has asked.
    return firstOfImage && time != m_pTgt->m_dLastTime &&
           (m_dLatestChildTime == 0.0 || child.m_dLastTime != m_dLatestChildTime);
}

CTidoraParentTgt::TgtPos CTidoraParentTgt::EraseChild(TgtList& list, TgtPos pos)
{
    // The other-sonar list lowers a count its additions never raised: a byte at 0 would wrap to 255
    // and the engine would take the target as held by parents for good.
    if (*pos && (*pos)->m_nParents > 0)
        --(*pos)->m_nParents;
    return list.erase(pos);
}

// ---- children ----

bool CTidoraParentTgt::AddChildTgt(TgtPtr child, CTgtImg* img, double time, CV3 /*flow*/, CV3 limits, bool firstOfImage)
{
    if (!child || !img)
        return false;
    if (IsNewImage(*child, time, firstOfImage))
        m_frameChildren.clear();
    limits = UpdateDimsForOrientation(limits);
    // The held entry leaves before the new one is judged, so a non-preferred child that is offered
    // again and refused is no longer held afterwards.
    const eReplacementType replacement = IDAndRemoveReplaceChild(child);
    CPing* ping = img->Ping();
    // Must run before CanChildBeAdded, because AddChildMsmtsValid reads the two flags set here.
    HasSizeBeenMaxed_RB(ping, limits);
    const bool ok = CanChildBeAdded(child, ping, limits, replacement);
    // A replacement of the preferred child joins even when refused: its old entry has already been
    // removed, and m_pPrefChild must move on to the new target.
    if (!ok && replacement != eReplacedPreferred)
        return false;
    if (replacement == eReplacedPreferred)
        m_pPrefChild = child;
    m_children.push_back(child);
    // The count stops at 255, since one more step would wrap the byte to 0 and make a held target
    // look free.
    if (child->m_nParents < 255)
        ++child->m_nParents;
    // The record takes on the probable and potential marks of its children; a later child without
    // them does not clear them here.
    if (child->m_bProbable)
        m_pTgt->m_bProbable = 1;
    if (child->m_bPotential)
        m_pTgt->m_bPotential = 1;
    m_frameChildren.push_back(child);
    UpdateValuesForFrame(img, child, time, firstOfImage);
    return true;
}

CV3 CTidoraParentTgt::UpdateDimsForOrientation(CV3 v)
{
    // One axis gets the smaller of x and y, the other that value capped by z as well. For example
    // (2, 4, 1) gives (1, 2, 1), and (4, 2, 1) gives (2, 1, 1).
    const double m = std::min(v.x, v.y);
    if (v.x <= v.y)
        return CV3(std::min(v.x, v.z), m, v.z);
    return CV3(m, std::min(v.y, v.z), v.z);
}

CTidoraParentTgt::eReplacementType CTidoraParentTgt::IDAndRemoveReplaceChild(TgtPtr child)
{
    const TgtPos pos = FindChildTarget(child);
    if (pos == m_children.end())
        return eNotHeld;
    // Compared before RemoveChild, which erases the list node that pos points at.
    const eReplacementType r = SameTgt(m_pPrefChild, *pos) ? eReplacedPreferred : eReplaced;
    RemoveChild(child);
    return r;
}

void CTidoraParentTgt::HasSizeBeenMaxed_RB(CPing* ping, CV3 limits)
{
    CLumTgt& rec = *m_pTgt;
    uint32_t bMin = m_nBMin, bMax = m_nBMax;
    // An empty parent box falls back to the record's beams. When those are empty too, or there is
    // no ping, the method returns early and both flags keep their previous verdict.
    if (bMin == CLumTgt::kNoBox || bMax == 0) {
        bMin = rec.m_nBMin;
        bMax = rec.m_nBMax;
        if (bMin == CLumTgt::kNoBox || bMax == 0)
            return;
    }
    if (!ping)
        return;
    m_bRngSizeMaxed = m_bAcrossSizeMaxed = false;
    // A minimum with its top bit set reads as negative and is taken as beam 0.
    const uint32_t b1 = int32_t(bMin) < 0 ? 0 : bMin;
    const uint32_t b2 = AtMostLastBeam(ping, bMax);
    const double rangeSize = ping->GetImgRLM(int(m_nRMax - m_nRMin));
    const double across = AcrossSize(ping, m_nRMin, m_nRMax, b1, b2);
    if (int32_t(rec.m_nBMin) < 0)
        rec.m_nBMin = 0;
    rec.m_nBMax = std::min(rec.m_nBMax, CLumTgt::kMaxBeam);
    const double recordAcross = AcrossSize(ping, rec.m_nRMin, rec.m_nRMax, rec.m_nBMin, rec.m_nBMax);
    m_bRngSizeMaxed = limits.x < rangeSize || limits.x < m_dParentRngSize;
    // One measure over the limit is enough, and a size exactly at the limit does not count as
    // over.
    m_bAcrossSizeMaxed = limits.y < across || limits.y < m_dParentAcrossSize || limits.y < recordAcross;
}

bool CTidoraParentTgt::CanChildBeAdded(TgtPtr child, CPing* ping, CV3 limits, eReplacementType replacement)
{
    // A child with no history samples is accepted without any overlap or size test.
    if (child->m_hist.m_nSamples == 0)
        return true;
    if (m_pTgt) {
        // The growth comes before the overlap test and stays in the record even if the child is
        // then refused. An overlapping child skips the size bounds altogether.
        GrowRecordByParentBox();
        if (m_pTgt->IsTargetOverlapping(child, 0, 0))
            return true;
    }
    return IsChildTgtWithinSizeBounds(child, ping, limits, replacement);
}

// The bound is judged on the preferred child; the child itself is only remembered when the record
// is already over the limits.
bool CTidoraParentTgt::IsChildTgtWithinSizeBounds(TgtPtr child, CPing* ping, CV3 limits, eReplacementType replacement)
{
    const bool result = m_pPrefChild ? AddChildMsmtsValid(m_pPrefChild, ping, limits) : true;
    // A child that was not held and fails the bound is not remembered. One that is remembered also
    // goes into m_pLastOversizeChild, which carries it over the clearing of the list at the next
    // image.
    if (m_pTgt && !AddChildMsmtsValid(m_pTgt, ping, limits) && (replacement != eNotHeld || result)) {
        m_oversizeChildren.push_back(child);
        m_pLastOversizeChild = child;
    }
    return result;
}

bool CTidoraParentTgt::AddChildMsmtsValid(TgtPtr tgt, CPing* ping, CV3 limits)
{
    double r = 0.0, a = 0.0;
    GetRangeBearingMsmts(tgt, ping, r, a);
    // Once either flag is set, one size over its limit refuses; before that, both must be over.
    // With limits 3 and 2, a target of 4 by 1 passes while the flags are clear and fails once one
    // is set.
    if (m_bRngSizeMaxed || m_bAcrossSizeMaxed)
        return !(r > limits.x || a > limits.y);
    return !(r > limits.x && a > limits.y);
}

CLumTgt CTidoraParentTgt::GetRangeBearingMsmts(CLumTgt& acc, TgtPtr tgt, CPing* ping, double& rangeSize,
                                               double& acrossSize)
{
    // Without a target the caller's sizes are left untouched, whereas the overload without an
    // accumulator sets them to 0.
    if (tgt)
        JoinAndMeasure(acc, *tgt, ping, rangeSize, acrossSize);
    return acc;
}

void CTidoraParentTgt::GetRangeBearingMsmts(TgtPtr tgt, CPing* ping, double& rangeSize, double& acrossSize)
{
    rangeSize = acrossSize = 0.0;
    if (tgt)
        OwnClampedSizes(*tgt, ping, rangeSize, acrossSize);
}

void CTidoraParentTgt::UpdateValuesForFrame(CTgtImg* img, TgtPtr child, double time, bool firstOfImage)
{
    CLumTgt& rec = *m_pTgt;
    if (IsNewImage(*child, time, firstOfImage)) {
        // At a new image the box restarts from this child instead of growing. Cells of another
        // sonar are not comparable, so a change of sonar leaves the old box in place here.
        if (rec.m_nSonar == child->m_nSonar || rec.m_nSonar == CLumTgt::kNoSonar) {
            rec.SetRMin(child->GetRMinAsInt());
            rec.SetRMax(child->GetRMaxAsInt(), int(img->m_nRngs));
            rec.SetBMin(child->GetBMinAsInt());
            rec.SetBMax(child->GetBMaxAsInt());
        }
        // A zero box centroid means none was measured, so the mean of the four corners starts the
        // sum instead.
        m_vCentroidSum = child->m_vBoxCentroid.IsZero()
                             ? (child->m_vNL + child->m_vNR + child->m_vFR + child->m_vFL) * 0.25
                             : child->m_vBoxCentroid;
        m_nCentroidCount = 1;
        m_oversizeChildren.clear();
        if (m_pLastOversizeChild) {
            m_oversizeChildren.push_back(m_pLastOversizeChild);
            m_pLastOversizeChild.reset();
        }
    } else {
        rec.MinRB(child->m_nRMin, child->m_nBMin);
        rec.MaxRB(child->m_nRMax, child->m_nBMax);
        // A zero centroid adds nothing to the sum and is not counted, so it does not pull the mean
        // towards the origin.
        m_vCentroidSum += child->m_vBoxCentroid;
        if (!child->m_vBoxCentroid.IsZero())
            ++m_nCentroidCount;
    }
    if (child->m_dLastTime > m_dLatestChildTime)
        m_dLatestChildTime = child->m_dLastTime;
    rec.m_nSonar = child->m_nSonar;
    rec.m_iLife = kRecordLife;
    m_vMaxExtents.x = std::max(m_vMaxExtents.x, rec.m_dSizeR);
    m_vMaxExtents.y = std::max(m_vMaxExtents.y, rec.m_dSizeB);
}

CTidoraParentTgt::TgtPos CTidoraParentTgt::FindChildTarget(TgtPtr tgt)
{
    // Matching is by id, so a new target object carrying a held id is found. A null target matches
    // nothing and gives end().
    return std::find_if(m_children.begin(), m_children.end(), [&](const TgtPtr& c) { return SameTgt(c, tgt); });
}

CTidoraParentTgt::TgtPos CTidoraParentTgt::FindChildTargetFromOtherSonar(TgtPtr tgt)
{
    return std::find_if(m_otherSonarChildren.begin(), m_otherSonarChildren.end(),
                        [&](const TgtPtr& c) { return SameTgt(c, tgt); });
}

CTidoraParentTgt::TgtPos CTidoraParentTgt::RemoveChild(TgtPtr tgt)
{
    const TgtPos pos = FindChildTarget(tgt);
    // Returns the position after the erased child. end() can therefore mean either that the child
    // was not held or that it was the last in the list.
    return pos == m_children.end() ? pos : EraseChild(m_children, pos);
}

// Another sonar's target is only compared with the parent, never held as its child: joining the list never
// raised its parent count, so leaving it must not lower it (a target of one parent would read as free and
// seed a second).
CTidoraParentTgt::TgtPos CTidoraParentTgt::RemoveChildrenOfOtherSonar(TgtPtr tgt)
{
    const TgtPos pos = FindChildTargetFromOtherSonar(tgt);
    return pos == m_otherSonarChildren.end() ? pos : m_otherSonarChildren.erase(pos);
}

CTidoraParentTgt::TgtPos CTidoraParentTgt::RemoveChildIfOutOfDate(TgtPtr tgt)
{
    const TgtPos pos = FindChildTarget(tgt);
    // Three outcomes share the return value: the next position after an erase, the child's own
    // position if it stays, and end() if it is not held.
    if (pos != m_children.end() && (*pos)->m_iLife == 1)
        return EraseChild(m_children, pos);
    return pos;
}

bool CTidoraParentTgt::PruneOutOfDateChildren(CPing* ping, double time)
{
    bool prefGone = false;
    for (TgtPos pos = m_children.begin(); pos != m_children.end();) {
        if ((*pos)->m_iLife != 1) {
            ++pos;
            continue;
        }
        // Noted before the erase, while pos still points at the child.
        prefGone = prefGone || SameTgt(*pos, m_pPrefChild);
        pos = EraseChild(m_children, pos);
    }
    // The new preferred child is chosen after the loop, so that dropped children are no longer
    // candidates.
    if (prefGone)
        IdentifyMainChildTarget(ping, time, 3.0);
    if (!m_children.empty())
        return false;
    // With no children left this sets both largest extents to 0; the true result tells the caller
    // that the parent is empty.
    UpdateMaxSize();
    return true;
}

CTidoraParentTgt::TgtPos CTidoraParentTgt::RemoveChildAndUpdateMaxSize(TgtPtr tgt)
{
    TgtPos found = m_children.end();
    uint32_t maxR = 0, maxB = 0;
    bool others = false;
    for (TgtPos pos = m_children.begin(); pos != m_children.end(); ++pos) {
        const CLumTgt& c = **pos;
        if (SameTgt(*pos, tgt)) {
            found = pos;
            continue;
        }
        // Only the children that stay are measured; the one being removed was skipped above.
        maxR = std::max(maxR, c.m_nRMax - c.m_nRMin);
        maxB = std::max(maxB, c.m_nBMax - c.m_nBMin);
        others = true;
    }
    // The record's largest extents rise to those of its own steps; the same for every other child,
    // so one pass over the steps serves them all.
    if (others) {
        CV3& largest = m_pTgt->m_hist.m_vLargestExt;
        for (const CLumTgtStep& s : m_pTgt->m_hist.m_steps) {
            largest.x = std::max(largest.x, s.m_vExtents.x);
            largest.y = std::max(largest.y, s.m_vExtents.y);
        }
    }
    m_nMaxRngExtent = maxR;
    m_nMaxBrgExtent = maxB;
    TgtPos next;
    if (found != m_children.end())
        next = EraseChild(m_children, found);
    else
        next = m_children.empty() ? m_children.end() : std::next(m_children.begin());
    // The parent's own cell box is not refitted here; the record is updated from the box as it
    // stood before the removal.
    UpdateParentTargetRBMinMaxFromEndFrameData();
    return next;
}

bool CTidoraParentTgt::IsOnlyChild()
{
    if (m_children.size() != 1)
        return false;
    m_pPrefChild = m_children.front();
    return true;
}

bool CTidoraParentTgt::ValidateHaveChildrenAndPrefChild()
{
    // True says only that children exist; m_pPrefChild may still be empty.
    if (!m_children.empty())
        return true;
    m_pPrefChild.reset();
    return false;
}

void CTidoraParentTgt::UpdateChild(TgtPtr child, CPing* ping, CTgtImg* img, double rangeLimit, double acrossLimit)
{
    if (!child || !m_pPrefChild || !img)
        return;
    CLumTgt copy;
    SetBox(copy, child->m_nRMin, child->m_nRMax, child->m_nBMin, child->m_nBMax);
    const CLumTgt& p = *m_pPrefChild;
    // The copy now spans the child and the preferred child together, with only the latter's cells
    // clamped to the image.
    JoinClamped(copy, p, img->m_nRngs, int64_t(img->m_nBrgs) - 1);
    double r = 0.0, a = 0.0;
    // Without a ping both sizes stay 0, so non-negative limits end the method at the next test.
    if (ping)
        copy.GetSizeRBm(r, a, ping);
    if (r <= rangeLimit && a <= acrossLimit)
        return;
    if (r > rangeLimit)
        m_nMaxRngExtent += p.m_nRMax - child->m_nRMax;
    if (a > acrossLimit)
        m_nMaxBrgExtent += p.m_nBMax - child->m_nBMax;
    // Reached only when the joint box is over a limit. Removing the reflection changes the set of
    // children, so the preferred child is identified again.
    if (child->IsThisTargetPossiblyAReflectionOf(m_pPrefChild)) {
        RemoveChild(child);
        IdentifyMainChildTarget(ping, m_dLatestChildTime, std::min(rangeLimit, acrossLimit));
    }
}

// ---- boxes and extents ----

void CTidoraParentTgt::UpdateMaxSize()
{
    // These are the largest extents of single children, not of their union.
    uint32_t maxR = 0, maxB = 0;
    for (const TgtPtr& c : m_children) {
        maxR = std::max(maxR, c->m_nRMax - c->m_nRMin);
        maxB = std::max(maxB, c->m_nBMax - c->m_nBMin);
    }
    m_nMaxRngExtent = maxR;
    m_nMaxBrgExtent = maxB;
    UpdateParentTargetRBMinMaxFromEndFrameData();
}

void CTidoraParentTgt::UpdateAllFromChildren()
{
    // Starts from the empty box so that cells of departed children do not linger. Children at
    // range cells 100 to 120 and 115 to 150 give a box of 100 to 150, while UpdateMaxSize sets the
    // largest extent to 35.
    m_nRMin = CLumTgt::kNoBox;
    m_nRMax = 0;
    m_nBMin = CLumTgt::kNoBox;
    m_nBMax = 0;
    for (const TgtPtr& c : m_children) {
        m_nRMin = std::min(m_nRMin, c->m_nRMin);
        m_nRMax = std::max(m_nRMax, c->m_nRMax);
        m_nBMin = std::min(m_nBMin, c->m_nBMin);
        m_nBMax = std::max(m_nBMax, c->m_nBMax);
    }
    UpdateMaxSize();
}

// The range maximum never grows here: the record keeps the smaller of its own and the parent's.
void CTidoraParentTgt::UpdateParentTargetRBMinMaxFromEndFrameData()
{
    CLumTgt& rec = *m_pTgt;
    rec.SetRMin(int(m_nRMin));
    rec.SetRMax(int(m_nRMax), int(rec.m_nRMax));
    rec.SetBMin(int(m_nBMin));
    rec.SetBMax(int(m_nBMax));
}

void CTidoraParentTgt::UpdateBBoxRBMinMax(TgtPtr tgt, uint32_t& rMin, uint32_t& rMax, uint32_t& bMin, uint32_t& bMax)
{
    // Cells of different sonars do not share a grid, so only targets of the record's sonar widen
    // the box.
    if (!tgt || tgt->m_nSonar != m_pTgt->m_nSonar)
        return;
    rMin = std::min(rMin, tgt->m_nRMin);
    rMax = std::max(rMax, tgt->m_nRMax);
    bMin = std::min(bMin, tgt->m_nBMin);
    bMax = std::max(bMax, tgt->m_nBMax);
}

void CTidoraParentTgt::UpdateParentBBoxRBMinMax(CTgtImg* img, uint32_t& rMin, uint32_t& rMax, uint32_t& bMin,
                                                uint32_t& bMax)
{
    CLumTgt& rec = *m_pTgt;
    rec.SetRMin(int(rMin));
    // Without an image the maximum serves as its own cap.
    rec.SetRMax(int(rMax), img ? int(img->m_nRngs) : int(rMax));
    rec.SetBMin(int(bMin));
    rec.SetBMax(int(bMax), img ? int(img->m_nBrgs) : int(bMax));
}

// ---- membership tests ----

bool CTidoraParentTgt::CellsOverlap(uint32_t lo1, uint32_t hi1, uint32_t lo2, uint32_t hi2, int tol)
{
    // Windows stop at cell 0 rather than wrapping to the far end of the cells.
    auto in = [tol](uint32_t c, uint32_t lo, uint32_t hi) {
        const int64_t low = std::max<int64_t>(0, int64_t(lo) - tol);
        return low <= int64_t(c) && int64_t(c) <= int64_t(hi) + tol;
    };
    // Testing the ends of each interval against the other covers partial overlap and containment
    // either way. Cells 10 to 20 and 23 to 30 meet at tolerance 3, since 23 <= 20 + 3, but not at
    // 2.
    return in(lo2, lo1, hi1) || in(lo1, lo2, hi2) || in(hi2, lo1, hi1) || in(hi1, lo2, hi2);
}

bool CTidoraParentTgt::IsTargetOverlappingParent(TgtPtr tgt, int rangeTol, int bearingTol)
{
    if (!tgt)
        return false;
    // Widens the record for good, even when the answer turns out to be false.
    GrowRecordByParentBox();
    const CLumTgt& rec = *m_pTgt;
    if (m_pTgt->IsTargetOverlapping(tgt, rangeTol, bearingTol))
        return true;
    const uint32_t rMin = std::min(m_nRMin, rec.m_nRMin), rMax = std::min(m_nRMax, rec.m_nRMax);
    const uint32_t bMin = std::min(m_nBMin, rec.m_nBMin), bMax = std::min(m_nBMax, rec.m_nBMax);
    // Range and bearing must both meet; closeness in one alone is not enough.
    return CellsOverlap(tgt->m_nRMin, tgt->m_nRMax, rMin, rMax, rangeTol) &&
           CellsOverlap(tgt->m_nBMin, tgt->m_nBMax, bMin, bMax, bearingTol);
}

bool CTidoraParentTgt::IsTargetFromOtherSonarOverlappingParent(TgtPtr tgt, double, double)
{
    if (!tgt)
        return false;
    // An earlier entry of the same id goes first, so the list holds no duplicate, and a target
    // that has stopped overlapping drops out. The tolerance is fixed at 0.5; the two unnamed
    // arguments are not used.
    if (FindChildTargetFromOtherSonar(tgt) != m_otherSonarChildren.end())
        RemoveChildrenOfOtherSonar(tgt);
    if (!m_pTgt->IsTargetOverlapping_UseXY(tgt, 0.5, 0.5))
        return false;
    m_otherSonarChildren.push_back(tgt);
    return true;
}

// Judged against the preferred child: behind it as seen along its mean velocity.
bool CTidoraParentTgt::IsTgtBehindLargestChild(TgtPtr tgt)
{
    if (!m_pPrefChild || !tgt)
        return false;
    const CLumTgt& p = *m_pPrefChild;
    bool steady = false;
    const CV3 v = PrefAverageVel(steady);
    // An unsteady velocity gives no reliable direction, so nothing is judged to be behind.
    if (!steady)
        return false;
    const CV3 CLumTgt::*points[] = {&CLumTgt::m_vCentre, &CLumTgt::m_vFL, &CLumTgt::m_vNL, &CLumTgt::m_vNR,
                                    &CLumTgt::m_vFR};
    // Centre is compared with centre and each corner with the same corner; one negative product is
    // enough. With velocity (1, 0, 0), a corner at x = 3 against the child's at x = 5 gives -2,
    // hence behind.
    for (const CV3 CLumTgt::*pt : points)
        if ((v | ((*tgt).*pt - p.*pt)) < 0.0)
            return true;
    return false;
}

// Steps are only appended, dropped from the front or replaced whole, so the newest step's node and
// time with the count tell whether they changed.
CV3 CTidoraParentTgt::PrefAverageVel(bool& steady)
{
    const CLumTgt& p = *m_pPrefChild;
    const auto& steps = p.m_hist.m_steps;
    const CLumTgtStep* newest = steps.empty() ? nullptr : &steps.back();
    const double newestTime = newest ? newest->m_dTime : 0.0;
    SPrefVel& c = m_prefVel;
    // The cached pointers are only compared, never followed, and keep nothing alive. Any
    // difference recomputes the velocity and replaces the whole key together with it.
    if (c.tgt != &p || c.steps != steps.size() || c.newest != newest || c.newestTime != newestTime) {
        c.vel = p.GetAverageVelForLastNSteps(10, c.steady);
        c.tgt = &p;
        c.steps = steps.size();
        c.newest = newest;
        c.newestTime = newestTime;
    }
    steady = c.steady;
    return c.vel;
}
