// The section view's geometry: pure functions of plain values, with no GL and no window.
#include "display/SectGeom.h"

#include "core/math/ML.h"

#include <cmath>

namespace SectGeom {

namespace {

// Converts between section coordinates (track q, depth z), client pixels and the world, and
// derives the projection, eye, grid and slab outlines from them. A Section gives its two anchors,
// and those points then serve as the ends between which tracks are interpolated for mapping and
// grid lines. Ranges may run backwards: differences stay signed so that mappings follow, and the
// sign is put back on the half extents last. The drag functions return new values and change
// nothing in place.
constexpr double kDefinedLength = 0.01;
constexpr double kWiden = 10.0;
constexpr double kDefaultTolerance = 10.0;

// The point at track q on the line from a to b, where a is at qLeft and b at qRight (a when they meet).
CV3 Along(double q, const CV3& a, const CV3& b, const Range& r)
{
    if (r.qRight == r.qLeft)
        return a;
    // Not clamped: a q outside the range continues the line beyond its ends. Depth is dropped
    // here, and callers set it with At.
    const double f = (q - r.qLeft) / (r.qRight - r.qLeft);
    return CV3(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), 0);
}

CV3 Flat(const CV3& v)
{
    return CV3(v.x, v.y, 0);
}

CV3 At(const CV3& v, double z)
{
    return CV3(v.x, v.y, z);
}

} // namespace

CV3 ToWorld(const CV3& zero, double angle, double q, double z)
{
    return CV3(zero.x + q * std::cos(angle), zero.y + q * std::sin(angle), z);
}

std::pair<CV3, CV3> Anchors(const Section& s, double zTop)
{
    return {ToWorld(s.zero, s.angle, s.qLeft, zTop), ToWorld(s.zero, s.angle, s.qRight, zTop)};
}

CV3 WindowToSection(double px, double py, int clientW, int clientH, const Range& r)
{
    // The signed difference makes a reversed range map correctly. Pixel 50 of 200 over 0 to 10
    // gives q = 2.5.
    const double q = clientW ? r.qLeft + px / clientW * (r.qRight - r.qLeft) : r.qLeft;
    const double z = clientH ? r.zTop + py / clientH * (r.zBottom - r.zTop) : r.zTop;
    return CV3(q, 0, z);
}

CV3 SectionToWorld(double q, double z, const CV3& left, const CV3& right, const Range& r)
{
    return At(r.qLeft == r.qRight ? Flat(left) : Along(q, left, right, r), z);
}

Range Widened(Range r)
{
    // Track ends spread about their own value (40 and 40 become 30 and 50), whereas equal depths
    // are replaced outright, so 7 and 7 become 10 and -10.
    if (r.qLeft == r.qRight) {
        r.qLeft -= kWiden;
        r.qRight += kWiden;
    }
    if (r.zTop == r.zBottom) {
        r.zTop = kWiden;
        r.zBottom = -kWiden;
    }
    return r;
}

void Recentre(double& lo, double& hi, double c)
{
    // Both ends get the same shift, which keeps extent and direction: 0 and 10 about 20 become 15
    // and 25.
    const double d = c - (lo + hi) / 2;
    lo += d;
    hi += d;
}

void Resize(double& lo, double& hi, double w)
{
    const double c = (lo + hi) / 2;
    // The comparison with the middle preserves a reversed order: 10 and 0 resized to 20 become 15
    // and -5. The ends must differ beforehand, since equal ones have no side and both land on c +
    // w / 2.
    lo = lo < c ? c - w / 2 : c + w / 2;
    hi = hi < c ? c - w / 2 : c + w / 2;
}

