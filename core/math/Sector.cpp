// Sector triangulation shared by the sonar view's black fill and the image fan.
#include "core/math/Sector.h"

#include <algorithm>
#include <cmath>

#include "core/math/ML.h"

namespace Sector {

namespace {

// The piece of a sector between the chord from arc point i to arc point j and the arc through the
// points between them: a triangle to the middle point, then both halves alike.
void HalveArc(int i, int j, std::vector<int>& tris)
{
    if (j - i < 2)
        return;
    const int m = (i + j) / 2;
    tris.insert(tris.end(), {i, m, j});
    HalveArc(i, m, tris);
    HalveArc(m, j, tris);
}

} // namespace

void Triangles(int arcPoints, double span, std::vector<int>& tris)
{
    tris.clear();
    if (arcPoints < 2 || !std::isfinite(span))
        return;
    tris.reserve(size_t(arcPoints - 1) * 3);
    // An apex triangle wider than a quarter turn could fold over the apex once the sector passes a
    // half turn.
    const double step = std::fabs(span) / (arcPoints - 1);
    const int perApex = step > 0.0 ? std::max(1, int(ML::pi_2 / step)) : arcPoints - 1;
    for (int i = 1; i < arcPoints; i += perApex) {
        const int j = std::min(i + perApex, arcPoints);
        tris.insert(tris.end(), {0, i, j});
        HalveArc(i, j, tris);
    }
}

void Corners(int arcPoints, double from, double to, double r, std::vector<double>& xy)
{
    static thread_local std::vector<int> tris;
    static thread_local std::vector<double> points;
    xy.clear();
    Triangles(arcPoints, to - from, tris);
    if (tris.empty())
        return;
    points.assign(size_t(arcPoints + 1) * 2, 0.0);
    for (int i = 0; i < arcPoints; ++i) {
        const double b = from + (to - from) * i / (arcPoints - 1);
        points[size_t(i + 1) * 2] = r * std::cos(b);
        points[size_t(i + 1) * 2 + 1] = r * std::sin(b);
    }
    xy.reserve(tris.size() * 2);
    for (int i : tris)
        xy.insert(xy.end(), {points[size_t(i) * 2], points[size_t(i) * 2 + 1]});
}

std::vector<int> Triangles(int arcPoints, double span)
{
    std::vector<int> tris;
    Triangles(arcPoints, span, tris);
    return tris;
}

} // namespace Sector
