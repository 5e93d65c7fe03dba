// ML: the out-of-line maths helpers (cyclic interpolation, tolerant modulo, intersections).
#include "core/math/ML.h"

#include <utility>

#include "core/math/V3.h"

// Interpolates cyclic values, tests remainders and divisibility, and finds where lines cross
// circles, quadrilaterals and other lines. The functions share no state and hand results back
// through reference arguments. The intersection functions return 1 for a hit and 0 for none, and
// the crossing points are written only on a hit. IntersectRectX and IntersectRectY are one routine
// with the axes exchanged.
double ML::ModInterpolate(double x0, double x1, double x, double y0, double y1, double period)
{
    if (x1 == x0 || period == 0.0)
        return y0;
    // Interpolating the unit vectors rather than the values makes 350 and 10 meet at 0, not at 180.
    double t = (x - x0) / (x1 - x0);
    double th0 = pi2 * y0 / period;
    double th1 = pi2 * y1 / period;
    double cx = std::cos(th0) + t * (std::cos(th1) - std::cos(th0));
    double cy = std::sin(th0) + t * (std::sin(th1) - std::sin(th0));
    return period * ATan2(cy, cx) / pi2;
}

double ML::FModT(double a, double b)
{
    // fmod(0.3, 0.1) is a hair below 0.1: such a remainder means "divides exactly".
    double r = std::fmod(a, b);
    if (std::fabs(b - r) < threshold)
        return 0.0;
    return r;
}

bool ML::Even(double a)
{
    double h = a / 2.0;
    return h == std::floor(h);
}

// No tolerance here, unlike FModT: 0.3 / 0.1 comes out just below 3 and so counts as not
// divisible.
bool ML::ExactDivisible(double a, double b)
{
    double q = a / b;
    return q == std::floor(q);
}

int ML::IntersectLineCircle(const CV3& centre, double r, const CV3& p, const CV3& d, double& t1, double& t2)
{
    // Distance along d to the point of the line nearest the centre; this holds only while d has
    // length 1.
    double m = (centre - p) | d;
    CV3 foot = p + d * m;
    double o = (centre - foot).Length();
    if (o >= r)
        return 0;
    double h = std::sqrt(r * r - o * o);
    t1 = m - h;
    t2 = m + h;
    return 1;
}

namespace {

// Shared by IntersectRectX/Y: 'a' is the axis of the line (0 for x = const), 'b' the other one.
int IntersectRectAxis(int a, int b, const CV3& p, const CV3* corners, CV3& low, CV3& high, int& i1, int& i2)
{
    i1 = i2 = -1;
    double hit1 = 0.0, hit2 = 0.0;
    const double v = p[a];
    for (int k = 0; k < 4; ++k) {
        const CV3& c0 = corners[k];
        const CV3& c1 = corners[(k + 1) % 4];
        // An edge parallel to the line would divide by zero; the edges next to it share its
        // corners and supply the hits.
        if (c0[a] == c1[a])
            continue;
        if (v < ML::Min(c0[a], c1[a]) || v > ML::Max(c0[a], c1[a]))
            continue;
        double w = c0[b] + (v - c0[a]) / (c1[a] - c0[a]) * (c1[b] - c0[b]);
        if (w < ML::Min(c0[b], c1[b]) || w > ML::Max(c0[b], c1[b]))
            continue;
        if (i1 < 0) {
            i1 = k;
            hit1 = w;
        } else if (i2 < 0) {
            i2 = k;
            hit2 = w;
        }
    }
    if (i2 < 0)
        return 0;
    // Hits arrive in edge order, not by position, so the edge numbers are swapped too and i1 stays
    // with low.
    if (hit2 < hit1) {
        std::swap(i1, i2);
        std::swap(hit1, hit2);
    }
    low = CV3();
    high = CV3();
    low[a] = v;
    low[b] = hit1;
    high[a] = v;
    high[b] = hit2;
    return 1;
}

} // namespace

int ML::IntersectRectX(const CV3& p, const CV3&, const CV3* corners, CV3& low, CV3& high, int& i1, int& i2)
{
    return IntersectRectAxis(0, 1, p, corners, low, high, i1, i2);
}

int ML::IntersectRectY(const CV3& p, const CV3&, const CV3* corners, CV3& low, CV3& high, int& i1, int& i2)
{
    return IntersectRectAxis(1, 0, p, corners, low, high, i1, i2);
}

int ML::LineLineIntersectionPt(const CV3& p1, const CV3& p2, const CV3& p3, const CV3& p4, CV3& out, double& u2,
                               double& u1)
{
    double dx1 = p2.x - p1.x, dy1 = p2.y - p1.y;
    double dx2 = p4.x - p3.x, dy2 = p4.y - p3.y;
    double den = dx1 * dy2 - dy1 * dx2;
    // For (0,0)-(4,0) and (1,-1)-(1,1) den is 8, u2 = 4/8 = 0.5 and u1 = 2/8 = 0.25, which puts
    // the crossing at (1,0).
    u2 = (dx1 * (p1.y - p3.y) - dy1 * (p1.x - p3.x)) / den;
    u1 = (dx2 * (p1.y - p3.y) - dy2 * (p1.x - p3.x)) / den;
    // Parallel segments give a zero denominator: not-a-number or infinity, both refused here.
    if (!(u1 >= 0.0 && u1 <= 1.0) || !(u2 >= 0.0 && u2 <= 1.0))
        return 0;
    out.x = p1.x + dx1 * u1;
    out.y = p1.y + dy1 * u1;
    return 1;
}

int ML::XYIntersect(const CV3& p1, const CV3& d1, const CV3& p2, const CV3& d2, CV3& out, double& t)
{
    // Zero for parallel lines, coincident ones included; out and t are then left as they were.
    double c = d1.x * d2.y - d1.y * d2.x;
    if (c == 0.0)
        return 0;
    t = (d1.x * (p1.y - p2.y) + d1.y * (p2.x - p1.x)) / c;
    out = p2 + d2 * t;
    return 1;
}
