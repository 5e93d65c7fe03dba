// CBoundingBox: the points of a detected pipe or target region, with their centre and x-y extent.
#pragma once

#include <vector>

#include "core/math/V3.h"

class CBoundingBox {
public:
    // Appended by the owner of the box, in its own order.
    std::vector<CV3> m_pts;

    void Add(const CV3& p) { m_pts.push_back(p); }
    void Clear() { m_pts.clear(); }
    int GetSize() const { return static_cast<int>(m_pts.size()); }

    // Mean x and y of the points, z = 0; (0, 0, 0) with no points.
    CV3 GetBBoxCentrePoint() const;
    // Smallest and largest x and y into min (z set to 0) and max (z untouched); returns the spans.
    // With no points the spans are hugely negative, which callers take as "nothing there".
    CV3 GetXYSpans(CV3& min, CV3& max) const;
    // Middle of the x-y extent, z = 0.
    CV3 GetBBoxMidPoint() const;
};
