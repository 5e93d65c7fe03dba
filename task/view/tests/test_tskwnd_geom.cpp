// The sonar image window's geometry without a window: fan outlines, overlap of fans, gate strips and
// target points (with broken input from heads and log files), grid, handles, transforms, zoom steps, the
// engine's zones and pipe gate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/base/OruMode.h"
#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/Sector.h"
#include "task/view/TskWndGeom.h"

using namespace TwGeom;

namespace {

// Tolerance for results that went through trigonometry, in metres or radians. Values copied,
// clamped or picked from a few constants are compared more tightly elsewhere.
constexpr double kEps = 1e-9;
// Multiplying by this turns degrees into radians, so 60 * D reads as sixty degrees. The bearings
// in a CTWFan are in radians.
constexpr double D = ML::d2r;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A fan symmetric about its centre line: bearing limits, aperture and handles start out on the
// same two edges. Tests that need them to differ overwrite the fields afterwards. The angles are
// radians, and rot is the world direction of the centre line, so pi/2 points up the y axis.
CTWFan Fan(double x, double y, double rot, double half, double rngMax, double rngMin = 0.0)
{
    CTWFan f;
    f.x = x;
    f.y = y;
    f.rot = rot;
    f.brgStart = f.apStart = f.hStart = -half;
    f.brgEnd = f.apEnd = f.hEnd = half;
    f.hCentre = 0.0;
    f.rngMin = rngMin;
    f.rngMax = rngMax;
    return f;
}

// A pose at (x, y, z) whose x axis is (ax, 0, az) and whose y axis is the world's y.
CMat Pose(double x, double y, double z, double ax = 1.0, double az = 0.0)
{
    CMat m;
    m.Ident();
    m.m[0][0] = ax;
    m.m[2][0] = az;
    // The z axis is x cross y, (-az, 0, ax), which keeps the frame right-handed. The matrix is a
    // pure rotation only while ax * ax + az * az is 1, as with the defaults, cos and sin of 0.3,
    // and (0, -1).
    m.m[0][2] = -az;
    m.m[2][2] = ax;
    m.SetOrg(CV3(x, y, z));
    return m;
}

} // namespace

TEST(TskWndGeom, FanPoseForImagingProfilingAndNoNode)
{
    const CMat level = Pose(1.0, 2.0, 3.0);
    const CMat tilted = Pose(1.0, 2.0, 3.0, std::cos(0.3), std::sin(0.3));
    // Here -R20 is 1 and the expected rotation is -pi/2, so the x axis' angle counts as 0 when R00
    // is zero, where atan2(1, 0) would have given pi/2.
    const CMat upright = Pose(0.5, 0.0, 2.0, 0.0, -1.0); // x axis straight down: R00 is 0
    struct Case {
        const char* what;
        OruMode mode;
        const CMat* pose;
        bool rotate90;
        double x, y, rot;
    };
    const Case cases[] = {
        {"imaging: the node's x and y, inverse heading + pi", OruMode::kImaging, &level, false, 1.0, 2.0, ML::pi},
        {"imaging turned 90 degrees", OruMode::kImaging, &level, true, 1.0, 2.0, ML::pi + ML::pi_2},
        {"profiling: x and -z, the x axis' angle in x-z less pi/2", OruMode::kProfiling, &tilted, false, 1.0, -3.0,
         -0.3 - ML::pi_2},
        {"Q51 as profiling", OruMode::kQ51, &level, false, 1.0, -3.0, -ML::pi_2},
        {"profiling with R00 zero and -R20 positive", OruMode::kProfiling, &upright, false, 0.5, -2.0, -ML::pi_2},
        {"no node: the fan points up from the origin", OruMode::kImaging, nullptr, false, 0.0, 0.0, ML::pi_2},
        {"no node in profiling", OruMode::kProfiling, nullptr, false, 0.0, 0.0, ML::pi_2},
    };
    for (const Case& c : cases) {
        FanInput in;
        in.mode = c.mode;
        // The flag and the pointer are set together, so the cases without a node also pass a null
        // pose and FanPose has to decide on the flag before reading it.
        in.hasNode = c.pose != nullptr;
        in.pose = c.pose;
        in.rotate90 = c.rotate90;
        CTWFan f;
        FanPose(in, f);
        EXPECT_NEAR(f.x, c.x, kEps) << c.what;
        EXPECT_NEAR(f.y, c.y, kEps) << c.what;
        // Compared through Wrap because FanPose may return an angle a whole turn away from the one
        // listed, such as 3pi/2 for -pi/2, and both mean the same direction.
        EXPECT_NEAR(Wrap(f.rot - c.rot), 0.0, kEps) << c.what;
    }
}

TEST(TskWndGeom, FanExtentsFromTheImageOrFromTheTaskPingWithoutOne)
{
    // The table runs from the largest bearing to the smallest, so the fan's aperture start has to
    // come from the last entry, -45 degrees, and its end from the first, 50.
    const double table[] = {50 * D, 10 * D, -45 * D};
    struct Case {
        const char* what;
        OruMode mode;
        bool image, dataDriven;
        double rngMin, rngMax, brgStart, brgEnd, apStart, apEnd;
    };
    // The handles sit at -20..30 degrees; profiling without a data-driven aperture shows them.
    const Case cases[] = {
        {"image: lines x metres per line, half the ping's aperture, the table's ends", OruMode::kImaging, true, false,
         0.5, 40.0, -65 * D, 65 * D, -45 * D, 50 * D},
        {"profiling image: the aperture is the handles'", OruMode::kProfiling, true, false, 0.5, 40.0, -65 * D, 65 * D,
         -20 * D, 30 * D},
        {"profiling image with a data-driven aperture: the table's", OruMode::kProfiling, true, true, 0.5, 40.0,
         -65 * D, 65 * D, -45 * D, 50 * D},
        {"no image: the task ping's ranges, the slot's apertures in order", OruMode::kImaging, false, false, 2.0, 30.0,
         -60 * D, 60 * D, -40 * D, 25 * D},
    };
    for (const Case& c : cases) {
        FanInput in;
        in.mode = c.mode;
        in.hasImage = c.image;
        in.dataDriven = c.dataDriven;
        in.rlm = 0.1;
        in.startLine = 5;
        in.endLine = 400;
        // The apertures and beamforming angles of the input are plain degrees, unlike the bearing
        // table, which is in radians. Half of 130 gives the 65 degree limits with an image, half
        // of 120 the 60 degree limits without one.
        in.pingAperture = 130.0;
        in.brg = table;
        in.nBrg = 3;
        in.startRngM = 2.0;
        in.endRngM = 30.0;
        in.fullAperture = 120.0;
        // Start is larger than end on purpose of the case: the fan must still come out with the
        // smaller angle first, -40 to 25 degrees.
        in.bfStartAng = 25.0;
        in.bfEndAng = -40.0;
        CTWFan f;
        // FanExtents reads the handles from the fan it fills, so they must be set before the call.
        // They are in reverse order here and the profiling aperture is still expected as -20 to 30
        // degrees.
        f.hStart = 30 * D;
        f.hEnd = -20 * D;
        FanExtents(in, f);
        EXPECT_NEAR(f.rngMin, c.rngMin, kEps) << c.what;
        EXPECT_NEAR(f.rngMax, c.rngMax, kEps) << c.what;
        EXPECT_NEAR(f.brgStart, c.brgStart, kEps) << c.what;
        EXPECT_NEAR(f.brgEnd, c.brgEnd, kEps) << c.what;
        EXPECT_NEAR(f.apStart, c.apStart, kEps) << c.what;
        EXPECT_NEAR(f.apEnd, c.apEnd, kEps) << c.what;
    }
}

