// CTidoraParentTgt: the parent's box for each image, its front edge and its place on the plane.
#include "sequencer/targets/TidoraParentTgt.h"

#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// How the parent box follows the record: the side that leads the motion stays, the box reaches the
// object's largest extent behind it.
enum class EMove { None, KeepNear, KeepFar, KeepLeft, KeepRight };

struct SFit {
    EMove first;
    EMove bySide[4]; // by the record's side edge
};

// Rows by front edge: 0 left, 1 near, 2 right, 3 far.
constexpr SFit kFit[4] = {
    {EMove::KeepLeft, {EMove::None, EMove::KeepNear, EMove::None, EMove::KeepFar}},
    {EMove::KeepNear, {EMove::KeepLeft, EMove::None, EMove::KeepRight, EMove::None}},
    {EMove::KeepRight, {EMove::None, EMove::KeepNear, EMove::None, EMove::KeepFar}},
    {EMove::KeepFar, {EMove::KeepLeft, EMove::None, EMove::KeepRight, EMove::None}},
};

struct SBox {
    uint32_t& rMin;
    uint32_t& rMax;
    uint32_t& bMin;
    uint32_t& bMax;
};

// Unsigned cell arithmetic, as the boxes hold them: a far side closer than the extent wraps and
// leaves the record's near side. One axis at a time: the kept end stays at the record's, the other
// reaches the object's largest extent n from it.
void KeepLow(uint32_t& lo, uint32_t& hi, uint32_t recLo, uint32_t recHi, uint32_t n)
{
    lo = std::min(lo, recLo);
    hi = std::max(lo + n, recHi);
}

void KeepHigh(uint32_t& lo, uint32_t& hi, uint32_t recLo, uint32_t recHi, uint32_t n)
{
    hi = std::max(hi, recHi);
    lo = std::min(hi - n, recLo);
}

void ApplyMove(EMove m, SBox p, const CLumTgt& r, uint32_t nR, uint32_t nB)
{
    switch (m) {
    case EMove::KeepNear: KeepLow(p.rMin, p.rMax, r.m_nRMin, r.m_nRMax, nR); break;
    case EMove::KeepFar: KeepHigh(p.rMin, p.rMax, r.m_nRMin, r.m_nRMax, nR); break;
    case EMove::KeepLeft: KeepLow(p.bMin, p.bMax, r.m_nBMin, r.m_nBMax, nB); break;
    case EMove::KeepRight: KeepHigh(p.bMin, p.bMax, r.m_nBMin, r.m_nBMax, nB); break;
    case EMove::None: break;
    }
}

CV3 Mid(const CV3& a, const CV3& b)
{
    return (a + b) * 0.5;
}

} // namespace

// The front edge stays an end of the record's long axis.
void CTidoraParentTgt::UpdateFrontEdgeID(CPing* ping)
{
    if (!ping)
        return;
    CLumTgt& rec = *m_pTgt;
    double r = 0.0, a = 0.0;
    rec.GetSizeRBm(r, a, ping);
    const int16_t f = rec.m_nFrontEdge;
    if ((a > r && (f == 1 || f == 3)) || (a <= r && (f == 0 || f == 2)))
        std::swap(rec.m_nFrontEdge, rec.m_nSideEdge);
}

