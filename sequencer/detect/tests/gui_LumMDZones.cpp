// Tests of the engine's gates and zones (segment crossings, the downstream edge of the exclusion zone, the tests of a target against each zone, the record of area entries) and of the day record's sightings, on a real sonar task.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDDayRecord.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

using Area = CLumMDDayRecord::EArea;

// A zone given as a polygon (near-left, near-right, far-right, far-left) put into the task's store, which
// keeps near-left, far-right, near-right, far-left.
struct Quad {
    // The corners are listed walking round the outline, so neighbouring members share an edge. A
    // corner left out of the braces stays at the origin, which the tests below use for missing
    // corners and for an empty zone.
    CV3 nl, nr, fr, fl;
};
// Rewrites the four corners, so nothing of an earlier zone stays behind. For kGate the store
// becomes (-2, 10), (2, 14), (2, 10), (-2, 14). The back edge is not worked out here: call
// ZoneRig::Flow afterwards when a test depends on it.
void Store(CV3 zone[4], const Quad& q)
{
    zone[0] = q.nl;
    zone[1] = q.fr;
    zone[2] = q.nr;
    zone[3] = q.fl;
}

// Upright rectangle 4 m wide, 10 to 14 m ahead: its centre is (0, 12).
const Quad kGate{{-2.0, 10.0, 0.0}, {2.0, 10.0, 0.0}, {2.0, 14.0, 0.0}, {-2.0, 14.0, 0.0}};

// A moving, typed target whose box spans x0..x1 across and y0..y1 ahead; its position is the middle of
// the box's near side, as the target model places it.
CLumTgtPtr TargetAt(double x0, double x1, double y0, double y1, uint32_t id = 1015000001)
{
    auto t = std::make_shared<CLumTgt>(10, 10);
    t->m_nID = id;
    t->m_vNL = CV3(x0, y0, 0.0);
    t->m_vNR = CV3(x1, y0, 0.0);
    t->m_vFR = CV3(x1, y1, 0.0);
    t->m_vFL = CV3(x0, y1, 0.0);
    // The position sits on the near side, not in the middle of the box, and the range window and
    // back-edge tests count on that. TargetAround(0.5, 11.0) has a box from (0.25, 11) to (0.75,
    // 11.5) and its position at (0.5, 11).
    t->m_vCentre = CV3(0.5 * (x0 + x1), y0, 0.0);
    // Type, flag and sample count are set so that an area entry is recorded by default. A target
    // with no type and no samples would be dropped by UpdateTargetInArea, and one without the
    // probable flag is not recorded by the gated noise area.
    t->m_nType = TGT_PROBABLE;
    t->m_bProbable = 1;
    t->m_hist.m_nSamples = 3;
    return t;
}
CLumTgtPtr TargetAround(double x, double y, uint32_t id = 1015000001)
{
    // Only x is centred: y is the near side and the box reaches half a metre further, so the
    // target's position comes out as exactly (x, y).
    return TargetAt(x - 0.25, x + 0.25, y, y + 0.5, id);
}

// The engine's image time of a UTC calendar time.
double SonarUtc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    // The calendar structure counts years from 1900 and months from 0, so June 2026 goes in as 126
    // and 5.
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    // UtcSeconds reads the fields as UTC, so the result does not depend on the time zone of the
    // machine. Subtracting the constant moves the count from the Unix epoch to the engine's own.
    return double(Sys::UtcSeconds(t)) - Sys::kUnixTo1980;
}

// A sighting as the zone step makes it.
CLumMDEventRec Sighting(uint32_t id, double time, const std::string& log)
{
    CLumMDEventRec r = LumMDEventAt(time, id, "Probable");
    // The name is shortened here because entries list recordings by their tail. With a full path
    // in the list, the comparisons of names in the day record tests would not match.
    r.AddName(LumLogNameTail(log));
    return r;
}

// The engine on a real task, in the turbine layout with the upright gate in use and the flow given by
// the operator's override.
struct ZoneRig : EngineRig {
    ZoneRig()
    {
        Store(task.m_vGate, kGate);
        task.m_bUseExclZone = 1;
        // With the override on and a zero flow, a designation falls back to the direction (1, 0,
        // 0). The constructor itself designates nothing, so a test that needs a back edge has to
        // call Flow first.
        task.Override = 1;
        task.TidalFlow = CV3();
        // The zone tests answer only in this mode, so it is on from the start, and the tests
        // switch it off where they check that.
        md->m_bTidoraMode = 1;
        md->m_dTime_MD = SonarUtc(2026, 6, 1, 12, 0, 0);
    }
    void Flow(CV3 flow)
    {
        task.TidalFlow = flow;
        // The edge is worked out only by this call. Changing the flow or the stored gate alone
        // would leave the edge of the previous designation in force.
        md->DesignateBackOfExclusionZone();
    }
};

} // namespace

// ---- plane geometry ----