TEST(TskWndGeom, ViewAreaHoldsTheApexOrTheInnerCornersAndTheOuterArc)
{
    CAoi view;
    AddFanToView(Fan(0, 0, ML::pi_2, 60 * D, 10.0), view);
    view.CalcCentre();
    // The widest points are the outer corners, 10 * sin(60) = 8.66 m to each side, while the
    // bottom of the box is the apex because the fan starts at range 0.
    EXPECT_NEAR(view.x1, -10 * std::sin(60 * D), kEps);
    EXPECT_NEAR(view.x2, 10 * std::sin(60 * D), kEps);
    EXPECT_NEAR(view.y1, 0.0, kEps);
    EXPECT_NEAR(view.y2, 10.0, kEps); // the arc point straight ahead is one of the 11

    // A fan starting at 8 m away from the origin: its near edge is the inner corners' chord.
    CAoi only;
    // The box starts as the single point (100, 200) and only grows. The fan's top is at y = 110,
    // so the starting point cannot hide a wrong lower edge: 106.93 is expected, and including the
    // apex would pull it down to 100.
    only.x1 = only.x2 = 100.0;
    only.y1 = only.y2 = 200.0;
    AddFanToView(Fan(100, 100, ML::pi_2, 30 * D, 10.0, 8.0), only);
    EXPECT_NEAR(only.y1, 100.0 + 8.0 * std::cos(30 * D), kEps);
    EXPECT_NEAR(only.x1, 100.0 - 10.0 * std::sin(30 * D), kEps);
}

// The fill of a fan is triangulated for the rasteriser's sake; it must still be exactly the sector:
// every triangle turning the way the arc turns, the areas adding up to the sector's, each outline
// edge used once and each inner edge twice (so nothing is drawn twice or left out).
TEST(TskWndGeom, SectorTrianglesCoverTheFanExactlyOnce)
{
    // The number of points counts those on the arc, without the apex. The sign of the span gives
    // the turning direction.
    struct Case {
        int points;
        double spanDeg;
    };
    // Two points are the smallest sector, a single triangle. The negative span turns clockwise,
    // and spans beyond 180 degrees make the outline concave at the apex, where a chord between
    // distant arc points can run outside the sector.
    for (const Case c :
         {Case{2, 30}, Case{3, 130}, Case{101, 130}, Case{101, -130}, Case{101, 200}, Case{101, 359}, Case{7, 359}}) {
        SCOPED_TRACE(testing::Message() << c.points << " points over " << c.spanDeg << " degrees");
        // Vertex 0 is the apex and the arc points are 1 to c.points, the same numbering the
        // triangle indices use.
        std::vector<CV3> p{CV3()};
        for (int i = 0; i < c.points; ++i) {
            // The division needs at least two arc points, so the one-point call is checked
            // separately after the loop.
            const double b = -0.3 + c.spanDeg * D * i / (c.points - 1);
            p.emplace_back(7.0 * std::cos(b), 7.0 * std::sin(b), 0.0);
        }
        // Signed area, positive when a, b, e turn anticlockwise. The sign is what reveals a
        // triangle wound the wrong way.
        auto area = [&p](int a, int b, int e) {
            return 0.5 * ((p[b].x - p[a].x) * (p[e].y - p[a].y) - (p[e].x - p[a].x) * (p[b].y - p[a].y));
        };
        // The reference is the area of the polygon through the arc points, not of the true
        // circular sector: with 7 points over 359 degrees the chords cut off a visible part. It is
        // negative for a clockwise span.
        double sector = 0.0;
        for (int i = 1; i < c.points; ++i)
            sector += area(0, i, i + 1);

        const std::vector<int> tris = Sector::Triangles(c.points, c.spanDeg * D);
        // A polygon of n + 1 vertices, the apex and n arc points, splits into n - 1 triangles: 101
        // points give 100 triangles and 300 indices.
        ASSERT_EQ(tris.size(), size_t(c.points - 1) * 3);
        double sum = 0.0;
        // Counts how often each edge is used, indexed by smaller and larger vertex number, so only
        // the upper half of the table is filled.
        std::vector<std::vector<int>> uses(p.size(), std::vector<int>(p.size(), 0));
        for (size_t t = 0; t < tris.size(); t += 3) {
            const int a = tris[t], b = tris[t + 1], e = tris[t + 2];
            // Must stop the test before the indices are used, because the area function and the
            // edge table read their vectors without bounds checks.
            ASSERT_TRUE(a >= 0 && b >= 0 && e >= 0 && a <= c.points && b <= c.points && e <= c.points);
            const double at = area(a, b, e);
            // The product is positive only if the triangle turns the same way as the whole sector,
            // whichever way that is. A triangle of zero area fails too.
            EXPECT_GT(at * sector, 0.0) << "triangle " << t / 3;
            sum += at;
            // Two neighbouring triangles walk their shared edge in opposite directions. Ordering
            // the ends makes both land in the same counter.
            for (auto [u, v] : {std::pair{a, b}, std::pair{b, e}, std::pair{e, a}})
                ++uses[size_t(std::min(u, v))][size_t(std::max(u, v))];
        }
        // The tolerance scales with the area, since the sum collects rounding from up to 100
        // triangles.
        EXPECT_NEAR(sum, sector, 1e-9 * std::fabs(sector));
        for (int u = 0; u <= c.points; ++u)
            for (int v = u + 1; v <= c.points; ++v) {
                // The outline is the two straight sides, from the apex to the first and to the
                // last arc point, plus the chords between consecutive arc points. Any other edge
                // is a diagonal: either unused or shared by exactly two triangles.
                const bool outline = (u == 0 && (v == 1 || v == c.points)) || v == u + 1;
                const int n = uses[size_t(u)][size_t(v)];
                if (outline)
                    EXPECT_EQ(n, 1) << u << "-" << v;
                else
                    EXPECT_TRUE(n == 0 || n == 2) << u << "-" << v << " used " << n << " times";
            }
    }
    // One arc point encloses nothing, and a span that is not a number must yield no triangles
    // instead of arbitrary ones.
    EXPECT_TRUE(Sector::Triangles(1, 1.0).empty());
    EXPECT_TRUE(Sector::Triangles(101, kNaN).empty());
}

