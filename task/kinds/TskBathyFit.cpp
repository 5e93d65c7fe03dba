// Least-squares parabolas across the beams of one line, whose vertex places a sounding between beams: CTskBathy::LSBrgABC and CTask::LSBrg.
#include <cmath>

#include "task/framework/Task.h"
#include "task/kinds/TskBathy.h"

namespace {

struct Parabola {
    double a = 0.0, b = 0.0, c = 0.0;
    bool flat = true; // no curvature: the divisor of c or c itself is 0
};

// y = a + b x + c x^2 through values at x = i - k, k = (n - 1) / 2; the b term assumes the points are
// symmetric about 0, as they are for the odd widths used.
Parabola Fit(const double* values, int n)
{
    Parabola p;
    if (!values || n <= 0) return p;
    const int k = (n - 1) / 2;
    double sx2 = 0.0, sx4 = 0.0, sy = 0.0, sxy = 0.0, sx2y = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = i - k, y = values[i];
        sx2 += x * x;
        sx4 += x * x * x * x;
        sy += y;
        sxy += x * y;
        sx2y += x * x * y;
    }
    const double count = n;
    p.b = sx2 != 0.0 ? sxy / sx2 : 0.0;
    const double div = sx2 * sx2 / count - sx4;
    p.c = div != 0.0 ? (sy * sx2 / count - sx2y) / div : 0.0;
    p.a = (sy - sx2 * p.c) / count;
    p.flat = div == 0.0 || p.c == 0.0;
    return p;
}

// 1.0 lies outside the half beam any caller accepts, so a flat row is never taken as a vertex.
constexpr double kNoVertex = 1.0;

double Vertex(const Parabola& p) { return p.flat ? kNoVertex : -p.b / (2.0 * p.c); }

} // namespace

double CTskBathy::LSBrgABC(const double* values, int n, double& a, double& b, double& c)
{
    const Parabola p = Fit(values, n);
    a = p.a;
    b = p.b;
    c = p.c;
    return Vertex(p);
}

double CTask::LSBrg(const double* values, int n) { return Vertex(Fit(values, n)); }
