// The perspective view's geometry: eye, ranges from zoom, wheel, drag and Adjust steps, read-out lines.
#include "display/MdlGeom.h"

#include "display/ViewParts.h"

#include <algorithm>
#include <cmath>

namespace MdlGeom {

namespace {

constexpr double kMinFov = 1.0, kMaxFov = 179.0;
// The share of the zoom width that the field of view spans at the look-at point.
constexpr double kZoomShare = 0.6;
constexpr double kResolveStep = 0.01, kTakeStep = 0.05, kRangeStep = 0.001;
constexpr double kPixelsPerHalfTurn = 300.0;
constexpr double kWheelNotch = 120.0, kWheelGain = 0.25;
constexpr double kAdjustDeadBand = 50.0, kAdjustZoomGain = 0.1, kAdjustTurnGain = ML::pi / 4;
constexpr double kAdjustThreshold = 0.1;

// Cut down to a multiple of step; a value a rounding error short of a multiple counts as on it.
double CutTo(double v, double step)
{
    return std::floor(v / step + 1e-9) * step;
}

double RangeOfZoom(double zoom, double fovDeg, double step)
{
    return CutTo(zoom * kZoomShare / std::tan(fovDeg * ML::d2r), step);
}

bool Usable(double range)
{
    return std::isfinite(range) && range > 0;
}

// At least the minimum range, on the millimetre.
double RangeWithin(double range)
{
    return std::max(kMinRange, CutTo(std::max(kMinRange, range), kRangeStep));
}

} // namespace

CV3 Eye(const CV3& lookAt, const Orbit& o)
{
    const double c = std::cos(o.tilt);
    return lookAt + CV3(c * std::cos(o.rotation), c * std::sin(o.rotation), std::sin(o.tilt)) * o.range;
}

double CheckedFov(double fovDeg)
{
    return fovDeg >= kMinFov && fovDeg <= kMaxFov ? fovDeg : kDefaultFov;
}

double DegPerPixel(double fovDeg, int clientWidth, double last)
{
    return clientWidth > 0 ? fovDeg / clientWidth : last;
}

double ResolvedRange(double range, double zoom, double fovDeg)
{
    const double r = RangeOfZoom(zoom, fovDeg, kResolveStep);
    if (!std::isfinite(r) || r == range)
        return range;
    return std::max(r, kMinRange);
}

double TakenRange(double range, double zoom, double fovDeg)
{
    const double r = RangeOfZoom(zoom, fovDeg, kTakeStep);
    return Usable(r) ? r : range;
}

double WheelRange(double range, int delta)
{
    const double f = std::abs(delta) * kWheelGain / kWheelNotch + 1;
    return RangeWithin(delta < 0 ? range * f : range / f);
}

double ClampTilt(double tilt)
{
    return std::clamp(tilt, -kTiltLimit, kTiltLimit);
}

Orbit Dragged(const Orbit& atPress, int pressX, int pressY, int x, int y)
{
    Orbit o = atPress;
    o.rotation = std::fmod(atPress.rotation + (pressX - x) / kPixelsPerHalfTurn * ML::pi, 2 * ML::pi);
    o.tilt = ClampTilt(atPress.tilt + (y - pressY) / kPixelsPerHalfTurn * ML::pi);
    return o;
}

bool Adjusted(Orbit& o, const CV3& a, const CV3& b, double s, bool mayAlign, bool mayZoom)
{
    bool changed = false;
    if ((mayAlign && std::fabs(b.z) > kAdjustThreshold) || std::fabs(b.x) > kAdjustThreshold) {
        o.rotation = std::fmod(o.rotation - b.z * s * kAdjustTurnGain + 2 * ML::pi, 2 * ML::pi);
        o.tilt = ClampTilt(o.tilt + b.x * s * kAdjustTurnGain);
        changed = true;
    }
    const double f = (std::fabs(a.y) - kAdjustDeadBand) * kAdjustZoomGain * s + 1;
    // A factor that is not a positive number (a negative scale) would turn the eye inside out.
    if (mayZoom && std::fabs(a.y) > kAdjustDeadBand && Usable(f)) {
        o.range = RangeWithin(a.y > 0 ? o.range * f : o.range / f);
        changed = true;
    }
    return changed;
}

std::vector<std::string> ReadoutLines(const CV3& start, const CV3& end)
{
    if (!ViewParts::HasPoint(start) || !ViewParts::HasPoint(end))
        return {ViewParts::kNoIntersect, "", ""};
    const ViewParts::Measure m = ViewParts::Measured(start, end);
    return {ViewParts::RngBrg(m), ViewParts::HorzDrop(m), ViewParts::Slope(m)};
}

} // namespace MdlGeom