TEST(TskWndGeom, ViewScaleAndTextSizesByModeSlotsHandlesAndCapture)
{
    struct Case {
        OruMode mode;
        int slots;
        bool handles, rot90, capture;
        double h, scale, text, label;
    };
    // The rows also fix which rule wins: the Q51 row has handles on and still gets the profiling
    // sizes, and two slots give the same. In the capture row the factor 2 doubles the text from 20
    // to 40 and the label from 25 to 50, while the margin shrinks from 0.15 to 0.075.
    const Case cases[] = {
        {OruMode::kProfiling, 1, false, false, false, 1.0, 1.2, 16, 16},
        {OruMode::kQ51, 1, true, false, false, 1.0, 1.2, 16, 16},
        {OruMode::kImaging, 2, false, false, false, 1.0, 1.2, 16, 16},
        {OruMode::kImaging, 1, true, false, false, 1.0, 1.15, 20, 25},
        {OruMode::kImaging, 1, false, true, false, 1.0, 1.15, 20, 25},
        {OruMode::kImaging, 1, false, false, true, 2.0, 1.075, 40, 50},
        {OruMode::kImaging, 1, false, false, false, 1.0, 1.02, 20, 25},
    };
    for (const Case& c : cases) {
        const ViewScale v = ChooseViewScale(c.mode, c.slots, c.handles, c.rot90, c.capture, c.h);
        EXPECT_DOUBLE_EQ(v.scale, c.scale) << int(c.mode) << " " << c.slots;
        EXPECT_DOUBLE_EQ(v.textSize, c.text) << int(c.mode) << " " << c.slots;
        EXPECT_DOUBLE_EQ(v.labelSize, c.label) << int(c.mode) << " " << c.slots;
    }
}

TEST(TskWndGeom, AspectStretchesTheViewToTheWindowAboutItsCentre)
{
    // The window's ratio is 1 and the view's is 2, so the height grows from 2 to 4 about y = 1.
    // The view then covers y from -1 to 3 and nothing that was visible is cut off.
    CAoi wide(-2, 0, 2, 2); // 4 x 2 into a square window: twice as high
    FitAspect(wide, 500, 500);
    EXPECT_NEAR(wide.height, 4.0, kEps);
    EXPECT_NEAR(wide.width, 4.0, kEps);
    EXPECT_NEAR(wide.cy, 1.0, kEps);
    // The window is twice as wide as high, so the height of 3 is kept and the width becomes 3 * 2
    // = 6.
    CAoi tall(0, 0, 1, 3); // 1 x 3 into 800 x 400: 6 wide
    FitAspect(tall, 800, 400);
    EXPECT_NEAR(tall.width, 6.0, kEps);
    EXPECT_NEAR(tall.height, 3.0, kEps);
    // Width and height are both zero, so a plain ratio of the two would be 0 / 0 and put NaN into
    // the view.
    CAoi flat(0, 0, 0, 0); // nothing to stretch, nothing broken
    FitAspect(flat, 800, 400);
    EXPECT_TRUE(std::isfinite(flat.width) && std::isfinite(flat.height));
}

TEST(TskWndGeom, FansAreTransparentOnlyWhereTheyOverlap)
{
    const double R = 10.0;
    struct Case {
        const char* what;
        CTWFan a, b;
        bool upsideDown;
        float t;
    };
    // The numbers place each pair just to one side of a rule. Apexes 21 m apart exceed 2R = 20,
    // while 19 m leaves the tips overlapping between x = 9 and 10. Side by side, each fan reaches
    // 10 * sin(20) = 3.42 m sideways, so 8 m keeps them apart. The narrow crossing pair meets near
    // (0, 5), which only a test of edge against edge can find.
    const Case cases[] = {
        {"apexes more than 2R apart, pointing at each other", Fan(0, 0, 0, 60 * D, R), Fan(21, 0, ML::pi, 60 * D, R),
         false, 0.0f},
        {"apexes 2R apart, fans meeting at their tips", Fan(0, 0, 0, 60 * D, R), Fan(19, 0, ML::pi, 60 * D, R), false,
         0.5f},
        {"the same apex, half-turned fans", Fan(0, 0, ML::pi_2, 60 * D, R), Fan(0, 0, ML::pi_2 + 1.0, 60 * D, R), false,
         0.5f},
        {"side by side, pointing the same way, apart", Fan(0, 0, ML::pi_2, 20 * D, R), Fan(8, 0, ML::pi_2, 20 * D, R),
         false, 0.0f},
        {"back to back", Fan(0, 0, 0, 60 * D, R), Fan(-1, 0, ML::pi, 60 * D, R), false, 0.0f},
        {"back to back, upside down: each turned onto the other", Fan(0, 0, 0, 60 * D, R),
         Fan(-1, 0, ML::pi, 60 * D, R), true, 0.5f},
        {"crossing edges only: the apex of neither lies in the other", Fan(0, 0, ML::pi_2, 5 * D, R),
         Fan(-5, 5, 0, 5 * D, R), false, 0.5f},
    };
    for (const Case& c : cases) {
        // An exact comparison works because the result is one of two constants, 0 or 0.5, both
        // exactly representable as float.
        EXPECT_EQ(TransparencyOf({c.a, c.b}, R, c.upsideDown), c.t) << c.what;
        // The fans are tested against each other in pairs, so the answer must not depend on which
        // one comes first.
        EXPECT_EQ(TransparencyOf({c.b, c.a}, R, c.upsideDown), c.t) << c.what << " (other order)";
    }
    // A single fan has nothing to overlap with and stays opaque.
    EXPECT_EQ(TransparencyOf({Fan(0, 0, 0, 60 * D, R)}, R, false), 0.0f);
}