TEST(LumMDZones, SegmentIntersectionCrossesOnlyProperlyAndFromOneSide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        CV3 a, b, c, d;
        bool crosses;
        CV3 at;
    };
    // Touching is decided by side. With c at (2, 0) on a-b, d below at (2, -1) counts as a
    // crossing and d above at (2, 1) does not, so a path that bends on the line is not counted
    // twice. Segments sharing an endpoint never cross, even with the other end below: "a = c"
    // would otherwise pass just as "c on a-b, d below" does. Length is judged in the plane, so a
    // pair differing only in z has none.
    const Case cases[] = {
        {"square crossing", {0, 0, 0}, {4, 0, 0}, {2, -1, 0}, {2, 1, 0}, true, {2, 0, 0}},
        {"diagonals", {0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, true, {1, 1, 0}},
        {"turned, offset", {1, 1, 0}, {1, 5, 0}, {3, 2, 0}, {-1, 4, 0}, true, {1, 3, 0}},
        {"c-d meets a-b at b", {0, 0, 0}, {2, 0, 0}, {2, -1, 0}, {2, 1, 0}, true, {2, 0, 0}},
        {"c on a-b, d below", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, -1, 0}, true, {2, 0, 0}},
        {"c on a-b, d above", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, 1, 0}, false, {}},
        {"beyond b", {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}, false, {}},
        {"before a", {0, 0, 0}, {1, 0, 0}, {-1, -1, 0}, {-1, 1, 0}, false, {}},
        {"parallel", {0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}, false, {}},
        {"collinear, overlapping", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {6, 0, 0}, false, {}},
        {"a-b of zero length", {1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 2, 0}, false, {}},
        {"zero length on the plane, z apart", {1, 1, 5}, {1, 1, 0}, {0, 2, 0}, {2, 0, 0}, false, {}},
        {"c-d of zero length", {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {2, 0, 0}, false, {}},
        {"a = c", {0, 0, 0}, {4, 0, 0}, {0, 0, 0}, {0, -3, 0}, false, {}},
        {"b = c", {0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, -3, 0}, false, {}},
        {"a = d", {0, 0, 0}, {4, 0, 0}, {1, -3, 0}, {0, 0, 0}, false, {}},
        {"b = d", {0, 0, 0}, {4, 0, 0}, {3, -3, 0}, {4, 0, 0}, false, {}},
        {"not a number", {0, 0, 0}, {nan, 0, 0}, {2, -1, 0}, {2, 1, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preset value is no case's crossing point, so a write to the output after a failed
        // test would show.
        CV3 x(-7, -7, -7);
        EXPECT_EQ(SegmentIntersection(c.a, c.b, c.c, c.d, x), c.crosses);
        if (c.crosses) {
            // Only x and y are compared, since the crossing is one in the plane. In the turned
            // case c-d runs from (3, 2) to (-1, 4) and reaches x = 1 halfway, at y = 3.
            EXPECT_NEAR(x.x, c.at.x, 1e-12);
            EXPECT_NEAR(x.y, c.at.y, 1e-12);
        } else {
            EXPECT_EQ(x, CV3(-7, -7, -7)) << "a failed test leaves the output alone";
        }
    }
}

TEST(LumMDZones, WhichSideOfTheLineIsPositiveOnTheLeft)
{
    const CV3 a(1, 1, 0), b(1, 5, 0); // heading ahead
    EXPECT_GT(CLumMD::WhichSideOfTheLine(a, b, CV3(0, 3, 0)), 0.0);
    EXPECT_LT(CLumMD::WhichSideOfTheLine(a, b, CV3(2, 3, 0)), 0.0);
    // The point lies beyond b, at y = 9, and still gives zero: the side is taken against the
    // endless line through a and b, not against the segment.
    EXPECT_EQ(CLumMD::WhichSideOfTheLine(a, b, CV3(1, 9, 0)), 0.0);
    // The cross product of b - a = (0, 4) and the point minus a = (1, 2) is 0 * 2 - 4 * 1 = -4.
    // The sign gives the side and the size grows with the distance from the line.
    EXPECT_EQ(CLumMD::WhichSideOfTheLine(a, b, CV3(2, 3, 0)), -4.0); // twice the triangle's area
}

// ---- the back edge ----

TEST(LumMDZones, TheBackEdgeIsTheEdgeTheFlowLeavesThrough)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    struct Case {
        CV3 flow;
        const char* edge;
        uint16_t code;
    };
    // The flow is drawn from the zone's centre (0, 12), and the edge it crosses is the back edge.
    // Flow (3, 1) meets x = 2 at y = 12.67, between the gate's 10 and 14, hence Right. Flow (1, 3)
    // meets y = 14 at x = 0.67, hence Far. The codes are 0 Right, 1 Far, 2 Left and 3 Near.
    const Case cases[] = {
        {{0, 0, 0}, "Right", 0}, // no flow: taken as (1, 0, 0)
        {{1, 0, 0}, "Right", 0},    {{-1, 0, 0}, "Left", 2}, {{0, 1, 0}, "Far", 1},      {{0, -1, 0}, "Near", 3},
        {{3, 1, 0}, "Right", 0},    {{1, 3, 0}, "Far", 1},   {{-0.2, -5, 0}, "Near", 3}, {{-4, 0.9, 0}, "Left", 2},
        {{1e-3, 0, 0}, "Right", 0}, // a slack flow reaches as far as a strong one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flow.x << ", " << c.flow.y);
        rig.Flow(c.flow);
        EXPECT_EQ(rig.md->m_sEZBack, c.edge);
        EXPECT_EQ(rig.md->m_iEZBack, c.code);
        EXPECT_EQ(rig.md->m_iEZBackCur, c.code);
        EXPECT_EQ(rig.md->m_vEZCentre, CV3(0, 12, 0));
    }
    // The flow before the last one gave Left, code 2, so a previous edge updated at every
    // designation would read 2 here instead of 0.
    EXPECT_EQ(rig.md->m_iEZBackPrev, 0) << "the edge of the first designation is kept as the previous one";
}

