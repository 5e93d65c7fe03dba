// Tests of the gate geometry: sector clamps, beam spacing, line limits, tilted-plane cuts and whole gate sets computed from real head poses.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "core/math/ML.h"
#include "sequencer/sonartask/GateGeometry.h"

using namespace GateGeometry;

namespace {

// A head whose receiver array lies athwartships at depth z, looking straight down (pitch 90 degrees),
// or up when up is set, or ahead when level is set; the transmitter array across it, as in every head.
struct Head {
    explicit Head(double z, bool up = false, bool level = false)
    {
        rx.Translate(0.0, 0.0, z);
        if (!level)
            rx.RotateX(up ? -ML::pi_2 : ML::pi_2);
        tx = rx;
        tx.RotateY(ML::pi_2);
    }
    CMat rx, tx;
};

// Metres per target line of a 40 kHz head at 1500 m/s.
constexpr double kLine = 0.5 * 1500.0 / 40000.0;

GateJob Job(const Head& h, const std::vector<double>& bearings, int gateType, double nearLimit, double farLimit)
{
    GateJob j;
    j.beams = int(bearings.size());
    j.bearings = bearings.data();
    j.startRng = 0.0;
    j.endRng = 12.0;
    j.lineRange = kLine;
    j.rx = h.rx;
    j.tx = h.tx;
    j.gateType = gateType;
    j.nearLimit = nearLimit;
    j.farLimit = farLimit;
    return j;
}

struct Gates {
    explicit Gates(size_t n) : startL(n, -7), endL(n, -7), startM(n, -7.0), endM(n, -7.0) {}
    GateOut Out() { return {startL.data(), endL.data(), startM.data(), endM.data()}; }
    std::vector<int32_t> startL, endL;
    std::vector<double> startM, endM;
};

} // namespace