TEST(TskWndGeom, PointInsideAFanExcludesTheApexTheEdgesAndBeyondTheRange)
{
    const CTWFan f = Fan(1, 1, ML::pi_2, 30 * D, 10.0);
    EXPECT_FALSE(InsideFan(CV3(1, 1, 0), f, 10.0, false)); // the apex
    EXPECT_TRUE(InsideFan(CV3(1, 6, 0), f, 10.0, false));
    EXPECT_FALSE(InsideFan(CV3(1, 11.5, 0), f, 10.0, false)); // beyond R
    EXPECT_FALSE(InsideFan(CV3(1, -4, 0), f, 10.0, false));   // behind
    EXPECT_TRUE(InsideFan(CV3(1, -4, 0), f, 10.0, true));     // behind, upside down
    // 40 degrees off the centre line at 5 m: well within the range but 10 degrees outside the
    // edge, so only the angle can reject it.
    EXPECT_FALSE(InsideFan(CV3(1 - 5 * std::sin(40 * D), 1 + 5 * std::cos(40 * D), 0), f, 10.0, false));
    // A fan whose edges straddle the 0/2pi seam.
    const CTWFan seam = Fan(0, 0, 0.0, 30 * D, 10.0);
    // This point lies at -11.3 degrees, or 348.7 when counted from 0 to 360, and the next at
    // +11.3. Both are inside, so the angles must be compared relative to the centre line and not
    // as raw values.
    EXPECT_TRUE(InsideFan(CV3(5, -1, 0), seam, 10.0, false));
    EXPECT_TRUE(InsideFan(CV3(5, 1, 0), seam, 10.0, false));
    EXPECT_FALSE(InsideFan(CV3(-5, 0, 0), seam, 10.0, false));
}

TEST(TskWndGeom, GateStripsBreakAtMissingEntriesAndSkipWhatLiesOutsideTheRange)
{
    // Five beams straight ahead-ish; q = 0.1 m per target line; range 20 m; minimum gate 1 m.
    const double brg[] = {0.2, 0.1, 0.0, -0.1, -0.2};
    struct Case {
        const char* what;
        std::vector<int> start;
        int nBrg;
        std::vector<size_t> strips; // vertices per start strip
    };
    // A zero means the entry is missing and ends the strip. An entry outside the limits is only
    // left out: 10 * 0.1 is exactly the 1 m minimum and 200 * 0.1 exactly the 20 m range, so both
    // limits are exclusive, and the three remaining vertices stay in one strip.
    const Case cases[] = {
        {"all set: one strip", {50, 50, 50, 50, 50}, 5, {5}},
        {"a zero breaks the strip", {50, 50, 0, 50, 50}, 5, {2, 2}},
        {"at the minimum and at the range: not drawn, not broken", {10, 50, 200, 50, 50}, 5, {3}},
        {"beams beyond the bearing table are not drawn", {50, 50, 50, 50, 50}, 3, {3}},
        {"no bearing table: nothing", {50, 50, 50, 50, 50}, 0, {}},
    };
    for (const Case& c : cases) {
        GateInput in;
        // The case without a table passes a null pointer along with the zero count, so the count
        // has to be respected before the table is read.
        in.brg = c.nBrg ? brg : nullptr;
        in.nBrg = c.nBrg;
        in.start = c.start.data();
        in.nGate = int(c.start.size());
        in.q = 0.1;
        in.minGate = 1.0;
        in.endRng = 20.0;
        std::vector<Strip> starts, ends;
        GateStrips(in, starts, ends);
        ASSERT_EQ(starts.size(), c.strips.size()) << c.what;
        for (size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(starts[i].size(), c.strips[i]) << c.what;
        // No end gates were given in the input, so that output must stay empty.
        EXPECT_TRUE(ends.empty());
    }
}

TEST(TskWndGeom, GateEndsStopAtTheRangeAndProfilingEndsBeyondItAreWrittenBack)
{
    const double brg[] = {0.2, 0.1, 0.0, -0.1, kNaN};
    // Unlike a start gate, an end gate beyond the range breaks its strip: beam 0 and beam 2 are
    // each left alone in a strip of one vertex, and the last two beams add none.
    const int end[] = {100, 300, 100, 3, 100}; // 10 m, 30 m (beyond 20), 10 m, 0.3 m (too near), NaN bearing
    GateInput in;
    in.brg = brg;
    in.nBrg = 5;
    in.end = end;
    in.nGate = 5;
    in.q = 0.1;
    in.endRng = 20.0;
    std::vector<Strip> starts, ends;
    GateStrips(in, starts, ends);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].size(), 1u);
    EXPECT_EQ(ends[1].size(), 1u);
    // Vertices are in the fan's own frame, range along the bearing: 100 lines * 0.1 m at 0.2 rad.
    EXPECT_NEAR(ends[0][0].x, 10 * std::cos(0.2), kEps);
    EXPECT_NEAR(ends[0][0].y, 10 * std::sin(0.2), kEps);

    // In profiling the end gate comes from this array in metres instead of from the target lines.
    // The array is writable because GateStrips corrects it in place.
    double endM[] = {10.0, 35.0, 20.0, 12.0, 12.0};
    in.profiling = true;
    in.endM = endM;
    // The same output vectors are passed again while they still hold two strips. The count of two
    // expected below shows that GateStrips replaces their contents and does not append.
    GateStrips(in, starts, ends);
    EXPECT_DOUBLE_EQ(endM[1], 20.0); // written back as the range
    ASSERT_EQ(ends.size(), 2u);      // 10 | (35 ends) | (20 ends) | 12 | (NaN bearing ends)
    EXPECT_EQ(ends[1].size(), 1u);
}

TEST(TskWndGeom, TargetPointsOutsideTheBearingTableOrNotFiniteAreNotDrawn)
{
    // The last entry exists but is not a number, so a check of the index alone would let beam 2
    // through.
    const double brg[] = {0.5, 0.0, kNaN};
    struct Case {
        int line;
        unsigned beam;
        bool drawn;
        double range, bearing;
    };
    const Case cases[] = {
        {5000, 1999, true, 1.0, 0.0}, // 1.999 is beam 1
        {5000, 0, true, 1.0, 0.5},
        {5000, 2999, false, 0, 0},                       // beam 2 has no finite bearing
        {5000, 3000, false, 0, 0},                       // beyond the table
        {5000, 4000000000u, false, 0, 0},                // far beyond
        {-1, 0, true, 0.2 * 4294967295.0 / 1000.0, 0.5}, // the line is read unsigned
    };
    for (const Case& c : cases) {
        // Preset to a value no case expects, so a call that reports success without writing its
        // outputs fails the checks below.
        double r = -1, b = -1;
        EXPECT_EQ(TargetPoint(c.line, c.beam, 0.2, brg, 3, r, b), c.drawn) << c.line << " " << c.beam;
        // The outputs are only looked at for a point that is drawn; for a rejected one their
        // values are left open.
        if (c.drawn) {
            // Looser than kEps because the unsigned reading of -1 gives a range of about 859 km.
            EXPECT_NEAR(r, c.range, 1e-6);
            EXPECT_EQ(b, c.bearing);
        }
    }
    double r, b;
    // Without a table, or with a line spacing that is not a number, there is no position to draw,
    // and the call must say so by its return value.
    EXPECT_FALSE(TargetPoint(5000, 0, 0.2, nullptr, 3, r, b));
    EXPECT_FALSE(TargetPoint(5000, 0, kNaN, brg, 3, r, b));
}