void CTidoraParentTgt::UpdateBBToThisFrame(CTgtImg* img, CV3 limits)
{
    if (!img)
        return;
    CPing* ping = img->Ping();
    CLumTgt& rec = *m_pTgt;
    m_children.sort([](const TgtPtr& a, const TgtPtr& b) {
        if (a->m_dLastTime != b->m_dLastTime)
            return a->m_dLastTime > b->m_dLastTime;
        return a->m_nRMin < b->m_nRMin;
    });
    if (!m_pPrefChild)
        IdentifyMainChildTarget(ping, m_dLatestChildTime, limits.z);
    if (!rec.IsTargetOverlapping(m_pPrefChild, 0, 0)) {
        RemoveChildAndUpdateMaxSize(m_pPrefChild);
        IdentifyMainChildTarget(ping, m_dLatestChildTime, limits.z);
    }

    const uint32_t beams = uint32_t(std::max(0, PingBeams(ping)));
    const uint32_t rR = rec.m_nRMax - rec.m_nRMin, rB = rec.m_nBMax - rec.m_nBMin;
    const uint32_t nR = std::max(m_nMaxRngExtent, rR);
    uint32_t nB = std::max(m_nMaxBrgExtent, rB);
    if (beams > 0 && nB >= beams)
        nB = beams - 1;

    uint32_t bMin = m_nBMin, bMax = m_nBMax;
    if (bMin == CLumTgt::kNoBox || bMax == 0) {
        bMin = rec.m_nBMin;
        bMax = rec.m_nBMax;
        if (bMin == CLumTgt::kNoBox && bMax == 0)
            return;
    }
    const uint32_t b1 = int32_t(bMin) < 0 ? 0 : bMin;
    const uint32_t b2 = AtMostLastBeam(ping, bMax);
    const double rangeSize = ping->GetImgRLM(int(nR));
    double across = AcrossSize(ping, m_nRMin, m_nRMax, b1, b2);
    if (m_nBMax == 0) {
        if (int32_t(rec.m_nBMin) < 0)
            rec.m_nBMin = 0;
        rec.m_nBMax = std::min(rec.m_nBMax, CLumTgt::kMaxBeam);
        across = AcrossSize(ping, rec.m_nRMin, rec.m_nRMax, rec.m_nBMin, rec.m_nBMax);
    }

    const bool rangeOver = limits.x < rangeSize, acrossOver = limits.y < across;
    if (rangeOver || acrossOver) {
        RemoveQuestionableChildren();
        RemoveOutlyingChildrenAndUpdateMaxSize(img, rangeOver, acrossOver, limits);
    }
    m_dParentRngSize = rangeSize;
    m_dParentAcrossSize = across;
    m_nTgtRngExtent = rR;
    m_nTgtBrgExtent = rB;
    m_nMaxRngExtent = nR;
    m_nMaxBrgExtent = nB;
    if (!m_pPrefChild)
        return;

    FitParentBox(nR, nB);
    m_nRMin = std::max(m_nRMin, 1u);
    m_nRMax = std::min(m_nRMax, img->m_nRngs);
    m_nBMin = std::max(m_nBMin, 1u);
    m_nBMax = std::min(m_nBMax, img->m_nBrgs);
    PlaceOnPlane();
    if (m_vSize.x * m_vSize.x + m_vSize.y * m_vSize.y > m_vMaxSize.x * m_vMaxSize.x + m_vMaxSize.y * m_vMaxSize.y)
        m_vMaxSize = m_vSize;
}

// Fits the parent box to the record's front and side edges; the preferred child's own side edge may
// widen it further on that side.
void CTidoraParentTgt::FitParentBox(uint32_t nR, uint32_t nB)
{
    const CLumTgt &rec = *m_pTgt, &p = *m_pPrefChild;
    if (m_nRMin == 0)
        m_nRMin = p.m_nRMin;
    if (m_nBMin == 0)
        m_nBMin = p.m_nBMin;
    const int f = rec.m_nFrontEdge, s = rec.m_nSideEdge;
    if (f < 0 || f > 3) {
        m_nRMin = rec.m_nRMin;
        m_nRMax = rec.m_nRMax;
        m_nBMin = rec.m_nBMin;
        m_nBMax = rec.m_nBMax;
        return;
    }
    const SBox box{m_nRMin, m_nRMax, m_nBMin, m_nBMax};
    ApplyMove(kFit[f].first, box, rec, nR, nB);
    if (s >= 0 && s <= 3)
        ApplyMove(kFit[f].bySide[s], box, rec, nR, nB);
    if (p.m_nFrontEdge != f || p.m_nSideEdge == s)
        return;
    const bool alongRange = f == 0 || f == 2;
    if (alongRange && p.m_nSideEdge == 1)
        m_nRMin = std::min({m_nRMin, p.m_nRMin, rec.m_nRMin});
    if (alongRange && p.m_nSideEdge == 3)
        m_nRMax = std::max({m_nRMax, p.m_nRMax, rec.m_nRMax});
    if (!alongRange && p.m_nSideEdge == 0)
        m_nBMin = std::min({m_nBMin, p.m_nBMin, rec.m_nBMin});
    if (!alongRange && p.m_nSideEdge == 2)
        m_nBMax = std::max({m_nBMax, p.m_nBMax, rec.m_nBMax});
}