Volume ViewingVolume(const Range& r, int aspectMode, double aspect)
{
    // The half extents start positive because Resize needs a positive width; direction is restored
    // at the end.
    Volume v{std::fabs(r.qRight - r.qLeft) / 2, std::fabs(r.zBottom - r.zTop) / 2, r};
    // A window without a shape (minimised) keeps the ranges as they are.
    const bool shaped = std::isfinite(aspect) && aspect > 0;
    if (aspectMode == 1 && shaped) {
        // With a track of 0 to 100 and aspect 2, hq is 50 and hz becomes 25, so the depths span 50
        // m about their old middle.
        v.hz = v.hq / aspect;
        Resize(v.range.zBottom, v.range.zTop, 2 * v.hz);
    } else if (aspectMode == 2 && shaped) {
        v.hq = aspect * v.hz;
        Resize(v.range.qLeft, v.range.qRight, 2 * v.hq);
    }
    // A negative half extent mirrors the projection for a range that runs backwards. Resize keeps
    // the order, so testing after it is sound.
    if (v.range.qRight < v.range.qLeft)
        v.hq = -v.hq;
    if (v.range.zTop < v.range.zBottom)
        v.hz = -v.hz;
    return v;
}

Eye EyeOf(const Range& r, double angle, double tolerance)
{
    // A slab of no thickness would put the eye on the section and the clipping planes together.
    if (!(tolerance > 0) || !std::isfinite(tolerance))
        tolerance = kDefaultTolerance;
    const double zc = (r.zTop + r.zBottom) / 2;
    const double b = angle + ML::pi / 2;
    // The eye stands two tolerances off the line, and the clipping planes at one and three enclose
    // one tolerance either side of the section. For tolerance 10 these are 20, 10 and 30 m.
    return {CV3(-2 * tolerance * std::cos(b), -2 * tolerance * std::sin(b), zc), CV3(0, 0, zc), tolerance,
            3 * tolerance};
}

int LineCount(double first, double hi, double step)
{
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(first) || !std::isfinite(hi) || first > hi)
        return 0;
    // Both ends count: 0 to 10 by 2.5 gives 5. The result stays a double until it has passed the
    // limit, because converting a huge value to int is undefined.
    const double n = std::floor((hi - first) / step) + 1;
    return n > kMaxLines ? 0 : int(n);
}

Grid GridOf(const Range& r, double qStep, double zStep, int bits, const CV3& a, const CV3& b)
{
    Grid g;
    const CV3 A = Flat(a), B = Flat(b);
    g.dir = B - A;
    g.dir.Normalise();
    // Stepping needs ascending bounds, while Along still gets the original range so that reversed
    // tracks land on the proper side.
    const double qmin = std::fmin(r.qLeft, r.qRight), qmax = std::fmax(r.qLeft, r.qRight);
    const double zmin = std::fmin(r.zTop, r.zBottom), zmax = std::fmax(r.zTop, r.zBottom);
    if (bits & 2) {
        // Rounding to a step that is not positive is avoided here; LineCount then returns 0 for
        // it.
        const double first = qStep > 0 ? ML::ClipUp(qmin, qStep) : 0;
        const int n = LineCount(first, qmax, qStep);
        for (int i = 0; i < n; ++i) {
            // Computed from the index rather than accumulated, so rounding errors don't build up
            // along the grid.
            const double q = first + i * qStep;
            const CV3 p = Along(q, A, B, r);
            g.trackLines.push_back({At(p, r.zTop), At(p, r.zBottom)});
            g.trackLabels.push_back({At(p, r.zBottom), q});
        }
    }
    if (bits & 1) {
        // Starts at or below the lowest depth: -7 with step 5 starts at -10, whereas the labels
        // further down start at -5, inside the range.
        const double first = zStep > 0 ? std::floor(zmin / zStep) * zStep : 0;
        const int n = LineCount(first, zmax, zStep);
        for (int i = 0; i < n; ++i) {
            const double z = first + i * zStep;
            g.depthLines.push_back({At(A, z), At(B, z)});
        }
    }
    const double first = zStep > 0 ? ML::ClipUp(zmin, zStep) : 0;
    const int n = LineCount(first, zmax, zStep);
    for (int i = 0; i < n; ++i) {
        const double z = first + i * zStep;
        g.depthLabels.push_back({At(A, z), z});
    }
    return g;
}

