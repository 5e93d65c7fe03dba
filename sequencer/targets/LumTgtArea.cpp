// CLumTgt's overlap, reflection and area tests.
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>

#include "data/TgtImg.h"

namespace {

// Targets of different sonars are compared on the plane with this margin, metres, in x and y.
constexpr double kOtherSonarTol = 0.5;
// Polygons in metres are tested in millimetres, and hold at most this many points.
constexpr double kMillimetres = 1000.0;
constexpr int kMaxAreaPoints = 8;

// Cell c lies in [lo - tol, hi + tol], the window's lower end not below cell 0. Wide arithmetic: a
// tolerance never wraps a window round.
bool InWindow(uint32_t c, uint32_t lo, uint32_t hi, int tol)
{
    const int64_t from = std::max<int64_t>(int64_t(lo) - tol, 0);
    const int64_t to = int64_t(hi) + tol;
    return from <= int64_t(c) && int64_t(c) <= to;
}

// Either interval's ends lie in the other's window.
bool CellsOverlap(uint32_t aLo, uint32_t aHi, uint32_t bLo, uint32_t bHi, int tol)
{
    return InWindow(bLo, aLo, aHi, tol) || InWindow(aLo, bLo, bHi, tol) || InWindow(bHi, aLo, aHi, tol) ||
           InWindow(aHi, bLo, bHi, tol);
}

bool InSpan(double v, double lo, double hi, double tol)
{
    return lo - tol <= v && v <= hi + tol;
}

// The box on the plane spans from its near-left to its far-right corner, whichever way the bearing
// table runs.
bool PlaneOverlap(double a0, double a1, double b0, double b1, double tol)
{
    const double aLo = std::min(a0, a1), aHi = std::max(a0, a1);
    const double bLo = std::min(b0, b1), bHi = std::max(b0, b1);
    return InSpan(bLo, aLo, aHi, tol) || InSpan(aLo, bLo, bHi, tol) || InSpan(bHi, aLo, aHi, tol) ||
           InSpan(aHi, bLo, bHi, tol);
}

// Truncated toward zero and held within a billion (not-a-number at 0): no conversion is undefined, and
// the products of the polygon test stay inside 64 bits.
int64_t TruncWide(double v)
{
    if (!(v == v))
        return 0;
    const double lim = 1.0e9;
    return int64_t(std::clamp(v, -lim, lim));
}

int ToMillimetres(double metres)
{
    return int(TruncWide(metres * kMillimetres));
}

// The box's cell corners as (beam, line) points, in the order the area tests walk them.
void CellCorners(const CLumTgt& t, int pts[4][2])
{
    const int b0 = t.GetBMinAsInt(), b1 = t.GetBMaxAsInt(), r0 = t.GetRMinAsInt(), r1 = t.GetRMaxAsInt();
    const int corners[4][2] = {{b0, r0}, {b0, r1}, {b1, r1}, {b1, r0}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &pts[0][0]);
}

int CornersInside(const int pts[4][2], const int poly[][2], int n)
{
    int inside = 0;
    for (int i = 0; i < 4; ++i)
        inside += CLumTgt::PointInPolygon(poly, n, pts[i][0], pts[i][1]);
    return inside;
}

// The plane corners and the polygon in millimetres; the count is what the polygon array can hold.
int CornersInsideMetres(const CLumTgt& t, const double area[][2], int n)
{
    n = std::clamp(n, 0, kMaxAreaPoints);
    int poly[kMaxAreaPoints][2] = {};
    for (int i = 0; i < n; ++i) {
        poly[i][0] = ToMillimetres(area[i][0]);
        poly[i][1] = ToMillimetres(area[i][1]);
    }
    const CV3* const corners[4] = {&t.m_vNL, &t.m_vNR, &t.m_vFR, &t.m_vFL};
    int pts[4][2];
    for (int i = 0; i < 4; ++i) {
        pts[i][0] = ToMillimetres(corners[i]->x);
        pts[i][1] = ToMillimetres(corners[i]->y);
    }
    return CornersInside(pts, poly, n);
}

// What this target saw, handed to the newest step of the other: its flood, its step count and, when it
// has steps, its newest type and box.
void HandOver(const CLumTgt& from, CLumTgt& to)
{
    if (to.m_hist.m_steps.empty())
        return;
    CLumTgtPeer& peer = to.m_hist.m_steps.back().m_peer;
    peer.flood = from.m_flood;
    peer.steps = uint32_t(from.m_hist.m_steps.size());
    if (from.m_hist.m_steps.empty())
        return;
    const CLumTgtStep& seen = from.m_hist.m_steps.back();
    peer.type = seen.m_nType;
    peer.rMin = seen.m_nRMin;
    peer.rMax = seen.m_nRMax;
    peer.bMin = seen.m_nBMin;
    peer.bMax = seen.m_nBMax;
}

} // namespace