TEST(TskWndGeom, GridArcsRadialsAndLabels)
{
    // Arguments are the inner range, the outer range and the spacing. The arc of radius 0 is left
    // out, and 10, which is both a step and the outer range, appears once.
    Arcs a = GridArcs(0.0, 10.0, 2.5);
    EXPECT_EQ(a.radii, (std::vector<double>{2.5, 5.0, 7.5, 10.0}));
    // Steps count from the inner range, not from zero: 1, 3.5, 6, 8.5. The next would be 11, so
    // the outer range closes the list after a shorter gap.
    a = GridArcs(1.0, 10.0, 2.5);
    EXPECT_EQ(a.radii, (std::vector<double>{1.0, 3.5, 6.0, 8.5, 10.0}));
    a = GridArcs(0.0, 10.0, 0.0); // no spacing: the outer arc alone, never an endless loop
    EXPECT_EQ(a.radii, (std::vector<double>{10.0}));

    // Radials every 30 degrees, none within 0.55 degrees of an aperture line.
    CTWFan f = Fan(0, 0, ML::pi_2, 65 * D, 10.0);
    // Within the 65 degree limits the candidates are -60, -30, 0, 30 and 60. The one at -60 lies
    // 0.3 degrees from this aperture line and is dropped, which leaves four.
    f.apStart = -60.3 * D;
    f.apEnd = 45 * D;
    std::vector<double> r = Radials(f);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r.front(), -30 * D, kEps);
    EXPECT_NEAR(r.back(), 60 * D, kEps);

    double s, e;
    ArcEdges(f, s, e);
    EXPECT_DOUBLE_EQ(s, -65 * D); // 4.7 degrees from the aperture: its own edge
    // Now 0.4 degrees from the fan's edge, close enough for the arc to start at the aperture line
    // so that no sliver is left between them. The end stays at 65 because the aperture there is 20
    // degrees away.
    f.apStart = -64.6 * D;
    ArcEdges(f, s, e);
    EXPECT_DOUBLE_EQ(s, -64.6 * D); // snapped
    EXPECT_DOUBLE_EQ(e, 65 * D);

    // The flag negates the bearing shown. Zero has to come out without a sign, although negating
    // 0.0 gives -0.0, which would print as -0.
    EXPECT_EQ(BearingLabel(30 * D, true), "-30\u00b0");
    EXPECT_EQ(BearingLabel(-30 * D, true), "30\u00b0");
    EXPECT_EQ(BearingLabel(30 * D, false), "30\u00b0");
    EXPECT_EQ(BearingLabel(0.0, true), "0\u00b0");
}