namespace {

// The unit normal of the line on the ground and the four corners of the slab about it.
struct Slab {
    // lp and rp lie on the side at angle + 90 degrees, lm and rm on the opposite side.
    CV3 lp, lm, rp, rm;
};

Slab SlabOf(const CV3& left, const CV3& right, double angle, double t)
{
    const CV3 n(std::cos(angle + ML::pi / 2) * t, std::sin(angle + ML::pi / 2) * t, 0);
    return {Flat(left) + n, Flat(left) - n, Flat(right) + n, Flat(right) - n};
}

} // namespace

std::vector<Segment> Extents(const CV3& left, const CV3& right, double angle, double tolerance)
{
    const Slab s = SlabOf(left, right, angle, tolerance);
    const CV3 l = At(left, left.z), r = At(right, right.z);
    // Four short pieces run from the anchors to the sides and two long ones join the ends. Heights
    // come from the anchors, so the outline slopes if their z differs.
    return {{l, At(s.lp, left.z)},
            {l, At(s.lm, left.z)},
            {r, At(s.rp, right.z)},
            {r, At(s.rm, right.z)},
            {At(s.lp, left.z), At(s.rp, right.z)},
            {At(s.lm, left.z), At(s.rm, right.z)}};
}

std::vector<Segment> Extents3D(const CV3& left, const CV3& right, double angle, double tolerance, double zTop,
                               double zBottom)
{
    const Slab s = SlabOf(left, right, angle, tolerance);
    // The corners must go round the slab in order, or the loop below would draw diagonals. Two
    // closed rings and four uprights make 12 edges.
    const CV3 ring[4] = {s.lp, s.rp, s.rm, s.lm};
    std::vector<Segment> out;
    for (double z : {zBottom, zTop})
        for (int i = 0; i < 4; ++i)
            out.push_back({At(ring[i], z), At(ring[(i + 1) % 4], z)});
    for (const CV3& c : ring)
        out.push_back({At(c, zTop), At(c, zBottom)});
    return out;
}

std::optional<Section> DragEnd(const Section& s, const CV3& fixed, const CV3& m, End moving)
{
    // Whichever end moves, u points from the left end to the right one, so the angle keeps its
    // meaning.
    const CV3 u = moving == End::Left ? CV3(fixed.x - m.x, fixed.y - m.y, 0) : CV3(m.x - fixed.x, m.y - fixed.y, 0);
    const double len = std::hypot(u.x, u.y);
    if (!(len > 0) || !std::isfinite(len))
        return std::nullopt;
    Section out = s;
    out.angle = std::atan2(u.y, u.x);
    // qLeft keeps its value even when the left end moves; the zero point takes up the change.
    out.qRight = s.qLeft + len;
    const CV3 from = moving == End::Left ? m : fixed;
    // Steps back by qLeft so that ToWorld at qLeft hits the left end. With the left end fixed at
    // (0, 0), m at (30, 40) and qLeft 10, the length is 50, qRight 60 and the zero (-6, -8).
    out.zero = CV3(from.x - s.qLeft * u.x / len, from.y - s.qLeft * u.y / len, s.zero.z);
    return out;
}

CV3 DragLine(const CV3& zeroAtPress, const CV3& press, const CV3& m)
{
    // Offset from the zero held at the press, so successive moves don't add up; its z is kept.
    return CV3(m.x - press.x + zeroAtPress.x, m.y - press.y + zeroAtPress.y, zeroAtPress.z);
}

Defined DefineByPress(const CV3& m)
{
    Defined d;
    d.section.zero = CV3(m.x, m.y, 0);
    d.section.angle = ML::pi / 4;
    d.section.qLeft = 0;
    d.section.qRight = kDefinedLength;
    d.left = CV3(m.x, m.y, 0);
    d.right = CV3(m.x + kDefinedLength, m.y + kDefinedLength, 0);
    return d;
}

std::pair<double, double> DragAmounts(int dx, int dy, int clientW, int clientH, const Range& r)
{
    // The conversion to double comes before the division, which would otherwise truncate to 0 for
    // drags shorter than the client.
    return {clientW ? double(dx) / clientW * (r.qRight - r.qLeft) : 0.0,
            clientH ? double(dy) / clientH * (r.zBottom - r.zTop) : 0.0};
}

} // namespace SectGeom
