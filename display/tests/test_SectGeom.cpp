// The section view's geometry as tables: frame and anchors, window and world mappings, volume per aspect mode, grid, extents and drags.
#include "core/math/ML.h"
#include "display/SectGeom.h"
#include "display/ViewParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double kEps = 1e-9;

void ExpectNear(const CV3& a, const CV3& b, double eps = kEps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

bool Finite(const CV3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(SectGeom, AnchorsFollowTheFrame)
{
    struct Case {
        CV3 zero;
        double angle, qLeft, qRight, zTop;
        CV3 left, right;
    } const cases[] = {
        // The defaults: a 10 m line up +y from the origin, anchors at the top of the depth range.
        {CV3(0, 0, 0), ML::pi / 2, 0, 10, 5, CV3(0, 0, 5), CV3(0, 10, 5)},
        {CV3(3, 4, 7), 0, -2, 2, 1, CV3(1, 4, 1), CV3(5, 4, 1)},
        // The zero point's depth plays no part: anchors sit at the top of the range.
        {CV3(1, 1, -50), ML::pi, 0, 5, -2, CV3(1, 1, -2), CV3(-4, 1, -2)},
        {CV3(0, 0, 0), ML::pi / 4, 0, std::sqrt(2.0), 0, CV3(0, 0, 0), CV3(1, 1, 0)},
    };
    for (const Case& c : cases) {
        const auto [l, r] = SectGeom::Anchors({c.zero, c.angle, c.qLeft, c.qRight}, c.zTop);
        ExpectNear(l, c.left);
        ExpectNear(r, c.right);
    }
}

TEST(SectGeom, WindowPointsMapToSectionAndWorld)
{
    const SectGeom::Range r{-3, 3, 4, -2};
    const CV3 left(10, 0, 4), right(10, 6, 4);
    struct Case {
        double px, py;
        int w, h;
        CV3 section, world;
    } const cases[] = {
        {0, 0, 600, 300, CV3(-3, 0, 4), CV3(10, 0, 4)},
        {300, 150, 600, 300, CV3(0, 0, 1), CV3(10, 3, 1)},
        {600, 300, 600, 300, CV3(3, 0, -2), CV3(10, 6, -2)},
        // A minimised window maps every point to the left and top edges, never to NaN.
        {300, 150, 0, 0, CV3(-3, 0, 4), CV3(10, 0, 4)},
        {300, 150, 600, 0, CV3(0, 0, 4), CV3(10, 3, 4)},
    };
    for (const Case& c : cases) {
        const CV3 s = SectGeom::WindowToSection(c.px, c.py, c.w, c.h, r);
        ExpectNear(s, c.section);
        ExpectNear(SectGeom::SectionToWorld(s.x, s.z, left, right, r), c.world);
    }
    // Equal track ends: the left anchor whatever q is.
    ExpectNear(SectGeom::SectionToWorld(7, 1, left, right, {2, 2, 4, -2}), CV3(10, 0, 1));
}

TEST(SectGeom, EqualRangesAreWidened)
{
    struct Case {
        SectGeom::Range in, out;
    } const cases[] = {
        {{4, 4, 1, -1}, {-6, 14, 1, -1}},
        {{0, 10, 3, 3}, {0, 10, 10, -10}},
        {{-1, -1, -7, -7}, {-11, 9, 10, -10}},
        {{0, 10, 5, -5}, {0, 10, 5, -5}},
    };
    for (const Case& c : cases) {
        const SectGeom::Range w = SectGeom::Widened(c.in);
        EXPECT_EQ(w.qLeft, c.out.qLeft);
        EXPECT_EQ(w.qRight, c.out.qRight);
        EXPECT_EQ(w.zTop, c.out.zTop);
        EXPECT_EQ(w.zBottom, c.out.zBottom);
    }
}

TEST(SectGeom, AspectModesOnATwoToOneWindow)
{
    struct Case {
        SectGeom::Range in;
        int mode;
        double aspect;
        double hq, hz;
        SectGeom::Range out;
    } const cases[] = {
        // No aspect: the ranges as they are.
        {{0, 10, 5, -5}, 0, 2, 5, 5, {0, 10, 5, -5}},
        // Fixed width: depth re-derived from the track width and the window's shape, about its centre.
        {{0, 10, 5, -5}, 1, 2, 5, 2.5, {0, 10, 2.5, -2.5}},
        {{0, 10, 4, 0}, 1, 2, 5, 2.5, {0, 10, 4.5, -0.5}},
        // Fixed height: track re-derived from the depth height.
        {{0, 10, 5, -5}, 2, 2, 10, 5, {-5, 15, 5, -5}},
        // Reversed ranges turn the projection over.
        {{10, 0, -5, 5}, 0, 2, -5, -5, {10, 0, -5, 5}},
        {{10, 0, 5, -5}, 1, 2, -5, 2.5, {10, 0, 2.5, -2.5}},
        // A window without a shape keeps the ranges.
        {{0, 10, 5, -5}, 1, 0, 5, 5, {0, 10, 5, -5}},
        {{0, 10, 5, -5}, 2, std::numeric_limits<double>::infinity(), 5, 5, {0, 10, 5, -5}},
    };
    for (const Case& c : cases) {
        const SectGeom::Volume v = SectGeom::ViewingVolume(c.in, c.mode, c.aspect);
        EXPECT_DOUBLE_EQ(v.hq, c.hq) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(v.hz, c.hz) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(v.range.qLeft, c.out.qLeft);
        EXPECT_DOUBLE_EQ(v.range.qRight, c.out.qRight);
        EXPECT_DOUBLE_EQ(v.range.zTop, c.out.zTop);
        EXPECT_DOUBLE_EQ(v.range.zBottom, c.out.zBottom);
    }
}

TEST(SectGeom, EyeLooksAcrossTheLineWithTrackToTheRight)
{
    // A line up +y is seen from +x: q grows to the right.
    const SectGeom::Eye e = SectGeom::EyeOf({0, 10, 4, -2}, ML::pi / 2, 10);
    ExpectNear(e.from, CV3(20, 0, 1));
    ExpectNear(e.at, CV3(0, 0, 1));
    EXPECT_EQ(e.nearFld, 10);
    EXPECT_EQ(e.farFld, 30);
    const CV3 forward = e.at - e.from, up(0, 0, 1);
    const CV3 right(forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z, 0);
    EXPECT_GT(right.y, 0) << "+y (the track) lies to the right";
    // A settings file's tolerance of nothing would put the eye on the section.
    for (double t : {0.0, -3.0, std::nan("")}) {
        const SectGeom::Eye odd = SectGeom::EyeOf({0, 10, 4, -2}, 0, t);
        EXPECT_GT((odd.at - odd.from).Length(), 0) << t;
        EXPECT_LT(odd.nearFld, odd.farFld) << t;
    }
}

TEST(SectGeom, LineCountsStopAtBadSteps)
{
    struct Case {
        double first, hi, step;
        int n;
    } const cases[] = {
        {0, 10, 1, 11},
        {-5, 5, 2.5, 5},
        // At most 1000 lines: 0 to 999 draws, 0 to 1000 (1001 lines) does not.
        {0, 999, 1, 1000},
        {0, 1000, 1, 0},
        // Not positive, too fine, not a number: nothing rather than a loop without end.
        {0, 10, 0, 0},
        {0, 10, -1, 0},
        {0, 10, 1e-9, 0},
        {0, 10, 0.00999, 0},
        {0, 10, std::nan(""), 0},
        {0, 10, std::numeric_limits<double>::infinity(), 0},
        {3, 2, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SectGeom::LineCount(c.first, c.hi, c.step), c.n) << c.first << ".." << c.hi << " by " << c.step;
}

TEST(SectGeom, GridLinesAndLabels)
{
    const SectGeom::Range r{0, 4, 2, -2};
    const CV3 a(0, 0, 9), b(0, 4, 9);
    struct Case {
        int bits;
        double qStep, zStep;
        size_t trackLines, depthLines, trackLabels, depthLabels;
    } const cases[] = {
        {3, 1, 1, 5, 5, 5, 5},
        // Depth labels show without depth lines; track labels only with track lines.
        {2, 1, 1, 5, 0, 5, 5},
        {1, 1, 1, 0, 5, 0, 5},
        {0, 1, 1, 0, 0, 0, 5},
        // A step that is not positive or too fine draws neither lines nor labels in its direction.
        {3, 0, 1, 0, 5, 0, 5},
        {3, 1, 0, 5, 0, 5, 0},
        {3, 1e-9, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SectGeom::Grid g = SectGeom::GridOf(r, c.qStep, c.zStep, c.bits, a, b);
        EXPECT_EQ(g.trackLines.size(), c.trackLines) << "bits " << c.bits;
        EXPECT_EQ(g.depthLines.size(), c.depthLines) << "bits " << c.bits;
        EXPECT_EQ(g.trackLabels.size(), c.trackLabels) << "bits " << c.bits;
        EXPECT_EQ(g.depthLabels.size(), c.depthLabels) << "bits " << c.bits;
    }
    const SectGeom::Grid g = SectGeom::GridOf(r, 1, 1, 3, a, b);
    ExpectNear(g.dir, CV3(0, 1, 0));
    // Track line q = 3 stands at 3/4 of the way, from the top to the bottom; its label at the bottom.
    ExpectNear(g.trackLines[3].a, CV3(0, 3, 2));
    ExpectNear(g.trackLines[3].b, CV3(0, 3, -2));
    ExpectNear(g.trackLabels[3].at, CV3(0, 3, -2));
    EXPECT_EQ(g.trackLabels[3].value, 3);
    // Depth lines run between the anchors (their z dropped); labels at the left anchor.
    ExpectNear(g.depthLines[0].a, CV3(0, 0, -2));
    ExpectNear(g.depthLines[0].b, CV3(0, 4, -2));
    ExpectNear(g.depthLabels[4].at, CV3(0, 0, 2));
}

TEST(SectGeom, ExtentsOutlineTheSlab)
{
    const CV3 l(0, 0, 5), r(0, 10, 5);
    const auto flat = SectGeom::Extents(l, r, ML::pi / 2, 2);
    ASSERT_EQ(flat.size(), 6u);
    // The slab's sides run 2 m either side of the line, parallel to it.
    ExpectNear(flat[4].a, CV3(-2, 0, 5));
    ExpectNear(flat[4].b, CV3(-2, 10, 5));
    ExpectNear(flat[5].a, CV3(2, 0, 5));
    ExpectNear(flat[5].b, CV3(2, 10, 5));
    const auto box = SectGeom::Extents3D(l, r, ML::pi / 2, 2, 5, -5);
    ASSERT_EQ(box.size(), 12u);
    for (const auto& s : box)
        EXPECT_NEAR(std::fabs(s.a.x), 2, kEps);
    EXPECT_EQ(box[11].a.z, 5);
    EXPECT_EQ(box[11].b.z, -5);
}

TEST(SectGeom, DragsMoveOneEndOrTheLine)
{
    const SectGeom::Section s{CV3(0, 0, 3), ML::pi / 2, 2, 12};
    const CV3 left(0, 2, 0), right(0, 12, 0);
    struct Case {
        SectGeom::End moving;
        CV3 m;
        bool moves;
        double angle, qRight;
    } const cases[] = {
        // The left end under the mouse, the right end fixed.
        {SectGeom::End::Left, CV3(-6, 4, 0), true, std::atan2(8, 6), 12},
        // The right end under the mouse, the left end fixed.
        {SectGeom::End::Right, CV3(3, 6, 0), true, std::atan2(4, 3), 7},
        {SectGeom::End::Right, CV3(0, -3, 0), true, -ML::pi / 2, 7},
        // Onto the fixed end: no length, no direction: the section stays.
        {SectGeom::End::Left, CV3(0, 12, 0), false, 0, 0},
        {SectGeom::End::Right, CV3(0, 2, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        const bool left_ = c.moving == SectGeom::End::Left;
        const auto out = SectGeom::DragEnd(s, left_ ? right : left, c.m, c.moving);
        ASSERT_EQ(out.has_value(), c.moves);
        if (!out)
            continue;
        EXPECT_NEAR(out->angle, c.angle, kEps);
        EXPECT_NEAR(out->qRight, c.qRight, kEps);
        EXPECT_EQ(out->zero.z, 3) << "the zero point keeps its depth";
        const auto [l, r] = SectGeom::Anchors(*out, 0);
        ExpectNear(left_ ? l : r, c.m);
        ExpectNear(left_ ? r : l, left_ ? right : left);
    }
    ExpectNear(SectGeom::DragLine(CV3(1, 1, 3), CV3(5, 5, 0), CV3(7, 4, 0)), CV3(3, 0, 3));
}

TEST(SectGeom, APressDefinesAShortSectionTowardsPlusXAndY)
{
    const SectGeom::Defined d = SectGeom::DefineByPress(CV3(4, -2, 7));
    ExpectNear(d.left, CV3(4, -2, 0));
    ExpectNear(d.right, CV3(4.01, -1.99, 0));
    EXPECT_EQ(d.section.qLeft, 0);
    EXPECT_EQ(d.section.qRight, 0.01);
    EXPECT_NEAR(d.section.angle, ML::pi / 4, kEps);
    EXPECT_TRUE(Finite(d.section.zero));
}

TEST(SectGeom, DragAmountsAndRulerSlopes)
{
    const SectGeom::Range r{0, 10, 5, -5};
    struct Drag {
        int dx, dy, w, h;
        double dq, dz;
    } const drags[] = {{100, 50, 200, 100, 5, -5}, {-20, 0, 200, 100, -1, 0}, {100, 50, 0, 0, 0, 0}};
    for (const Drag& d : drags) {
        const auto [dq, dz] = SectGeom::DragAmounts(d.dx, d.dy, d.w, d.h, r);
        EXPECT_DOUBLE_EQ(dq, d.dq);
        EXPECT_DOUBLE_EQ(dz, d.dz);
    }
    // The read-out of a vertical ruler: its slope is 90 or -90 degrees by the sign of dz.
    struct Ruler {
        CV3 end;
        const char* slope;
    } const rulers[] = {{CV3(1, 1, 2), "Slp: 90.00"}, {CV3(1, 1, -2), "Slp: -90.00"}, {CV3(4, 1, -3), "Slp: -45.00"}};
    for (const Ruler& c : rulers)
        EXPECT_NE(ViewParts::RngSlp(ViewParts::Measured(CV3(1, 1, 0), c.end)).find(c.slope), std::string::npos)
            << c.slope;
}

} // namespace