TEST(LumMDZones, AFlowEndingOnAVertexOrADegenerateZoneDesignatesNothing)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    struct Case {
        const char* what;
        Quad zone;
        CV3 flow;
    };
    // In the first zone the corners average to (0, 0) and the near edge is 2 m long, so flow (1,
    // 0, 0) ends at (2, 0), the far-right corner. No single edge is crossed there, so none may be
    // chosen. Zero flow falls back to the same direction and ends on the same corner.
    const Case cases[] = {
        // Centre (0, 0), reach 2 (the near edge): the flow line ends exactly on the far-right corner.
        {"ends on a corner", {{-1, -1, 0}, {1, -1, 0}, {2, 0, 0}, {-2, 2, 0}}, {1, 0, 0}},
        {"ends on a corner, no flow", {{-1, -1, 0}, {1, -1, 0}, {2, 0, 0}, {-2, 2, 0}}, {0, 0, 0}},
        // Near and far edges of zero length: the zone is a line and the flow runs along it.
        {"collapsed onto a line", {{0, 10, 0}, {0, 10, 0}, {0, 14, 0}, {0, 14, 0}}, {0, 1, 0}},
        {"every corner at the origin", {}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with a proper designation of the far edge. Without it the cleared name
        // and the kept code 1 could not be told from values that were never set.
        Store(rig.task.m_vGate, kGate);
        rig.Flow(CV3(0, 1, 0));
        ASSERT_EQ(rig.md->m_sEZBack, "Far");
        Store(rig.task.m_vGate, c.zone);
        rig.Flow(c.flow);
        // The empty name, not the code, tells that there is no back edge. Code that reads only
        // m_iEZBack would go on using the far edge of the earlier zone.
        EXPECT_EQ(rig.md->m_sEZBack, "");
        EXPECT_EQ(rig.md->m_iEZBack, 1) << "the code keeps the last edge found";
        // The probes lie on several sides of the zones. If the leftover code 1 were still taken as
        // an edge, (0, 20) would count as behind in the first zone, whose far edge runs from (2,
        // 0) to (-2, 2).
        for (const CV3 at : {CV3(0, 1, 0), CV3(5, 12, 0), CV3(-5, 12, 0), CV3(0, 20, 0), CV3(0, -3, 0)})
            EXPECT_FALSE(rig.md->IsTargetBehindExclusionZone(TargetAround(at.x, at.y))) << at.x << ", " << at.y;
    }
}

TEST(LumMDZones, ATargetIsBehindWhenBeyondTheBackEdge)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    // Positions around the gate (x -2 to 2, y 10 to 14): beyond each edge, inside, and on two edges.
    const CV3 right(4, 12, 0), left(-4, 12, 0), nearSide(0, 6, 0), farSide(0, 18, 0), inside(0.5, 12, 0);
    // Points exactly on an edge are not treated alike: on the right edge with the flow to the
    // right the target is behind, on the left edge with the flow to the left it is not.
    const CV3 onRight(2, 12, 0), onLeft(-2, 12, 0);
    struct Case {
        CV3 flow;
        const char* edge;
        CV3 pos;
        bool behind;
    };
    // Only the back edge matters, not being outside the gate. With the flow to the right, (0, 18)
    // is well outside but x = 0 is short of the edge at x = 2, so it is not behind.
    const Case cases[] = {
        {{1, 0, 0}, "Right", right, true},    {{1, 0, 0}, "Right", onRight, true},
        {{1, 0, 0}, "Right", inside, false},  {{1, 0, 0}, "Right", left, false},
        {{1, 0, 0}, "Right", farSide, false}, {{-1, 0, 0}, "Left", left, true},
        {{-1, 0, 0}, "Left", onLeft, false},  {{-1, 0, 0}, "Left", inside, false},
        {{-1, 0, 0}, "Left", right, false},   {{0, -1, 0}, "Near", nearSide, true},
        {{0, -1, 0}, "Near", inside, false},  {{0, -1, 0}, "Near", farSide, false},
        {{0, -1, 0}, "Near", right, false},   {{0, 1, 0}, "Far", farSide, true},
        {{0, 1, 0}, "Far", inside, false},    {{0, 1, 0}, "Far", nearSide, false},
        {{0, 1, 0}, "Far", left, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.edge << " at " << c.pos.x << ", " << c.pos.y);
        rig.Flow(c.flow);
        ASSERT_EQ(rig.md->m_sEZBack, c.edge);
        EXPECT_EQ(rig.md->IsTargetBehindExclusionZone(TargetAround(c.pos.x, c.pos.y)), c.behind);
    }
    // A target without a position is behind nothing, and nothing is behind a missing target.
    rig.Flow(CV3(0, -1, 0));
    // The flow toward the near side is chosen on purpose. The zero position (0, 0) lies beyond the
    // near edge at y = 10, so without a check for a missing position this target would be found
    // behind.
    auto unplaced = TargetAround(0, 6);
    unplaced->m_vCentre = CV3();
    EXPECT_FALSE(rig.md->IsTargetBehindExclusionZone(unplaced));
    EXPECT_FALSE(rig.md->IsTargetBehindExclusionZone(nullptr));
}

// ---- polygons ----

