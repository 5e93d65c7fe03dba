// The plan view's geometry without a window: window and world points, turned views, grids, the fan, zooms and label formats.
#include "display/PlanGeom.h"

#include "core/math/EUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using PlanGeom::View;

// Checks the plan view's mappings and drawing data against a fixed client of 400 by 200 pixels. A
// View holds an origin at the window's centre, a width in metres and an angle in radians; the
// height follows from the window's shape, so an aspect of 2.0 passed to other functions matches
// this client. WindowToWorld and WindowOf are tested as inverses first, and later tests use them
// to judge corners, grid labels and the wheel's pan.
const CRect kClient(0, 0, 400, 200);

TEST(PlanGeom, WindowAndWorldRoundTripAtAnyTurn)
{
    const CPoint points[] = {{0, 0}, {399, 199}, {200, 100}, {37, 151}, {310, 12}};
    for (double degrees : {0.0, 30.0, -90.0}) {
        // The origin lies off both axes, so a turn made about the world's origin instead of the
        // view's would show up in the centre check.
        const View v{CV3(12.5, -40, 0), 80, degrees * M_PI / 180};
        SCOPED_TRACE(degrees);
        const CV3 centre = PlanGeom::WindowToWorld(kClient.CenterPoint(), kClient, v);
        EXPECT_NEAR(centre.x, 12.5, 1e-9);
        EXPECT_NEAR(centre.y, -40, 1e-9);
        for (CPoint p : points) {
            // The points include corners and uneven positions, so a swapped axis or a wrong sign
            // cannot cancel out as it could at the centre alone.
            const CV3 w = PlanGeom::WindowToWorld(p, kClient, v);
            EXPECT_EQ(w.z, 0);
            const CV3 back = PlanGeom::WindowOf(w, kClient, v);
            EXPECT_NEAR(back.x, p.x, 1e-6);
            EXPECT_NEAR(back.y, p.y, 1e-6);
        }
    }
}

TEST(PlanGeom, TheBearingOfTheAnglePointsUpTheWindow)
{
    // 50 pixels above the centre of a 400-pixel window 80 m wide lie 10 m away, on the bearing of the angle.
    struct Case {
        // Angles run clockwise from +y, unlike the usual mathematical sense: 30° gives (10 sin
        // 30°, 10 cos 30°) = (5, 8.66).
        double degrees, x, y;
    } const cases[] = {{0, 0, 10}, {90, 10, 0}, {-90, -10, 0}, {30, 5, 8.660254}};
    for (const Case& c : cases) {
        const CV3 w = PlanGeom::WindowToWorld(CPoint(200, 50), kClient, View{CV3(), 80, c.degrees * M_PI / 180});
        EXPECT_NEAR(w.x, c.x, 1e-6) << c.degrees;
        EXPECT_NEAR(w.y, c.y, 1e-6) << c.degrees;
    }
}

TEST(PlanGeom, AClientWithoutAreaMapsEveryPointToTheOrigin)
{
    const View v{CV3(3, 4, 5), 50, 0.3};
    for (const CRect& client : {CRect(0, 0, 0, 0), CRect(0, 0, 300, 0), CRect(0, 0, 0, 300)})
        for (CPoint p : {CPoint(0, 0), CPoint(150, 150), CPoint(-20, 900)}) {
            const CV3 w = PlanGeom::WindowToWorld(p, client, v);
            // The origin meant is the view's, with its depth dropped: (3, 4, 5) becomes (3, 4, 0).
            // One side of zero length is enough, and the exact comparison also rules out NaN from
            // a division by zero.
            EXPECT_EQ(w, CV3(3, 4, 0));
        }
}

TEST(PlanGeom, AreaOfInterestCoversTheTurnedWindow)
{
    // 80 m by 40 m: turned a quarter it stands 40 m by 80 m, turned 30° its corners' bounds.
    struct Case {
        // Half sizes of the upright box around the turned window. At 30° they are 44.64 and 37.32,
        // so the box spans x from 55.36 to 144.64 and y from 162.68 to 237.32.
        double degrees, halfX, halfY;
    } const cases[] = {
        {0, 40, 20}, {90, 20, 40}, {-90, 20, 40}, {30, 40 * 0.8660254 + 20 * 0.5, 40 * 0.5 + 20 * 0.8660254}};
    for (const Case& c : cases) {
        const PlanGeom::Box b = PlanGeom::AreaOfInterest(View{CV3(100, 200, 0), 80, c.degrees * M_PI / 180}, 2.0);
        EXPECT_NEAR(b.x1, 100 - c.halfX, 1e-6) << c.degrees;
        EXPECT_NEAR(b.x2, 100 + c.halfX, 1e-6) << c.degrees;
        EXPECT_NEAR(b.y1, 200 - c.halfY, 1e-6) << c.degrees;
        EXPECT_NEAR(b.y2, 200 + c.halfY, 1e-6) << c.degrees;
    }
    // The corners are the window's: the one at the window's top left lies where that pixel maps.
    const View v{CV3(100, 200, 0), 80, 0.5};
    CV3 corners[4];
    PlanGeom::Corners(v, 2.0, corners);
    const CV3 topLeft = PlanGeom::WindowToWorld(CPoint(0, 0), kClient, v);
    // Index 1 is the top left corner; code that walks the array relies on this order.
    EXPECT_NEAR(corners[1].x, topLeft.x, 1e-9);
    EXPECT_NEAR(corners[1].y, topLeft.y, 1e-9);
}

