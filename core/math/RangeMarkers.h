// Range markers: the round ranges that grids and scales step through, in metres or in feet by the unit system.
#pragma once

namespace Oru {

// Range-marker steps within a decade: metres, and feet for the imperial system.
constexpr double markers_SI[] = {0.1, 0.15, 0.2, 0.25, 0.5, 0.75};
constexpr double markers_USA[] = {0.1, 0.2, 0.5};

// Range markers in metres, in the current unit system (EUnits::system).
double NearestMkr(double range);
double NextMkr(double range); // smallest marker above range
double PrevMkr(double range); // largest marker below range

} // namespace Oru
