// Test probe of a sonar view's fans in a capture: tells a fan that shows a picture from one painted flat.
#pragma once

#include <set>
#include <vector>

#include "platform/gui/Image.h"
#include "task/view/TskWnd.h"

namespace FanProbe {

// The colours of a w x h capture of the view over a grid of points inside a slot's fan, away from its
// edges, in the grid's order: two captures compare point by point.
inline std::vector<COLORREF> Points(const CTskWnd& v, const CImage& img, int slot, int w, int h)
{
    const CTWFan& f = v.m_fans[slot];
    std::vector<COLORREF> points;
    for (double r = 0.2; r <= 0.9; r += 0.1) {
        for (double a = 0.15; a <= 0.85; a += 0.1) {
            CV3 p;
            v.TransformRangeBearingToXY(f.rngMin + r * (f.rngMax - f.rngMin), f.apStart + a * (f.apEnd - f.apStart),
                                        slot, false, p);
            const int x = int((p.x - v.m_view.x1) / (v.m_view.x2 - v.m_view.x1) * w);
            const int y = int((v.m_view.y2 - p.y) / (v.m_view.y2 - v.m_view.y1) * h);
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            points.push_back(img.GetPixel(x, y));
        }
    }
    return points;
}

// Distinct grey levels over those points: a fan showing a picture gives several, a flat fill one.
inline std::set<int> Levels(const CTskWnd& v, const CImage& img, int slot, int w, int h)
{
    std::set<int> levels;
    for (const COLORREF c : Points(v, img, slot, w, h))
        levels.insert(int((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 24);
    return levels;
}

} // namespace FanProbe
