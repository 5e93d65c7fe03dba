// CBoundingBox: centre, x-y extent and mid point of a region's points.
#include "core/math/BoundingBox.h"

#include <limits>

// Measures a region's points in x and y only: their mean, their extent and the middle of that
// extent, worked out from m_pts on each call.
CV3 CBoundingBox::GetBBoxCentrePoint() const
{
    CV3 c;
    if (m_pts.empty())
        return c;
    double n = static_cast<double>(m_pts.size());
    for (const CV3& p : m_pts) {
        c.x += p.x / n;
        c.y += p.y / n;
    }
    return c;
}

CV3 CBoundingBox::GetXYSpans(CV3& min, CV3& max) const
{
    // The limits start inside out, so that the first point replaces them.
    const double big = std::numeric_limits<double>::max();
    const double low = std::numeric_limits<double>::lowest();
    min = CV3(big, big, 0.0);
    max.x = low;
    max.y = low;
    for (const CV3& p : m_pts) {
        if (p.x < min.x)
            min.x = p.x;
        if (p.y < min.y)
            min.y = p.y;
        if (p.x > max.x)
            max.x = p.x;
        if (p.y > max.y)
            max.y = p.y;
    }
    return CV3(max.x - min.x, max.y - min.y, 0.0);
}

// Outliers count differently here than in the mean: x values 0, 0 and 6 give 3, not 2.
CV3 CBoundingBox::GetBBoxMidPoint() const
{
    CV3 lo, hi;
    GetXYSpans(lo, hi);
    return CV3((lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, 0.0);
}
