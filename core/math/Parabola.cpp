/*
 * Solves the least-squares equations in closed form from sums gathered in one pass over the
 * samples.
 */
#include "core/math/Parabola.h"

SParabola SParabola::Through(const double* values, int n)
{
    SParabola p;
    if (!values || n <= 0)
        return p;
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
    // Zero for a single sample; three samples give 4/3 - 2 = -2/3.
    const double div = sx2 * sx2 / count - sx4;
    p.c = div != 0.0 ? (sy * sx2 / count - sx2y) / div : 0.0;
    // Needs c, so it comes after it.
    p.a = (sy - sx2 * p.c) / count;
    p.flat = div == 0.0 || p.c == 0.0;
    return p;
}