TEST(PlanGeom, StepsThatCannotEndDrawNothing)
{
    struct Case {
        // Steps lie on multiples of the step, not at offsets from lo: -5 to 5 by 2 starts at -4. A
        // range that would need more than 1001 values gives none at all rather than a shortened
        // list.
        double lo, hi, step;
        size_t count;
    } const cases[] = {
        {-5, 5, 2, 5},      // -4 .. 4
        {0, 10, 2, 6},      // both ends
        {-5, 5, 0, 0},      // would never end
        {-5, 5, -2, 0},     // would never end
        {-50, 50, 1e-9, 0}, // would run for hours
        {0, 1000, 1, 1001}, // the most lines a view may have
        {0, 1001, 1, 0},    // one too many
        {5, -5, 1, 0},      // an empty range
        {0, NAN, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanGeom::Steps(c.lo, c.hi, c.step).size(), c.count) << c.lo << " " << c.hi << " " << c.step;
    const std::vector<double> s = PlanGeom::Steps(-5, 5, 2);
    EXPECT_DOUBLE_EQ(s.front(), -4);
    EXPECT_DOUBLE_EQ(s.back(), 4);
}

TEST(PlanGeom, ThePlainGridIsLabelledAlongTheBottomAndLeftEdges)
{
    // The box is given as x1, y1, x2, y2. The lower y bound, 10, is itself a multiple of 2 and
    // gets a line, while the upper bound, 15, does not.
    const PlanGeom::Box box{-3, 10, 7, 15};
    const PlanGeom::Grid g = PlanGeom::SimpleGrid(box, 2);
    ASSERT_EQ(g.xLabels.size(), 5u); // -2, 0, 2, 4, 6
    ASSERT_EQ(g.yLabels.size(), 3u); // 10, 12, 14
    // One line per label: 5 for x and 3 for y.
    EXPECT_EQ(g.lines.size(), 8u);
    for (const PlanGeom::Label& l : g.xLabels) {
        EXPECT_EQ(l.at.y, box.y1);
        EXPECT_EQ(l.at.x, l.value);
        EXPECT_EQ(l.turn, 90);
    }
    for (const PlanGeom::Label& l : g.yLabels) {
        EXPECT_EQ(l.at.x, box.x1);
        EXPECT_EQ(l.at.y, l.value);
        EXPECT_EQ(l.turn, 0);
    }
    for (double step : {0.0, -1.0, 1e-9}) {
        const PlanGeom::Grid none = PlanGeom::SimpleGrid(box, step);
        EXPECT_TRUE(none.lines.empty() && none.xLabels.empty() && none.yLabels.empty()) << step;
    }
}

TEST(PlanGeom, ATurnedGridLabelsEachCrossingLineAtBothEnds)
{
    const View v{CV3(0, 0, 0), 40, 30 * M_PI / 180};
    CV3 corners[4];
    // The aspect of 1.0 must agree with the 400 by 400 square below, or the labels would not land
    // on its edges.
    PlanGeom::Corners(v, 1.0, corners);
    const PlanGeom::Grid g = PlanGeom::RotatedGrid(corners, 5);
    ASSERT_FALSE(g.xLabels.empty());
    // Labels come in pairs, and the loops below read i + 1, so an odd count has to stop the test
    // here.
    ASSERT_EQ(g.xLabels.size() % 2, 0u);
    ASSERT_EQ(g.yLabels.size() % 2, 0u);
    const CRect square(0, 0, 400, 400);
    // Both labels of a line sit on the window's edge, one turned each way.
    auto onEdge = [&](const CV3& at) {
        const CV3 p = PlanGeom::WindowOf(at, square, v);
        // The smallest signed distance to the four sides: near 0 on an edge, positive inside and
        // negative outside, so a label well off the window fails too.
        const double edge = std::min(std::min(p.x, 400 - p.x), std::min(p.y, 400 - p.y));
        return std::fabs(edge) < 1e-6;
    };
    for (size_t i = 0; i < g.xLabels.size(); i += 2) {
        const PlanGeom::Label &top = g.xLabels[i], &bottom = g.xLabels[i + 1];
        EXPECT_EQ(top.value, bottom.value);
        EXPECT_EQ(top.at.x, bottom.at.x);
        EXPECT_GT(top.at.y, bottom.at.y);
        EXPECT_EQ(top.turn, -90);
        EXPECT_EQ(bottom.turn, 90);
        EXPECT_TRUE(onEdge(top.at) && onEdge(bottom.at)) << top.value;
    }
    for (size_t i = 0; i < g.yLabels.size(); i += 2) {
        const PlanGeom::Label &left = g.yLabels[i], &right = g.yLabels[i + 1];
        EXPECT_LT(left.at.x, right.at.x);
        EXPECT_EQ(left.turn, 0);
        EXPECT_EQ(right.turn, -180);
        EXPECT_TRUE(onEdge(left.at) && onEdge(right.at)) << left.value;
    }
    EXPECT_TRUE(PlanGeom::RotatedGrid(corners, 0).lines.empty());
    EXPECT_TRUE(PlanGeom::RotatedGrid(corners, 1e-9).xLabels.empty());
}

TEST(PlanGeom, TheFanCentresOnTheWorldOriginAndReachesTheUpperBound)
{
    EUnits::system = 0;
    // A view well away from the origin: the rings still centre on (0, 0).
    const PlanGeom::Box box{30, 20, 90, 60};
    const PlanGeom::Fan f = PlanGeom::Radials(box);
    // The reach depends on the upper y bound, 60, and not on the box's width or its distance from
    // the origin: 0.95 * 60 = 57. Full steps of 10 fit up to 50, and the sixth ring closes the fan
    // at 57 without a label.
    EXPECT_DOUBLE_EQ(f.reach, 0.95 * 60);
    EXPECT_DOUBLE_EQ(f.step, 10);
    ASSERT_EQ(f.rings.size(), 6u); // 10 .. 50 and the last held at the reach
    EXPECT_NEAR(f.rings.back().radius, 57, 1e-9);
    EXPECT_FALSE(f.rings.back().labelled);
    EXPECT_TRUE(f.rings.front().labelled);
    for (const PlanGeom::Ring& r : f.rings) {
        ASSERT_EQ(r.points.size(), 121u);
        for (const CV3& p : r.points)
            EXPECT_NEAR(std::hypot(p.x, p.y), r.radius, 1e-9);
        // Each ring is an arc, not a full circle: its ends lie r sin 60° to either side of x = 0,
        // about 49.4 m for the 57 m ring.
        EXPECT_NEAR(r.points.front().x, -r.radius * std::sin(M_PI / 3), 1e-9);
        EXPECT_NEAR(r.points.back().x, r.radius * std::sin(M_PI / 3), 1e-9);
    }
    std::vector<int> degrees;
    for (const PlanGeom::Bearing& b : f.bearings) {
        degrees.push_back(b.degrees);
        EXPECT_NEAR(std::hypot(b.end.x, b.end.y), f.reach, 1e-9);
    }
    // Compared by order and count, the repeated 60 included, so a change in how the bearings are
    // generated shows here.
    EXPECT_EQ(degrees, (std::vector<int>{0, 15, 30, 45, 60, 60, -60, -45, -30, -15}));

    // Nothing when the upper y bound is 0 or below.
    for (double top : {0.0, -5.0}) {
        const PlanGeom::Fan none = PlanGeom::Radials({-10, -30, 10, top});
        EXPECT_TRUE(none.rings.empty() && none.bearings.empty()) << top;
    }
}

TEST(PlanGeom, LabelFormatsGrowBeyondAThousandMetres)
{
    struct Case {
        CV3 origin;
        bool longer;
    } const cases[] = {{CV3(1500, 0, 0), true},
                       {CV3(0, 1000.5, 0), true},
                       {CV3(1000, 1000, 0), false},
                       {CV3(-1500, -1500, 0), false},
                       {CV3(12, 7, 0), false}};
    for (const Case& c : cases) {
        const PlanGeom::Formats f = PlanGeom::LabelFormats(c.origin);
        // Both variants print the same number of significant digits; only the minimum field width
        // grows, from 3 to 8 for x and from 3 to 9 for y.
        EXPECT_STREQ(f.x, c.longer ? "%8.8lg" : "%3.8lg") << c.origin.x;
        EXPECT_STREQ(f.y, c.longer ? "%9.9lg" : "%3.9lg") << c.origin.y;
    }
}

TEST(PlanGeom, WidthsAreKeptInWholeMillimetres)
{
    struct Case {
        // The cut goes down, not towards zero: -0.0005 becomes -0.001. A value already in whole
        // millimetres, such as 1.001, must come back unchanged although it has no exact binary
        // form, or repeated cuts would creep.
        double in, out;
    } const cases[] = {{4.0, 4.0}, {1.001, 1.001}, {1.0019, 1.001}, {120.0, 120.0}, {-0.0005, -0.001}, {0.3, 0.3}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PlanGeom::Milli(c.in), c.out) << c.in;
}

TEST(PlanGeom, TheWheelKeepsItsLimitsAndThePointUnderTheMouse)
{
    struct Case {
        double width, degrees;
        int delta;
        CPoint at;
    } const cases[] = {
        {100, 0, -120, {350, 30}}, {100, 0, 120, {20, 180}}, {119, 30, -480, {200, 100}}, {5, -90, 480, {10, 10}},
        {4, 0, 120, {390, 190}},   {120, 30, -120, {0, 0}},  {60, -90, 1200, {250, 170}}, {3, 0, -120, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.degrees << " " << c.delta);
        const View v{CV3(1500.25, -20, 0), c.width, c.degrees * M_PI / 180};
        const PlanGeom::WheelZoom z = PlanGeom::Wheel(c.at, kClient, v, c.delta, 4, 120);
        EXPECT_GE(z.width, 4);
        EXPECT_LE(z.width, 120);
        // A view already at or beyond a limit may have no room to move, so a strict change is
        // asked only of widths that start between the limits.
        if (c.width > 4 && c.width < 120) {
            EXPECT_TRUE(c.delta < 0 ? z.width > c.width : z.width < c.width);
        }
        // Panned by the result, cut to millimetres as the view keeps it, the same world point stays under the mouse.
        const CV3 before = PlanGeom::WindowToWorld(c.at, kClient, v);
        const CV3 panned(PlanGeom::Milli(v.origin.x + z.pan.x), PlanGeom::Milli(v.origin.y + z.pan.y), 0);
        const View after{panned, z.width, v.angle};
        const CV3 p = PlanGeom::WindowOf(before, kClient, after);
        // Cutting the pan shifts each axis by up to 1 mm. At the narrowest width, 4 m over 400
        // pixels, that is 0.1 pixel, well within the tolerance.
        EXPECT_LT(std::hypot(p.x - c.at.x, p.y - c.at.y), 1.0);
    }
}

TEST(PlanGeom, TheDraggedZoomPassesTheWheelsTopButNotOneMetre)
{
    struct Case {
        double downWidth, width;
        int downY, y;
        double expected;
    } const cases[] = {
        {100, 100, 100, 100, 100},    // no move
        {100, 100, 100, 300, 300},    // down far: out by the largest factor, past 120
        {100, 100, 100, 150, 150},    // down by half the width: 1.5 times
        {100, 100, 300, 250, 66.666}, // up by half the width: in by 1.5
        {2, 2, 300, 0, 1},            // far up: no narrower than 1 m
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PlanGeom::DragWidth(c.downWidth, c.width, c.downY, c.y), c.expected, 1e-9) << c.y;
}

TEST(PlanGeom, ZoomToAreaTakesTheHeightAndAtLeastOneMetre)
{
    struct Case {
        CV3 a, b;
        bool tooSmall;
        double width;
        CV3 centre;
    } const cases[] = {
        {CV3(10, 10, 0), CV3(10.5, 10.8, 0), true, 1, CV3(10.25, 10.4, 0)},
        {CV3(0, 0, 0), CV3(5, 30, 0), false, 30, CV3(2.5, 15, 0)},
        {CV3(5, 30, 0), CV3(0, 0, 0), false, 30, CV3(2.5, 15, 0)},
        {CV3(0, 0, 0), CV3(80, 1, 0), true, 1, CV3(40, 0.5, 0)}, // a wide strip 1 m tall
        {CV3(3, 3, 0), CV3(3, 3, 0), true, 1, CV3(3, 3, 0)},     // a click without a drag
    };
    for (const Case& c : cases) {
        const PlanGeom::ZoomArea z = PlanGeom::ToArea(c.a, c.b);
        EXPECT_EQ(z.tooSmall, c.tooSmall) << c.b.y;
        EXPECT_DOUBLE_EQ(z.width, c.width) << c.b.y;
        EXPECT_NEAR(z.centre.x, c.centre.x, 1e-12);
        EXPECT_NEAR(z.centre.y, c.centre.y, 1e-12);
    }
}

} // namespace
