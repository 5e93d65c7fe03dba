// The perspective view's geometry without a window: eye, ranges from a synchronised zoom, wheel, drag, Adjust and the ruler read-out.
#include "core/display/Mdl.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "display/MdlGeom.h"
#include "display/ViewParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the orbit camera's arithmetic with tables of input and expected output, each case passed
// straight to a MdlGeom function. An orbit is a rotation, a tilt and a range about a look-at
// point; the zoom, wheel, drag and Adjust tests check how these change and where they stop. Angles
// stand in degrees where that reads better and are turned to radians for the call. The read-out
// depends on the global unit system, so that test holds a Metric for its whole length.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lengths are read in metres.
struct Metric {
    // Initialised before the constructor's body runs, so it holds the system in force before the
    // switch to 0, and the destructor can put that back for later tests.
    int saved = EUnits::system;
    Metric() { EUnits::system = 0; }
    ~Metric() { EUnits::system = saved; }
};

TEST(MdlGeom, EyeOrbitsTheLookAtPoint)
{
    struct Case {
        CV3 lookAt;
        double rotationDeg, tiltDeg, range;
        CV3 eye;
    };
    // The offset is range times (cos tilt cos rotation, cos tilt sin rotation, sin tilt). With
    // 180°, -30° and 2 that is (-1.732, 0, -1), which takes (1, 2, 3) to (-0.732, 2, 2).
    const Case cases[] = {
        {{0, 5, 0}, 0, 45, 100, {70.7107, 5, 70.7107}},
        {{0, 5, 0}, 90, 0, 10, {0, 15, 0}},
        {{1, 2, 3}, 180, -30, 2, {1 - std::sqrt(3.0), 2, 2}},
        {{0, 0, 0}, 45, 90, 5, {0, 0, 5}},
    };
    for (const Case& c : cases) {
        const CV3 e = MdlGeom::Eye(c.lookAt, {c.rotationDeg * ML::d2r, c.tiltDeg * ML::d2r, c.range});
        EXPECT_NEAR(e.x, c.eye.x, 1e-4) << c.rotationDeg << " " << c.tiltDeg;
        EXPECT_NEAR(e.y, c.eye.y, 1e-4) << c.rotationDeg << " " << c.tiltDeg;
        EXPECT_NEAR(e.z, c.eye.z, 1e-4) << c.rotationDeg << " " << c.tiltDeg;
    }
}

TEST(MdlGeom, FieldOfViewOutsideItsRangeFallsBackToTheDefault)
{
    struct Case {
        double fov, taken;
    };
    // Both ends, 1 and 179, are accepted. NaN needs its own case because it compares false with
    // both limits, so a plain "below 1 or above 179" test would let it through.
    const Case cases[] = {{35, 35},  {1, 1},    {179, 179},  {60.5, 60.5}, {0, 35},
                          {180, 35}, {-20, 35}, {0.999, 35}, {kNaN, 35},   {kInf, 35}};
    for (const Case& c : cases)
        EXPECT_EQ(MdlGeom::CheckedFov(c.fov), c.taken) << c.fov;
    // A window with no width keeps the marker scale it had.
    EXPECT_DOUBLE_EQ(MdlGeom::DegPerPixel(35, 700, 1), 0.05);
    EXPECT_EQ(MdlGeom::DegPerPixel(35, 0, 0.25), 0.25);
    EXPECT_EQ(MdlGeom::DegPerPixel(35, -3, 0.25), 0.25);
}

TEST(MdlGeom, SynchronisedZoomGivesARangeThatKeepsTheEyeInFront)
{
    // Resolving cuts to 0.01 and keeps at least 1; taking the view cuts to 0.05 with no lower limit.
    // A result that is not a positive number keeps the range the view had.
    struct Case {
        double range, zoom, fov;
        double resolved, taken;
    };
    // The old range serves only as the fallback: 100 and 8.56 both resolve to 8.56 at zoom 10.
    // Zoom 0 or a field of 90° makes the two functions differ, as resolving lifts the result to 1
    // while taking keeps 100. NaN, infinity and an overflowing zoom keep 100 in both.
    const Case cases[] = {
        {100, 10, 35, 8.56, 8.55}, {100, 1, 35, 1, 0.85},     {8.56, 10, 35, 8.56, 8.55}, {100, 0, 35, 1, 100},
        {100, -10, 35, 1, 100},    {100, 10, 90, 1, 100},     {100, 10, 120, 1, 100},     {100, kNaN, 35, 100, 100},
        {100, kInf, 35, 100, 100}, {100, 1e308, 1, 100, 100},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MdlGeom::ResolvedRange(c.range, c.zoom, c.fov), c.resolved, 1e-9) << c.zoom << " " << c.fov;
        EXPECT_NEAR(MdlGeom::TakenRange(c.range, c.zoom, c.fov), c.taken, 1e-9) << c.zoom << " " << c.fov;
    }
}

