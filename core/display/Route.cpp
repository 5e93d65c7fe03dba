// Routes: the route point that belongs to a position.
#include "core/display/Route.h"

CRtV3 CRoute::V2Entry(const CV3& pos) const
{
    const CRtV3* best = nullptr;
    double bestD2 = 0;
    for (COruPtr* p = GetHeadPos(); p;) {
        const CRtV3* pt = GetNext(p);
        const double dx = pt->x - pos.x, dy = pt->y - pos.y, d2 = dx * dx + dy * dy;
        if (!best || d2 < bestD2) {
            best = pt;
            bestD2 = d2;
        }
    }
    return best ? *best : CRtV3();
}
