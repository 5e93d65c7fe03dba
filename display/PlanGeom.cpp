// The plan view's geometry: window and world points, the turned view, grids, range rings, zooms and label formats.
#include "display/PlanGeom.h"

#include "core/math/ML.h"
#include "core/math/RangeMarkers.h"

#include <algorithm>
#include <cmath>

namespace PlanGeom {

namespace {

// Turns client pixels into world points on the ground and back, and builds the grids, range fan
// and zoom widths drawn or applied around them. A View (origin, width, angle) drives it all:
// WindowToWorld and WindowOf share one scale and are inverses, while Corners places the window in
// the world and AreaOfInterest bounds it. Both grid builders take their line positions from Steps,
// which limits the count. The functions keep no state, so a new width or pan takes effect when the
// caller stores it in its View.
constexpr double kFanHalf = 60.0;     // degrees either side of +y
constexpr double kBearingStep = 15.0; // degrees between bearing lines
constexpr double kReachShare = 0.95;  // of the upper y bound
constexpr double kRingRound = 0.01;   // ring radii in centimetres
constexpr double kMinUserWidth = 1.0;

// A world offset from the origin turned into the window's frame (metres, y up) and back.
CV3 Turn(const CV3& d, double angle)
{
    // A positive angle turns counter-clockwise. With angle = pi/2 the bearing +x points up the
    // window, and the offset (1, 0) becomes (0, 1). Corners passes -angle to go the other way.
    const double c = std::cos(angle), s = std::sin(angle);
    return CV3(d.x * c - d.y * s, d.x * s + d.y * c, 0);
}

bool HasArea(const CRect& client)
{
    // The scale divides by client.right rather than by the width, so a right edge at 0 has to be
    // refused even when the rectangle has area.
    return client.Width() > 0 && client.Height() > 0 && client.right != 0;
}

double RoundRing(double r)
{
    // Halves go up: 12.346 gives floor(1234.6 + 0.5) = 1235, so 12.35.
    return std::floor(r / kRingRound + 0.5) * kRingRound;
}

CV3 AtBearing(double degrees, double range)
{
    // Bearings run from +y towards +x, hence sine for x and cosine for y: 90 degrees gives (range,
    // 0).
    const double b = degrees * ML::d2r;
    return CV3(range * std::sin(b), range * std::cos(b), 0);
}

} // namespace

// Rounds towards minus infinity, not towards zero: 1.2345 becomes 1.234 and -1.2345 becomes
// -1.235.
double Milli(double v)
{
    // The nudge keeps values that are already whole millimetres (4.0, 1.001) from dropping one.
    return std::floor(v * 1000.0 + 1e-6) / 1000.0;
}

CV3 WindowToWorld(CPoint p, const CRect& client, const View& v)
{
    if (!HasArea(client))
        return CV3(v.origin.x, v.origin.y, 0);
    // Metres per pixel, used for both axes. With width 100 and a client of 200 by 100 pixels it is
    // 0.5, so pixel (150, 50) lies 25 m right of the origin in an unturned view.
    const double s = v.width / client.right;
    const double x = s * (p.x - (client.left + client.right) / 2.0);
    // Client y grows downwards and world y upwards, so the difference is reversed.
    const double y = s * ((client.top + client.bottom) / 2.0 - p.y);
    // In polar form the view's turn is undone by subtracting the angle, which matches Turn with
    // -angle.
    const double r = std::sqrt(x * x + y * y);
    const double a = ML::ATan2(y, x);
    return CV3(v.origin.x + r * std::cos(a - v.angle), v.origin.y + r * std::sin(a - v.angle), 0);
}

CV3 WindowOf(const CV3& world, const CRect& client, const View& v)
{
    // A width of 0 would make the scale 0 and the divisions below meaningless, so the point is put
    // at the client's centre.
    if (!HasArea(client) || v.width == 0)
        return CV3((client.left + client.right) / 2.0, (client.top + client.bottom) / 2.0, 0);
    const double s = v.width / client.right;
    const CV3 w = Turn(CV3(world.x - v.origin.x, world.y - v.origin.y, 0), v.angle);
    return CV3(w.x / s + (client.left + client.right) / 2.0, (client.top + client.bottom) / 2.0 - w.y / s, 0);
}

void Corners(const View& v, double aspect, CV3 out[4])
{
    const double hw = v.width / 2, hh = v.width / aspect / 2;
    // The order walks round the outline, so neighbours in the array share an edge.
    const CV3 window[4] = {CV3(-hw, -hh, 0), CV3(-hw, hh, 0), CV3(hw, hh, 0), CV3(hw, -hh, 0)};
    for (int i = 0; i < 4; ++i)
        out[i] = Turn(window[i], -v.angle) + CV3(v.origin.x, v.origin.y, 0);
}

Box AreaOfInterest(const View& v, double aspect)
{
    if (v.angle == 0) {
        const double hw = v.width / 2, hh = v.width / aspect / 2;
        return {v.origin.x - hw, v.origin.y - hh, v.origin.x + hw, v.origin.y + hh};
    }
    CV3 c[4];
    Corners(v, aspect, c);
    // Seeded from a real corner: starting at zero would stretch the box to the world origin. A
    // square view 100 m wide turned by 45 degrees gets bounds about 70.7 m either side.
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const CV3& p : c) {
        b.x1 = std::min(b.x1, p.x);
        b.y1 = std::min(b.y1, p.y);
        b.x2 = std::max(b.x2, p.x);
        b.y2 = std::max(b.y2, p.y);
    }
    return b;
}