TEST(GateGeometry, HeadModelsGetTheirRules)
{
    struct Case {
        int type;
        bool sector, fixed, automatic;
    } cases[] = {
        {HEAD_Q45, true, true, true},   {HEAD_Q52, true, false, true}, {HEAD_Q49, true, false, false},
        {HEAD_Q46, true, false, false}, {HEAD_Q44, true, true, true},  {2, false, false, false},
        {0, false, false, false},       {-3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(LimitsSectorToAperture(c.type), c.sector);
        EXPECT_EQ(HasFixedGates(c.type), c.fixed);
        EXPECT_EQ(HasAutoGates(c.type), c.automatic);
    }
}

TEST(GateGeometry, SectorStaysInsideTheAperture)
{
    struct Case {
        float start, end, aperture, wantStart, wantEnd;
    } cases[] = {
        {-70.0f, 70.0f, 120.0f, -60.0f, 60.0f},  // both ends clamped
        {80.0f, 90.0f, 120.0f, -60.0f, 60.0f},   // clamps to +60..+60, then the whole aperture
        {-90.0f, -65.0f, 120.0f, -60.0f, 60.0f}, // the same on the other side
        {10.0f, 10.0f, 120.0f, -60.0f, 60.0f},   // a sector of one angle is no sector
        {-30.0f, 20.0f, 120.0f, -30.0f, 20.0f},  // inside: unchanged
        {20.0f, -30.0f, 120.0f, 20.0f, -30.0f},  // the order is the caller's
        {-50.0f, 50.0f, 90.0f, -45.0f, 45.0f},   // a narrower head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " in " << c.aperture);
        const Sector s = ClampSector({c.start, c.end}, c.aperture);
        EXPECT_EQ(s.start, c.wantStart);
        EXPECT_EQ(s.end, c.wantEnd);
    }
    const Sector full = FullSector(130.0f);
    EXPECT_EQ(full.start, -65.0f);
    EXPECT_EQ(full.end, 65.0f);
}

TEST(GateGeometry, BeamSpacingIsTheNegatedSectorUnlessRollCompensated)
{
    const Spacing plain = BeamSpacing({-30.0f, 20.0f}, false);
    EXPECT_EQ(plain.a, 30.0f);
    EXPECT_EQ(plain.b, -20.0f);
    for (const Sector s : {Sector{-30.0f, 20.0f}, Sector{-60.0f, 60.0f}, Sector{5.0f, 6.0f}}) {
        const Spacing rolled = BeamSpacing(s, true);
        EXPECT_EQ(rolled.a, 65.0f);
        EXPECT_EQ(rolled.b, -65.0f);
    }
}

TEST(GateGeometry, RangeLinesRoundAndSaturate)
{
    EXPECT_EQ(RangeLine(2.5 * kLine, kLine), 3);
    EXPECT_EQ(RangeLine(2.49 * kLine, kLine), 2);
    EXPECT_EQ(RangeLine(-2.6 * kLine, kLine), -3);
    EXPECT_EQ(RangeLine(1e300, kLine), INT_MAX);
    EXPECT_EQ(RangeLine(-std::numeric_limits<double>::infinity(), kLine), INT_MIN);
    EXPECT_EQ(RangeLine(std::nan(""), kLine), 0);
}

TEST(GateGeometry, GateLinesKeepClearOfTheEnd)
{
    struct Case {
        const char* what;
        double nearM, farM;
        int first, last, wantNear, wantFar;
    } cases[] = {
        {"inside", 100 * kLine, 200 * kLine, 10, 640, 100, 200},
        {"far beyond the end margin", 100 * kLine, 600 * kLine, 10, 640, 100, 576},
        {"near beyond far", 300 * kLine, 200 * kLine, 10, 640, 200, 200},
        {"both before the first line", 2 * kLine, 5 * kLine, 10, 640, 10, 10},
        {"range shorter than the margin", 5 * kLine, 50 * kLine, 10, 60, 10, 10},
        {"endless far, negative near", -1e300, 1e300, 0, 640, 0, 576},
        {"last line at the bottom of int", 0.0, 0.0, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GateLines g = LimitLines(c.nearM, c.farM, kLine, c.first, c.last);
        EXPECT_EQ(g.nearLine, c.wantNear);
        EXPECT_EQ(g.farLine, c.wantFar);
    }
}

TEST(GateGeometry, TiltedPlaneCuts)
{
    // The normal is the vertical turned about y by minus the tilt.
    const CV3 n = PlaneNormal(30.0);
    EXPECT_NEAR(n.x, -0.5, 1e-12);
    EXPECT_NEAR(n.y, 0.0, 1e-12);
    EXPECT_NEAR(n.z, std::sqrt(0.75), 1e-12);

    CMat frame;
    frame.Translate(1.0, 2.0, 2.0); // the plane's depth counts from here
    struct Case {
        const char* what;
        CV3 p, q;
        double depth, tilt;
        double wantDist;
        CV3 wantPoint;
        bool behind;
    } cases[] = {
        {"level, ahead", CV3(0, 0, 0), CV3(0, 0, 10), 5.0, 0.0, 7.0, CV3(0, 0, 7), false},
        {"level, behind the start", CV3(0, 0, 9), CV3(0, 0, 19), 5.0, 0.0, -2.0, CV3(0, 0, 7), true},
        {"level, slanted beam", CV3(0, 0, 0), CV3(3, 0, 4), 5.0, 0.0, 35.0 / 4.0, CV3(21.0 / 4.0, 0, 7), false},
        // Plane through (1, 2, 7) with normal (-1/2, 0, sqrt(3)/2): z = 7 + (x - 1) / sqrt(3).
        {"tilted, vertical beam", CV3(4, 0, 0), CV3(4, 0, 1), 5.0, 30.0, 7.0 + std::sqrt(3.0),
         CV3(4, 0, 7.0 + std::sqrt(3.0)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlaneCut cut = CutTiltedPlane(frame, c.p, c.q, c.depth, c.tilt);
        EXPECT_FALSE(cut.parallel);
        EXPECT_NEAR(cut.dist, c.wantDist, 1e-9);
        EXPECT_NEAR((cut.point - c.wantPoint).Length(), 0.0, 1e-9);
        EXPECT_EQ(cut.behind, c.behind);
    }
}

TEST(GateGeometry, ALineAlongThePlaneMeetsItNowhere)
{
    const CMat frame;
    // Level beam against a level plane, one a rounding error off level, a beam down a 30-degree plane's
    // slope, and a beam of no length.
    const CV3 n = PlaneNormal(30.0);
    const CV3 alongSlope(n.z, 0.0, -n.x);
    struct Case {
        CV3 p, q;
        double tilt;
    } cases[] = {{CV3(0, 0, 1), CV3(10, 3, 1), 0.0},
                 {CV3(0, 0, 1), CV3(10, 0, 1.000000000000001), 0.0},
                 {CV3(0, 0, 0), alongSlope * 8.0, 30.0},
                 {CV3(2, 2, 2), CV3(2, 2, 2), 10.0}};
    for (const Case& c : cases) {
        const PlaneCut cut = CutTiltedPlane(frame, c.p, c.q, 5.0, c.tilt);
        EXPECT_TRUE(cut.parallel);
        EXPECT_EQ(cut.dist, 0.0);
        EXPECT_EQ(cut.point, c.p);
        // The bottom gate of such a beam is the end range, never a NaN or an endless distance.
        const Ranges r = BottomBeamRanges(frame, c.p, c.q, 5.0, 9.0, c.tilt, c.tilt, 12.0);
        EXPECT_EQ(r.nearM, 12.0);
        EXPECT_EQ(r.farM, 12.0);
    }
}

TEST(GateGeometry, BottomRangesOfOneBeam)
{
    const CMat frame;
    struct Case {
        const char* what;
        CV3 p, q;
        double baseNear, baseFar, endRng;
        double wantNear, wantFar;
    } cases[] = {
        {"down through both planes", CV3(0, 0, 0), CV3(0, 0, 20), 5.0, 10.0, 20.0, 5.0, 10.0},
        {"ending at z 0", CV3(0, 0, 3), CV3(4, 0, 0), 5.0, 10.0, 20.0, 20.0, 20.0},
        // Far before near: swapped, then each brought into [0, end range].
        {"planes in the wrong order", CV3(0, 0, 0), CV3(0, 0, 20), 12.0, 4.0, 10.0, 4.0, 10.0},
        // Both planes behind the start and the far one behind the end too: nothing to digitise.
        {"going away below both", CV3(0, 0, 10), CV3(0, 0, 20), 5.0, 8.0, 20.0, 0.0, 0.0},
        // Both behind the start, but the far one lies ahead seen back from the end: the beam rises
        // through both, far plane first.
        {"rising through both", CV3(0, 0, 10), CV3(0, 0, 0.5), 5.0, 8.0, 20.0, 2.0, 5.0},
        // Unordered but not swapped: the distances are kept even beyond the end range.
        {"beyond the end range", CV3(0, 0, 0), CV3(0, 0, 1), 30.0, 40.0, 10.0, 30.0, 40.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ranges r = BottomBeamRanges(frame, c.p, c.q, c.baseNear, c.baseFar, 0.0, 0.0, c.endRng);
        EXPECT_NEAR(r.nearM, c.wantNear, 1e-9);
        EXPECT_NEAR(r.farM, c.wantFar, 1e-9);
    }
}

TEST(GateGeometry, DepthGatesFollowTheBeamDirection)
{
    const std::vector<double> bearings{0.0, ML::D2R(30.0), ML::D2R(-45.0)};
    struct Case {
        const char* what;
        Head head;
        // Expected ranges per beam, metres: the depth window [5, 10] from a head at 3 m.
        std::vector<double> nearM, farM;
    } cases[] = {
        {"looking down",
         Head(3.0),
         {2.0, 2.0 / std::cos(ML::D2R(30.0)), 2.0 / std::cos(ML::D2R(45.0))},
         {7.0, 7.0 / std::cos(ML::D2R(30.0)), 7.0 / std::cos(ML::D2R(45.0))}},
        // A beam that does not go down digitises at the end range, capped 64 lines short of it.
        {"looking up", Head(3.0, true), {12.0, 12.0, 12.0}, {12.0, 12.0, 12.0}},
        {"looking ahead", Head(3.0, false, true), {12.0, 12.0, 12.0}, {12.0, 12.0, 12.0}},
        // Below the window: both gates at their 0.5 m floor.
        {"below the window", Head(30.0), {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
    };
    const int last = RangeLine(12.0, kLine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gates g(bearings.size());
        FixedGates(Job(c.head, bearings, kGateDepth, 5.0, 10.0), g.Out());
        for (size_t b = 0; b < bearings.size(); ++b) {
            SCOPED_TRACE(b);
            const GateLines want = LimitLines(c.nearM[b], c.farM[b], kLine, 0, last);
            // The fix refines to a centimetre; a line is under two.
            EXPECT_NEAR(g.startL[b], want.nearLine, 1);
            EXPECT_NEAR(g.endL[b], want.farLine, 1);
            EXPECT_LE(g.endL[b], last - kFarLineMargin);
            // Fixed gates leave the distances alone.
            EXPECT_EQ(g.startM[b], -7.0);
            EXPECT_EQ(g.endM[b], -7.0);
        }
    }
}

TEST(GateGeometry, FixedRangeGatesAndMissingInputs)
{
    const std::vector<double> bearings{0.0, 0.2};
    const Head down(3.0);
    {
        Gates g(2);
        FixedGates(Job(down, bearings, kGateFixed, 1.0, 11.5), g.Out());
        EXPECT_EQ(g.startL[0], RangeLine(1.0, kLine));
        EXPECT_EQ(g.endL[1], RangeLine(12.0, kLine) - kFarLineMargin); // 11.5 m is within the margin
    }
    {
        // Depth gates without a bearing table, and an unknown gate type: both gates at the first line.
        for (int type : {kGateDepth, 7}) {
            Gates g(2);
            GateJob j = Job(down, bearings, type, 1.0, 11.5);
            j.startRng = 1.0;
            if (type == kGateDepth)
                j.bearings = nullptr;
            FixedGates(j, g.Out());
            EXPECT_EQ(g.startL[1], RangeLine(1.0, kLine));
            EXPECT_EQ(g.endL[1], RangeLine(1.0, kLine));
        }
    }
    {
        // A zero line range writes nothing.
        Gates g(2);
        GateJob j = Job(down, bearings, kGateFixed, 1.0, 5.0);
        j.lineRange = 0.0;
        FixedGates(j, g.Out());
        EXPECT_FALSE(BottomGates(j, BottomJob(), g.Out()));
        EXPECT_EQ(g.startL[0], -7);
        EXPECT_EQ(g.endL[1], -7);
        EXPECT_EQ(g.endM[1], -7.0);
    }
}

TEST(GateGeometry, BottomGatesFromRealPoses)
{
    const std::vector<double> bearings{0.0, ML::D2R(30.0), ML::D2R(-30.0)};
    const Head down(3.0);
    const double c30 = std::cos(ML::D2R(30.0));
    const int last = RangeLine(12.0, kLine);

    // Level planes at 5 and 10 m below the motion sensor's frame (the vehicle's origin here).
    Gates level(bearings.size());
    EXPECT_FALSE(BottomGates(Job(down, bearings, kGateDepth, 5.0, 10.0), BottomJob(), level.Out()));
    const double wantNear[] = {2.0, 2.0 / c30, 2.0 / c30}, wantFar[] = {7.0, 7.0 / c30, 7.0 / c30};
    for (size_t b = 0; b < bearings.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_NEAR(level.startM[b], wantNear[b], 0.02);
        EXPECT_NEAR(level.endM[b], wantFar[b], 0.02);
        const GateLines want = LimitLines(level.startM[b], level.endM[b], kLine, 0, last);
        EXPECT_EQ(level.startL[b], want.nearLine);
        EXPECT_EQ(level.endL[b], want.farLine);
    }

    // A tilted bottom: the beam on the side where the plane rises meets it sooner. Which side that is
    // turns with the head's orientation.
    BottomJob tilted;
    tilted.planeTiltDeg = tilted.rawTiltDeg = 10.0;
    Gates athwart(bearings.size()), foreAft(bearings.size());
    BottomGates(Job(down, bearings, kGateDepth, 5.0, 10.0), tilted, athwart.Out());
    tilted.foreAft = true;
    BottomGates(Job(down, bearings, kGateDepth, 5.0, 10.0), tilted, foreAft.Out());
    EXPECT_NE(athwart.startM[1] < athwart.startM[2], foreAft.startM[1] < foreAft.startM[2]);
    EXPECT_NEAR(athwart.startM[1], foreAft.startM[2], 0.02);

    // Roll compensation puts the planes in a level frame shifted by minus the sensor's position:
    // 1 m lower sensor, planes 1 m higher. The caller learns that the frame was replaced.
    BottomJob rolled;
    rolled.rollCompensation = true;
    rolled.mruPosition = CV3(0.0, 0.0, 1.0);
    rolled.roll = 0.3;
    rolled.frame.Translate(0.0, 0.0, 50.0); // replaced, so never used
    Gates comp(bearings.size());
    EXPECT_TRUE(BottomGates(Job(down, bearings, kGateDepth, 5.0, 10.0), rolled, comp.Out()));
    EXPECT_NEAR(comp.startM[0], 1.0, 0.02);
    EXPECT_NEAR(comp.endM[0], 6.0, 0.02);
}

TEST(GateGeometry, BottomGatesOfTheFixedKind)
{
    const std::vector<double> bearings{0.0, 0.4};
    Gates g(bearings.size());
    GateJob j = Job(Head(3.0), bearings, kGateFixed, 4.0, 9.0);
    EXPECT_FALSE(BottomGates(j, BottomJob(), g.Out()));
    for (size_t b = 0; b < bearings.size(); ++b) {
        EXPECT_EQ(g.startM[b], 4.0);
        EXPECT_EQ(g.endM[b], 9.0);
        EXPECT_EQ(g.startL[b], RangeLine(4.0, kLine));
        EXPECT_EQ(g.endL[b], RangeLine(9.0, kLine));
    }
}

TEST(GateGeometry, DistanceToADepthAlongADirection)
{
    CMat frame;
    frame.Translate(0.0, 0.0, 2.0);
    EXPECT_DOUBLE_EQ(DistanceToDepth(frame, CV3(0, 0, 1), 7.0, 0.0), 5.0);
    EXPECT_DOUBLE_EQ(DistanceToDepth(frame, CV3(0, 0, 0.5), 7.0, 0.0), 10.0);
    EXPECT_NEAR(DistanceToDepth(frame, CV3(1, 0, 0), 7.0, 90.0), 5.0, 1e-12);
    // Along the plane: no crossing, and no division by zero.
    EXPECT_EQ(DistanceToDepth(frame, CV3(0, 1, 0), 7.0, 0.0), 0.0);
}

TEST(GateGeometry, TransmitTiltLengthensTheWayDown)
{
    // A fan tilted by the transmitter reaches the depth window later, by the tilt's cosine, whichever
    // way it leans; for bottom gates too.
    const std::vector<double> bearings{0.0};
    const double c = std::cos(ML::D2R(30.0));
    for (double tilt : {30.0, -30.0}) {
        SCOPED_TRACE(tilt);
        GateJob j = Job(Head(3.0), bearings, kGateDepth, 5.0, 10.0);
        j.txTiltDeg = tilt;
        Gates fixed(1), bottom(1);
        FixedGates(j, fixed.Out());
        BottomGates(j, BottomJob(), bottom.Out());
        EXPECT_NEAR(fixed.startL[0], RangeLine(2.0 / c, kLine), 1);
        EXPECT_NEAR(fixed.endL[0], RangeLine(7.0 / c, kLine), 1);
        EXPECT_NEAR(bottom.startM[0], 2.0 / c, 0.02);
        EXPECT_NEAR(bottom.endM[0], 7.0 / c, 0.02);
    }
}
