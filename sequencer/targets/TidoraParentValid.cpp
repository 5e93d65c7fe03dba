// CTidoraParentTgt: the per-image check of the children and the order they are kept in for deletion.
#include "sequencer/targets/TidoraParentTgt.h"

#include "data/TgtImg.h"
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <vector>

void CTidoraParentTgt::CheckChildrenAreValid(CPing* ping, CTgtImg* img, double rangeLimit, double acrossLimit,
                                             double time)
{
    uint32_t rMin = CLumTgt::kNoBox, rMax = 0, bMin = CLumTgt::kNoBox, bMax = 0;
    if (!ValidateHaveChildrenAndPrefChild())
        return;
    double r = 0.0, a = 0.0;
    if (ping)
        m_pTgt->GetSizeRBm(r, a, ping);
    const double sizeLimit = std::min(r, a);
    IdentifyMainChildTarget(ping, m_dLatestChildTime, sizeLimit);
    // The walk gathers the children that may go; the size check below removes them when the record is
    // over its limits, and checks again.
    TgtVec notBehind, prunable;
    notBehind.reserve(m_children.size());
    prunable.reserve(m_children.size());
    IdentifyChildrenForDeletion(ping, notBehind, prunable, rMin, rMax, bMin, bMax, rangeLimit, acrossLimit, sizeLimit);
    UpdateParentBBoxRBMinMax(img, rMin, rMax, bMin, bMax);
    EvaluateParentSizeAndRemoveChildrenIfNecessary(img, notBehind, prunable, rangeLimit, acrossLimit, time);
    if (!m_pPrefChild)
        IdentifyMainChildTarget(ping, time, sizeLimit);
}

// Walks the children with the preferred child's box growing into their union: small additions are
// absorbed into the preferred child, and once the preferred child is over a limit every further child
// leaves. The box gathers the children of the record's sonar that stay.
void CTidoraParentTgt::IdentifyChildrenForDeletion(CPing* ping, TgtVec& notBehind, TgtVec& prunable, uint32_t& rMin,
                                                   uint32_t& rMax, uint32_t& bMin, uint32_t& bMax, double rangeLimit,
                                                   double acrossLimit, double sizeLimit)
{
    CLumTgt& acc = Scratch(1);
    if (m_pPrefChild)
        SetBox(acc, m_pPrefChild->m_nRMin, m_pPrefChild->m_nRMax, m_pPrefChild->m_nBMin, m_pPrefChild->m_nBMax);
    else
        SetBox(acc, CLumTgt::kNoBox, 0, CLumTgt::kNoBox, 0);
    double accR = 0.0, accA = 0.0;
    for (TgtPos pos = m_children.begin(); pos != m_children.end();) {
        const TgtPtr c = *pos;
        if (!m_pPrefChild || SameTgt(c, m_pPrefChild)) {
            UpdateBBoxRBMinMax(c, rMin, rMax, bMin, bMax);
            ++pos;
            continue;
        }
        JoinAndMeasure(acc, *c, ping, accR, accA);
        IncreasePrefChildSizeFromOverlappingTargets(c, accR, accA, 0.5);
        double pr = 0.0, pa = 0.0;
        OwnClampedSizes(*m_pPrefChild, ping, pr, pa);
        if (pr > rangeLimit || pa > acrossLimit) {
            // Counts the echo on both targets; the removal does not depend on it.
            c->IsThisTargetPossiblyAReflectionOf(m_pPrefChild);
            pos = RemoveChildAndUpdateMaxSize(c);
            IdentifyMainChildTarget(ping, m_dLatestChildTime, sizeLimit);
            continue;
        }
        AddTargetIfNotBehind(c, notBehind);
        AddTgtToListIfCanBePruned(c, prunable);
        UpdateBBoxRBMinMax(c, rMin, rMax, bMin, bMax);
        ++pos;
    }
}

// A union under threshold metres along range or across adds nothing worth a child of its own.
void CTidoraParentTgt::IncreasePrefChildSizeFromOverlappingTargets(TgtPtr child, double rangeSize, double acrossSize,
                                                                   double threshold)
{
    if (!(threshold > rangeSize || threshold > acrossSize) || !m_pPrefChild)
        return;
    m_pPrefChild->MinRB(child->m_nRMin, child->m_nBMin);
    m_pPrefChild->MaxRB(child->m_nRMax, child->m_nBMax);
    m_pPrefChild->m_dLastTime = child->m_dLastTime;
    m_dAbsorbTime = child->m_dLastTime;
}

void CTidoraParentTgt::AddTargetIfNotBehind(const TgtPtr& child, TgtVec& list)
{
    if (!IsTgtBehindLargestChild(child))
        list.push_back(child);
}

// Prunable: older than a second, or slower than about 0.22 m/s or faster than about 6.3 m/s.
void CTidoraParentTgt::AddTgtToListIfCanBePruned(const TgtPtr& child, TgtVec& list)
{
    const double q = GetAvgVelLengthSqrd(child);
    if (m_dLatestChildTime - child->m_dLastTime > 1.0 || q < 0.05 || q > 40.0)
        list.push_back(child);
}

double CTidoraParentTgt::GetAvgVelLengthSqrd(const TgtPtr& child)
{
    const CLumTgtHistory& h = child->m_hist;
    if (h.m_nSamples == 0)
        return 1.0;
    const CV3 v = h.m_vVelSum / double(h.m_nSamples);
    return v.x * v.x + v.y * v.y;
}

void CTidoraParentTgt::EvaluateParentSizeAndRemoveChildrenIfNecessary(CTgtImg* img, const TgtVec& notBehind,
                                                                      const TgtVec& prunable, double rangeLimit,
                                                                      double acrossLimit, double time)
{
    double r = 0.0, a = 0.0;
    if (!img || !m_pTgt->GetSizeRBmAlarm(r, a, img->Ping(), CV3(rangeLimit, acrossLimit, 0.0)))
        return;
    const bool removedAny = !notBehind.empty() || !prunable.empty();
    for (const TgtPtr& t : notBehind)
        RemoveChild(t);
    for (const TgtPtr& t : prunable)
        RemoveChild(t);
    if (removedAny)
        CheckChildrenAreValid(img->Ping(), img, rangeLimit, acrossLimit, time);
    UpdateAllFromChildren();
}

void CTidoraParentTgt::RemoveOutOfDateChildren(CPing* ping, double rangeSize, double acrossSize, double time)
{
    if (!m_pTgt || !(rangeSize < m_pTgt->m_vSize.x || acrossSize < m_pTgt->m_vSize.y))
        return;
    PruneOutOfDateChildren(ping, time);
    OrderChildrenForDeletion();
}

// Probable children first; within each group the longer track first, and at equal tracks the older.
void CTidoraParentTgt::OrderChildrenForDeletion()
{
    if (m_children.empty())
        return;
    std::vector<TgtPtr> order(m_children.begin(), m_children.end());
    std::stable_sort(order.begin(), order.end(), [](const TgtPtr& a, const TgtPtr& b) {
        if (bool(a->m_bProbable) != bool(b->m_bProbable))
            return bool(a->m_bProbable);
        if (a->m_hist.m_nSamples != b->m_hist.m_nSamples)
            return a->m_hist.m_nSamples > b->m_hist.m_nSamples;
        return a->m_dLastTime < b->m_dLastTime;
    });
    m_children.assign(order.begin(), order.end());
}
