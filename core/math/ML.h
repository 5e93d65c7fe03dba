// ML: mathematical constants and small helpers (angles, clipping, cyclic interpolation, intersections).
#pragma once

#include <cmath>
#include <numbers>

class CV3;

class ML {
public:
    static constexpr double threshold = 1e-6;
    // The standard library's pi, so that code below core (which cannot reach ML) shares the very same value.
    static constexpr double pi = std::numbers::pi;
    static constexpr double d2r = pi / 180.0;
    static constexpr double r2d = 180.0 / pi;
    static constexpr double pi_2 = pi / 2.0;
    static constexpr double pi3_2 = 3.0 * pi / 2.0;
    static constexpr double pi_4 = pi / 4.0;
    static constexpr double pi2 = 2.0 * pi;
    static constexpr double root2 = 1.41421356237309504880;
    static constexpr double root2_2 = root2 / 2.0;
    static constexpr double e = 2.71828182845904523536;

    static double D2R(double a) { return a * d2r; }
    static double R2D(double a) { return a * r2d; }
    static double Rnd(double a) { return std::floor(a + 0.5); }
    // lo wins when lo > hi.
    static double ClipRng(double v, double lo, double hi) { return Max(lo, Min(hi, v)); }
    static double ClipRnd(double a, double step) { return step * std::floor(a / step + 0.5); }
    static double ClipUp(double a, double step) { return step * std::ceil(a / step); }
    static double ClipDn(double a, double step) { return step * std::floor(a / step); }
    // Unlike atan2, a vertical direction never depends on the sign of a zero: (0, 0) gives -pi/2.
    static double ATan2(double y, double x)
    {
        if (x != 0.0)
            return std::atan2(y, x);
        return y > 0.0 ? pi_2 : -pi_2;
    }
    static double Hypot(double a, double b) { return std::sqrt(a * a + b * b); }
    static double Hypot3(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }
    static double HypotT(double a, double b)
    {
        if (std::fabs(a) < threshold && std::fabs(b) < threshold)
            return 0.0;
        return Hypot(a, b);
    }
    static double Mid(double a, double b) { return (a + b) * 0.5; }
    static double Sqr(double a) { return a * a; }
    static double Cube(double a) { return a * a * a; }
    static double Max(double a, double b) { return a > b ? a : b; }
    static double Min(double a, double b) { return a > b ? b : a; }
    // Mathematical angle (counterclockwise from +x) to heading (clockwise from north) and back.
    static double HeadAngleR(double a) { return std::fmod(4.0 * pi - a + pi_2, pi2); }
    static double HeadAngleD(double a) { return std::fmod(720.0 - a + 90.0, 360.0); }
    static double Interpolate(double x0, double x1, double x, double y0, double y1)
    {
        if (x1 == x0)
            return y0;
        return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    }
    // Interpolates a cyclic quantity the short way round; the result lies in (-period/2, period/2].
    static double ModInterpolate(double x0, double x1, double x, double y0, double y1, double period);
    static bool LessThanT(double a, double b) { return b - a > threshold; }
    static bool MoreThanT(double a, double b) { return a - b > threshold; }
    static bool EqualT(double a, double b) { return std::fabs(b - a) < threshold; }
    static double FModT(double a, double b);
    static bool Even(double a);
    static bool Odd(double a) { return !Even(a); }
    static bool ExactDivisible(double a, double b);
    static double ACosh(double a) { return std::log(a + std::sqrt(a * a - 1.0)); }

    // Line p + t*d (d a unit vector) against the sphere/circle of radius r about centre; t1 <= t2.
    // 0 when the line misses or only touches.
    static int IntersectLineCircle(const CV3& centre, double r, const CV3& p, const CV3& d, double& t1, double& t2);
    // The vertical line x = p.x (IntersectRectX) or horizontal line y = p.y (IntersectRectY) across the
    // quadrilateral of four corners; low/high are the two crossings in ascending order, i1/i2 the edges hit.
    static int IntersectRectX(const CV3& p, const CV3& q, const CV3* corners, CV3& low, CV3& high, int& i1, int& i2);
    static int IntersectRectY(const CV3& p, const CV3& q, const CV3* corners, CV3& low, CV3& high, int& i1, int& i2);
    // Segments p1-p2 and p3-p4 in the x-y plane; u1 along p1-p2, u2 along p3-p4 are always written.
    static int LineLineIntersectionPt(const CV3& p1, const CV3& p2, const CV3& p3, const CV3& p4, CV3& out, double& u2,
                                      double& u1);
    // Lines p1 + s*d1 and p2 + t*d2 in the x-y plane; out = p2 + t*d2.
    static int XYIntersect(const CV3& p1, const CV3& d1, const CV3& p2, const CV3& d2, CV3& out, double& t);
};