std::vector<double> Steps(double lo, double hi, double step)
{
    std::vector<double> out;
    // Written as a negation so that a NaN step is refused too. A lo above hi passes here but gives
    // no values, as the walk stops at once.
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || (hi - lo) / step > kMaxLines)
        return out;
    // Accumulated, as the labels have always been; the count guard above bounds the walk.
    for (double v = ML::ClipUp(lo, step); v <= hi && int(out.size()) <= kMaxLines; v += step)
        out.push_back(v);
    return out;
}

Grid SimpleGrid(const Box& aoi, double step)
{
    Grid g;
    // The axes are counted separately, so one that would need too many lines stays empty while the
    // other is still drawn.
    const std::vector<double> xs = Steps(aoi.x1, aoi.x2, step), ys = Steps(aoi.y1, aoi.y2, step);
    for (double x : xs) {
        g.lines.push_back({CV3(x, aoi.y1, 0), CV3(x, aoi.y2, 0)});
        g.xLabels.push_back({CV3(x, aoi.y1, 0), 90, x});
    }
    for (double y : ys) {
        g.lines.push_back({CV3(aoi.x1, y, 0), CV3(aoi.x2, y, 0)});
        g.yLabels.push_back({CV3(aoi.x1, y, 0), 0, y});
    }
    return g;
}

Grid RotatedGrid(const CV3 corners[4], double step)
{
    Box b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int i = 0; i < 4; ++i) {
        b.x1 = std::min(b.x1, corners[i].x);
        b.y1 = std::min(b.y1, corners[i].y);
        b.x2 = std::max(b.x2, corners[i].x);
        b.y2 = std::max(b.y2, corners[i].y);
    }
    Grid g;
    CV3 low, high;
    int e1 = 0, e2 = 0;
    for (double x : Steps(b.x1, b.x2, step)) {
        g.lines.push_back({CV3(x, b.y1, 0), CV3(x, b.y2, 0)});
        // A line inside the bounds can still miss the turned view; it is then drawn without
        // labels. The edge numbers e1 and e2 are required by the call and not used afterwards.
        if (ML::IntersectRectX(CV3(x, b.y1, 0), CV3(0, 1, 0), corners, low, high, e1, e2)) {
            g.xLabels.push_back({CV3(x, high.y, 0), -90, x});
            g.xLabels.push_back({CV3(x, low.y, 0), 90, x});
        }
    }
    for (double y : Steps(b.y1, b.y2, step)) {
        g.lines.push_back({CV3(b.x1, y, 0), CV3(b.x2, y, 0)});
        if (ML::IntersectRectY(CV3(b.x1, y, 0), CV3(1, 0, 0), corners, low, high, e1, e2)) {
            g.yLabels.push_back({CV3(low.x, y, 0), 0, y});
            g.yLabels.push_back({CV3(high.x, y, 0), -180, y});
        }
    }
    return g;
}

