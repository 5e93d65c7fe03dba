// TgtCalc: closed-form fixes of a return from two observers' cone angles and ranges, with bistatic refinement.
#include "core/math/TgtCalc.h"

#include <cmath>

namespace {

bool Fin(double v)
{
    return std::isfinite(v);
}

// Below this the axes of the two observers count as parallel (their dot products with the other
// observer's y and z axes are rounding noise, not a direction).
constexpr double kParallel = 1e-8;

// One path of 2r runs from observer 1 through the return to observer 2; its legs share it in proportion
// to the current fix's distances from the two observers.
struct BistaticLegs {
    CV3 o1, o2;
    double r;
    void operator()(const CV3& fix, double& q1, double& q2) const
    {
        const double d1 = (fix - o1).Length(), d2 = (fix - o2).Length();
        q1 = 2 * r * d1 / (d1 + d2);
        q2 = 2 * r - q1;
    }
};

// Paths of 2r1 and 2r2 run from observer 3 through the return to observers 1 and 2.
struct ThirdTransmitterLegs {
    CV3 o1, o2, o3;
    double r1, r2;
    void operator()(const CV3& fix, double& q1, double& q2) const
    {
        const double A = (fix - o1).Length(), D = (fix - o2).Length(), H = (fix - o3).Length();
        q1 = 2 * r1 * A / (H + A);
        q2 = 2 * r2 * D / (H + D);
    }
};

// Refines a fix from paths to ranges: each pass takes the one-way ranges legs gives for the current fix
// and lets solve move the fix with them, until observer 1's range moves by no more than kRefineTol from
// first (then from the pass before) or kMaxRefine passes have run. Returns the passes made.
template <class Legs, class Solve> int Refine(double first, const Legs& legs, Solve solve, CV3& fix)
{
    double previous = first;
    for (int n = 1;; ++n) {
        double q1 = 0, q2 = 0;
        legs(fix, q1, q2);
        solve(q1, q2, fix);
        if (n >= TgtCalc::kMaxRefine || std::fabs(q1 - previous) <= TgtCalc::kRefineTol)
            return n;
        previous = q1;
    }
}

} // namespace

int TgtCalc::Conics(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, CV3& out)
{
    const CV3 x1 = m1->XAxis(), y1 = m1->YAxis(), z1 = m1->ZAxis(), o1 = m1->Org();
    const CV3 x2 = m2->XAxis(), y2 = m2->YAxis(), o2 = m2->Org();

    // Observer 1's local frame: X along x1 is fixed by its cone; observer 2's cone is the line
    // w*Y + C*Z = G, observer 1's range the circle Y^2 + Z^2 = rho2.
    const double X = r1 * std::cos(a1);
    const double A = x1 | x2, w = y1 | x2, C = z1 | x2;
    const double G = r2 * std::cos(a2) + ((o2 - o1) | x2) - A * X;
    const double rho2 = r1 * r1 - X * X;

    double Y1, Z1, Y2, Z2;
    if (std::fabs(w) < kParallel && std::fabs(C) < kParallel) {
        Y1 = std::sqrt(rho2);
        Z1 = 0.0;
        Y2 = 0.0;
        Z2 = 0.0;
    } else if (std::fabs(C) < kParallel) {
        Y1 = Y2 = G / w;
        Z1 = std::sqrt(rho2 - Y1 * Y1);
        Z2 = -Z1;
    } else if (std::fabs(w) < kParallel) {
        Z1 = Z2 = G / C;
        Y1 = std::sqrt(rho2 - Z1 * Z1);
        Y2 = -Y1;
    } else {
        const double R = C * C + w * w;
        if (std::fabs(C) > std::fabs(w)) {
            const double D = (2 * G * w) * (2 * G * w) - 4 * R * (G * G - C * C * rho2);
            Y1 = (2 * G * w + std::sqrt(D)) / (2 * R);
            Y2 = (2 * G * w - std::sqrt(D)) / (2 * R);
            Z1 = (G - w * Y1) / C;
            Z2 = (G - w * Y2) / C;
        } else {
            const double D = (2 * G * C) * (2 * G * C) - 4 * R * (G * G - w * w * rho2);
            Z1 = (2 * G * C + std::sqrt(D)) / (2 * R);
            Z2 = (2 * G * C - std::sqrt(D)) / (2 * R);
            Y1 = (G - C * Z1) / w;
            Y2 = (G - C * Z2) / w;
        }
    }
    if (!Fin(X) || !Fin(Y1) || !Fin(Z1) || !Fin(Y2) || !Fin(Z2))
        return 0;

    const CV3 c1 = o1 + x1 * X + y1 * Y1 + z1 * Z1;
    const CV3 c2 = o1 + x1 * X + y1 * Y2 + z1 * Z2;
    // Prefer the candidate in front of more observers; ties go to candidate 1.
    const int s1 = (Y1 > 0) + (((c1 - o2) | y2) > 0);
    const int s2 = (Y2 > 0) + (((c2 - o2) | y2) > 0);
    out = s2 > s1 ? c2 : c1;
    return 1;
}