// ---- in cells, one sonar ----

bool CLumTgt::IsTargetOverlapping(const CLumTgtPtr& other, int rangeTol, int bearingTol)
{
    if (!other)
        return false;
    if (other->m_nSonar != m_nSonar)
        return IsTargetFromOtherSonarOverlapping(other, kOtherSonarTol, kOtherSonarTol);
    return CellsOverlap(m_nRMin, m_nRMax, other->m_nRMin, other->m_nRMax, rangeTol) &&
           CellsOverlap(m_nBMin, m_nBMax, other->m_nBMin, other->m_nBMax, bearingTol);
}

bool CLumTgt::IsTargetInsideThis(const CLumTgtPtr& other, int rangeTol, int bearingTol) const
{
    if (!other || other->m_nSonar != m_nSonar)
        return false;
    const bool inRange =
        InWindow(other->m_nRMin, m_nRMin, m_nRMax, rangeTol) || InWindow(other->m_nRMax, m_nRMin, m_nRMax, rangeTol);
    const bool inBeams = InWindow(other->m_nBMin, m_nBMin, m_nBMax, bearingTol) ||
                         InWindow(other->m_nBMax, m_nBMin, m_nBMax, bearingTol);
    return inRange && inBeams;
}

// Within the beams of a target that moves, and reaching farther: the multipath echo of it.
bool CLumTgt::IsThisTargetPossiblyAReflectionOf(const CLumTgtPtr& other)
{
    if (!other || other->m_hist.m_nSamples < 1 || m_nBMin < other->m_nBMin || m_nBMax > other->m_nBMax ||
        !(other->m_nRMax < m_nRMax))
        return false;
    ++m_nReflection;
    ++other->m_nReflected;
    return true;
}

// Nothing calls it; it compares the range maximum with the other's bearing minimum, as it always has.
bool CLumTgt::IsTargetPastRange(const CLumTgtPtr& other, int n) const
{
    return other && int64_t(m_nRMax) + n < int64_t(other->m_nBMin);
}

// ---- on the plane ----

bool CLumTgt::IsTargetOverlapping_UseXY(const CLumTgtPtr& other, double xTol, double yTol) const
{
    if (!other || m_vNL.IsZero() || m_vFR.IsZero() || other->m_vNL.IsZero() || other->m_vFR.IsZero())
        return false;
    return PlaneOverlap(m_vNL.x, m_vFR.x, other->m_vNL.x, other->m_vFR.x, xTol) &&
           PlaneOverlap(m_vNL.y, m_vFR.y, other->m_vNL.y, other->m_vFR.y, yTol);
}

// Two sonars' views of one object are always compared with the fixed margin; each side's newest step
// keeps what the other sonar saw.
bool CLumTgt::IsTargetFromOtherSonarOverlapping(const CLumTgtPtr& other, double xTol, double yTol)
{
    (void)xTol;
    (void)yTol;
    if (!IsTargetOverlapping_UseXY(other, kOtherSonarTol, kOtherSonarTol))
        return false;
    HandOver(*other, *this);
    HandOver(*this, *other);
    return true;
}

// ---- in the image ----