Fan Radials(const Box& aoi)
{
    Fan f;
    f.reach = kReachShare * std::max(aoi.y1, aoi.y2);
    if (!(f.reach > 0) || !std::isfinite(f.reach))
        return f;
    f.step = Oru::NearestMkr(f.reach / 5);
    // A step of 0 would never advance the walk. The walk runs one step past the reach so that a
    // last ring, held at the reach and unlabelled, closes the fan: reach 95 with step 20 gives 20,
    // 40, 60, 80 and 95.
    if (f.step > 0 && f.reach / f.step <= kMaxLines)
        for (double r = f.step; r < f.step + f.reach; r += f.step) {
            Ring ring;
            ring.radius = RoundRing(std::min(r, f.reach));
            ring.labelled = r < f.reach;
            // One point a degree from -60 to 59; the +60 end is added after the loop, making 121
            // points.
            for (double b = -kFanHalf; b < kFanHalf; b += 1)
                ring.points.push_back(AtBearing(b, ring.radius));
            ring.points.push_back(AtBearing(kFanHalf, ring.radius));
            f.rings.push_back(std::move(ring));
        }
    // The walk to +60° meets it twice (60°, then 75° held at 60°), as the fan has always been drawn.
    std::vector<double> bearings;
    for (double b = 0; b <= kFanHalf + kBearingStep; b += kBearingStep)
        bearings.push_back(std::min(b, kFanHalf));
    for (double b = -kFanHalf; b < 0; b += kBearingStep)
        bearings.push_back(b);
    for (double b : bearings)
        f.bearings.push_back({AtBearing(b, f.reach), int(std::floor(b + 0.5))});
    return f;
}

Formats LabelFormats(const CV3& origin)
{
    // The strings are literals, so the returned pointers stay valid and must not be freed.
    if (origin.x > 1000 || origin.y > 1000)
        return {"%8.8lg", "%9.9lg"};
    return {"%3.8lg", "%3.9lg"};
}

double UserWidth(double w)
{
    return Milli(std::max(w, kMinUserWidth));
}

double LimitedWidth(double w, double lo, double hi)
{
    return Milli(ML::ClipRng(w, lo, hi));
}

WheelZoom Wheel(CPoint p, const CRect& client, const View& v, int delta, double lo, double hi)
{
    // One notch (120) gives 1.25, two give 1.5. Turning out multiplies and turning in divides, so
    // a notch each way returns to the same width, apart from limits and the millimetre cut.
    const double f = std::fabs(delta * 0.25 / 120) + 1;
    View after = v;
    after.width = LimitedWidth(delta < 0 ? v.width * f : v.width / f, lo, hi);
    const CV3 before = WindowToWorld(p, client, v);
    // Adding the pan to the origin restores the point under the mouse. A point 25 m right of
    // centre at width 100 is 20 m right at width 80, so the pan is 5 m.
    return {after.width, before - WindowToWorld(p, client, after)};
}

double DragWidth(double downWidth, double width, int downY, int y)
{
    const double f = ML::ClipRng(std::fabs(double(y - downY)) / width + 1, 0.2, 3.0);
    // Scaled from the width at the press, not the current one, so repeated mouse moves don't
    // compound. With width 400, moving 200 pixels gives f = 1.5: 90 m becomes 60 going up and 135
    // going down.
    return UserWidth(y < downY ? downWidth / f : downWidth * f);
}

ZoomArea ToArea(const CV3& a, const CV3& b)
{
    ZoomArea z;
    z.centre = CV3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    z.width = std::fabs(b.y - a.y);
    // A height of exactly 1 also counts as too small. The x extent plays no part, so a wide but
    // flat area is flagged as well.
    if (z.width <= 1) {
        z.tooSmall = true;
        z.width = 1;
    }
    return z;
}

} // namespace PlanGeom