TEST(LumMDZones, PolygonsWalkTheStoredCornersInOrderAndNoiseAreaCornersBecomeCells)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    // The outline is uneven so that its corners differ in both coordinates, and a swapped pair
    // would show up in the comparison below.
    const Quad alert{{-3, 20, 0}, {3, 21, 0}, {4, 30, 0}, {-4, 31, 0}};
    Store(rig.task.m_vCollisionAlert, alert);
    // The store holds far-right before near-right, so the two middle corners have to change places
    // on the way into the polygon. Copied straight through, the outline would cross itself and the
    // inside test would fail for part of the zone.
    rig.md->GetGate(nullptr);
    rig.md->GetCollisionAlertZone(nullptr);
    const double gate[4][2] = {{-2, 10}, {2, 10}, {2, 14}, {-2, 14}};
    const double zone[4][2] = {{-3, 20}, {3, 21}, {4, 30}, {-4, 31}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.md->m_dGateXY[i][0], gate[i][0]) << i;
        EXPECT_EQ(rig.md->m_dGateXY[i][1], gate[i][1]) << i;
        EXPECT_EQ(rig.md->m_dCollisionZoneXY[i][0], zone[i][0]) << i;
        EXPECT_EQ(rig.md->m_dCollisionZoneXY[i][1], zone[i][1]) << i;
    }

    // 1000 lines over 20 m, bearings from +1 rad (left) down to -1 rad (right).
    CTgtImg img;
    img.Alloc(1000, 64);
    CPing& ping = *img.Ping();
    ping.SosAtXd = 1500.0f;
    ping.ModFreq = 37500;
    std::vector<double> table(64);
    for (int k = 0; k < 64; ++k)
        table[size_t(k)] = 1.0 - 2.0 * k / 63.0;
    ping.SetBearingTable(table.data(), 64);
    Store(rig.task.m_vExclZone2, Quad{{0, 5, 0}, {0, 10, 0}, {6, 8, 0}, {-6, 8, 0}});
    int cells[4][2];
    rig.md->GetExcludedNoiseArea(&img, cells);
    EXPECT_EQ(cells[0][1], 250); // line of 5 m
    EXPECT_EQ(cells[1][1], 500); // line of 10 m
    EXPECT_EQ(cells[2][1], 500);
    EXPECT_EQ(cells[3][1], 500);
    EXPECT_EQ(cells[0][0], cells[1][0]) << "both straight ahead";
    // The bearing table falls from +1 to -1 as the beam number rises, so a corner on the right,
    // with a negative bearing, lands on a higher beam than one straight ahead.
    EXPECT_GT(cells[2][0], cells[0][0]) << "to the right: higher beams";
    EXPECT_LT(cells[3][0], cells[0][0]);
    // Left without initial values on purpose: the zeros checked below must come from the call
    // itself, which has to fill the cells even when there is no image.
    int none[4][2];
    rig.md->GetExcludedNoiseArea(nullptr, none);
    for (const auto& c : none)
        EXPECT_TRUE(c[0] == 0 && c[1] == 0);
    CTgtImg::CleanupStatic();
}

// ---- a target against each zone ----

TEST(LumMDZones, TheGateExcludesWithinTheRangeWindowOfItsCentreAndRecordsTheEntry)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    // The designation works out the zone's centre, (0, 12), and GetGate fills the polygon. The
    // gate test needs both, so they come before the cases.
    rig.Flow(CV3(1, 0, 0));
    md.GetGate(nullptr);
    md.MD_TgtRngMin0 = 0.0;
    md.MD_TgtRngMax1 = 120.0;
    struct Case {
        const char* what;
        CLumTgtPtr tgt;
        double rngMin, rngMax;
        bool in;
    };
    // The window is measured from the centre (0, 12) to the target's position. For (0.5, 11) that
    // is the root of 0.25 + 1, about 1.12 m: too near for a minimum of 1.5 and too far for a
    // maximum of 0.5. A position at (0, 11) is exactly 1.0 m away and passes, so the near end is
    // included. One box corner in the gate is enough: (1.5, 13.5) is inside although the position
    // (2.25, 13.5) is not.
    const Case cases[] = {
        {"inside", TargetAround(0.5, 11.0), 0.0, 120.0, true},
        {"one corner inside", TargetAt(1.5, 3.0, 13.5, 15.0), 0.0, 120.0, true},
        {"outside", TargetAround(6.0, 11.0), 0.0, 120.0, false},
        {"inside, nearer the centre than the window", TargetAround(0.5, 11.0), 1.5, 120.0, false},
        {"inside, at the window's near end", TargetAt(-0.25, 0.25, 11.0, 11.5), 1.0, 120.0, true},
        {"inside, beyond the window", TargetAround(0.5, 11.0), 0.0, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one target number, so without the reset a later sighting would join an
        // earlier entry and the count would say nothing about the case at hand.
        md.m_dayRecord.Reset();
        md.MD_TgtRngMin0 = c.rngMin;
        md.MD_TgtRngMax1 = c.rngMax;
        EXPECT_EQ(md.IsTargetInGate(c.tgt, nullptr), c.in);
        EXPECT_EQ(md.m_dayRecord.m_exclZoneTargets.size(), c.in ? 1u : 0u);
    }
    md.MD_TgtRngMin0 = 0.0;
    md.MD_TgtRngMax1 = 120.0;

    // Without the exclusion zone only pipe tracking gates, and then the whole box must lie in the pipe gate.
    rig.task.m_bUseExclZone = 0;
    md.m_dayRecord.Reset();
    // With both the exclusion zone and pipe tracking off, a target in the middle of the gate is
    // still let through.
    EXPECT_FALSE(md.IsTargetInGate(TargetAround(0.5, 11.0), nullptr));
    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, true);
    // The hexagon bulges to x = -3 at y = 12. At y = 11.5 and 12.5 its left side is at x = -2.75,
    // so a box starting at -2.5 fits. With only the first four vertices the closing edge runs from
    // (2, 14) to (-2, 10) and leaves that box outside.
    const double hexagon[6][2] = {{-2, 10}, {2, 10}, {3, 12}, {2, 14}, {-2, 14}, {-3, 12}};
    for (int i = 0; i < 6; ++i) {
        md.m_dGateXY[i][0] = hexagon[i][0];
        md.m_dGateXY[i][1] = hexagon[i][1];
    }
    // Vertices past the sixth are never read, whatever count the task holds: these two would leave the
    // targets below outside.
    md.m_dGateXY[6][0] = 10.0, md.m_dGateXY[6][1] = 30.0;
    md.m_dGateXY[7][0] = 10.0, md.m_dGateXY[7][1] = 31.0;
    struct PipeCase {
        int vertices;
        CLumTgtPtr tgt;
        bool in;
    };
    // A count above six works like six, which is why 99 gives the same answer as the hexagon.
    // Counts below three, negative ones included, enclose no area and hold nothing, even at the
    // middle of the gate.
    const PipeCase pipeCases[] = {
        {6, TargetAt(-2.5, -2.0, 11.5, 12.5), true}, // only the hexagon holds it
        {4, TargetAt(-2.5, -2.0, 11.5, 12.5), false},
        {6, TargetAt(-3.5, -2.5, 11.5, 12.5), false}, // two corners outside
        {99, TargetAt(-2.5, -2.0, 11.5, 12.5), true},
        {2, TargetAround(0.0, 12.0), false},
        {-3, TargetAround(0.0, 12.0), false},
    };
    for (const PipeCase& c : pipeCases) {
        SCOPED_TRACE(c.vertices);
        rig.task.m_iNumberOfPipeGateVertices = c.vertices;
        EXPECT_EQ(md.IsTargetInGate(c.tgt, nullptr), c.in);
    }
    EXPECT_TRUE(md.m_dayRecord.m_exclZoneTargets.empty()) << "the pipe gate records nothing";
    EXPECT_FALSE(md.IsTargetInGate(nullptr, nullptr));
}