TEST(MdlGeom, WheelStepsTheRangeButNeverBelowOneMetre)
{
    struct Case {
        double range;
        int delta;
        double after;
    };
    // The factor is 1 + |delta| / 480, multiplied for a negative delta and divided for a positive
    // one, then the result is cut to 0.001: 100 / 1.5 gives 66.666. A delta of 0 is cut too, so
    // 1.0009 becomes 1.
    const Case cases[] = {
        {100, -120, 125}, {100, 120, 80}, {100, -240, 150}, {100, 240, 200.0 / 3 - 0.000666666},
        {1.1, 120, 1},    {1, 1200, 1},   {1, -120, 1.25},  {0.2, 120, 1},
        {1.0009, 0, 1},   {2.5, 0, 2.5},
    };
    for (const Case& c : cases) {
        const double r = MdlGeom::WheelRange(c.range, c.delta);
        EXPECT_NEAR(r, c.after, 1e-6) << c.range << " " << c.delta;
        // Checked without a tolerance, since the comparison above would accept a range a hair
        // below 1.
        EXPECT_GE(r, 1.0) << c.range << " " << c.delta;
    }
}

TEST(MdlGeom, DragTurnsHalfATurnPer300PixelsAndStopsTheTilt)
{
    const MdlGeom::Orbit press{0.5, 45 * ML::d2r, 100};
    struct Case {
        int dx, dy;
        double rotation, tilt;
    };
    // Each pixel is 0.6°, so 75 down adds 45° and meets the limit just short of vertical. A full
    // turn comes back to 0.5, but 0.5 - pi stays negative: the result is not brought into 0 to 2
    // pi.
    const Case cases[] = {
        {0, 0, 0.5, 45 * ML::d2r},
        {-300, 0, 0.5 + ML::pi, 45 * ML::d2r},
        {300, 0, 0.5 - ML::pi, 45 * ML::d2r},
        {-600, 0, 0.5, 45 * ML::d2r},
        {0, 75, 0.5, 90 * ML::d2r - 0.001},
        {0, 1000, 0.5, MdlGeom::kTiltLimit},
        {0, -1000, 0.5, -MdlGeom::kTiltLimit},
        {0, -150, 0.5, -45 * ML::d2r},
    };
    for (const Case& c : cases) {
        const MdlGeom::Orbit o = MdlGeom::Dragged(press, 200, 100, 200 + c.dx, 100 + c.dy);
        EXPECT_NEAR(o.rotation, c.rotation, 1e-9) << c.dx << "," << c.dy;
        EXPECT_NEAR(o.tilt, c.tilt, 1e-9) << c.dx << "," << c.dy;
        EXPECT_EQ(o.range, 100);
    }
}

