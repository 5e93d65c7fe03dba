// Range markers: the round ranges that grids and scales step through, in metres or in feet by the unit system.
#include "core/math/RangeMarkers.h"

#include <cmath>
#include <iterator>

#include "core/math/EUnits.h"

namespace Oru {

namespace {

enum class MkrKind { Nearest, Next, Prev };

double Marker(double range, MkrKind kind)
{
    // An infinite or undefined range has no decade (the decade search would never end).
    if (!std::isfinite(range))
        return range;
    const bool imperial = EUnits::system == EUnits::IMPERIAL;
    const double* steps = imperial ? markers_USA : markers_SI;
    const int n = imperial ? int(std::size(markers_USA)) : int(std::size(markers_SI));
    const double top = steps[n - 1];
    const double x = imperial ? range * EUnits::feetPerMetre : range;

    double e = 0.1;
    while (e * top <= x)
        e *= 10.0;

    double r = x;
    switch (kind) {
    case MkrKind::Nearest: {
        double prev = e * top / 10.0;
        r = prev;
        for (int i = 0; i < n; ++i) {
            const double g = e * steps[i];
            if (x < g) {
                r = std::fabs(x - prev) < std::fabs(x - g) ? prev : g;
                break;
            }
            prev = g;
            r = prev;
        }
        break;
    }
    case MkrKind::Next:
        for (int i = 0; i < n; ++i)
            if (x < e * steps[i]) {
                r = e * steps[i];
                break;
            }
        break;
    case MkrKind::Prev: {
        // This decade, then the whole decade below: a range standing on a decade's top marker
        // (0.75, 7.5, 75) steps down to the next marker instead of staying where it is.
        bool found = false;
        for (double d = e; !found && d >= 0.1 - 1e-12 && d >= e / 10.0 - 1e-12; d /= 10.0)
            for (int i = n - 1; i >= 0 && !found; --i)
                if (d * steps[i] < x) {
                    r = d * steps[i];
                    found = true;
                }
        break;
    }
    }
    return imperial ? r * EUnits::metresPerFoot : r;
}

} // namespace

double NearestMkr(double range)
{
    return Marker(range, MkrKind::Nearest);
}
double NextMkr(double range)
{
    return Marker(range, MkrKind::Next);
}
double PrevMkr(double range)
{
    return Marker(range, MkrKind::Prev);
}

} // namespace Oru