TEST(TskWndGeom, HandlesAreHitBeyondTheArcWithinADegree)
{
    CTWFan f = Fan(0, 0, ML::pi_2, 60 * D, 20.0);
    f.hStart = -30 * D;
    f.hEnd = 10 * D;
    f.hCentre = -10 * D;
    // Handles have a fixed size on screen, so their band in metres follows the zoom: 0.8 m and 1.6
    // m beyond the arc are 16 and 32 pixels at this scale.
    const double px = 0.05; // metres per pixel: handles between 20.8 and 21.6 m
    struct Case {
        bool mirrored;
        double range, brgDeg;
        int hit;
    };
    // The angle tolerance is one degree: 0.5 and 0.9 off still hit, 1.5 off misses. In a mirrored
    // view the bearing is negated before the comparison, so +30 finds the start handle at -30.
    const Case cases[] = {
        {false, 21.0, -30.5, HIT_START}, {false, 21.0, 10.9, HIT_END},   {false, 21.0, -10.0, HIT_CENTRE},
        {false, 20.5, -30.0, HIT_NONE},  {false, 21.7, -30.0, HIT_NONE}, {false, 21.0, -28.5, HIT_NONE},
        {true, 21.0, 30.0, HIT_START},   {true, 21.0, -10.0, HIT_END},   {true, 21.0, 10.0, HIT_CENTRE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitHandle(f, c.mirrored, c.range, c.brgDeg * D, px), c.hit) << c.mirrored << " " << c.brgDeg;
}

TEST(TskWndGeom, DraggingHandlesStaysInTheFanAndShiftMirrorsAboutTheCentre)
{
    // Each drag below works on its own copy of this fan, with handles from -20 to 40 about a
    // centre of 10 and fan edges at 60 on both sides.
    CTWFan f = Fan(0, 0, ML::pi_2, 60 * D, 20.0);
    f.hStart = -20 * D;
    f.hEnd = 40 * D;
    f.hCentre = 10 * D;
    EXPECT_FALSE(DragHandle(f, 0.0)); // nothing held

    CTWFan start = f;
    // The grab flags choose what DragHandle moves. Moving one edge alone also recentres: (-60 +
    // 40) / 2 = -10.
    start.grabStart = true;
    EXPECT_TRUE(DragHandle(start, -80 * D));
    EXPECT_NEAR(start.hStart, -60 * D, kEps); // stops at the fan's start
    EXPECT_NEAR(start.hCentre, -10 * D, kEps);

    CTWFan both = f;
    // With both edges held the centre stays fixed and the distance is mirrored: 45 is 35 from the
    // centre at 10, so the start goes to 10 - 35 = -25.
    both.grabEnd = both.grabBoth = true;
    EXPECT_TRUE(DragHandle(both, 45 * D));
    EXPECT_NEAR(both.hEnd, 45 * D, kEps);
    EXPECT_NEAR(both.hStart, -25 * D, kEps); // the other way by as much
    EXPECT_NEAR(both.hCentre, 10 * D, kEps);
    // Continues from the state the previous drag left. From the centre at 10 the fan's edges are
    // 50 and 70 degrees away; the nearer one limits both sides, so the handles stop at 60 and -40
    // and stay symmetric.
    EXPECT_TRUE(DragHandle(both, 80 * D));
    EXPECT_NEAR(both.hEnd, 60 * D, kEps); // centre + the nearer fan edge's distance
    EXPECT_NEAR(both.hStart, -40 * D, kEps);

    CTWFan centre = f;
    centre.grabCentre = true;
    // Moving the centre keeps the opening of 60 degrees, so it stops where the leading edge
    // reaches the fan's edge, at 60 - 30 = 30.
    EXPECT_TRUE(DragHandle(centre, 50 * D));
    EXPECT_NEAR(centre.hCentre, 30 * D, kEps); // half-width 30: the centre stops 30 from the edge
    EXPECT_NEAR(centre.hStart, 0.0, kEps);
    EXPECT_NEAR(centre.hEnd, 60 * D, kEps);

    CTWFan closed = f;
    // An aperture of zero width would leave both handles on one spot, so releasing them there
    // opens the whole fan again and puts the centre back to 0.
    closed.hStart = closed.hEnd = 5 * D;
    ReleaseHandles(closed); // equal edges on release: the full fan
    EXPECT_NEAR(closed.hStart, -60 * D, kEps);
    EXPECT_NEAR(closed.hEnd, 60 * D, kEps);
    EXPECT_NEAR(closed.hCentre, 0.0, kEps);

    CTWFan keys = f;
    // The step is applied to each edge, so one degree opens the aperture by two in total.
    EXPECT_TRUE(StepAperture(keys, 1 * D));
    EXPECT_NEAR(keys.hStart, -21 * D, kEps);
    EXPECT_NEAR(keys.hEnd, 41 * D, kEps);
    // The return value tells the caller whether anything changed, and an aperture of zero width
    // has nothing left to close.
    keys.hStart = keys.hEnd = keys.hCentre = 0.0;
    EXPECT_FALSE(StepAperture(keys, -1 * D)); // closing a closed aperture changes nothing
}

TEST(TskWndGeom, WindowAndRangeBearingAreInversesWhereTheirMirrorsAgree)
{
    // A fixed seed, so a failure can be repeated with the same points.
    std::mt19937 rng(28);
    // The points spread in every direction around the apex, also behind it and outside the fan:
    // the conversions are not limited to what the fan shows.
    std::uniform_real_distribution<double> u(-30.0, 30.0);
    struct Case {
        const char* what;
        bool rotate, invert, profiling, mirror;
        double apexY;
    };
    // Only settings under which both conversions mirror alike belong here. Upside down needs the
    // apex on the x axis, and profiling needs the flip and the mirror request to agree; the test
    // that follows pins down what happens otherwise.
    const Case cases[] = {
        {"plain", false, false, false, true, 4.0},
        {"flipped", false, true, false, true, 4.0},
        {"flipped, no mirror asked", false, true, false, false, 4.0},
        {"upside down, apex on the x axis", true, false, false, true, 0.0},
        {"upside down and flipped, apex on the x axis", true, true, false, true, 0.0},
        {"profiling, flipped (as the view forces)", false, true, true, true, -3.0},
        {"profiling, no mirror asked", false, false, true, false, -3.0},
    };
    for (const Case& c : cases) {
        const CTWFan f = Fan(2.0, c.apexY, 1.1, 60 * D, 30.0);
        const Mirrors m{c.rotate, c.invert, c.profiling};
        for (int i = 0; i < 200; ++i) {
            const CV3 p(u(rng), u(rng), 0.0);
            double r, b;
            XYToRangeBearing(f, m, c.mirror, p, r, b);
            // The bearing must come back within half a turn of the centre line, since the aperture
            // and handle comparisons work on such values.
            ASSERT_GE(b, -ML::pi);
            ASSERT_LE(b, ML::pi);
            const CV3 q = RangeBearingToXY(f, m, c.mirror, r, b);
            ASSERT_NEAR(q.x, p.x, 1e-9) << c.what;
            ASSERT_NEAR(q.y, p.y, 1e-9) << c.what;
        }
    }
}

TEST(TskWndGeom, WindowAndRangeBearingDifferByTheirOwnFormulasElsewhere)
{
    // Upside down with the apex off the x axis: there and back lands twice the apex y higher.
    const CTWFan f = Fan(2.0, 4.0, 1.1, 60 * D, 30.0);
    // The members are upside down, left-right flip and profiling, in that order.
    const Mirrors upside{true, false, false};
    double r, b;
    XYToRangeBearing(f, upside, true, CV3(5, 7, 0), r, b);
    CV3 q = RangeBearingToXY(f, upside, true, r, b);
    EXPECT_NEAR(q.x, 5.0, 1e-9);
    // The two conversions treat the apex differently when upside down, so the way back adds 2 * 4
    // and the point at y = 7 lands at 15. Callers must not rely on a round trip here.
    EXPECT_NEAR(q.y, 7.0 + 2 * 4.0, 1e-9);

    // Profiling without the flip: the bearing comes back negated, the point mirrored about the centre line.
    const CTWFan up = Fan(0.0, 0.0, ML::pi_2, 60 * D, 30.0);
    const Mirrors prof{false, false, true};
    XYToRangeBearing(up, prof, true, CV3(3, 4, 0), r, b);
    EXPECT_NEAR(r, 5.0, 1e-12);
    // The point 3 to the right and 4 ahead lies 36.87 degrees right of the centre line, which is
    // negative without profiling. Here it comes out positive, and the way back takes that as left,
    // hence x = -3 below.
    EXPECT_NEAR(b, ML::pi_2 - std::atan2(4, 3), 1e-12);
    q = RangeBearingToXY(up, prof, true, r, b);
    EXPECT_NEAR(q.x, -3.0, 1e-9);
    EXPECT_NEAR(q.y, 4.0, 1e-9);

    // Straight ahead of an upward fan is bearing 0; to the right is negative (bearings grow anticlockwise).
    const Mirrors none{};
    XYToRangeBearing(up, none, true, CV3(0, 7, 0), r, b);
    EXPECT_NEAR(b, 0.0, 1e-12);
    XYToRangeBearing(up, none, true, CV3(1, 1, 0), r, b);
    EXPECT_NEAR(b, -ML::pi / 4, 1e-12);
}

// The engine reads a right click in the own frame of the head whose fan it fell in: the same point 3 m to
// starboard and 4 m ahead of whichever head, wherever its fan lies and however the view shows it.
TEST(TskWndGeom, AClickIsReadInTheOwnFrameOfItsHead)
{
    const double heading = 30 * D; // a head turned to starboard
    // The expected x is the distance to starboard and y the distance ahead, both from the head
    // itself, so the fan's position, its rotation and the mirrors all have to be undone. For the
    // head at (2.5, 1), the click at (5.5, 5) gives (3, 4). The swap changes only the sign of x,
    // upside down only that of y.
    const struct Case {
        const char* what;
        CTWFan fan;
        Mirrors m;
        CV3 p;
        double x, y;
    } cases[] = {
        {"one head on the origin", Fan(0, 0, ML::pi_2, 60 * D, 30), {}, CV3(3, 4, 0), 3, 4},
        {"a head mounted to starboard", Fan(2.5, 1, ML::pi_2, 60 * D, 30), {}, CV3(5.5, 5, 0), 3, 4},
        {"a head mounted to port", Fan(-2.5, 1, ML::pi_2, 60 * D, 30), {}, CV3(0.5, 5, 0), 3, 4},
        {"a head turned to starboard, 5 m on its axis",
         Fan(1, 2, ML::pi_2 - heading, 60 * D, 30),
         {},
         CV3(1 + 5 * std::sin(heading), 2 + 5 * std::cos(heading), 0),
         0,
         5},
        {"left and right swapped", Fan(0, 0, ML::pi_2, 60 * D, 30), {false, true, false}, CV3(-3, 4, 0), 3, 4},
        {"upside down", Fan(0, 0, ML::pi_2, 60 * D, 30), {true, false, false}, CV3(3, -4, 0), 3, 4},
    };
    for (const Case& c : cases) {
        const CV3 h = HeadPoint(c.fan, c.m, true, c.p);
        EXPECT_NEAR(h.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(h.y, c.y, 1e-9) << c.what;
    }
}

TEST(TskWndGeom, PixelsIntoTheWorldThroughTheLastView)
{
    // The view is 20 m across and the viewport 400 pixels, so one pixel is 0.05 m. Pixel rows
    // count downwards while world y grows upwards, which is why the viewport's upper left corner
    // maps to y = 20.
    const CAoi view(-10, 0, 10, 20);
    // Client 412 x 470: the viewport is 400 x 400 from (12, 50).
    CV3 p = PixelToWorld(view, 412, 470, 12, 50);
    EXPECT_NEAR(p.x, -10.0, kEps);
    EXPECT_NEAR(p.y, 20.0, kEps);
    // 200 pixels in from the corner both ways is the middle of the viewport and so the middle of
    // the view.
    p = PixelToWorld(view, 412, 470, 212, 250);
    EXPECT_NEAR(p.x, 0.0, kEps);
    EXPECT_NEAR(p.y, 10.0, kEps);
    EXPECT_EQ(WorldToPixel(view, 412, 470, p), CPoint(212, 250));
    EXPECT_EQ(WorldToPixel(view, 412, 470, CV3(-10, 20, 0)), CPoint(12, 50));
    // A 12 x 70 client leaves a viewport of 0 x 0 after the margins. Scaling by it would divide by
    // zero, so the upper left corner is returned whatever the pixel.
    p = PixelToWorld(view, 12, 70, 300, 300); // zero-sized viewport: the corner
    EXPECT_NEAR(p.x, -10.0, kEps);
    EXPECT_NEAR(p.y, 20.0, kEps);
    EXPECT_NEAR(PixelSize(view, 400), 0.05, kEps);
}

TEST(TskWndGeom, ZoomStepsAndWheelStayWithinTheLimits)
{
    // One step is a factor of 1.25, held between 1.5 and 40: 32 * 1.25 is just 40, 10 / 1.25 is 8,
    // and 1.8 / 1.25 = 1.44 is lifted to 1.5.
    EXPECT_DOUBLE_EQ(ZoomStep(32.0, true), 40.0);
    EXPECT_DOUBLE_EQ(ZoomStep(40.0, true), 40.0);
    EXPECT_DOUBLE_EQ(ZoomStep(1.8, false), 1.5);
    EXPECT_DOUBLE_EQ(ZoomStep(10.0, false), 8.0);
    // Each wheel notch of 120 adds 0.25 to the factor, so notches add up and do not compound: two
    // notches out divide by 1.5, not by 1.25 squared. Four notches in double the zoom, and 78 is
    // cut to 40.
    EXPECT_DOUBLE_EQ(WheelZoom(10.0, 120), 12.5);
    EXPECT_DOUBLE_EQ(WheelZoom(10.0, -240), 10.0 / 1.5);
    EXPECT_DOUBLE_EQ(WheelZoom(39.0, 480), 40.0);
    EXPECT_DOUBLE_EQ(WheelZoom(1.6, -120), 1.5);
}

TEST(TskWndGeom, AcousticZoomDecimationBeamsAndWindow)
{
    struct Dec {
        int lines, decimation;
    };
    // The decimation is a power of two and stops at 16 however many lines there are. An empty or
    // reversed span gives 1, so the result can be used as a step or divisor.
    for (const Dec& d :
         {Dec{600, 1}, Dec{1600, 2}, Dec{5000, 8}, Dec{9000, 16}, Dec{100000, 16}, Dec{0, 1}, Dec{-50, 1}})
        EXPECT_EQ(AzDecimation(100, 100 + d.lines), d.decimation) << d.lines;

    // 41 beams from +20 to -20 degrees, one a degree.
    std::vector<double> brg;
    for (int i = 0; i <= 40; ++i)
        brg.push_back((20 - i) * D);
    int s, e;
    // The larger bearing comes first, matching the falling table. The nine extra beams on each
    // side are what the clamping in the next call has to keep inside the table.
    AzBeams(brg.data(), 41, 5.5 * D, -3.5 * D, s, e);
    EXPECT_EQ(s, 14 - 9); // beam 14 (6 degrees) is the first beyond 5.5, less 9
    EXPECT_EQ(e, 24 + 9); // beam 24 (-4 degrees) is the first below -3.5, plus 9
    // The window is wider than the fan, so no beam lies beyond either bearing and the result is
    // the whole table, 0 to 40.
    AzBeams(brg.data(), 41, 25 * D, -25 * D, s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 40);
    AzBeams(nullptr, 0, 0.0, 0.0, s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);

    // A square of half-size 1 at 10 m straight ahead.
    AzWindow w = AcousticZoomWindow(10.0, 0.0, 1.0);
    EXPECT_NEAR(w.maxRng, std::hypot(11.0, 1.0), kEps);
    EXPECT_NEAR(w.minRng, 9.0, kEps); // straddling the centre line: the near edge
    EXPECT_NEAR(w.upperBrg, std::atan2(1.0, 9.0), kEps);
    EXPECT_NEAR(w.lowerBrg, -std::atan2(1.0, 9.0), kEps);
    // Off to one side: both bearings positive, the nearest corner sets the minimum.
    w = AcousticZoomWindow(10.0, 0.5, 1.0);
    EXPECT_GT(w.lowerBrg, 0.0);
    EXPECT_GT(w.upperBrg, w.lowerBrg);
    // Reaching behind the apex: the whole half plane.
    w = AcousticZoomWindow(0.5, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(w.upperBrg, ML::pi_2);
    EXPECT_DOUBLE_EQ(w.lowerBrg, -ML::pi_2);
    // The near edge lies 0.5 m behind the apex and is reported as it is, negative, so a user of
    // minRng has to expect values below zero.
    EXPECT_NEAR(w.minRng, -0.5, kEps);
}

TEST(TskWndGeom, MeasuringLineBearingAndMarkerDistance)
{
    // Degrees from the x axis, anticlockwise positive, within half a turn either way.
    EXPECT_NEAR(LineAngle(CV3(0, 0, 0), CV3(0, 5, 0)), 90.0, kEps);
    EXPECT_NEAR(LineAngle(CV3(0, 0, 0), CV3(0, -5, 0)), -90.0, kEps);
    EXPECT_NEAR(LineAngle(CV3(0, 0, 0), CV3(-1, -1, 0)), -135.0, kEps);
    struct Case {
        double angle, compass;
    };
    // The compass reading is 90 minus the angle, brought back into -180 to 180: an angle of 180
    // gives -90, and -135 gives 225, which wraps to -135.
    for (const Case& c : {Case{90, 0}, Case{0, 90}, Case{180, -90}, Case{-90, 180}, Case{-135, -135}, Case{45, 45}})
        EXPECT_NEAR(CompassBearing(c.angle), c.compass, kEps) << c.angle;

    const CV3 mk(10, 5, 0);
    // The marker is a horizontal line centred on its point: with length 4 it ends at x = 12, so a
    // point at x = 13 is 1 m away and one above the line is measured straight down. Length 0
    // leaves the distance to the point.
    EXPECT_NEAR(DistanceToMarker(CV3(11, 5.9, 0), mk, 4.0), 0.9, kEps); // over the line
    EXPECT_NEAR(DistanceToMarker(CV3(13, 5, 0), mk, 4.0), 1.0, kEps);   // beyond its end
    EXPECT_NEAR(DistanceToMarker(CV3(10, 5, 0), mk, 0.0), 0.0, kEps);
}

namespace {

// Drops z and turns the points into pairs, which compare with == and are printed readably when a
// check fails. The comparison is exact, which suits outlines that are copied or clamped but not
// computed.
std::vector<std::pair<double, double>> XY(const std::vector<CV3>& pts)
{
    std::vector<std::pair<double, double>> xy;
    for (const CV3& p : pts)
        xy.emplace_back(p.x, p.y);
    return xy;
}

} // namespace

TEST(TskWndGeom, ZonesAreWalkedRoundTheirCornersAndKeptInsideTheRange)
{
    using XYs = std::vector<std::pair<double, double>>;
    struct Case {
        const char* what;
        // The stored order is not the drawing order. Joining the corners as stored would give a
        // crossed shape, so the outline visits them as 0, 2, 1, 3.
        CV3 corners[4]; // near-left, far-right, near-right, far-left
        XYs outline;
    };
    // In the clamped case both near corners end at (-20, 0): x is raised to -R and y to the head.
    // The far corners only have y cut to 20; their x of 25 and -30 stays. Clamping would also turn
    // an infinite x into a believable -20, so corners must be checked for being finite first.
    const Case cases[] = {
        {"inside the range: walked near-left, near-right, far-right, far-left",
         {{-2, 3, 0}, {2, 9, 0}, {2, 3, 0}, {-2, 9, 0}},
         {{-2, 3}, {2, 3}, {2, 9}, {-2, 9}}},
        {"near corners held right of -R and ahead of the head, far ones within R",
         {{-30, -4, 0}, {25, 40, 0}, {-25, -1, 0}, {-30, 21, 0}},
         {{-20, 0}, {-20, 0}, {25, 20}, {-30, 20}}},
        {"a corner that is not finite: nothing", {{-2, 3, 0}, {2, kNaN, 0}, {2, 3, 0}, {-2, 9, 0}}, {}},
        {"an infinite corner is not clamped into view", {{-kInf, 3, 0}, {2, 9, 0}, {2, 3, 0}, {-2, 9, 0}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XY(ZoneOutline(c.corners, 20.0)), c.outline) << c.what;
}

TEST(TskWndGeom, ThePipeGateIsItsFirstVerticesAndNothingWithoutExtent)
{
    using XYs = std::vector<std::pair<double, double>>;
    // Six vertices are stored but only the first few count; the last two lie off the square, so
    // reading too many shows in the outline.
    const CV3 square[6] = {{-4, 8, 0}, {4, 8, 0}, {4, 14, 0}, {-4, 14, 0}, {0, 16, 0}, {-6, 11, 0}};
    struct Case {
        const char* what;
        int count;
        XYs outline;
    };
    // The count comes with the gate and may be out of range: 7 is cut to the six stored, and a
    // negative one gives nothing instead of turning into a huge unsigned number.
    const Case cases[] = {
        {"four", 4, {{-4, 8}, {4, 8}, {4, 14}, {-4, 14}}},
        {"three", 3, {{-4, 8}, {4, 8}, {4, 14}}},
        {"more than stored: all six", 7, {{-4, 8}, {4, 8}, {4, 14}, {-4, 14}, {0, 16}, {-6, 11}}},
        {"negative", -1, {}},
        {"one vertex encloses nothing", 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XY(PipeGateOutline(square, 6, c.count)), c.outline) << c.what;

    // The gate a task starts with, all zeros, and one with a broken vertex give nothing to draw.
    const CV3 zeros[6];
    // Four vertices on one spot have a valid count but no extent, so the count alone cannot decide
    // whether there is something to draw.
    EXPECT_TRUE(PipeGateOutline(zeros, 6, 4).empty());
    CV3 broken[6] = {{-4, 8, 0}, {4, 8, 0}, {4, kNaN, 0}, {-4, 14, 0}};
    // One broken vertex within the count discards the whole outline; leaving out just that vertex
    // would draw a gate of a different shape.
    EXPECT_TRUE(PipeGateOutline(broken, 6, 4).empty());
    // A broken vertex beyond the count is never read.
    EXPECT_EQ(PipeGateOutline(broken, 6, 2).size(), 2u);
}