TEST(MdlGeom, AdjustTurnsTiltsAndZoomsWithinItsPermissions)
{
    struct Case {
        const char* what;
        CV3 a, b;
        double s;
        bool align, zoom, changed;
        double rotation, tilt, range;
    };
    const double r0 = 1.0, t0 = 10 * ML::d2r;
    // Here b.x tilts, b.z turns and a.y zooms; 50 for a.y still changes nothing, 60 doubles the
    // range and -60 halves it. A refused movement must also report false, because the returned
    // flag is compared as well.
    const Case cases[] = {
        {"nothing beyond the thresholds", {0, 50, 0}, {0.1, 0, 0.1}, 1, true, true, false, r0, t0, 40},
        {"tilt needs no permission", {0, 0, 0}, {1, 0, 0}, 1, false, false, true, r0, t0 + ML::pi / 4, 40},
        {"turn needs alignment", {0, 0, 0}, {0, 0, 1}, 1, false, true, false, r0, t0, 40},
        {"turn", {0, 0, 0}, {0, 0, 1}, 1, true, true, true, r0 - ML::pi / 4 + 0, t0, 40},
        {"turn wraps", {0, 0, 0}, {0, 0, 2}, 1, true, true, true, r0 - ML::pi / 2 + 2 * ML::pi, t0, 40},
        {"tilt stops", {0, 0, 0}, {10, 0, 0}, 1, false, false, true, r0, MdlGeom::kTiltLimit, 40},
        {"tilt stops below", {0, 0, 0}, {-10, 0, 0}, 1, false, false, true, r0, -MdlGeom::kTiltLimit, 40},
        {"zoom out", {0, 60, 0}, {0, 0, 0}, 1, false, true, true, r0, t0, 80},
        {"zoom in", {0, -60, 0}, {0, 0, 0}, 1, false, true, true, r0, t0, 20},
        {"zoom scaled", {0, 60, 0}, {0, 0, 0}, 0.5, false, true, true, r0, t0, 60},
        {"zoom needs permission", {0, 60, 0}, {0, 0, 0}, 1, true, false, false, r0, t0, 40},
        {"zoom stops at 1 m", {0, -1050, 0}, {0, 0, 0}, 1, false, true, true, r0, t0, 1},
        {"a negative scale does not turn the eye inside out",
         {0, 200, 0},
         {0, 0, 0},
         -1,
         false,
         true,
         false,
         r0,
         t0,
         40},
    };
    for (const Case& c : cases) {
        MdlGeom::Orbit o{r0, t0, 40};
        CV3 a = c.a, b = c.b;
        EXPECT_EQ(MdlGeom::Adjusted(o, a, b, c.s, c.align, c.zoom), c.changed) << c.what;
        // A turned orbit is expected within 0 to 2 pi, so the table's angle is wrapped the same
        // way; an unturned one is compared as it stands.
        const double rotation =
            c.changed && c.rotation != r0 ? std::fmod(c.rotation + 2 * ML::pi, 2 * ML::pi) : c.rotation;
        EXPECT_NEAR(o.rotation, rotation, 1e-9) << c.what;
        EXPECT_NEAR(o.tilt, c.tilt, 1e-9) << c.what;
        EXPECT_NEAR(o.range, c.range, 1e-9) << c.what;
    }
}

TEST(MdlGeom, ReadoutMeasuresBearingSlopeAndDrop)
{
    const Metric metric;
    const CV3 none(ORU_NO_DATA, ORU_NO_DATA, ORU_NO_DATA);
    struct Case {
        CV3 start, end;
        std::vector<std::string> lines;
    };
    // Bearings run from +x towards +y, so (3, 4) gives 53.13°, and drop is the start's z less the
    // end's. A missing point at either end still yields three lines, the last two empty.
    const Case cases[] = {
        {{0, 0, 0}, {3, 4, 0}, {"Rng:  5.00m Brg: 53.13\u00B0", "Horz:  5.00m Drop:  0.00m", "Slope:  0.00\u00B0"}},
        {{1, 1, 0}, {1, 6, 0}, {"Rng:  5.00m Brg: 90.00\u00B0", "Horz:  5.00m Drop:  0.00m", "Slope:  0.00\u00B0"}},
        {{1, 1, 0}, {1, -4, 0}, {"Rng:  5.00m Brg: -90.00\u00B0", "Horz:  5.00m Drop:  0.00m", "Slope:  0.00\u00B0"}},
        {{0, 0, 0}, {0, 0, -2}, {"Rng:  2.00m Brg: 90.00\u00B0", "Horz:  0.00m Drop:  2.00m", "Slope: -90.00\u00B0"}},
        {{0, 0, 0}, {0, 0, 2}, {"Rng:  2.00m Brg: 90.00\u00B0", "Horz:  0.00m Drop: -2.00m", "Slope: 90.00\u00B0"}},
        {{0, 0, 0}, {-1, 0, 1}, {"Rng:  1.41m Brg: 180.00\u00B0", "Horz:  1.00m Drop: -1.00m", "Slope: 45.00\u00B0"}},
        {{0, 0, 0}, none, {"No intersect at cursor", "", ""}},
        {none, {1, 2, 3}, {"No intersect at cursor", "", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MdlGeom::ReadoutLines(c.start, c.end), c.lines) << c.lines[0];
}

} // namespace
