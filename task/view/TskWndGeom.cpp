// The sonar image window's geometry without OpenGL, so that every fan, grid and transform can be checked headless.
#include "task/view/TskWndGeom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/OruMode.h"
#include "core/math/ML.h"
#include "core/math/Mat.h"

namespace TwGeom {

namespace {

constexpr double kRadialStep = 30.0 * ML::d2r;
// A handle is grabbed this far beyond the outer arc, in pixels, and within this bearing.
constexpr double kHandleNearPx = 16.0;
constexpr double kHandleFarPx = 32.0;
constexpr double kHandleBrg = 1.0 * ML::d2r;
// Beams and lines an acoustic-zoom window is widened by, so the head's window has a margin.
constexpr int kAzMargin = 9;
constexpr int kAzLinesPerStep = 500;
constexpr int kAzMaxDecimation = 16;
// A gate end this near the head is no gate.
constexpr double kGateEndMin = 0.5;

// fmod keeps the sign of its argument, so a negative remainder is lifted by one turn: -90 degrees
// becomes 270.
double Norm2Pi(double a)
{
    a = std::fmod(a, ML::pi2);
    return a < 0.0 ? a + ML::pi2 : a;
}

CV3 Polar(const CV3& apex, double r, double a)
{
    return CV3(apex.x + r * std::cos(a), apex.y + r * std::sin(a), 0.0);
}

// The directions of a fan's two edges, turned by pi when the picture is upside down.
void EdgeDirections(const CTWFan& f, bool upsideDown, double& s, double& e)
{
    const double turn = upsideDown ? ML::pi : 0.0;
    s = f.rot + f.brgStart + turn;
    e = f.rot + f.brgEnd + turn;
}

// Tests only a's apex, a's arc and the crossing of straight edges against b, so FansOverlap calls
// it both ways round. Both fans are taken to reach R; their own range limits play no part.
bool OverlapOneWay(const CTWFan& a, const CTWFan& b, double R, bool upsideDown)
{
    const CV3 apexA(a.x, a.y, 0.0), apexB(b.x, b.y, 0.0);
    if (InsideFan(apexA, b, R, upsideDown))
        return true;
    double s, e;
    EdgeDirections(a, upsideDown, s, e);
    // Five points spread evenly along a's outer arc, from the end edge at i = 0 to the start edge
    // at i = 4.
    for (int i = 0; i <= 4; ++i) {
        if (InsideFan(Polar(apexA, R, e + (s - e) * i / 4.0), b, R, upsideDown))
            return true;
    }
    double bs, be;
    EdgeDirections(b, upsideDown, bs, be);
    const CV3 edgesA[2] = {Polar(apexA, R, s), Polar(apexA, R, e)};
    const CV3 edgesB[2] = {Polar(apexB, R, bs), Polar(apexB, R, be)};
    for (const CV3& ea : edgesA) {
        for (const CV3& eb : edgesB) {
            CV3 out;
            double u1, u2;
            if (ML::LineLineIntersectionPt(apexA, ea, apexB, eb, out, u2, u1))
                return true;
        }
    }
    return false;
}

} // namespace

// Result lies from -pi up to, but not including, pi: 270 degrees becomes -90, and 180 becomes
// -180.
double Wrap(double a)
{
    // fmod would turn an infinity into NaN, so values that are not finite go back unchanged.
    if (!std::isfinite(a))
        return a;
    a = std::fmod(a + ML::pi, ML::pi2);
    if (a < 0.0)
        a += ML::pi2;
    return a - ML::pi;
}

void FanPose(const FanInput& in, CTWFan& fan)
{
    // Without a node or a pose the fan sits at the origin and points straight up the picture.
    if (!in.hasNode || !in.pose) {
        fan.x = fan.y = 0.0;
        fan.rot = ML::pi_2;
        return;
    }
    // These two modes look at the x-z plane, with z negated to become the picture's y. An
    // unrotated pose gives a = 0, so rot is -90 degrees and the fan points down.
    if (in.mode == OruMode::kProfiling || in.mode == OruMode::kQ51) {
        const CMat& m = *in.pose;
        const double r00 = m.m[0][0], r20 = m.m[2][0];
        fan.x = m.X();
        fan.y = -m.Z();
        double a;
        if (r00 == 0.0)
            a = -r20 > 0.0 ? 0.0 : -ML::pi;
        else
            a = std::atan2(-r20, r00);
        fan.rot = a - ML::pi_2;
        return;
    }
    // The quarter turn is applied to a local copy, so the caller's pose keeps its value.
    CMat m = *in.pose;
    if (in.rotate90)
        m.RotateZ(ML::pi_2);
    fan.x = m.X();
    fan.y = m.Y();
    fan.rot = m.InvHeading() + ML::pi;
}

// The aperture inputs and the bf angles are in degrees and are converted here, while the brg table
// and the handles are already in radians. An aperture of 130 degrees becomes edges at -65 and +65.
void FanExtents(const FanInput& in, CTWFan& fan)
{
    if (in.hasImage) {
        fan.rngMin = in.rlm * in.startLine;
        fan.rngMax = in.rlm * in.endLine;
        fan.brgStart = -in.pingAperture * ML::d2r / 2.0;
        fan.brgEnd = in.pingAperture * ML::d2r / 2.0;
        if (in.brg && in.nBrg > 0) {
            // The table may run in either direction, so the smaller of its two end values becomes
            // the start. Only the ends are read, which relies on the table being ordered.
            fan.apStart = std::min(in.brg[0], in.brg[in.nBrg - 1]);
            fan.apEnd = std::max(in.brg[0], in.brg[in.nBrg - 1]);
        } else {
            fan.apStart = fan.brgStart;
            fan.apEnd = fan.brgEnd;
        }
        // Here the aperture comes from the handles and replaces the value just taken from the
        // table, so hStart and hEnd must be set before this call. They may have been dragged past
        // each other, hence min and max.
        if (in.mode == OruMode::kProfiling && !in.dataDriven) {
            fan.apStart = std::min(fan.hStart, fan.hEnd);
            fan.apEnd = std::max(fan.hStart, fan.hEnd);
        }
        return;
    }
    fan.rngMin = in.startRngM;
    fan.rngMax = in.endRngM;
    fan.brgStart = -in.fullAperture * ML::d2r / 2.0;
    fan.brgEnd = in.fullAperture * ML::d2r / 2.0;
    fan.apStart = std::min(in.bfStartAng, in.bfEndAng) * ML::d2r;
    fan.apEnd = std::max(in.bfStartAng, in.bfEndAng) * ML::d2r;
}

void AddFanToView(const CTWFan& fan, CAoi& view)
{
    const CV3 apex(fan.x, fan.y, 0.0);
    // A fan that starts at the head comes to a point, so its apex is enough. Otherwise the two
    // inner corners do, since the rest of the inner arc lies between them and the outer arc.
    if (fan.rngMin == 0.0) {
        view.AddPt(apex, 0);
    } else {
        view.AddPt(Polar(apex, fan.rngMin, fan.rot + fan.brgStart), 0);
        view.AddPt(Polar(apex, fan.rngMin, fan.rot + fan.brgEnd), 0);
    }
    const double width = fan.brgEnd - fan.brgStart;
    // The arc is sampled because its extreme may lie between the corners: a fan pointing up is
    // highest at its middle. The loop stops one step short, and the end edge is added separately
    // from its exact bearing.
    for (int i = 0; i < VIEW_ARC_STEPS; ++i)
        view.AddPt(Polar(apex, fan.rngMax, fan.rot + fan.brgStart + width * i / VIEW_ARC_STEPS), 0);
    view.AddPt(Polar(apex, fan.rngMax, fan.rot + fan.brgEnd), 0);
}

ViewScale ChooseViewScale(OruMode mode, int nSlots, bool anyHandles, bool rotate90, bool capture, double textScale)
{
    ViewScale v;
    // Checked first, so in these modes, or with several slots, handles, rotation and capture have
    // no effect on the scale.
    if (mode == OruMode::kProfiling || mode == OruMode::kQ51 || nSlots > 1) {
        v.scale = 1.2;
        v.textSize = v.labelSize = 16.0 * textScale;
        return v;
    }
    v.textSize = 20.0 * textScale;
    v.labelSize = 25.0 * textScale;
    if (anyHandles || rotate90)
        v.scale = 1.15;
    else
        v.scale = capture ? 1.075 : 1.02;
    return v;
}

// Widens one axis only, so nothing already in view is cut off. A 10 by 10 view in an 800 by 400
// client has f = 1 and g = 0.5, so its width is scaled by 2.
void FitAspect(CAoi& view, int clientW, int clientH)
{
    if (clientW <= 0 || clientH <= 0)
        return;
    const double g = double(clientH) / clientW;
    const double f = view.width != 0.0 ? view.height / view.width : 1.0;
    // A flat view (a fan of no range) has nothing to stretch.
    if (!(f > 0.0))
        return;
    if (g > f)
        view.Scale(1.0, g / f);
    else
        view.Scale(f / g, 1.0);
}

bool InsideFan(const CV3& p, const CTWFan& fan, double R, bool upsideDown)
{
    const double dx = p.x - fan.x, dy = p.y - fan.y;
    // The apex has no bearing, so it counts as outside. Two fans that share an apex are therefore
    // not taken to overlap for that reason alone.
    if (dx == 0.0 && dy == 0.0)
        return false;
    if (std::hypot(dx, dy) > R)
        return false;
    double s, e;
    EdgeDirections(fan, upsideDown, s, e);
    s = Norm2Pi(s);
    e = Norm2Pi(e);
    const double a = Norm2Pi(std::atan2(dy, dx));
    // After normalising, s exceeds e when the fan spans the zero direction: edges at -30 and 30
    // degrees become 330 and 30. Then a bearing beyond either one is inside, as 350 is.
    if (s < e)
        return s < a && a < e;
    return a > s || a < e;
}

bool FansOverlap(const CTWFan& a, const CTWFan& b, double R, bool upsideDown)
{
    // Two fans of reach R cannot touch when their apexes are more than 2R apart, which spares the
    // detailed tests.
    if (std::hypot(a.x - b.x, a.y - b.y) > 2.0 * R)
        return false;
    return OverlapOneWay(a, b, R, upsideDown) || OverlapOneWay(b, a, R, upsideDown);
}

// One overlapping pair is enough to give the half value for the whole set; an empty or single-fan
// list gives 0.
float TransparencyOf(const std::vector<CTWFan>& fans, double R, bool upsideDown)
{
    for (size_t i = 0; i < fans.size(); ++i) {
        for (size_t j = i + 1; j < fans.size(); ++j) {
            if (FansOverlap(fans[i], fans[j], R, upsideDown))
                return 0.5f;
        }
    }
    return 0.0f;
}

Arcs GridArcs(double rngMin, double rngMax, double spacing)
{
    Arcs arcs;
    arcs.spacing = spacing;
    // A spacing that cannot reach the range in a sensible number of arcs draws the outer arc only.
    if (!(spacing > 0.0) || !std::isfinite(rngMax) || (rngMax - rngMin) / spacing > 1000.0) {
        arcs.radii.push_back(rngMax);
        return arcs;
    }
    // Counted from the first arc rather than summed, so that no rounding adds or drops an arc.
    const double first = rngMin == 0.0 ? spacing : rngMin;
    // The limit lies one spacing past rngMax so that the last arc falls on rngMax itself. From 0
    // to 25 with spacing 10 the radii are 10, 20 and 25; from 0 to 30 they are 10, 20 and 30.
    for (int i = 0; first + spacing * i < rngMax + spacing; ++i)
        arcs.radii.push_back(std::min(first + spacing * i, rngMax));
    return arcs;
}

// An edge of the fan that almost coincides with the aperture's edge takes the aperture's value, so
// the two meet exactly. Each end is decided separately.
void ArcEdges(const CTWFan& fan, double& start, double& end)
{
    start = std::fabs(fan.brgStart - fan.apStart) < SNAP_RAD ? fan.apStart : fan.brgStart;
    end = std::fabs(fan.brgEnd - fan.apEnd) < SNAP_RAD ? fan.apEnd : fan.brgEnd;
}

bool EdgeClearOfAperture(double edge, double aperture)
{
    return std::fabs(edge - aperture) > SNAP_RAD;
}

std::vector<double> Radials(const CTWFan& fan)
{
    std::vector<double> out;
    // The small slack keeps a radial that lies on the fan's edge when the division lands a hair
    // off a whole number. Edges at -65 and 65 degrees give k from -2 to 2, so -60 to 60.
    const int first = int(std::ceil(fan.brgStart / kRadialStep - 1e-9));
    const int last = int(std::floor(fan.brgEnd / kRadialStep + 1e-9));
    for (int k = first; k <= last; ++k) {
        const double b = k * kRadialStep;
        // A radial lying on an aperture edge is left out.
        if (EdgeClearOfAperture(b, fan.apStart) && EdgeClearOfAperture(b, fan.apEnd))
            out.push_back(b);
    }
    return out;
}

// Rounding is done before printing and sends halves away from zero, so 2.5 degrees reads 3.
std::string BearingLabel(double brg, bool reverse)
{
    double deg = brg * ML::r2d;
    if (reverse)
        deg = -deg;
    char text[32];
    // Adding 0 turns a negative zero into "0".
    std::snprintf(text, sizeof text, "%1.0lf\u00b0", std::round(deg) + 0.0);
    return text;
}

// Each strip is an unbroken run of points in the head's frame, x ahead. A zero gate, a beam
// without a finite bearing or a range that is not finite ends the run. The input is not const
// because end ranges can be written back.
void GateStrips(GateInput& in, std::vector<Strip>& starts, std::vector<Strip>& ends)
{
    starts.clear();
    ends.clear();
    Strip cur;
    auto flush = [&cur](std::vector<Strip>& out) {
        if (!cur.empty())
            out.push_back(std::move(cur));
        // A moved-from vector has no guaranteed content, so it is cleared before the next run is
        // gathered.
        cur.clear();
    };
    // The bearing of beam i, or false when the table has none for it.
    auto bearing = [&in](int i, double& b) {
        if (!in.brg || i >= in.nBrg)
            return false;
        b = in.brg[i];
        return std::isfinite(b);
    };
    for (int i = 0; in.start && i < in.nGate; ++i) {
        double b;
        if (in.start[i] == 0 || !bearing(i, b)) {
            flush(starts);
            continue;
        }
        // When profiling, the range comes from the metre array and start[i] serves only as the
        // flag that a gate exists. Otherwise start[i] is a count scaled by q.
        const double r = in.profiling ? (in.startM ? in.startM[i] : 0.0) : in.start[i] * in.q;
        if (!std::isfinite(r)) {
            flush(starts);
            continue;
        }
        // A start outside these limits adds no point but does not end the strip, so its neighbours
        // on both sides stay joined. The end gates below break instead.
        if (in.minGate < r && r < in.endRng)
            cur.emplace_back(r * std::cos(b), r * std::sin(b), 0.0);
    }
    // Both loops share cur, so the last start strip must be stored before the end gates begin.
    flush(starts);
    for (int i = 0; in.end && i < in.nGate; ++i) {
        double b;
        if (in.end[i] == 0 || !bearing(i, b)) {
            flush(ends);
            continue;
        }
        const double r = in.profiling ? (in.endM ? in.endM[i] : 0.0) : in.end[i] * in.q;
        if (!std::isfinite(r)) {
            flush(ends);
            continue;
        }
        if (r > in.endRng) {
            // The caller's array is limited to the end range here. On a later call with the same
            // end range the value compares equal and breaks the strip below.
            if (in.profiling && in.endM)
                in.endM[i] = in.endRng;
            flush(ends);
            continue;
        }
        if (r == in.endRng || r <= kGateEndMin) {
            flush(ends);
            continue;
        }
        cur.emplace_back(r * std::cos(b), r * std::sin(b), 0.0);
    }
    flush(ends);
}

bool TargetPoint(int lineMilli, unsigned beamMilli, double tgtRlm, const double* brg, int nBrg, double& range,
                 double& bearing)
{
    const unsigned beam = beamMilli / 1000u;
    if (!brg || nBrg <= 0 || beam >= unsigned(nBrg))
        return false;
    range = tgtRlm * double(unsigned(lineMilli)) / 1000.0;
    bearing = brg[beam];
    return std::isfinite(range) && std::isfinite(bearing);
}

void HandleBearings(const CTWFan& fan, bool mirrored, double& start, double& end, double& centre)
{
    if (mirrored) {
        start = -fan.hStart;
        end = -fan.hEnd;
        // Taken from the negated ends, not from hCentre.
        centre = (start + end) / 2.0;
        return;
    }
    start = fan.hStart;
    end = fan.hEnd;
    centre = fan.hCentre;
}

// The pixel argument is the world size of one pixel. With rngMax 50 and pixel 0.1 the ring runs
// from 51.6 to 53.2. Where handles coincide, start wins over end, and end over centre.
int HitHandle(const CTWFan& fan, bool mirrored, double range, double bearing, double pixel)
{
    if (range < fan.rngMax + kHandleNearPx * pixel || range > fan.rngMax + kHandleFarPx * pixel)
        return HIT_NONE;
    double s, e, c;
    HandleBearings(fan, mirrored, s, e, c);
    if (std::fabs(bearing - s) <= kHandleBrg)
        return HIT_START;
    if (std::fabs(bearing - e) <= kHandleBrg)
        return HIT_END;
    if (std::fabs(bearing - c) <= kHandleBrg)
        return HIT_CENTRE;
    return HIT_NONE;
}

bool DragHandle(CTWFan& f, double b)
{
    if (f.grabCentre) {
        const double h = std::fabs(f.hEnd - f.hStart) / 2.0;
        // The inner min keeps the lower limit from passing the upper one when the aperture is
        // wider than the fan, since std::clamp requires ordered limits.
        const double c = std::clamp(b, std::min(f.brgStart + h, f.brgEnd - h), f.brgEnd - h);
        // Both ends shift by the same amount, so the width is kept. hCentre must be updated last
        // because both shifts are measured from its old value.
        f.hStart += c - f.hCentre;
        f.hEnd += c - f.hCentre;
        f.hCentre = c;
        return true;
    }
    if (!f.grabStart && !f.grabEnd)
        return false;
    double& held = f.grabStart ? f.hStart : f.hEnd;
    double& other = f.grabStart ? f.hEnd : f.hStart;
    if (f.grabBoth) {
        // m is the room to the nearer fan edge, so the opposite handle stays inside too. With a
        // centre of 10 and edges at -65 and 65 degrees, m is 55 and b is held between -45 and 65.
        const double m = std::min(std::fabs(f.brgEnd - f.hCentre), std::fabs(f.brgStart - f.hCentre));
        b = std::clamp(b, f.hCentre - m, f.hCentre + m);
        const double moved = b - held;
        held = b;
        other -= moved;
        return true;
    }
    // A single handle moves alone and may pass the other, so hStart can end up greater than hEnd.
    // The centre follows the midpoint.
    held = std::clamp(b, f.brgStart, f.brgEnd);
    f.hCentre = (f.hStart + f.hEnd) / 2.0;
    return true;
}

void ReleaseHandles(CTWFan& f)
{
    // An aperture closed to nothing springs back to the full fan.
    if (f.hStart == f.hEnd) {
        f.hStart = f.brgStart;
        f.hEnd = f.brgEnd;
        f.hCentre = (f.hStart + f.hEnd) / 2.0;
    }
}

// A positive d widens each side and a negative one narrows it. Handles that have crossed are put
// in order, but a refused step leaves the fan as it was.
bool StepAperture(CTWFan& f, double d)
{
    const double s = std::clamp(std::min(f.hStart, f.hEnd) - d, f.brgStart, f.brgEnd);
    const double e = std::clamp(std::max(f.hStart, f.hEnd) + d, f.brgStart, f.brgEnd);
    // Narrowing past a closed aperture would turn it inside out.
    if (!(s < e))
        return false;
    f.hStart = s;
    f.hEnd = e;
    // Recomputed because the limits may act on one side only: 40 to 60 widened by 10 in a fan
    // ending at 65 becomes 30 to 65, with its centre at 47.5.
    f.hCentre = (s + e) / 2.0;
    return true;
}

void XYToRangeBearing(const CTWFan& fan, const Mirrors& m, bool mirror, const CV3& p, double& range, double& brg)
{
    const double dx = p.x - fan.x;
    const double dy = (m.rotateDisplay ? -p.y : p.y) - fan.y;
    range = std::hypot(dx, dy);
    double b = dx == 0.0 ? (dy < 0.0 ? -ML::pi_2 : ML::pi_2) : std::atan2(dy, dx);
    b -= fan.rot;
    if (m.rotateDisplay)
        b -= 2.0 * (ML::pi_2 - fan.rot);
    if (mirror && (m.profiling || m.invertDisplay))
        b = -b;
    // Subtracting rot can leave the half-turn range: with rot at 90, a direction of -135 degrees
    // gives -225, which wraps to 135.
    brg = Wrap(b);
}

CV3 RangeBearingToXY(const CTWFan& fan, const Mirrors& m, bool mirror, double range, double brg)
{
    double a = m.invertDisplay && mirror ? -brg : brg;
    a += fan.rot;
    if (m.rotateDisplay)
        a += 2.0 * (ML::pi_2 - fan.rot);
    const double s = range * std::sin(a);
    return CV3(fan.x + range * std::cos(a), fan.y + (m.rotateDisplay ? -s : s), 0.0);
}

CV3 HeadPoint(const CTWFan& fan, const Mirrors& m, bool mirror, const CV3& p)
{
    // Starts as a picture point and ends in the head's own frame, y ahead and x to starboard.
    // Range 10 at bearing 30 degrees becomes (-5, 8.66).
    double range = 0.0, brg = 0.0;
    XYToRangeBearing(fan, m, mirror, p, range, brg);
    // Bearings grow to port.
    return CV3(-range * std::sin(brg), range * std::cos(brg), 0.0);
}

// Pixel y grows downwards, so the top margin maps to view.y2 and the bottom to view.y1. Pixels in
// the margins are extrapolated, not clamped, and an area of no size yields the view's edge.
CV3 PixelToWorld(const CAoi& view, int clientRight, int clientBottom, double px, double py)
{
    const double w = clientRight - MARGIN_LEFT;
    const double h = clientBottom - MARGIN_BOTTOM - MARGIN_TOP;
    const double x = w != 0.0 ? view.x1 + (px - MARGIN_LEFT) / w * (view.x2 - view.x1) : view.x1;
    const double y = h != 0.0 ? view.y2 + (py - MARGIN_TOP) / h * (view.y1 - view.y2) : view.y2;
    return CV3(x, y, 0.0);
}

// Applies the same margins as PixelToWorld in the other direction, rounding to the nearest pixel,
// so a round trip can shift a point by up to half a pixel.
CPoint WorldToPixel(const CAoi& view, int clientRight, int clientBottom, const CV3& p)
{
    const double w = clientRight - MARGIN_LEFT;
    const double h = clientBottom - MARGIN_BOTTOM - MARGIN_TOP;
    const double x = view.x2 != view.x1 ? MARGIN_LEFT + (p.x - view.x1) / (view.x2 - view.x1) * w : MARGIN_LEFT;
    const double y = view.y1 != view.y2 ? MARGIN_TOP + (p.y - view.y2) / (view.y1 - view.y2) * h : MARGIN_TOP;
    return CPoint(int(std::lround(x)), int(std::lround(y)));
}

double PixelSize(const CAoi& view, int clientHeight)
{
    return clientHeight > 0 ? view.height / clientHeight : 1.0;
}

double ZoomStep(double mag, bool in)
{
    return std::clamp(in ? mag * MAG_STEP : mag / MAG_STEP, MAG_MIN, MAG_MAX);
}

double WheelZoom(double mag, int delta)
{
    // One notch of 120 gives a factor of 1.25, and a single delta of 240 gives 1.5, not 1.25
    // squared. Dividing for negative deltas lets an equal step back undo a step forward, unless a
    // limit was hit.
    const double f = 1.0 + std::fabs(delta * 0.25 / 120.0);
    return std::clamp(delta < 0 ? mag / f : mag * f, MAG_MIN, MAG_MAX);
}

AzWindow AcousticZoomWindow(double range, double bearing, double d)
{
    const double x = range * std::cos(bearing), y = range * std::sin(bearing);
    CAoi sq(x - d, y - d, x + d, y + d);
    AzWindow w;
    w.minRng = sq.MinRng();
    w.maxRng = sq.MaxRng();
    w.upperBrg = -sq.MinBrg(ML::pi_2);
    w.lowerBrg = -sq.MaxBrg(ML::pi_2);
    // The square reaches behind the head, so the window opens to the whole front half.
    if (x - d < 0.0) {
        w.upperBrg = ML::pi_2;
        w.lowerBrg = -ML::pi_2;
    }
    // When the square straddles the axis its nearest point is on the front face, not at a corner.
    // At range 10 dead ahead with d = 2, the corners are 8.25 away but the face is 8.
    if (w.upperBrg > 0.0 && w.lowerBrg < 0.0 && x - d < w.minRng)
        w.minRng = x - d;
    return w;
}

// Finds the first power of two not below k, then halves it. 3000 lines give k = 6, p = 8 and a
// result of 4; short spans give 1. The loop's limit of 32 keeps the result within 16.
int AzDecimation(int startLine, int endLine)
{
    const int k = std::max(1, (endLine - startLine) / kAzLinesPerStep);
    int p = 1;
    while (p < k && p < 2 * kAzMaxDecimation)
        p *= 2;
    return std::clamp(p / 2, 1, kAzMaxDecimation);
}

// Expects bearings that fall as the index rises. The last beam above upper and the first below
// lower are found, then moved outwards by the margin; if none is found, that end of the table
// stands.
void AzBeams(const double* brg, int n, double upper, double lower, int& startBeam, int& endBeam)
{
    startBeam = 0;
    endBeam = std::max(n - 1, 0);
    if (!brg || n <= 0)
        return;
    for (int i = n - 1; i >= 0; --i) {
        if (brg[i] > upper) {
            startBeam = std::max(i - kAzMargin, 0);
            break;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (brg[i] < lower) {
            endBeam = std::min(i + kAzMargin, n - 1);
            break;
        }
    }
}

// Turns an angle counted anticlockwise from the x axis into one counted clockwise from up, above
// -180 and up to 180: 0 gives 90, and 180 gives -90. The 720 keeps fmod's argument positive for
// ordinary angles.
double CompassBearing(double angleDeg)
{
    double c = std::fmod(720.0 - angleDeg + 90.0, 360.0);
    if (c > 180.0)
        c -= 360.0;
    return c;
}

double LineAngle(const CV3& p1, const CV3& p2)
{
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    // Coincident points also land here and give 90, where atan2 would give 0.
    if (dx == 0.0)
        return dy < 0.0 ? -90.0 : 90.0;
    return std::atan2(dy, dx) * ML::r2d;
}

double DistanceToMarker(const CV3& p, const CV3& c, double len)
{
    const double half = std::fabs(len) / 2.0;
    // The marker is a horizontal segment, so the nearest point is p.x limited to its ends. The
    // fabs above keeps those limits in order for a negative length.
    const double nx = std::clamp(p.x, c.x - half, c.x + half);
    return std::hypot(p.x - nx, p.y - c.y);
}

std::vector<CV3> ZoneOutline(const CV3 (&c)[4], double R)
{
    // The corners arrive as two diagonal pairs, so the return below reorders them to walk round
    // the outline without crossing.
    enum { NEAR_LEFT, FAR_RIGHT, NEAR_RIGHT, FAR_LEFT };
    for (const CV3& p : c)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return {};
    auto nearCorner = [R](const CV3& p) { return CV3(std::max(p.x, -R), std::max(p.y, 0.0), 0.0); };
    auto farCorner = [R](const CV3& p) { return CV3(p.x, std::min(p.y, R), 0.0); };
    return {nearCorner(c[NEAR_LEFT]), nearCorner(c[NEAR_RIGHT]), farCorner(c[FAR_RIGHT]), farCorner(c[FAR_LEFT])};
}

std::vector<CV3> PipeGateOutline(const CV3* v, int n, int count)
{
    const int k = std::clamp(count, 0, n);
    std::vector<CV3> loop;
    bool spread = false;
    for (int i = 0; i < k; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
            return {};
        // Stays false when every vertex equals the first, including a single vertex; such a loop
        // encloses nothing and is returned empty.
        spread = spread || v[i].x != v[0].x || v[i].y != v[0].y;
        loop.emplace_back(v[i].x, v[i].y, 0.0);
    }
    if (!spread)
        loop.clear();
    return loop;
}

} // namespace TwGeom