TEST(LumMDZones, UnwantedAreasFollowTheModeTheSwitchesAndTheSecondZone)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    // The second zone: downstream of the gate, 18 to 24 m ahead.
    const Quad zone2{{-2, 18, 0}, {2, 18, 0}, {2, 24, 0}, {-2, 24, 0}};
    const CV3 inZone2(0, 20, 0), beyondRight(4, 12, 0), beyondLeft(-4, 12, 0);
    // Two corners of the second zone: a triangle with the origin, which holds (1, 2).
    const Quad twoCorners{{}, {1, 1, 0}, {1, 4, 0}, {}};
    const Quad oneCorner{{}, {}, {6, 30, 0}, {}};
    struct Case {
        const char* what;
        uint8_t clickTrack, tidora;
        int useExcl, downstream;
        Quad zone2;
        CV3 pos;
        bool unwanted;
    };
    // The downstream mode chooses between two tests and does not add them up: at 0 the back edge
    // decides, at 1 the second zone alone. That is why a target beyond the right edge is unwanted
    // in the first case but not in second zone mode. Click-and-track switches both tests off.
    const Case cases[] = {
        {"behind the back edge", 0, 1, 1, 0, zone2, beyondRight, true},
        {"beyond the other edge, not behind", 0, 1, 1, 0, zone2, beyondLeft, false},
        {"click-and-track, behind", 1, 1, 1, 0, zone2, beyondRight, false},
        {"click-and-track, in the second zone", 1, 1, 1, 1, zone2, inZone2, false},
        {"not the turbine layout", 0, 0, 1, 0, zone2, beyondRight, false},
        {"exclusion zone off", 0, 1, 0, 0, zone2, beyondRight, false},
        {"in the second zone", 0, 1, 1, 1, zone2, inZone2, true},
        {"second zone mode, behind but not in it", 0, 1, 1, 1, zone2, beyondRight, false},
        {"two corners make a triangle", 0, 1, 1, 1, twoCorners, {1, 2, 0}, true},
        {"one corner excludes nothing", 0, 1, 1, 1, oneCorner, {6, 30, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every switch is set again for each case, so that no case inherits a setting from the one
        // before it.
        SetTrackingFlag(*md.m_pTask, &TrackingFlags::clickTrack, c.clickTrack);
        md.m_bTidoraMode = c.tidora;
        rig.task.m_bUseExclZone = c.useExcl;
        rig.task.m_iDownstreamMode = c.downstream;
        Store(rig.task.m_vExclZone2, c.zone2);
        // Called after the switches and the zone are in place, so the back edge belongs to the
        // settings of this case.
        rig.Flow(CV3(1, 0, 0));
        EXPECT_EQ(
            md.IsTargetInUnwantedArea(TargetAt(c.pos.x - 0.1, c.pos.x + 0.1, c.pos.y, c.pos.y + 0.2), nullptr, nullptr),
            c.unwanted);
    }
}

TEST(LumMDZones, TheGatedNoiseAreaRecordsOnlyProbableTargets)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    rig.task.m_iDownstreamMode = 1;
    Store(rig.task.m_vExclZone2, Quad{{-2, 18, 0}, {2, 18, 0}, {2, 24, 0}, {-2, 24, 0}});
    auto probable = TargetAround(0, 20, 1015000001), other = TargetAround(1, 20, 1015000002);
    // Only the flag is cleared and m_nType stays probable. It is therefore the flag that decides
    // about recording, while the test of the area still answers true for this target.
    other->m_bProbable = 0;
    EXPECT_TRUE(md.IsTargetInGatedNoiseArea(probable, nullptr, nullptr));
    EXPECT_TRUE(md.IsTargetInGatedNoiseArea(other, nullptr, nullptr));
    EXPECT_FALSE(md.IsTargetInGatedNoiseArea(TargetAround(0, 30), nullptr, nullptr));
    ASSERT_EQ(md.m_dayRecord.m_exclZoneTargets.size(), 1u);
    EXPECT_EQ(md.m_dayRecord.m_exclZoneTargets.front().m_nID, 1015000001u);
    for (int mode : {0, 1}) {
        // One condition is broken at a time: the first pass has the second zone mode without the
        // turbine layout, the second pass the layout without the mode. Both are needed for a
        // target to be in the area.
        rig.task.m_iDownstreamMode = 1 - mode;
        md.m_bTidoraMode = uint8_t(mode);
        EXPECT_FALSE(md.IsTargetInGatedNoiseArea(probable, nullptr, nullptr)) << mode;
    }
}

