// CTidoraParentTgt: the preferred child, chosen from the largest, oldest and most probable children.
#include "sequencer/targets/TidoraParentTgt.h"

#include "sequencer/targets/LumTgt.h"

namespace {

// A candidate counts while it is not 1.0 s or more newer than the reference time.
bool IsCurrent(const CLumTgtPtr& t, double time)
{
    // The test is one-sided: with a reference time of 10.0, a child last seen at 10.9 counts, one
    // at 11.0 does not, and one at 3.0 still does, however old it is.
    return t->m_dLastTime - time < 1.0;
}

} // namespace

// Keeps the current preferred child if it is still valid for this image. Otherwise it clears the
// old candidates, scans the children for new ones and lets the preference rules choose among them.
void CTidoraParentTgt::IdentifyMainChildTarget(CPing* ping, double time, double sizeLimit)
{
    if (!ValidateHaveChildrenAndPrefChild())
        return;
    if (IsMainChildValidationUpToDate(time))
        return;
    bool onlyChild = IsOnlyChild();
    ResetImportantChildren();
    unsigned count = 0;
    bool probableSeen = false;
    FindImportantChildren(ping, count, probableSeen, onlyChild, sizeLimit);
    // With a single child there is nothing to rank, so the rules below, the record's velocity and
    // m_bProbChildSeen are left alone.
    if (onlyChild)
        return;
    EvaluatePreferredChild(time, count);
    bool steady = false;
    if (m_pPrefChild)
        m_pTgt->m_vVel = m_pPrefChild->GetAverageVelForLastNSteps(10, steady);
    // Overwritten on each full pass, unlike the potential, oversize and tail flags, which the scan
    // only ever sets to true.
    m_bProbChildSeen = probableSeen;
}

// A preferred child seen in this very image, alive, judged probable and on the record needs no
// new choice.
bool CTidoraParentTgt::IsMainChildValidationUpToDate(double time)
{
    if (!m_pPrefChild)
        return false;
    // Must come before the overlap test below, which has to see the grown record. The growth stays
    // even when the answer is false.
    GrowRecordByParentBox();
    const CLumTgt& p = *m_pPrefChild;
    const bool probable = p.m_nType == TGT_PROBABLE || p.m_nType == TGT_POTENTIAL || p.m_bProbable;
    // Exact comparison of doubles: it holds only when time is the very value stored in the child,
    // not one recomputed to nearly the same.
    return p.m_dLastTime == time && IsAlive(m_pPrefChild) && probable &&
           m_pTgt->IsTargetOverlapping(m_pPrefChild, 0, 0);
}

void CTidoraParentTgt::ResetImportantChildren()
{
    m_pLargestChild.reset();
    m_pOldestChild.reset();
    m_pMostProbChild.reset();
    m_frameChildren.clear();
}

void CTidoraParentTgt::FindImportantChildren(CPing* ping, unsigned& count, bool& probableSeen, bool& onlyChild,
                                             double sizeLimit)
{
    double bestArea = 0.0;
    for (const TgtPtr& child : m_children) {
        // For an only child, each of the three candidates is filled once and then kept; otherwise
        // every child competes for each place.
        if (!(onlyChild && m_pLargestChild))
            EvalLargestChild(ping, child, bestArea);
        unsigned unread = 0;
        if (!(onlyChild && m_pOldestChild))
            EvalOldestChild(child, unread);
        if (!(onlyChild && m_pMostProbChild))
            EvalMostProbChild(child);
        if (!onlyChild)
            ++count;
        if (child->m_bProbable)
            probableSeen = true;
        if (child->m_bPotential)
            m_bPotChildSeen = true;
        AreAnyChildreRidiculouslyLarge(child, sizeLimit, 0.5);
        // Runs before the preference rules, so a tail is judged against the preferred child of the
        // earlier pass.
        IsTailDetected(child);
    }
}

// The first child to reach the greatest area keeps it; a dropped child resets the bar.
void CTidoraParentTgt::EvalLargestChild(CPing* ping, TgtPtr child, double& bestArea)
{
    double r = 0.0, a = 0.0;
    if (ping)
        child->GetSizeRBm(r, a, ping);
    // Without a ping the area stays 0 and never beats the bar, so no largest child is named. With
    // areas 4, 6 and 6 the second child wins, because an equal area does not replace it.
    const double area = r * a;
    if (area <= bestArea)
        return;
    bestArea = area;
    if (!(m_pLargestChild && (m_pLargestChild->m_dLastTime > child->m_dLastTime || IsDropped(child))))
        m_pLargestChild = child;
    if (IsDropped(child))
        bestArea = 0.0;
}

void CTidoraParentTgt::EvalOldestChild(TgtPtr child, unsigned& count)
{
    if (!m_pOldestChild) {
        m_pOldestChild = child;
        count = child->m_hist.m_nSamples;
        return;
    }
    if (IsDropped(m_pOldestChild))
        m_pOldestChild = child;
    // Being older is not enough; the child must also have been seen at least as recently. Against
    // a holder first seen at 2.0 and last at 9.0, a child with 1.0 and 9.0 takes over, but one
    // with 1.0 and 8.0 does not.
    if (child->m_dFirstTime < m_pOldestChild->m_dFirstTime && !(child->m_dLastTime < m_pOldestChild->m_dLastTime) &&
        !IsDropped(child))
        m_pOldestChild = child;
}

