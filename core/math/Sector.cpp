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

std::vector<int> Triangles(int arcPoints, double span)
{
    std::vector<int> tris;
    Triangles(arcPoints, span, tris);
    return tris;
}

} // namespace Sector