TEST(LumMDZones, TheCollisionAlertZoneRecordsEarlyWarnings)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    Store(rig.task.m_vCollisionAlert, Quad{{-3, 20, 0}, {3, 20, 0}, {3, 30, 0}, {-3, 30, 0}});
    auto tgt = TargetAround(0, 25);
    EXPECT_FALSE(md.IsTargetInCollisionAlertZone(tgt, nullptr, nullptr)) << "switched off";
    rig.task.m_bUseCollisionAlert = 1;
    EXPECT_TRUE(md.IsTargetInCollisionAlertZone(tgt, nullptr, nullptr));
    EXPECT_FALSE(md.IsTargetInCollisionAlertZone(TargetAround(0, 35), nullptr, nullptr));
    md.m_bTidoraMode = 0;
    EXPECT_FALSE(md.IsTargetInCollisionAlertZone(tgt, nullptr, nullptr)) << "only in the turbine layout";
    // Being in this zone goes into the early warning list alone. The calls that answered false
    // left no entry, and the lists of the other two areas stay empty.
    ASSERT_EQ(md.m_dayRecord.m_alertZoneTargets.size(), 1u);
    EXPECT_TRUE(md.m_dayRecord.m_exclZoneTargets.empty());
    EXPECT_TRUE(md.m_dayRecord.m_riskAreaTargets.empty());
}

// ---- the record of area entries ----

TEST(LumMDZones, AnAreaEntryRecordsTheTargetUnderItsExactAreaName)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    struct Case {
        const char* area;
        // A null list stands for a name that must not be recognised. The pointers go to members of
        // the engine's day record, so they remain valid when Reset empties the lists.
        const CLumMDDayRecord::EventList* list;
    };
    const Case cases[] = {
        {"Exclusion", &md.m_dayRecord.m_exclZoneTargets},
        {"Proximity", &md.m_dayRecord.m_riskAreaTargets},
        {"Early Warning", &md.m_dayRecord.m_alertZoneTargets},
        {"exclusion", nullptr},
        {"EXCLUSION", nullptr},
        {"Early warning", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        md.m_dayRecord.Reset();
        // A new target for each case starts with an empty event of its own, so the number checked
        // at the end must have been put there by this call.
        auto tgt = TargetAround(0, 12);
        md.UpdateTargetInArea(tgt, c.area, nullptr);
        // The three lists are counted together, so an entry put in the wrong list, or in two of
        // them, is noticed as well.
        const size_t recorded = md.m_dayRecord.m_exclZoneTargets.size() + md.m_dayRecord.m_riskAreaTargets.size() +
                                md.m_dayRecord.m_alertZoneTargets.size();
        EXPECT_EQ(recorded, c.list ? 1u : 0u);
        if (c.list) {
            EXPECT_EQ(c.list->size(), 1u);
        }
        EXPECT_EQ(tgt->m_event.m_nID, tgt->m_nID) << "the target keeps its own copy whatever the area";
    }

    // A target that never moved and has no type yet is not recorded; a type alone or a step alone is enough.
    struct Fresh {
        uint32_t steps, type;
        bool recorded;
    };
    for (const Fresh f : {Fresh{0, TGT_NONE, false}, Fresh{0, TGT_POSSIBLE, true}, Fresh{1, TGT_NONE, true}}) {
        md.m_dayRecord.Reset();
        auto tgt = TargetAround(0, 12);
        tgt->m_hist.m_nSamples = f.steps;
        tgt->m_nType = f.type;
        md.UpdateTargetInArea(tgt, "Exclusion", nullptr);
        EXPECT_EQ(md.m_dayRecord.m_exclZoneTargets.size(), f.recorded ? 1u : 0u) << f.steps << " " << f.type;
        // A dropped target does not get its own copy of the event either: the number in it stays
        // 0.
        EXPECT_EQ(tgt->m_event.m_nID, f.recorded ? tgt->m_nID : 0u);
    }
    md.UpdateTargetInArea(nullptr, "Exclusion", nullptr);
}