// Lower type numbers rank higher: Probable before Potential.
void CTidoraParentTgt::EvalMostProbChild(TgtPtr child)
{
    if (!(child->m_bProbable || child->m_nType == TGT_POTENTIAL))
        return;
    if (!m_pMostProbChild) {
        m_pMostProbChild = child;
        return;
    }
    if (m_pMostProbChild->m_dLastTime > child->m_dLastTime || IsDropped(child))
        return;
    // Either condition suffices, so of two children with equal type and last time the later in the
    // list wins, even with fewer samples.
    if (m_pMostProbChild->m_hist.m_nSamples < child->m_hist.m_nSamples || child->m_nType <= m_pMostProbChild->m_nType)
        m_pMostProbChild = child;
}

void CTidoraParentTgt::AreAnyChildreRidiculouslyLarge(TgtPtr child, double sizeLimit, double /*tolerance*/)
{
    // Both sizes must exceed the limit: with a limit of 3, a child of 4 by 5 sets the flag and one
    // of 4 by 3 does not.
    if (sizeLimit < child->m_dSizeR && sizeLimit < child->m_dSizeB)
        m_bOversizeChildSeen = true;
}

// A tail shows beside the preferred child of an object wider across than along range: within its
// beams, or at the record's outer corner where the preferred child is not.
void CTidoraParentTgt::IsTailDetected(TgtPtr child)
{
    if (!m_pPrefChild || !m_pTgt || !(m_pTgt->m_dSizeR < m_pTgt->m_dSizeB) || SameTgt(child, m_pPrefChild))
        return;
    const CLumTgt &c = *child, &p = *m_pPrefChild, &r = *m_pTgt;
    auto withinBeams = [&p](uint32_t b) { return p.m_nBMin <= b && b <= p.m_nBMax; };
    const bool sideAtRecord =
        (c.m_nBMax == r.m_nBMax && c.m_nBMax != p.m_nBMax) || (c.m_nBMin == r.m_nBMin && c.m_nBMin != p.m_nBMin);
    // Only the ends of the child's beam span are tested. With the preferred child on beams 10 to
    // 20, a child on 18 to 25 counts, while one on 5 to 25 encloses it and needs the corner test.
    if (withinBeams(c.m_nBMin) || withinBeams(c.m_nBMax) || (c.m_nRMax == r.m_nRMax && sideAtRecord) ||
        (c.m_nRMin == r.m_nRMin && sideAtRecord))
        m_bTailSeen = true;
}

// Later rules see the choice of the earlier ones.
bool CTidoraParentTgt::EvaluatePreferredChild(double time, unsigned& count)
{
    // Each rule fills only an empty place or one held by a dropped child, so a living preferred
    // child survives them all and the order of the calls is the order of priority.
    bool changed = false;
    IsOldestChildPreferred(time, changed);
    IsLargestChildPreferred(changed);
    IsMostRecentChildPreferred(count, changed);
    bool probable = false;
    IsMostProbableChildPreferred(time, probable);
    if (probable)
        return true;
    // Last resort when no rule found a candidate. The front child is the most recently seen one
    // after the sort in UpdateBBToThisFrame; the result is false although the preferred child was
    // replaced.
    if (!changed && (!m_pPrefChild || IsDropped(m_pPrefChild)) && !m_children.empty()) {
        m_pPrefChild = m_children.front();
        return false;
    }
    return changed;
}

void CTidoraParentTgt::IsOldestChildPreferred(double time, bool& changed)
{
    if (!m_pOldestChild || !IsCurrent(m_pOldestChild, time))
        return;
    if (m_pPrefChild && !(IsDropped(m_pPrefChild) && IsAlive(m_pOldestChild)))
        return;
    m_pPrefChild = m_pOldestChild;
    changed = true;
}

void CTidoraParentTgt::IsLargestChildPreferred(bool& changed)
{
    // Measured against the record's own last time, where the oldest and most probable rules use
    // the time passed in.
    if (!m_pLargestChild || !IsCurrent(m_pLargestChild, m_pTgt->m_dLastTime))
        return;
    if (m_pPrefChild && !(IsDropped(m_pPrefChild) && IsAlive(m_pLargestChild)))
        return;
    m_pPrefChild = m_pLargestChild;
    changed = true;
}

void CTidoraParentTgt::IsMostRecentChildPreferred(unsigned& count, bool& changed)
{
    if (m_frameChildren.empty()) {
        count = 0;
        return;
    }
    TgtPtr candidate;
    for (auto it = m_frameChildren.rbegin(); it != m_frameChildren.rend() && !candidate; ++it)
        if ((*it)->m_hist.m_nSamples > 0)
            candidate = *it;
    if (!candidate || (m_pPrefChild && !(IsDropped(m_pPrefChild) && IsAlive(candidate))))
        return;
    m_pPrefChild = candidate;
    changed = true;
}

void CTidoraParentTgt::IsMostProbableChildPreferred(double time, bool& changed)
{
    if (!m_pMostProbChild || !IsCurrent(m_pMostProbChild, time))
        return;
    // Reached with the place still open only if the earlier rules left it empty or dropped; unlike
    // them, this one does not ask whether the candidate is alive.
    if (m_pPrefChild && !IsDropped(m_pPrefChild))
        return;
    m_pPrefChild = m_pMostProbChild;
    changed = true;
}