void CLumTgt::GetHighIntensityPoint(const CTgtImg* img, int& range, int& bearing) const
{
    range = bearing = 0;
    if (!img || !img->m_pData || img->m_nBrgs == 0 || m_nRMin > m_nRMax || m_nBMin > m_nBMax)
        return;
    const uint64_t stride = img->m_nBrgs;
    const uint64_t lastRow = std::min<uint64_t>(m_nRMax, img->m_nDataSize / stride);
    const uint64_t lastBeam = std::min<uint64_t>(m_nBMax, stride - 1);
    uint8_t best = 0;
    for (uint64_t r = m_nRMin; r <= lastRow; ++r) {
        for (uint64_t b = m_nBMin; b <= lastBeam; ++b) {
            const uint64_t at = stride * r + b;
            if (at >= img->m_nDataSize || img->m_pData[at] <= best)
                continue;
            best = img->m_pData[at];
            range = int(r);
            bearing = int(b);
        }
    }
}

// ---- areas ----

bool CLumTgt::IsPartTargetInArea(const int area[][2]) const
{
    (void)area;
    return false;
}

bool CLumTgt::IsPartTargetInArea(CTskLumaro* task, const int area[][2]) const
{
    (void)task;
    int pts[4][2];
    CellCorners(*this, pts);
    return CornersInside(pts, area, 4) > 0;
}

bool CLumTgt::IsAllTargetInExclusionZone(CTskLumaro* task, const int area[][2]) const
{
    (void)task;
    int pts[4][2];
    CellCorners(*this, pts);
    return CornersInside(pts, area, 4) == 4;
}

bool CLumTgt::IsAllTargetCartesianInArea(const int area[][2], int n) const
{
    int pts[4][2];
    CellCorners(*this, pts);
    return CornersInside(pts, area, n) == 4;
}

bool CLumTgt::IsAllTargetCartesianInArea(const double area[][2], int n) const
{
    return CornersInsideMetres(*this, area, n) == 4;
}

bool CLumTgt::IsAnyCornerTargetCartesianInArea(const double area[][2], int n) const
{
    return CornersInsideMetres(*this, area, n) > 0;
}

bool CLumTgt::IsAnyCornerTargetCartesianOutsideArea(const double area[][2], int n) const
{
    return CornersInsideMetres(*this, area, n) < 4;
}

bool CLumTgt::IsTargetCentrePointCartesianInArea(const double area[][2]) const
{
    return PointInPolygon(area, 4, m_vBoxCentroid.x, m_vBoxCentroid.y) != 0;
}

// The crossing test, each edge open at one end so a ray through a vertex counts once. Products are
// wide: a zone of 150 m in millimetres already overflows 32 bits.
int CLumTgt::PointInPolygon(const int poly[][2], int n, int x, int y)
{
    if (n < 3)
        return 0;
    bool inside = false;
    int64_t oldX = poly[n - 1][0], oldY = poly[n - 1][1];
    for (int i = 0; i < n; ++i) {
        const int64_t newX = poly[i][0], newY = poly[i][1];
        const bool rising = newX > oldX;
        const int64_t x1 = rising ? oldX : newX, y1 = rising ? oldY : newY;
        const int64_t x2 = rising ? newX : oldX, y2 = rising ? newY : oldY;
        if ((newX < x) == (x <= oldX) && (y - y1) * (x2 - x1) < (y2 - y1) * (x - x1))
            inside = !inside;
        oldX = newX;
        oldY = newY;
    }
    return inside ? 1 : 0;
}

// The same test on metres: the open-end condition in doubles, the products on whole metres.
int CLumTgt::PointInPolygon(const double poly[][2], int n, double x, double y)
{
    if (n < 3)
        return 0;
    bool inside = false;
    double oldX = poly[n - 1][0], oldY = poly[n - 1][1];
    for (int i = 0; i < n; ++i) {
        const double newX = poly[i][0], newY = poly[i][1];
        const bool rising = newX > oldX;
        const double x1 = rising ? oldX : newX, y1 = rising ? oldY : newY;
        const double x2 = rising ? newX : oldX, y2 = rising ? newY : oldY;
        if ((newX < x) == (x <= oldX) &&
            (TruncWide(y) - TruncWide(y1)) * TruncWide(x2 - x1) < (TruncWide(y2) - TruncWide(y1)) * TruncWide(x - x1))
            inside = !inside;
        oldX = newX;
        oldY = newY;
    }
    return inside ? 1 : 0;
}