TEST(LumMDZones, AnAreaEntryCarriesTheTargetTheLocalTimeAndTheRecording)
{
    ZoneRig rig;
    ASSERT_NE(rig.md, nullptr);
    CLumMD& md = *rig.md;
    CTgtImg img = rig.Image(0);
    CPing* ping = img.Ping();
    // The target below covers beams 4 to 8, so the image has to be wider than that for its front
    // to be measured.
    ASSERT_GT(ping->NumBeams, 10u);
    const std::string recording = "/data/Logs/2026/06/01/L_20260601_120000_000.ecd";
    md.m_sCurLogFile = recording;
    rig.task.m_link = nullptr;
    // Late evening is chosen so that the zone changes the date as well: 23:30:05 UTC on 1 June is
    // 01:30:05 on 2 June in Berlin, which is two hours ahead in summer.
    md.m_dTime_MD = SonarUtc(2026, 6, 1, 23, 30, 5);
    struct Zone {
        const char* tz;
        int hour, mday;
    };
    for (const Zone z : {Zone{"UTC", 23, 1}, Zone{"Europe/Berlin", 1, 2}}) {
        SCOPED_TRACE(z.tz);
        ScopedZone zone(z.tz);
        md.m_dayRecord.Reset();
        auto tgt = TargetAround(1, 12);
        tgt->m_nRMin = 100, tgt->m_nRMax = 120, tgt->m_nBMin = 4, tgt->m_nBMax = 8;
        tgt->m_nType = TGT_POTENTIAL;
        tgt->m_hist.m_nSamples = 17;
        tgt->m_sDataFile = "Tgt_1015000001.txt";
        md.UpdateTargetInArea(tgt, "Proximity", ping);
        ASSERT_EQ(md.m_dayRecord.m_riskAreaTargets.size(), 1u);
        const CLumMDEventRec& r = md.m_dayRecord.m_riskAreaTargets.front();
        // The times keep the engine's image time whatever the zone. Only the calendar fields are
        // local.
        EXPECT_EQ(r.m_dTime, double(md.m_dTime_MD));
        EXPECT_EQ(r.m_dLastTime, double(md.m_dTime_MD));
        EXPECT_EQ(r.m_tm.tm_hour, z.hour);
        EXPECT_EQ(r.m_tm.tm_min, 30);
        EXPECT_EQ(r.m_tm.tm_sec, 5);
        EXPECT_EQ(r.m_tm.tm_mday, z.mday);
        EXPECT_EQ(r.m_nID, 1015000001u);
        EXPECT_EQ(r.m_nSteps, 17u);
        EXPECT_EQ(r.m_sType, "Potential");
        EXPECT_EQ(r.m_vCentre, CV3(1, 12, 0));
        // The front was never measured: it is measured from the ping first.
        EXPECT_DOUBLE_EQ(r.m_vBrgRng.y, ping->GetImgRLM(100));
        EXPECT_NE(r.m_vBrgRng.x, 0.0);
        EXPECT_EQ(r.m_vBrgRng.x, tgt->m_dFrontBrg);
        EXPECT_EQ(r.m_sSummaryFile, "Tgt_1015000001.txt");
        ASSERT_EQ(r.m_names.size(), 1u);
        // The tail is the last 25 characters, here "L_20260601_120000_000.ecd", which is the file
        // name without its folders.
        EXPECT_EQ(r.m_names.front(), recording.substr(recording.size() - 25));
        EXPECT_EQ(tgt->m_event.m_sType, "Potential");
        EXPECT_EQ(tgt->m_event.m_names, r.m_names);
    }
    EXPECT_EQ(rig.task.m_link, &md.m_sCurLogFile) << "a task naming no recording is pointed at the engine's";

    // A measured front is taken as it is; the task's recording is the one named.
    const std::string other = "short.ecd";
    rig.task.m_link = &other;
    md.m_dayRecord.Reset();
    auto tgt = TargetAround(1, 12);
    // One value other than zero is enough for the front to count as measured, so the range of 0
    // must come through unchanged. No image extent is set here, so a new measurement would give
    // other values.
    tgt->m_dFrontBrg = -3.5;
    tgt->m_dFrontRange = 0.0;
    md.UpdateTargetInArea(tgt, "Exclusion", ping);
    ASSERT_EQ(md.m_dayRecord.m_exclZoneTargets.size(), 1u);
    EXPECT_EQ(md.m_dayRecord.m_exclZoneTargets.front().m_vBrgRng, CV3(-3.5, 0.0, 0.0));
    // A name shorter than 25 characters is kept whole. It also differs from the engine's current
    // recording, which shows that the task's own link is preferred when there is one.
    EXPECT_EQ(md.m_dayRecord.m_exclZoneTargets.front().m_names, std::list<std::string>{"short.ecd"});
    // The linked string is local and is destroyed before the rig, which was declared earlier, so
    // the task must not keep pointing at it.
    rig.task.m_link = nullptr;
    CTgtImg::CleanupStatic();
}

// ---- the day record ----