// Corners, centre and size on the plane: from the record alone, or joined with the other sonars'
// detections that lie apart from it.
void CTidoraParentTgt::PlaceOnPlane()
{
    const CLumTgt& rec = *m_pTgt;
    if (m_otherSonarChildren.empty()) {
        m_vSize = rec.m_vSize;
        m_vNearLeft = rec.m_vNL;
        m_vNearRight = rec.m_vNR;
        m_vFarRight = rec.m_vFR;
        m_vFarLeft = rec.m_vFL;
        m_vPos = rec.m_vCentre;
        return;
    }
    CV3 sum;
    unsigned n = 0;
    for (const TgtPtr& t : m_otherSonarChildren) {
        if (rec.IsTargetOverlapping_UseXY(t, 0.0, 0.0))
            continue;
        sum += t->m_vCentre;
        ++n;
        m_vNearLeft.x = std::min(t->m_vNL.x, rec.m_vNL.x);
        m_vNearLeft.y = std::min(t->m_vNL.y, rec.m_vNL.y);
        m_vNearRight.x = std::max(t->m_vNR.x, rec.m_vNR.x);
        m_vNearRight.y = std::min(t->m_vNR.y, rec.m_vNR.y);
        m_vFarRight.x = std::max(t->m_vFR.x, rec.m_vFR.x);
        m_vFarRight.y = std::max(t->m_vFR.y, rec.m_vFR.y);
        m_vFarLeft.x = std::min(t->m_vFL.x, rec.m_vFL.x);
        m_vFarLeft.y = std::max(t->m_vFL.y, rec.m_vFL.y);
    }
    // With every other view on the record itself there is nothing to average: the record's place
    // stands (a centre of 0 / 0 would reach the JSON records).
    m_vPos = n > 0 ? (sum / double(n) + rec.m_vCentre) * 0.5 : rec.m_vCentre;
    const CV3 d = Mid(m_vNearLeft, m_vFarLeft) - Mid(m_vNearRight, m_vFarRight);
    m_vSize.x = std::hypot(d.x, d.y);
    m_vSize.y = m_vFarLeft.y - m_vNearRight.y;
}

void CTidoraParentTgt::RemoveQuestionableChildren()
{
    for (TgtPos pos = m_oversizeChildren.begin(); pos != m_oversizeChildren.end();) {
        const TgtPtr q = *pos;
        if (m_pPrefChild && !SameTgt(q, m_pPrefChild)) {
            RemoveChildAndUpdateMaxSize(q);
            if (m_children.empty()) {
                m_pPrefChild.reset();
                return;
            }
        }
        if (IsDropped(q))
            pos = m_oversizeChildren.erase(pos);
        else
            ++pos;
    }
}

// Children far from the mean centroid of this image's additions leave, the farthest first, until the
// parent box is within the limits. Removals do not move the parent box, so either the farthest alone
// goes or every child off the mean.
void CTidoraParentTgt::RemoveOutlyingChildrenAndUpdateMaxSize(CTgtImg* img, bool, bool, CV3 limits)
{
    if (m_children.size() == 1 || !img)
        return;
    const CPing* ping = img->Ping();
    const CV3 mean = m_vCentroidSum / double(std::max<uint16_t>(m_nCentroidCount, 1));
    std::map<double, TgtPtr> byDistance;
    for (const TgtPtr& c : m_children) {
        if (c->m_vBoxCentroid.IsZero())
            c->m_vBoxCentroid = (c->m_vNL + c->m_vNR + c->m_vFR + c->m_vFL) * 0.25;
        const CV3 d = mean - c->m_vBoxCentroid;
        // A distance that is not a number has no place in the order; such a child is left alone.
        if (std::isfinite(d | d))
            byDistance[d | d] = c;
    }
    if (byDistance.size() <= 1)
        return;
    for (auto it = byDistance.rbegin(); it != byDistance.rend(); ++it) {
        if (it->first == 0.0)
            continue;
        RemoveChildAndUpdateMaxSize(it->second);
        const double sizeR = ping->GetImgRLM(int(m_nRMax - m_nRMin));
        m_nBMin = AtMostLastBeam(ping, m_nBMin);
        const double across = AcrossSize(ping, m_nRMin, m_nRMax, m_nBMin, m_nBMax);
        if (sizeR <= limits.x && across <= limits.y)
            break;
    }
}