int TgtCalc::RT(const CMat* m1, double r, double a1, const CMat* m2, double a2, CV3& out)
{
    if (!Conics(m1, r, a1, m2, r, a2, out))
        return 0;
    return Refine(
        r, BistaticLegs{m1->Org(), m2->Org(), r},
        [&](double q1, double q2, CV3& fix) { Conics(m1, q1, a1, m2, q2, a2, fix); }, out);
}

int TgtCalc::RRT(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, const CMat* m3, CV3& out)
{
    if (!Conics(m1, r1, a1, m2, r2, a2, out))
        return 0;
    return Refine(
        r1, ThirdTransmitterLegs{m1->Org(), m2->Org(), m3->Org(), r1, r2},
        [&](double q1, double q2, CV3& fix) { Conics(m1, q1, a1, m2, q2, a2, fix); }, out);
}

int TgtCalc::Target(const CV3& p1, const CV3& ax1, double r1, double a1, const CV3& p2, const CV3& ax2, double r2,
                    double a2, CV3& out1, CV3& out2)
{
    if (ax2.y == 0.0 || ax2.z == 0.0)
        return 0;
    // q = return - p1 meets q.ax1 = alpha, q.ax2 = beta and |q| = r1. Two plane combinations eliminate
    // one coordinate each, leaving q = u + v*s on a line in the free coordinate s.
    const double alpha = r1 * std::cos(a1);
    const double beta = r2 * std::cos(a2) + ((p2 - p1) | ax2);
    const double k = ax1.z / ax2.z;
    const double kx = ax1.x - k * ax2.x, ky = ax1.y - k * ax2.y, krhs = alpha - k * beta; // no z term
    CV3 u, v;
    if (std::fabs(ax1.y / ax2.y) < std::fabs(ax1.x / ax2.x)) {
        const double d = ax1.y / ax2.y;
        const double dx = ax1.x - d * ax2.x, dz = ax1.z - d * ax2.z, drhs = alpha - d * beta; // no y term
        u = CV3(0.0, krhs / ky, drhs / dz);
        v = CV3(1.0, -kx / ky, -dx / dz);
    } else {
        const double g = ax1.x / ax2.x;
        const double gy = ax1.y - g * ax2.y, gz = ax1.z - g * ax2.z, grhs = alpha - g * beta; // no x term
        u = CV3(krhs / kx, 0.0, grhs / gz);
        v = CV3(-ky / kx, 1.0, -gy / gz);
    }
    const double a = v | v, b = u | v, c = (u | u) - r1 * r1;
    const double disc = (2 * b) * (2 * b) - 4 * a * c;
    if (a == 0.0 || disc < 0.0)
        return 0;
    const double s1 = (-2 * b + std::sqrt(disc)) / (2 * a);
    const double s2 = (-2 * b - std::sqrt(disc)) / (2 * a);
    const CV3 q1 = p1 + u + v * s1, q2 = p1 + u + v * s2;
    if (!q1.Finite() || !q2.Finite())
        return 0;
    out1 = q1;
    out2 = q2;
    return 1;
}

namespace {

// Target for two poses, with the solution further in front of observer 1 as the pick (0 first, 1 second).
int TargetPick(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, CV3& out, int& pick)
{
    CV3 s1, s2;
    if (!TgtCalc::Target(m1->Org(), m1->XAxis(), r1, a1, m2->Org(), m2->XAxis(), r2, a2, s1, s2))
        return 0;
    const CV3 o1 = m1->Org(), y1 = m1->YAxis();
    pick = ((s1 - o1) | y1) > ((s2 - o1) | y1) ? 0 : 1;
    out = pick == 0 ? s1 : s2;
    return 1;
}

// Target again, keeping the place (first or second solution) of the first pick; a failure keeps out.
void TargetSame(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, int pick, CV3& out)
{
    CV3 s1, s2;
    if (TgtCalc::Target(m1->Org(), m1->XAxis(), r1, a1, m2->Org(), m2->XAxis(), r2, a2, s1, s2))
        out = pick == 0 ? s1 : s2;
}

} // namespace

int TgtCalc::TargetRR(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, CV3& out)
{
    int pick = 0;
    return TargetPick(m1, r1, a1, m2, r2, a2, out, pick);
}

int TgtCalc::TargetRRTT(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, const CMat*,
                        const CMat*, CV3& out)
{
    return TargetRR(m1, r1, a1, m2, r2, a2, out);
}

int TgtCalc::TargetRT(const CMat* m1, double r, double a1, const CMat* m2, double a2, CV3& out)
{
    int pick = 0;
    if (!TargetPick(m1, r, a1, m2, r, a2, out, pick))
        return 0;
    return Refine(
        r, BistaticLegs{m1->Org(), m2->Org(), r},
        [&](double q1, double q2, CV3& fix) { TargetSame(m1, q1, a1, m2, q2, a2, pick, fix); }, out);
}

int TgtCalc::TargetRRT(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, const CMat* m3,
                       CV3& out)
{
    int pick = 0;
    if (!TargetPick(m1, r1, a1, m2, r2, a2, out, pick))
        return 0;
    return Refine(
        r1, ThirdTransmitterLegs{m1->Org(), m2->Org(), m3->Org(), r1, r2},
        [&](double q1, double q2, CV3& fix) { TargetSame(m1, q1, a1, m2, q2, a2, pick, fix); }, out);
}