TEST(LumMDDayRecord, ASightingContinuesItsTargetsEntryUnlessOthersLongBeforeItLieBetween)
{
    const double t0 = SonarUtc(2026, 6, 1, 12, 0, 0);
    const std::string logA = "/data/Logs/2026/06/01/L_20260601_120000_000.ecd";
    const std::string logB = "/data/Logs/2026/06/01/L_20260601_121000_000.ecd";
    struct Case {
        const char* what;
        std::vector<CLumMDEventRec> before;
        CLumMDEventRec sighting;
        size_t entries; // afterwards
        int merged;     // index of the continued entry, -1 none
    };
    // The search goes back from the newest entry to one with the same number. Entries of other
    // targets are passed over as long as they are no more than 30 s from the sighting, and one at
    // 31 s ends the search. The distance counts in both directions, so an entry 31 s ahead blocks
    // too, and the sighting then becomes an entry of its own.
    const Case cases[] = {
        {"empty list", {}, Sighting(7, t0, logA), 1, -1},
        {"same id last", {Sighting(7, t0 - 5, logA)}, Sighting(7, t0, logB), 1, 0},
        {"another id 30 s back lies between",
         {Sighting(7, t0 - 40, logA), Sighting(8, t0 - 30, logA)},
         Sighting(7, t0, logB),
         2,
         0},
        {"another id 31 s back lies between",
         {Sighting(7, t0 - 40, logA), Sighting(8, t0 - 31, logA)},
         Sighting(7, t0, logB),
         3,
         -1},
        {"another id 31 s ahead lies between",
         {Sighting(7, t0 - 4, logA), Sighting(8, t0 + 31, logA)},
         Sighting(7, t0, logB),
         3,
         -1},
        {"the newest entry of the id",
         {Sighting(7, t0 - 20, logA), Sighting(7, t0 - 10, logA)},
         Sighting(7, t0, logB),
         2,
         1},
        {"only other ids", {Sighting(8, t0 - 1, logA), Sighting(9, t0 - 2, logA)}, Sighting(7, t0, logB), 3, -1},
    };
    for (const Area area : {Area::ExclZone, Area::RiskArea, Area::AlertZone}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " in area " << int(area));
            CLumMDDayRecord day;
            CLumMDDayRecord::EventList& list = day.List(area);
            // The list is filled directly and not through AddSighting, which could merge the
            // starting entries before the case begins.
            list.assign(c.before.begin(), c.before.end());
            CLumMDEventRec sighting = c.sighting;
            sighting.m_vCentre = CV3(3, 4, 0);
            sighting.m_nSteps = 9;
            day.AddSighting(area, sighting, logB);
            ASSERT_EQ(list.size(), c.entries);
            // A new entry goes to the end of the list, while a continued one keeps its place.
            const size_t touched = c.merged < 0 ? list.size() - 1 : size_t(c.merged);
            const CLumMDEventRec& e = *std::next(list.begin(), long(touched));
            EXPECT_EQ(e.m_nID, 7u);
            EXPECT_EQ(e.m_vCentre, CV3(3, 4, 0));
            EXPECT_EQ(e.m_nSteps, 9u);
            EXPECT_EQ(e.m_dLastTime, t0);
            if (c.merged < 0) {
                EXPECT_EQ(e.m_dTime, t0);
                // A new entry keeps the names the sighting brought. In the empty list case that is
                // the tail of logA although logB is passed to the call, so the passed recording
                // matters only when an entry is continued.
                EXPECT_EQ(e.m_names, sighting.m_names);
                continue;
            }
            const CLumMDEventRec& was = c.before[size_t(c.merged)];
            // The recordings gather; only the exclusion zone keeps when the target first came.
            EXPECT_EQ(e.m_names, (std::list<std::string>{LumLogNameTail(logA), LumLogNameTail(logB)}));
            // For an entry made 40 s earlier, the exclusion zone keeps t0 - 40 and its calendar
            // time, with 20 in the seconds. The other areas take over t0, with 0 in the seconds.
            const CLumMDEventRec& first = area == Area::ExclZone ? was : sighting;
            EXPECT_EQ(e.m_dTime, first.m_dTime);
            EXPECT_EQ(e.m_tm.tm_sec, first.m_tm.tm_sec);
            EXPECT_EQ(e.m_tm.tm_min, first.m_tm.tm_min);
        }
    }

    // A recording already listed is not listed twice; in the exclusion zone a later first time is not kept.
    CLumMDDayRecord day;
    day.AddSighting(Area::ExclZone, Sighting(7, t0, logA), logA);
    // This sighting is earlier than the entry it joins, so the first time moves back to t0 - 3.
    // The recording is the same and the list of names stays at one.
    day.AddSighting(Area::ExclZone, Sighting(7, t0 - 3, logA), logA);
    ASSERT_EQ(day.m_exclZoneTargets.size(), 1u);
    EXPECT_EQ(day.m_exclZoneTargets.front().m_names.size(), 1u);
    EXPECT_EQ(day.m_exclZoneTargets.front().m_dTime, t0 - 3);
    EXPECT_TRUE(day.m_impactTargets.empty() && day.m_riskAreaTargets.empty() && day.m_alertZoneTargets.empty());
}

TEST(LumMDDayRecord, ResetClearsEveryCounterAndListAndACopyIsWhole)
{
    CLumMDDayRecord day;
    // The five values differ, so a copy that mixed up two counters would be caught below.
    day.m_nPossible = 1, day.m_nPotential = 2, day.m_nProbable = 3, day.m_nImpacts = 4;
    day.m_nHydrophoneDetections = 5;
    CLumMDDayRecord::EventList* lists[] = {&day.m_impactTargets, &day.m_hydrophoneTargets, &day.m_exclZoneTargets,
                                           &day.m_riskAreaTargets, &day.m_alertZoneTargets};
    uint32_t id = 1;
    for (CLumMDDayRecord::EventList* l : lists)
        l->push_back(Sighting(id++, 100.0, "a.ecd"));

    // Taken before the reset, so the checks below also show that the copy owns its lists: with
    // shared entries, clearing the original would empty the copy.
    const CLumMDDayRecord copy = day;
    day.Reset();
    EXPECT_EQ(day.m_nPossible + day.m_nPotential + day.m_nProbable + day.m_nImpacts + day.m_nHydrophoneDetections, 0);
    for (CLumMDDayRecord::EventList* l : lists)
        EXPECT_TRUE(l->empty());

    EXPECT_EQ(copy.m_nPossible, 1);
    EXPECT_EQ(copy.m_nPotential, 2);
    EXPECT_EQ(copy.m_nProbable, 3);
    EXPECT_EQ(copy.m_nImpacts, 4);
    EXPECT_EQ(copy.m_nHydrophoneDetections, 5);
    // The order must be that of the array above, because the numbers 1 to 5 are expected in
    // sequence.
    const CLumMDDayRecord::EventList* copied[] = {&copy.m_impactTargets, &copy.m_hydrophoneTargets,
                                                  &copy.m_exclZoneTargets, &copy.m_riskAreaTargets,
                                                  &copy.m_alertZoneTargets};
    id = 1;
    for (const CLumMDDayRecord::EventList* l : copied) {
        ASSERT_EQ(l->size(), 1u);
        EXPECT_EQ(l->front().m_nID, id++);
    }
}
