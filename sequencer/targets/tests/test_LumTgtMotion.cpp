// Tests of a target's motion, history and its overlap and area tests.
#include "sequencer/targets/LumTgt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <list>
#include <random>
#include <vector>

#include "core/math/ML.h"
#include "data/Ping.h"
#include "data/TgtImg.h"

namespace {

// Nine beams put beam 4 in the exact middle with four on each side, so a box over beams 3 to 5 is
// symmetric about +y and its centre lands at x = 0. Changing one constant without the other breaks
// the tests that expect that.
constexpr unsigned kBeams = 9;
constexpr unsigned kCentreBeam = 4;

// One metre per range line, beams 0.1 rad apart, the middle beam pointing along +y: a box centred on
// it is placed at x = 0 (to a few parts in 1e16), y = its nearest range.
struct NorthPing {
    CPing ping;
    NorthPing()
    {
        ping.SosAtXd = 2.0f;
        ping.ModFreq = 1;
        // The middle beam's bearing is the gap between the target's right angle constant and pi/2.
        // If the two are the same value it is plain 0; otherwise the beam absorbs the gap instead
        // of it showing up as an offset in x.
        const double north = CLumTgt::kRightAngle - ML::pi_2;
        std::vector<double> brg(kBeams);
        // Bearings fall as the beam index rises: beam 0 gets north + 0.4, beam 4 gets north itself
        // and beam 8 gets north - 0.4.
        for (unsigned i = 0; i < kBeams; ++i)
            brg[i] = north + 0.1 * (double(kCentreBeam) - double(i));
        ping.SetBearingTable(brg.data(), int(brg.size()));
    }
};

// Builds a target from its cell box alone. No position update runs, so the corners on the plane
// stay unplaced and only tests that work in cells can use it as it is. Boxes share sonar 1 by
// default, which matters because targets of different sonars are compared on the plane instead of
// in cells.
CLumTgtPtr BoxTarget(uint32_t rMin, uint32_t rMax, uint32_t bMin, uint32_t bMax, uint32_t sonar = 1)
{
    auto t = std::make_shared<CLumTgt>(int(rMin), int(bMin));
    t->m_nRMax = rMax;
    t->m_nBMax = bMax;
    t->m_nSonar = sonar;
    return t;
}

// Moves the box to nearest range rMin (keeping its depth) and updates the target at time t.
void MoveTo(CLumTgt& tgt, const CPing& ping, uint32_t rMin, double t, CV3 flow = CV3())
{
    const uint32_t depth = tgt.m_nRMax - tgt.m_nRMin;
    tgt.m_nRMin = rMin;
    tgt.m_nRMax = rMin + depth;
    tgt.UpdateCentreXY(&ping, t, flow, CV3(), CV3());
}

// Makes a history step holding just a velocity and its slow mark, for tests that fill the history
// by hand. The limit is inclusive: 2.0 m/s is slow, anything above is fast. The mark must follow
// the speed, as the averages read the mark when choosing steps and the speed when judging
// steadiness.
CLumTgtStep SlowStep(CV3 vel)
{
    CLumTgtStep s;
    s.m_vVel = vel;
    s.m_bSlow = vel.Length() <= 2.0 ? 1 : 0;
    return s;
}

} // namespace

// ---- the position update ----

TEST(LumTgtMotion, FirstUpdateOnlyPlacesAndTheSecondMeasures)
{
    NorthPing np;
    CLumTgt t(10, kCentreBeam - 1);
    t.m_nRMax = 12;
    t.m_nBMax = kCentreBeam + 1;
    t.m_dFrontRange = 10.0;

    t.UpdateCentreXY(&np.ping, 100.0, CV3(), CV3(), CV3());
    EXPECT_NEAR(t.m_vCentre.x, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(t.m_vCentre.y, 10.0);
    EXPECT_EQ(t.m_dLastTime, 100.0);
    // One position gives no velocity, so the first update leaves no step, no sample, no vote and
    // no path length. With no vote cast the front edge reads 4.
    EXPECT_TRUE(t.m_hist.m_steps.empty());
    EXPECT_EQ(t.m_hist.m_nSamples, 0u);
    EXPECT_TRUE(t.m_frontVotes.empty());
    EXPECT_EQ(t.m_nFrontEdge, 4);
    EXPECT_EQ(t.m_dPathLength, 0.0);

    // One metre in half a second: the velocity is (11 - 10) / 0.5 = 2.0 m/s along +y, while the
    // path grows by the metre itself.
    MoveTo(t, np.ping, 11, 100.5);
    // The x part is compared with a tolerance because the middle beam meets the y axis only to
    // rounding.
    EXPECT_NEAR(t.m_vVel.x, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(t.m_vVel.y, 2.0);
    EXPECT_EQ(t.m_vVel.z, 0.0);
    EXPECT_EQ(t.m_dSpeed, 2.0);
    EXPECT_EQ(t.m_hist.m_nSamples, 1u);
    EXPECT_DOUBLE_EQ(t.m_dPathLength, 1.0);
    EXPECT_EQ(t.m_dPrevTime, 100.0);
    EXPECT_EQ(t.m_dLastTime, 100.5);
    EXPECT_EQ(t.m_nPrevRMin, 11u);
    ASSERT_EQ(t.m_hist.m_steps.size(), 1u);
    const CLumTgtStep& s = t.m_hist.m_steps.back();
    EXPECT_EQ(s.m_bSlow, 1) << "2.0 m/s is still slow";
    EXPECT_EQ(s.m_dTime, 100.5);
    EXPECT_EQ(s.m_vFront.x, 10.0);
    EXPECT_EQ(s.m_nRMin, 11u);
    EXPECT_EQ(s.m_nRMax, 13u);
    EXPECT_DOUBLE_EQ(s.m_dNearR, 11.0);
    EXPECT_DOUBLE_EQ(s.m_dFarR, 13.0);
    EXPECT_DOUBLE_EQ(s.m_vSize.x, 2.0);
    EXPECT_DOUBLE_EQ(t.m_dSizeR, 2.0);
    EXPECT_NEAR(t.m_dSizeB, 12.0 * 2.0 * std::sin(0.1), 1e-9) << "across size at the middle range";
    // With a single sample the mean velocity must be the velocity itself, to the last bit.
    EXPECT_TRUE(t.m_hist.m_vMeanVel == t.m_vVel);
}

TEST(LumTgtMotion, UpdatesWithoutABoxBearingsOrNewTimeChangeNothing)
{
    NorthPing np;
    // A default constructed target has no box, so there is nothing to place, and even its last
    // time must stay at 0.
    CLumTgt noBox;
    noBox.UpdateCentreXY(&np.ping, 5.0, CV3(), CV3(), CV3());
    EXPECT_TRUE(noBox.m_vCentre.IsZero());
    EXPECT_EQ(noBox.m_dLastTime, 0.0);

    CLumTgt t(10, 3);
    t.m_nBMax = 5;
    t.UpdateCentreXY(nullptr, 5.0, CV3(), CV3(), CV3());
    EXPECT_TRUE(t.m_vCentre.IsZero()) << "no ping, no bearings: the position stays";

    // This update places the target at time 5.0. The next one brings the same time, and a velocity
    // over zero seconds would divide by zero, so it must neither move the centre nor add a step.
    t.UpdateCentreXY(&np.ping, 5.0, CV3(), CV3(), CV3());
    MoveTo(t, np.ping, 11, 5.0);
    EXPECT_DOUBLE_EQ(t.m_vCentre.y, 10.0) << "an update at the same time is ignored";
    // This fixes the order inside the update: the new position enters the extremes before the time
    // is compared, so the maximum y reaches 11 while the centre stays at 10.
    EXPECT_DOUBLE_EQ(t.m_vPosMax.y, 11.0) << "but its position still widens the extremes";
    EXPECT_TRUE(t.m_hist.m_steps.empty());
}

TEST(LumTgtMotion, BeamsPastThePingsLastReadTheLastBeam)
{
    NorthPing np;
    // Both boxes start at the centre beam; one ends at beam 300, the other at beam 8, the last one
    // in the table. Reading the bearing table at index 300 would run past its end, so both must
    // get the same corners and angles.
    CLumTgt past(10, int(kCentreBeam)), last(10, int(kCentreBeam));
    past.m_nBMax = 300;
    last.m_nBMax = kBeams - 1;
    // Two updates are needed for each target, since the first only places it and the angle
    // compared below is stored in the step made by the second.
    for (CLumTgt* t : {&past, &last}) {
        t->UpdateCentreXY(&np.ping, 1.0, CV3(), CV3(), CV3());
        MoveTo(*t, np.ping, 11, 2.0);
    }
    EXPECT_TRUE(past.m_vCentre == last.m_vCentre);
    EXPECT_TRUE(past.m_vFR == last.m_vFR);
    ASSERT_EQ(past.m_hist.m_steps.size(), 1u);
    EXPECT_EQ(past.m_hist.m_steps.back().m_dRightAng, last.m_hist.m_steps.back().m_dRightAng);
    EXPECT_EQ(past.m_hist.m_steps.back().m_nBMax, 300u) << "the box itself is kept";
}

TEST(LumTgtMotion, RangeJumpOfTenCellsIsAnotherEcho)
{
    struct Case {
        uint32_t to;
        bool counted;
    };
    // The previous range minimum is 10, so the limit shows from both sides: 20 and 0 are ten cells
    // away and rejected, 19 and 1 are nine away and counted.
    const Case cases[] = {{20, false}, {19, true}, {1, true}, {0, false}};
    for (const Case& c : cases) {
        NorthPing np;
        CLumTgt t(10, 3);
        t.m_nRMax = 10;
        t.m_nBMax = 5;
        t.UpdateCentreXY(&np.ping, 1.0, CV3(), CV3(), CV3());
        MoveTo(t, np.ping, 10, 2.0); // a still, counted update sets the previous range minimum
        ASSERT_EQ(t.m_hist.m_nSamples, 1u);
        // Eight seconds after the last update, so even the ten metre jumps stay at 10 / 8 = 1.25
        // m/s. The cases differ by the cells jumped and not by crossing a speed limit.
        MoveTo(t, np.ping, c.to, 10.0);
        EXPECT_EQ(t.m_hist.m_nSamples, c.counted ? 2u : 1u) << "to " << c.to;
        EXPECT_EQ(t.m_hist.m_steps.size(), c.counted ? 2u : 1u) << "to " << c.to;
        EXPECT_DOUBLE_EQ(t.m_vCentre.y, double(c.to)) << "the position moves either way";
        // The single vote comes from this last update: the first one only placed the target and
        // the second was still, and neither of those votes.
        EXPECT_EQ(t.m_frontVotes.size(), 1u) << "and the front edge is voted either way";
        EXPECT_EQ(t.m_nPrevRMin, c.to);
    }
}

TEST(LumTgtMotion, StillUpdateCountsWithoutDirection)
{
    NorthPing np;
    CLumTgt t(10, 3);
    t.m_nBMax = 5;
    // In this mode the direction is scored against the track's own mean, so the one moving update
    // scores 1.0 and the sums below have a known start.
    t.m_nRefMode = 1;
    t.UpdateCentreXY(&np.ping, 1.0, CV3(), CV3(), CV3());
    MoveTo(t, np.ping, 11, 2.0);
    // Taken after the moving update, because the still update that follows must leave the speed
    // untouched while the velocity itself drops to zero.
    const double speed = t.m_dSpeed;
    MoveTo(t, np.ping, 11, 3.0);
    EXPECT_TRUE(t.m_vVel.IsZero());
    EXPECT_EQ(t.m_dSpeed, speed) << "a still update keeps the last speed";
    EXPECT_EQ(t.m_hist.m_nSamples, 2u);
    // A zero velocity has no direction, and normalising it could put a NaN in the sum that no
    // later update would clear. The still update has to add 0: the sum stays at 1.0 and the lowest
    // score becomes 0.
    EXPECT_TRUE(std::isfinite(t.m_hist.m_dDirSum));
    EXPECT_DOUBLE_EQ(t.m_hist.m_dDirSum, 1.0);
    EXPECT_EQ(t.m_hist.m_dDirMin, 0.0);
    EXPECT_EQ(t.m_hist.m_steps.back().m_nFrontEdge, -1) << "no velocity, no front edge";
    EXPECT_EQ(t.m_frontVotes.size(), 1u);
    // Standing still is the slowest a track can be, so the zero velocity replaces the one kept
    // from the moving update.
    EXPECT_TRUE(t.m_hist.m_vSlowest.IsZero());
}

TEST(LumTgtMotion, ReferenceModesNameAndScoreTheDirection)
{
    struct Case {
        uint32_t mode;
        CV3 flow;
        const char* name;
        CV3 ref;
        double dir;
    };
    // The measured velocity is (0, 1, 0) in each case. Mode 0 multiplies it with the flow as
    // given, so a flow of (0, 2, 0) scores 2.0 where a normalised one would score 1.0, and a flow
    // across the track scores 0. Mode 1 keeps the flow as its recorded reference though its score
    // comes from the mean direction.
    const Case cases[] = {
        {0, CV3(0, 2, 0), "Tidal", CV3(0, 2, 0), 2.0}, // the engine's flow, not normalised
        {0, CV3(1, 0, 0), "Tidal", CV3(1, 0, 0), 0.0},
        {1, CV3(5, 5, 0), "Average", CV3(5, 5, 0), 1.0}, // the track's own mean direction
        {7, CV3(5, 5, 0), "Sharks - tgts moving away from sonar less interesting", CV3(1, 1, 0), 1.0},
    };
    for (const Case& c : cases) {
        NorthPing np;
        CLumTgt t(10, 3);
        t.m_nBMax = 5;
        t.m_nRefMode = c.mode;
        // The first call only places the target. The direction score comes from the second, one
        // metre in one second.
        MoveTo(t, np.ping, 10, 1.0, c.flow);
        MoveTo(t, np.ping, 11, 2.0, c.flow);
        EXPECT_EQ(t.m_hist.m_sRefName, c.name) << c.mode;
        EXPECT_TRUE(t.m_hist.m_vRef == c.ref) << c.mode;
        EXPECT_NEAR(t.m_hist.m_dDirSum, c.dir, 1e-9) << c.mode;
        EXPECT_NEAR(t.m_hist.m_dDirMax, std::max(c.dir, 0.0), 1e-9) << c.mode;
    }
}

TEST(LumTgtMotion, HistoryKeepsTheNewest1001Steps)
{
    NorthPing np;
    CLumTgt t(10, 3);
    t.m_nBMax = 5;
    t.UpdateCentreXY(&np.ping, 1.0, CV3(), CV3(), CV3());
    // The range alternates between 11 and 10, so each update is a real one metre move, far below
    // the ten-cell jump that would keep it out of the history.
    for (unsigned i = 1; i <= 1002; ++i)
        MoveTo(t, np.ping, 10 + i % 2, 1.0 + i);
    // The sample count goes on past the history's size. The placing update has time 1.0 and the
    // counted ones 2.0 to 1003.0, which makes 1002 samples; dropping the one at 2.0 leaves times
    // 3.0 to 1003.0, exactly 1001 steps.
    EXPECT_EQ(t.m_hist.m_nSamples, 1002u);
    ASSERT_EQ(t.m_hist.m_steps.size(), CLumTgtHistory::kMaxSteps);
    EXPECT_EQ(t.m_hist.m_steps.front().m_dTime, 3.0) << "the first counted update was dropped";
    EXPECT_EQ(t.m_hist.m_steps.back().m_dTime, 1003.0);
}

TEST(LumTgtMotion, StepsCarryRunningSumsAndShareTheMeasurements)
{
    NorthPing np;
    CLumTgt t(10, 3);
    t.m_nRMax = 12;
    t.m_nBMax = 5;
    t.UpdateCentreXY(&np.ping, 1.0, CV3(), CV3(), CV3());
    // The box minimum runs 10, 11, 12, 14. The first value only places, so the three steps hold
    // 11, 12 and 14, and the expected changes between steps are 1 and then 2.
    MoveTo(t, np.ping, 11, 2.0);
    t.m_nBMin = 2; // widen the left side at the second counted update
    MoveTo(t, np.ping, 12, 3.0);
    MoveTo(t, np.ping, 14, 4.0);
    ASSERT_EQ(t.m_hist.m_steps.size(), 3u);
    auto it = t.m_hist.m_steps.begin();
    // References into the list hold as long as their steps are not dropped, and three steps are
    // far from the size at which the oldest goes.
    const CLumTgtStep& s1 = *it++;
    const CLumTgtStep& s2 = *it++;
    const CLumTgtStep& s3 = *it;

    EXPECT_EQ(s1.m_dSizeMag, 0.0) << "the first step has nothing to sum with";
    // The cell figures and the metre figures start at different steps. The second step records a
    // change of 0 cells although its minimum went from 11 to 12, so the cell drift ends at 2; the
    // near range compares at once and its drift ends at 1 + 2 = 3.
    EXPECT_EQ(s2.m_iRMinChg, 0) << "the second step's box counts as unchanged";
    EXPECT_EQ(s2.m_iBMinChg, 0);
    EXPECT_EQ(s3.m_iRMinChg, 2);
    EXPECT_EQ(s3.m_iRMinDrift, 2);
    EXPECT_EQ(s3.m_nRMinTravel, 2u);
    EXPECT_DOUBLE_EQ(s2.m_dNearRChg, 1.0) << "ranges always compare with the step before";
    EXPECT_DOUBLE_EQ(s3.m_dNearRDrift, 3.0);
    EXPECT_DOUBLE_EQ(s3.m_dNearRTravel, 3.0);
    // The size sum starts at the second step, since the first stores 0. Dividing by the number of
    // earlier steps therefore gives a true mean: by 1 at the second step and by 2 at the third.
    EXPECT_DOUBLE_EQ(s2.m_dMeanSizeMag, s2.m_dSizeMag) << "divided by the steps before it";
    EXPECT_DOUBLE_EQ(s3.m_dMeanSizeMag, (s2.m_dSizeMag + s3.m_dSizeMag) / 2.0);
    EXPECT_EQ(s2.m_dExtMin, s2.m_dExtMax) << "the second step starts the smallest larger extent";
    // The smaller extent is a running minimum over the larger extents seen since the second step,
    // not a figure of this step alone.
    EXPECT_EQ(s3.m_dExtMin, std::min(s2.m_dExtMax, s3.m_dExtMax));
    EXPECT_GT(t.m_hist.m_nBrgExtSum, 0u);
    EXPECT_GT(t.m_hist.m_vLargestExt.x, 0.1);

    ASSERT_TRUE(s3.m_pBio);
    // The pointers themselves are compared: the step refers to the target's own object rather than
    // to a copy of its values.
    EXPECT_EQ(s3.m_pBio, t.m_flood.pBio);
    EXPECT_DOUBLE_EQ(s3.m_pBio->dist, t.m_hist.m_vMeanVel.Length());
    EXPECT_DOUBLE_EQ(s3.m_pBio->radi, std::atan2(t.m_hist.m_vMeanVel.y, t.m_hist.m_vMeanVel.x));
    EXPECT_TRUE(s3.m_pBio->fr == t.m_vFR);
    // The vector stored here is the change in mean velocity since the step before, so it needs
    // both steps' means.
    EXPECT_DOUBLE_EQ(s3.m_pBio->dvec.y, t.m_hist.m_vMeanVel.y - s2.m_vMeanVel.y);
}

TEST(LumTgtHistory, AssignmentTakesTheTrackAndKeepsItsOwnReference)
{
    // The fields fall in two groups. Sums, sample count, steps and extent sums must be taken over;
    // the mean velocity, reference name and largest extent are given other values in the source so
    // that a wrongly copied one shows.
    CLumTgtHistory src;
    src.m_vVelSum = CV3(1, 2, 0);
    src.m_vMeanVel = CV3(9, 9, 9);
    src.m_dDirSum = 3.0;
    src.m_nSamples = 4;
    src.m_steps.resize(2);
    src.m_nRngExtSum = 5;
    src.m_dYExtSum = 6.0;
    src.m_sRefName = "Tidal";
    src.m_vLargestExt = CV3(7, 7, 0);

    CLumTgtHistory dst;
    dst.m_vMeanVel = CV3(1, 1, 1);
    dst.m_sRefName = "Average";
    dst = src;
    EXPECT_TRUE(dst.m_vVelSum == src.m_vVelSum);
    EXPECT_EQ(dst.m_dDirSum, 3.0);
    EXPECT_EQ(dst.m_nSamples, 4u);
    EXPECT_EQ(dst.m_steps.size(), 2u);
    EXPECT_EQ(dst.m_nRngExtSum, 5u);
    EXPECT_EQ(dst.m_dYExtSum, 6.0);
    EXPECT_TRUE(dst.m_vMeanVel == CV3(1, 1, 1));
    EXPECT_EQ(dst.m_sRefName, "Average");
    // The untouched starting value for a maximum: numeric_limits<double>::min() is the smallest
    // positive normal double, not the most negative number, so a real positive extent replaces it.
    EXPECT_EQ(dst.m_vLargestExt.x, std::numeric_limits<double>::min());

    dst.Reset();
    EXPECT_TRUE(dst.m_steps.empty());
    // Minimums restart from values above what a track delivers, 1000 for the direction score and
    // the largest double for the slowest velocity, so that the first sample replaces them.
    EXPECT_EQ(dst.m_dDirMin, 1000.0);
    EXPECT_EQ(dst.m_vSlowest.x, std::numeric_limits<double>::max());
}

// ---- averages over the newest steps ----

TEST(LumTgtMotion, AverageTakesTheNewestSlowStepsAndTheirSpreads)
{
    CLumTgt t;
    bool steady = true;
    // Filled with 9 beforehand so that the zeros below prove the call writes its outputs even when
    // there is no step to read.
    unsigned rMin = 9, rMax = 9, bMin = 9, bMax = 9;
    EXPECT_TRUE(t.GetAverageVelForLastNSteps(10, steady, rMin, rMax, bMin, bMax).IsZero());
    EXPECT_EQ(rMin + rMax + bMin + bMax, 0u) << "no step, no spread";
    EXPECT_FALSE(steady);

    for (unsigned i = 0; i < 20; ++i) {
        // The fastest of these, step 19, moves at about 1.901 m/s, so all twenty are slow and the
        // average can reach back without skipping one.
        CLumTgtStep s = SlowStep(CV3(0.1 * i, 0.05, 0));
        s.m_nRMin = 100 + i;
        s.m_nRMax = 200;
        s.m_nBMin = 3;
        s.m_nBMax = 10 + i % 3;
        t.m_hist.m_steps.push_back(s);
    }
    const CV3 avg = t.GetAverageVelForLastNSteps(10, steady, rMin, rMax, bMin, bMax);
    // Asking for n takes up to n + 1 slow steps. For n = 10 these are steps 9 to 19, whose mean x
    // is 0.1 * 14 = 1.4, and their range minimum runs from 109 to 119, a spread of 10.
    EXPECT_NEAR(avg.x, 0.1 * (9 + 19) / 2.0, 1e-12) << "steps 9 to 19: the 11 newest";
    EXPECT_NEAR(avg.y, 0.05, 1e-12);
    EXPECT_EQ(rMin, 10u);
    EXPECT_EQ(rMax, 0u);
    EXPECT_EQ(bMin, 0u);
    // The last beam cycles through 10, 11 and 12, so its spread is 2 however many cycles are
    // taken.
    EXPECT_EQ(bMax, 2u);
    EXPECT_TRUE(steady);
    EXPECT_TRUE(t.GetAverageVelForLastNSteps(10) == avg);
}

TEST(LumTgtMotion, SteadinessVerdict)
{
    const CV3 north(0, 1, 0), east(1, 0, 0), still;
    struct Case {
        const char* what;
        std::vector<CV3> vels;
        bool steady;
    };
    // A track is steady if no step is above 8 m/s, fast steps are fewer than slow ones, and still
    // steps and square turns are each fewer than n / 4 in whole numbers. For twelve steps the
    // limit is 3, so three still steps fail and two pass. Two fast against two slow already fails.
    // In the last case north and east alternate to give four turns, over the limit.
    const Case cases[] = {
        {"straight and slow", std::vector<CV3>(8, north), true},
        {"one step above 8 m/s", {north, north, CV3(0, 8.5, 0), north, north, north}, false},
        {"more fast steps than slow", {north, CV3(0, 3, 0), CV3(0, 3, 0), north}, false},
        {"three of twelve still (12 / 4 = 3)",
         {north, still, north, still, north, still, north, north, north, north, north, north},
         false},
        {"still steps are not turns",
         {north, still, north, still, north, north, north, north, north, north, north, north},
         true},
        {"square turns", {north, east, north, east, north, north, north, north, north, north, north, north}, false},
    };
    for (const Case& c : cases) {
        CLumTgt t;
        for (const CV3& v : c.vels)
            t.m_hist.m_steps.push_back(SlowStep(v));
        // Starting from the opposite of the expected answer makes a call that leaves the flag
        // alone fail.
        bool steady = !c.steady;
        t.GetAverageVelForLastNSteps(unsigned(c.vels.size()), steady);
        EXPECT_EQ(steady, c.steady) << c.what;
    }
}

// ---- the indexed average against the walk it replaces ----

namespace {

// The average as the engine computed it by walking the steps from the newest, kept here as the
// reference the step index must match to the bit.
struct WalkAverage {
    CV3 vel;
    bool steady = false;
    // In the order of the output arguments: range minimum, range maximum, first beam, last beam.
    unsigned spread[4] = {0, 0, 0, 0};
};

// Computes everything in one pass from the newest step back. The order matters beyond speed:
// floating point sums depend on the order of their terms, so the velocity sum must run newest
// first to be comparable bit for bit.
WalkAverage Walk(const CLumTgtSteps& steps, unsigned n)
{
    // Starts inverted, with the low mark at the largest value and the high mark at 0, so the first
    // value sets both. If nothing was taken the marks are still inverted and the width is 0
    // instead of a wrapped difference.
    struct Side {
        uint32_t lo = UINT32_MAX, hi = 0;
        void Take(uint32_t v) { lo = std::min(lo, v), hi = std::max(hi, v); }
        unsigned Width() const { return hi >= lo ? hi - lo : 0; }
    } side[4];
    // Takes its argument by value, because Normalise changes the vector and the steps must stay as
    // they are.
    auto unit = [](CV3 v) {
        v.Normalise();
        return v;
    };
    // Counts a turn when the cosine between two velocities is within 0.2 of zero, roughly 78 to
    // 102 degrees. North to east gives 0 and counts; a full reversal gives -1 and does not. Zero
    // vectors are ruled out first as they have no direction to normalise.
    auto turn = [&](const CV3& a, const CV3& b) {
        return !a.IsZero() && !b.IsZero() && std::fabs(unit(a) | unit(b)) < 0.2;
    };
    CV3 sum;
    unsigned slow = 0, fast = 0, still = 0, turns = 0;
    bool tooFast = false;
    const CLumTgtStep* newer = nullptr;
    // Stops once n + 1 slow steps are in. Fast steps do not bring the end nearer, so a track with
    // few slow steps is walked to its oldest one, and n = UINT_MAX always walks everything.
    for (auto it = steps.rbegin(); it != steps.rend() && slow <= n; ++it) {
        const CLumTgtStep& s = *it;
        side[0].Take(s.m_nRMin);
        side[1].Take(s.m_nRMax);
        side[2].Take(s.m_nBMin);
        side[3].Take(s.m_nBMax);
        // Fast steps stay out of the velocity sum, yet they still widen the spreads and count
        // towards turns and the speed limit.
        if (s.m_bSlow) {
            sum += s.m_vVel;
            ++slow;
        } else {
            ++fast;
        }
        // Each step is paired with the one visited just before it, which is newer. The newest step
        // has no partner, so k visited steps give at most k - 1 turns.
        if (newer && turn(s.m_vVel, newer->m_vVel))
            ++turns;
        const double speed = s.m_vVel.Length();
        tooFast = tooFast || speed > 8.0;
        if (speed == 0.0)
            ++still;
        newer = &s;
    }
    WalkAverage w;
    for (int k = 0; k < 4; ++k)
        w.spread[k] = side[k].Width();
    // The quarter is a whole number division, so for n below 4 it is 0 and the track cannot be
    // steady.
    w.steady = !tooFast && fast < slow && still < n / 4 && turns < n / 4;
    // The test for slow > 0 keeps the division from dividing by zero when every visited step was
    // fast; the result is then the zero vector.
    w.vel = !sum.IsZero() && slow > 0 ? sum / double(slow) : CV3();
    return w;
}

// Compares bit patterns instead of using ==, which would take 0.0 and -0.0 as equal and a NaN as
// different from itself.
bool SameBits(const CV3& a, const CV3& b)
{
    return std::bit_cast<uint64_t>(a.x) == std::bit_cast<uint64_t>(b.x) &&
           std::bit_cast<uint64_t>(a.y) == std::bit_cast<uint64_t>(b.y) &&
           std::bit_cast<uint64_t>(a.z) == std::bit_cast<uint64_t>(b.z);
}

// Compares the target's average with the walk for every n worth telling apart; false at the first
// difference, with what differed.
testing::AssertionResult MatchesWalk(const CLumTgt& t)
{
    // Asked before any average is compared, so that an index that has fallen out of step is
    // reported as such and not as a puzzling difference in a number.
    if (!t.m_hist.Index())
        return testing::AssertionFailure() << "the index does not describe the steps";
    // The values cluster around the edges: 0 to 3 give a quarter of 0, 1000 can take all 1001
    // steps of a full history, and the larger ones ask for more than there is. UINT_MAX would wrap
    // to 0 if the index added one to it.
    for (unsigned n : {0u, 1u, 2u, 3u, 10u, 11u, 40u, 500u, 1000u, 1001u, 5000u, UINT_MAX}) {
        const WalkAverage w = Walk(t.m_hist.m_steps, n);
        bool steady = !w.steady;
        // The starting 99s and the inverted flag make an output that was not written stand out as
        // a difference.
        unsigned sp[4] = {99, 99, 99, 99};
        const CV3 v = t.GetAverageVelForLastNSteps(n, steady, sp[0], sp[1], sp[2], sp[3]);
        if (!SameBits(v, w.vel) || steady != w.steady || !std::equal(sp, sp + 4, w.spread))
            return testing::AssertionFailure()
                   << "n " << n << " of " << t.m_hist.m_steps.size() << " steps: vel (" << v.x << ", " << v.y
                   << ") against (" << w.vel.x << ", " << w.vel.y << "), steady " << steady << " against " << w.steady
                   << ", spreads " << sp[0] << " " << sp[1] << " " << sp[2] << " " << sp[3] << " against "
                   << w.spread[0] << " " << w.spread[1] << " " << w.spread[2] << " " << w.spread[3];
    }
    return testing::AssertionSuccess();
}

} // namespace

// Long random tracks of every mix the average tells apart: fast with rare slow steps (the walk crossed
// the whole history), slow, still and turning, sums that round differently in another order, and
// speeds at the slow and steady limits. Steps come and go as the track moves them; the index is
// followed after one change or after several, and copies, assignments and resets carry it.
TEST(LumTgtMotion, IndexedAverageMatchesTheWalkBitForBit)
{
    struct Case {
        const char* what;
        double slowShare;  // chance of a slow step
        double stillShare; // chance of a still step
        bool axisTurns;    // directions only along the axes, so square turns are common
        double fastMax;    // fastest fast step, m/s
    };
    const Case cases[] = {
        {"fast with rare slow steps", 0.02, 0.0, false, 7.9},
        {"fast, none slow, some above the steady limit", 0.0, 0.01, false, 9.0},
        {"mostly slow", 0.9, 0.02, false, 3.0},
        {"still and square turns", 0.6, 0.3, true, 8.5},
        {"half and half at the limits", 0.5, 0.05, true, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The seed comes from the case's own shares, so each case has its own sequence and a
        // failure repeats on the next run. The first case, for example, adds 20 for its slow share
        // and 0 for its still share.
        std::mt19937_64 rng(0x5eed + uint64_t(c.slowShare * 1000) + uint64_t(c.stillShare * 100));
        std::uniform_real_distribution<double> u01(0.0, 1.0);
        auto pick = [&](double lo, double hi) { return lo + (hi - lo) * u01(rng); };
        CLumTgt t;
        uint32_t r = 200, b = 100;
        for (int k = 0; k < 4000; ++k) {
            CLumTgtStep s;
            // A single roll splits the steps: below the still share it stands still, within the
            // next slow share it is slow, otherwise it is fast. With shares 0.3 and 0.6, a roll of
            // 0.5 gives a slow step.
            const double roll = u01(rng);
            double speed = roll < c.stillShare                 ? 0.0
                           : roll < c.stillShare + c.slowShare ? pick(0.0, 2.0)
                                                               : pick(2.0, c.fastMax);
            // Random speeds would hardly ever hit the limits. About one step in fifty is put
            // exactly on one: 2.0 still counts as slow and 8.0 is not yet too fast, so an index
            // using < for <= would be found out.
            if (u01(rng) < 0.02)
                speed = u01(rng) < 0.5 ? 2.0 : 8.0; // exactly at the limits
            const double dir = c.axisTurns ? ML::pi_2 * double(rng() % 4) : pick(-ML::pi, ML::pi);
            s.m_vVel = CV3(speed * std::cos(dir), speed * std::sin(dir), 0.0);
            s.m_bSlow = speed <= 2.0 ? 1 : 0;
            // Box edges wander by up to 3 lines and 2 beams a step, so the extremes over the
            // newest steps keep changing and leaving the window, which is where a kept minimum or
            // maximum is hardest to follow.
            r = uint32_t(int(r) + int(rng() % 7) - 3);
            b = uint32_t(int(b) + int(rng() % 5) - 2);
            s.m_nRMin = r;
            s.m_nRMax = r + uint32_t(rng() % 6);
            s.m_nBMin = b;
            s.m_nBMax = b + uint32_t(rng() % 4);
            t.m_hist.m_steps.push_back(s);
            // Steps are pushed straight into the list here, past the target's own update, so the
            // test has to drop the oldest itself to stay within the history's size.
            if (t.m_hist.m_steps.size() > CLumTgtHistory::kMaxSteps)
                t.m_hist.m_steps.pop_front();
            if (rng() % 3 == 0)
                continue; // several changes before the next follow
            t.m_hist.Reindex();
            // A full comparison walks the steps once for each n, too slow to do at every change.
            // One in 37 is sampled, and then the last 49 steps, when the history has long been
            // full; skipped reindexing makes some of these pass by.
            if (k % 37 == 0 || k > 3950) {
                ASSERT_TRUE(MatchesWalk(t)) << "step " << k;
            }
        }
        // The last turn of the loop may have left without reindexing, and comparing then would
        // report the index as not matching the steps.
        t.m_hist.Reindex();
        ASSERT_TRUE(MatchesWalk(t));

        // No Reindex is called on the copy or the assigned target before comparing, so the index
        // has to arrive together with the steps and describe the new list, not the one it came
        // from.
        const CLumTgt copy(t);
        EXPECT_TRUE(MatchesWalk(copy)) << "a copy";
        CLumTgt assigned;
        assigned = t;
        EXPECT_TRUE(MatchesWalk(assigned)) << "an assignment";
        // The copies go their own ways: one drops its oldest step, the other takes a fast one.
        t.m_hist.m_steps.pop_front();
        t.m_hist.Reindex();
        CLumTgtStep fast;
        // At 9 m/s this step is over the 8 m/s limit, so it must turn the verdict for each n. It
        // is added without a drop, which takes the full history from 1001 to 1002 steps.
        fast.m_vVel = CV3(0.0, 9.0, 0.0);
        assigned.m_hist.m_steps.push_back(fast);
        assigned.m_hist.Reindex();
        EXPECT_TRUE(MatchesWalk(t)) << "the original after a drop";
        EXPECT_TRUE(MatchesWalk(assigned)) << "the assignment after an append";
        // Both other targets have changed by now. If the copy shared steps or index data with
        // either, its answers would have moved with them.
        EXPECT_TRUE(MatchesWalk(copy)) << "the copy, untouched";
        t.m_hist.Reset();
        // Reset alone must leave an empty index that fits the empty list, with no Reindex after
        // it.
        EXPECT_TRUE(MatchesWalk(t)) << "a reset";
    }
}

// The track's own updates keep the index following its steps, through the drops of a full history.
TEST(LumTgtMotion, UpdatesKeepTheIndexFollowing)
{
    NorthPing np;
    CLumTgt t(10, kCentreBeam - 1);
    t.m_nRMax = 12;
    t.m_nBMax = kCentreBeam + 1;
    std::mt19937 rng(7);
    double time = 1.0;
    uint32_t r = 40;
    for (int k = 0; k < 1100; ++k) {
        // A move of 1 m is 2 m/s and slow, 2 m or more is fast, and 4 m is exactly 8 m/s. Moves
        // this small also stay under the ten-cell jump that would keep a step out of the history.
        r = uint32_t(int(r) + int(rng() % 9) - 4); // steps of up to 4 m in 0.5 s: slow, fast and still
        MoveTo(t, np.ping, r, time);
        time += 0.5;
        // Nothing here calls Reindex: the update itself has to do it. The last nine comparisons
        // fall after the history has filled, where each update both drops and adds a step.
        if (k % 50 == 0 || k > 1090) {
            ASSERT_TRUE(MatchesWalk(t)) << "update " << k;
        }
    }
    EXPECT_EQ(t.m_hist.m_steps.size(), CLumTgtHistory::kMaxSteps);
}

// A full history's update takes the dropped step's storage: the new step is the one a history that
// allocates it afresh makes, with nothing of the dropped step (written marks, peer, recording) left in it.
TEST(LumTgtMotion, FullHistoryUpdateMakesTheStepAFreshHistoryMakes)
{
    NorthPing np;
    CLumTgt t(10, kCentreBeam - 1);
    t.m_nRMax = 12;
    t.m_nBMax = kCentreBeam + 1;
    double time = 1.0;
    // 1003 updates give one placement and 1002 steps, one more than fits, so the history is full
    // and has already dropped once before the marks are set.
    for (int k = 0; k < 1003; ++k, time += 0.5)
        MoveTo(t, np.ping, 40 + uint32_t(k % 3), time);
    ASSERT_EQ(t.m_hist.m_steps.size(), CLumTgtHistory::kMaxSteps);
    // All steps are marked, because the next three updates each drop a different one. Whatever the
    // update fails to clear in the reused storage then appears in the newest step.
    for (CLumTgtStep& s : t.m_hist.m_steps) {
        s.m_bWritten = 1;
        s.m_nClassWritten = 1;
        s.m_nPeerWritten = 7;
        s.m_sLogFile = "a recording whose name is longer than a short string";
        s.m_peer.steps = 9;
        s.m_peer.rMin = 3;
        s.m_peer.flood.pBio = std::make_shared<CBiometricData>();
    }
    for (int k = 0; k < 3; ++k, time += 0.5) {
        CLumTgt fresh(t); // a copy's steps are new nodes: its update allocates the new one
        MoveTo(t, np.ping, 44, time);
        MoveTo(fresh, np.ping, 44, time);
        ASSERT_EQ(t.m_hist.m_steps.size(), fresh.m_hist.m_steps.size());
        const CLumTgtStep &a = t.m_hist.m_steps.back(), &b = fresh.m_hist.m_steps.back();
        EXPECT_EQ(a.m_dTime, time);
        // Vectors are compared as raw bytes, so even a zero with another sign would count as a
        // difference.
        EXPECT_EQ(std::memcmp(&a.m_vPos, &b.m_vPos, sizeof a.m_vPos), 0);
        EXPECT_EQ(std::memcmp(&a.m_vVel, &b.m_vVel, sizeof a.m_vVel), 0);
        EXPECT_EQ(std::memcmp(&a.m_vMeanVel, &b.m_vMeanVel, sizeof a.m_vMeanVel), 0);
        EXPECT_EQ(a.m_dNearRDrift, b.m_dNearRDrift);
        EXPECT_EQ(a.m_dNearRTravel, b.m_dNearRTravel);
        EXPECT_EQ(a.m_nRMinTravel, b.m_nRMinTravel);
        EXPECT_EQ(a.m_nRMin, b.m_nRMin);
        // Compared as pointers: both new steps must refer to the same object, not merely to equal
        // values.
        EXPECT_EQ(a.m_pBio, b.m_pBio);
        EXPECT_EQ(a.m_bWritten, 0);
        EXPECT_EQ(a.m_nClassWritten, 0);
        EXPECT_EQ(a.m_nPeerWritten, 0u);
        EXPECT_TRUE(a.m_sLogFile.empty());
        EXPECT_EQ(a.m_peer.steps, 0u);
        EXPECT_EQ(a.m_peer.rMin, CLumTgtPeer().rMin);
        EXPECT_EQ(a.m_peer.flood.pBio, nullptr);
        // Both tracks must have dropped the same oldest step, or their windows would differ
        // although the newest steps agree.
        EXPECT_EQ(t.m_hist.m_steps.front().m_dTime, fresh.m_hist.m_steps.front().m_dTime);
        ASSERT_TRUE(MatchesWalk(t));
        // The averages the parents read are the fresh history's, to the bit.
        bool steadyA = false, steadyB = false;
        unsigned sa[4], sb[4];
        const CV3 va = t.GetAverageVelForLastNSteps(10, steadyA, sa[0], sa[1], sa[2], sa[3]);
        const CV3 vb = fresh.GetAverageVelForLastNSteps(10, steadyB, sb[0], sb[1], sb[2], sb[3]);
        EXPECT_EQ(std::memcmp(&va, &vb, sizeof va), 0);
        EXPECT_EQ(steadyA, steadyB);
        EXPECT_EQ(std::memcmp(sa, sb, sizeof sa), 0);
    }
}

// Every figure a step records, as bits: two steps are the same when these are equal.
std::vector<uint64_t> StepBits(const CLumTgtStep& s)
{
    // Each step gives 71 entries in a fixed order: 24 from vectors, 28 from doubles and 19 from
    // whole numbers. The m_pBio pointer, the peer, the log name and the written marks are left
    // out. A new figure in the step must be added here by hand, or the comparison will not see it.
    std::vector<uint64_t> b;
    auto d = [&b](double v) { b.push_back(std::bit_cast<uint64_t>(v)); };
    auto v = [&d](const CV3& x) { d(x.x), d(x.y), d(x.z); };
    // Going through int64_t keeps the sign, so a front edge of -1 stays distinct from every real
    // edge.
    auto n = [&b](int64_t x) { b.push_back(uint64_t(x)); };
    for (const CV3* x :
         {&s.m_vFront, &s.m_vPos, &s.m_vVel, &s.m_vMeanVel, &s.m_vSize, &s.m_vSizeSum, &s.m_vMeanSize, &s.m_vExtents})
        v(*x);
    for (double x : {s.m_dTime,       s.m_dNearR,     s.m_dFarR,        s.m_dNLX,         s.m_dNRX,      s.m_dLeftAng,
                     s.m_dRightAng,   s.m_dSizeMag,   s.m_dSizeMagSum,  s.m_dMeanSizeMag, s.m_dExtMax,   s.m_dExtMaxSum,
                     s.m_dMeanExtMax, s.m_dExtMin,    s.m_dExtMinSum,   s.m_dMeanExtMin,  s.m_dNearRChg, s.m_dFarRChg,
                     s.m_dNearRDrift, s.m_dFarRDrift, s.m_dNearRTravel, s.m_dFarRTravel,  s.m_dNLXChg,   s.m_dNRXChg,
                     s.m_dNLXDrift,   s.m_dNRXDrift,  s.m_dNLXTravel,   s.m_dNRXTravel})
        d(x);
    for (int64_t x : {int64_t(s.m_nType), int64_t(s.m_bSlow), int64_t(s.m_nRMin), int64_t(s.m_nRMax),
                      int64_t(s.m_nBMin), int64_t(s.m_nBMax), int64_t(s.m_nFrontEdge), int64_t(s.m_iRMinChg),
                      int64_t(s.m_iRMaxChg), int64_t(s.m_iRMinDrift), int64_t(s.m_iRMaxDrift), int64_t(s.m_nRMinTravel),
                      int64_t(s.m_nRMaxTravel), int64_t(s.m_iBMinChg), int64_t(s.m_iBMaxChg), int64_t(s.m_iBMinDrift),
                      int64_t(s.m_iBMaxDrift), int64_t(s.m_nBMinTravel), int64_t(s.m_nBMaxTravel)})
        n(x);
    return b;
}

// The track's sums and every step, as bits.
std::vector<uint64_t> TrackBits(const CLumTgtHistory& h)
{
    // Twenty entries for the sums come first, then each step's, oldest first. Histories of
    // different length therefore give vectors of different length and cannot compare equal.
    std::vector<uint64_t> b;
    for (const CV3* x : {&h.m_vVelSum, &h.m_vMeanVel, &h.m_vSlowest, &h.m_vFastest})
        for (double c : {x->x, x->y, x->z})
            b.push_back(std::bit_cast<uint64_t>(c));
    for (double x : {h.m_dDirSum, h.m_dDirMin, h.m_dDirMax, h.m_dXExtSum, h.m_dYExtSum})
        b.push_back(std::bit_cast<uint64_t>(x));
    b.insert(b.end(), {h.m_nSamples, h.m_nRngExtSum, h.m_nBrgExtSum});
    for (const CLumTgtStep& s : h.m_steps) {
        const std::vector<uint64_t> sb = StepBits(s);
        b.insert(b.end(), sb.begin(), sb.end());
    }
    return b;
}

// Where a history keeps its steps changes nothing it holds. Two tracks take the same moves; one keeps
// its storage, reusing the dropped step's once full, the other has its steps emptied and put back from a
// copy every few updates, so they land in returned storage in another order. Their sums, steps and
// averages agree to the bit while growing and once full, and either average is the walk's.
TEST(LumTgtHistory, StepsSumsAndAveragesDoNotDependOnTheStorage)
{
    NorthPing np;
    auto make = [] {
        CLumTgt t(10, kCentreBeam - 1);
        t.m_nRMax = 12;
        t.m_nBMax = kCentreBeam + 1;
        return t;
    };
    CLumTgt kept = make(), moved = make();
    std::mt19937 rng(11);
    double time = 1.0;
    uint32_t r = 40;
    for (int k = 0; k < 1400; ++k, time += 0.5) {
        // The clamp keeps the box in front of the sonar and the move at 4 lines or less, so each
        // update after the first adds a step and the size expected below can be worked out from k
        // alone.
        r = uint32_t(std::clamp(int(r) + int(rng() % 9) - 4, 12, 200)); // slow, fast and still steps
        MoveTo(kept, np.ping, r, time);
        MoveTo(moved, np.ping, r, time);
        if (k % 7 == 3) {
            // The steps are cleared first so that their storage is returned before the copy is put
            // back. Only the steps are cleared, not the whole history: assignment does not bring
            // back the mean velocity, which a Reset would have lost.
            const CLumTgtHistory copy(moved.m_hist);
            moved.m_hist.m_steps.clear();
            moved.m_hist = copy;
        }
        if (k % 150 == 0 || k == 1000 || k == 1001 || k > 1397) {
            // Update 0 only places, so after update k there are k steps. The two extra values of k
            // catch the last update before the history is full, with 1000 steps, and the one that
            // fills it, with 1001.
            ASSERT_EQ(kept.m_hist.m_steps.size(), std::min<size_t>(k, CLumTgtHistory::kMaxSteps)) << k;
            ASSERT_TRUE(TrackBits(kept.m_hist) == TrackBits(moved.m_hist)) << "update " << k;
            ASSERT_TRUE(MatchesWalk(kept)) << "update " << k;
            ASSERT_TRUE(MatchesWalk(moved)) << "update " << k;
        }
    }
}

// ---- front edge ----

TEST(LumTgtMotion, FrontEdgeFollowsTheTrack)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> ranges;
        // The side edge is the neighbour of the front edge that goes with it: 0 beside the far
        // edge 3, and 2 beside the near edge 1.
        int16_t front;
        int16_t side;
    };
    const Case cases[] = {
        // The first vote has no slow steps to aim with yet; the rest carry the verdict.
        {"away from the sonar: the far edge", {10, 11, 12, 13, 14}, 3, 0},
        {"towards the sonar: the near edge", {30, 29, 28, 27, 26}, 1, 2},
    };
    for (const Case& c : cases) {
        NorthPing np;
        CLumTgt t(int(c.ranges[0]), int(kCentreBeam - 1));
        t.m_nRMax = c.ranges[0] + 2;
        t.m_nBMax = kCentreBeam + 1;
        // Each move is 1 m in 1 s and therefore slow, which gives the later votes slow steps to
        // take their direction from.
        for (size_t i = 0; i < c.ranges.size(); ++i)
            MoveTo(t, np.ping, c.ranges[i], 1.0 + double(i));
        EXPECT_EQ(t.m_nFrontEdge, c.front) << c.what;
        EXPECT_EQ(t.m_nSideEdge, c.side) << c.what;
        EXPECT_EQ(t.m_nPrevFrontEdge, c.front) << c.what;
        EXPECT_EQ(t.m_hist.m_steps.back().m_nFrontEdge, c.front) << c.what;
        // Five positions give four votes, because the placing update has no velocity to vote with.
        EXPECT_EQ(t.m_frontVotes.size(), c.ranges.size() - 1) << c.what;
        // The middle of the front is the midpoint of the two corners of the winning edge: the far
        // pair for edge 3, the near pair for edge 1.
        const CV3 frontMid = c.front == 3 ? (t.m_vFR + t.m_vFL) * 0.5 : (t.m_vNL + t.m_vNR) * 0.5;
        EXPECT_TRUE(t.m_vFrontMid == frontMid) << c.what;
    }
}

TEST(LumTgtMotion, FrontEdgeVotesTieToTheHigherEdgeAndKeepTen)
{
    NorthPing np;
    CLumTgt t(26, int(kCentreBeam - 1));
    t.m_nRMax = 28;
    t.m_nBMax = kCentreBeam + 1;
    // Places the corners without an update, so no velocity, step or vote comes from it and the
    // test can set each of them to a known value.
    t.UpdateBoxXY(&np.ping, CV3());
    t.m_vVel = CV3(0, -1, 0);
    t.m_hist.m_steps.push_back(SlowStep(t.m_vVel)); // the track runs towards the sonar
    t.m_frontVotes = {3, 3, 1};

    EXPECT_EQ(t.IDFrontEdgeBBox(&np.ping, CV3()), 1) << "this update's own edge";
    EXPECT_EQ(t.m_nFrontEdge, 3) << "two votes each for 1 and 3: the higher edge wins";

    // With the first call this makes 13 votes for edge 1 on top of the three set by hand. Only the
    // newest ten are kept, so both votes for 3 have gone and the verdict turns to 1.
    for (int i = 0; i < 12; ++i)
        t.IDFrontEdgeBBox(&np.ping, CV3());
    EXPECT_EQ(t.m_frontVotes.size(), 10u);
    EXPECT_EQ(t.m_sideVotes.size(), 10u);
    EXPECT_EQ(t.m_nFrontEdge, 1);

    // Copies taken before the velocity is cleared, to show that a call without direction neither
    // adds a vote nor drops an old one.
    const std::list<int16_t> front = t.m_frontVotes, side = t.m_sideVotes;
    t.m_vVel.Zero();
    EXPECT_EQ(t.IDFrontEdgeBBox(&np.ping, CV3()), -1);
    EXPECT_EQ(t.m_frontVotes, front) << "no velocity, no vote";
    EXPECT_EQ(t.m_sideVotes, side);
    EXPECT_EQ(t.m_nFrontEdge, 1);
}

// ---- overlap in cells ----

TEST(LumTgtTests, CellOverlapAndInsideWindows)
{
    struct Case {
        const char* what;
        uint32_t a[4], b[4]; // rMin, rMax, bMin, bMax
        int rTol, bTol;
        bool overlap, inside;
    };
    // Edges are inclusive, so a shared cell overlaps and a gap of one needs a tolerance of one.
    // Inside is not full containment: [1, 3] counts as inside [2, 4] because an edge falls in it,
    // while a box spanning this one has no edge within it and does not. In the last case
    // 4,000,000,001 + 2,000,000,000 does not fit in 32 bits and would wrap to a small number that
    // seems to overlap.
    const Case cases[] = {
        {"ranges [2, 4] and [1, 3], tolerance 5", {2, 4, 10, 20}, {1, 3, 10, 20}, 5, 0, true, true},
        {"a shared corner cell", {2, 4, 10, 20}, {4, 8, 20, 30}, 0, 0, true, true},
        {"one cell apart in range", {2, 4, 10, 20}, {5, 8, 10, 20}, 0, 0, false, false},
        {"one cell apart, tolerance 1", {2, 4, 10, 20}, {5, 8, 10, 20}, 1, 0, true, true},
        {"one beam apart", {2, 4, 10, 20}, {2, 4, 21, 30}, 0, 0, false, false},
        {"one beam apart, tolerance 1", {2, 4, 10, 20}, {2, 4, 21, 30}, 0, 1, true, true},
        {"the other spans this one", {5, 6, 12, 14}, {1, 20, 10, 20}, 0, 0, true, false},
        {"a huge tolerance does not wrap", {4000000000u, 4000000001u, 0, 5}, {0, 1, 0, 5}, 2000000000, 0, false, false},
    };
    for (const Case& c : cases) {
        auto a = BoxTarget(c.a[0], c.a[1], c.a[2], c.a[3]);
        auto b = BoxTarget(c.b[0], c.b[1], c.b[2], c.b[3]);
        EXPECT_EQ(a->IsTargetOverlapping(b, c.rTol, c.bTol), c.overlap) << c.what;
        // Overlap must give the same answer from both sides. The inside test is called from one
        // side only because it depends on which box is asked, as the spanning case shows.
        EXPECT_EQ(b->IsTargetOverlapping(a, c.rTol, c.bTol), c.overlap) << c.what << " (swapped)";
        EXPECT_EQ(a->IsTargetInsideThis(b, c.rTol, c.bTol), c.inside) << c.what;
    }
    auto a = BoxTarget(2, 4, 10, 20);
    EXPECT_FALSE(a->IsTargetOverlapping(nullptr, 5, 5));
    // The box is identical, so only the sonar number can make this false: cells of two sonars are
    // not the same places.
    EXPECT_FALSE(a->IsTargetInsideThis(BoxTarget(2, 4, 10, 20, 2), 5, 5)) << "another sonar's box";
}

TEST(LumTgtTests, ReflectionLiesWithinAMovingTargetsBeamsAndFarther)
{
    struct Case {
        const char* what;
        uint32_t echo[4];
        uint32_t samples;
        bool reflection;
    };
    const Case cases[] = {
        {"within the beams, farther", {20, 30, 11, 19}, 1, true},
        {"same beams, farther", {20, 30, 10, 20}, 1, true},
        {"the target never moved", {20, 30, 11, 19}, 0, false},
        {"reaches past its beams", {20, 30, 9, 19}, 1, false},
        {"not farther", {20, 25, 11, 19}, 1, false},
    };
    for (const Case& c : cases) {
        auto moving = BoxTarget(10, 25, 10, 20);
        moving->m_hist.m_nSamples = c.samples;
        auto echo = BoxTarget(c.echo[0], c.echo[1], c.echo[2], c.echo[3]);
        EXPECT_EQ(echo->IsThisTargetPossiblyAReflectionOf(moving), c.reflection) << c.what;
        // A positive answer is also counted on both targets, so asking twice counts twice. Fresh
        // targets in each case keep the expected counts at 0 or 1.
        EXPECT_EQ(echo->m_nReflection, c.reflection ? 1u : 0u) << c.what;
        EXPECT_EQ(moving->m_nReflected, c.reflection ? 1u : 0u) << c.what;
    }
}

TEST(LumTgtTests, PastRangeComparesRangeWithTheOthersFirstBeam)
{
    auto a = BoxTarget(0, 10, 0, 5);
    // The far range plus the tolerance must be strictly below the other's first beam: 10 + 2 = 12
    // is below 13 but not below 12. With -11 the sum is -1, which is below beam 0 only if the
    // arithmetic is signed.
    EXPECT_TRUE(a->IsTargetPastRange(BoxTarget(0, 1, 13, 14), 2));
    EXPECT_FALSE(a->IsTargetPastRange(BoxTarget(0, 1, 12, 14), 2));
    EXPECT_TRUE(a->IsTargetPastRange(BoxTarget(0, 1, 0, 1), -11));
    EXPECT_FALSE(a->IsTargetPastRange(nullptr, 0));
}

// ---- overlap on the plane and the peer exchange ----

namespace {

// A target whose plane box runs from near-left (x0, y0) to far-right (x0 + 1, y0 + 2).
CLumTgtPtr PlaneTarget(double x0, double y0, uint32_t sonar, uint32_t rMin)
{
    // The cell box is independent of the corners set below, so a test can put two targets close on
    // the plane and far apart in cells, or the reverse.
    auto t = BoxTarget(rMin, rMin + 5, 10, 20, sonar);
    t->m_vNL = CV3(x0, y0, 0);
    t->m_vNR = CV3(x0 + 1, y0, 0);
    t->m_vFR = CV3(x0 + 1, y0 + 2, 0);
    t->m_vFL = CV3(x0, y0 + 2, 0);
    return t;
}

CLumTgtStep BoxStep(uint32_t type, uint32_t rMin)
{
    CLumTgtStep s;
    s.m_nType = type;
    s.m_nRMin = rMin;
    s.m_nRMax = rMin + 1;
    s.m_nBMin = 7;
    s.m_nBMax = 8;
    return s;
}

} // namespace

TEST(LumTgtTests, OtherSonarsCompareOnThePlaneWithHalfAMetre)
{
    struct Case {
        const char* what;
        double dx, dy;
        int tol;
        bool overlap;
    };
    // The boxes are 1 m wide and 2 m deep, so a shift of 1.4 m in x leaves a gap of 0.4 m and a
    // shift of 2.5 m in y leaves exactly 0.5 m, which still overlaps. The tolerance of 1000 cells
    // would bridge the distance between the cell boxes, and must have no say.
    const Case cases[] = {
        {"0.4 m apart in x, no cell tolerance", 1.4, 0.0, 0, true},
        {"0.6 m apart in x, any cell tolerance", 1.6, 0.0, 1000, false},
        {"0.5 m apart in y", 0.0, 2.5, 0, true},
        {"0.6 m apart in y", 0.0, 2.6, 1000, false},
    };
    for (const Case& c : cases) {
        auto a = PlaneTarget(5.0, 5.0, 1, 10);
        auto b = PlaneTarget(5.0 + c.dx, 5.0 + c.dy, 2, 300); // cells far from a's
        EXPECT_EQ(a->IsTargetOverlapping(b, c.tol, c.tol), c.overlap) << c.what;
        EXPECT_EQ(a->IsTargetOverlapping_UseXY(b, 0.5, 0.5), c.overlap) << c.what;
    }

    auto a = PlaneTarget(5.0, 5.0, 1, 10);
    // Its corners were never set. They would lie well within the 100 m margin if read as
    // positions, so the refusal has to come from noticing that they are unset.
    auto unplaced = BoxTarget(10, 15, 10, 20, 2);
    EXPECT_FALSE(a->IsTargetOverlapping_UseXY(unplaced, 100.0, 100.0)) << "a target never placed";
    EXPECT_FALSE(a->IsTargetOverlapping_UseXY(nullptr, 100.0, 100.0));
    // The first box ends at x = 6 and the second starts at 8: a margin of 2.0 just reaches and 1.9
    // does not.
    EXPECT_TRUE(a->IsTargetOverlapping_UseXY(PlaneTarget(8.0, 5.0, 2, 10), 2.0, 0.0));
    EXPECT_FALSE(a->IsTargetOverlapping_UseXY(PlaneTarget(8.0, 5.0, 2, 10), 1.9, 0.0));
}

TEST(LumTgtTests, PeerExchangeWhenOneSideHasNoSteps)
{
    auto a = PlaneTarget(5.0, 5.0, 1, 10);
    auto b = PlaneTarget(5.2, 5.0, 2, 40);
    // Only one side has steps, and the two are of different type and range so that it is clear
    // which of them takes the exchange.
    a->m_hist.m_steps.push_back(BoxStep(TGT_LARGE, 11));
    a->m_hist.m_steps.push_back(BoxStep(TGT_SMALL, 12));
    b->m_flood.maxInt = 77;

    EXPECT_TRUE(a->IsTargetFromOtherSonarOverlapping(b, 0.0, 0.0));
    // The overlap test has a side effect: it writes what it learns about the other target into the
    // newest step. The reference remains usable because later calls change that step in place and
    // nothing is removed.
    const CLumTgtPeer& peer = a->m_hist.m_steps.back().m_peer;
    EXPECT_EQ(peer.flood.maxInt, 77u);
    EXPECT_EQ(peer.flood.pBio, b->m_flood.pBio);
    EXPECT_EQ(peer.steps, 0u);
    EXPECT_EQ(peer.type, 0u) << "the other has no step: type and box stay";
    EXPECT_EQ(peer.rMin, CLumTgt::kNoBox);
    EXPECT_EQ(a->m_hist.m_steps.front().m_peer.steps, 0u) << "only the newest step learns";
    EXPECT_EQ(a->m_hist.m_steps.front().m_peer.flood.maxInt, 0u);

    b->m_hist.m_steps.push_back(BoxStep(TGT_SHARK, 41));
    a->m_flood.maxInt = 55;
    // Called from the other side and through the general test, which must lead to the same
    // exchange and fill the newest step of both targets.
    EXPECT_TRUE(b->IsTargetOverlapping(a, 0, 0));
    const CLumTgtPeer& aSaw = a->m_hist.m_steps.back().m_peer;
    EXPECT_EQ(aSaw.steps, 1u);
    EXPECT_EQ(aSaw.type, uint32_t(TGT_SHARK));
    EXPECT_EQ(aSaw.rMin, 41u);
    EXPECT_EQ(aSaw.bMax, 8u);
    const CLumTgtPeer& bSaw = b->m_hist.m_steps.back().m_peer;
    EXPECT_EQ(bSaw.steps, 2u);
    EXPECT_EQ(bSaw.type, uint32_t(TGT_SMALL));
    EXPECT_EQ(bSaw.rMin, 12u);
    EXPECT_EQ(bSaw.flood.maxInt, 55u);

    auto far = PlaneTarget(50.0, 5.0, 2, 40);
    far->m_hist.m_steps.push_back(BoxStep(TGT_RAY, 1));
    // The boxes are 44 m apart, which the passed margin of 100 m would bridge. The arguments are
    // accepted but do not widen the test.
    EXPECT_FALSE(a->IsTargetFromOtherSonarOverlapping(far, 100.0, 100.0)) << "the margin is fixed";
    EXPECT_EQ(far->m_hist.m_steps.back().m_peer.steps, 0u) << "no overlap, no exchange";
}

// ---- the brightest cell ----

TEST(LumTgtTests, HighIntensityPointIsTheFirstBrightestCell)
{
    CTgtImg img;
    img.Alloc(20, 16);
    std::memset(img.m_pData, 0, img.m_nDataSize);
    auto at = [&](unsigned line, unsigned beam) -> uint8_t& { return img.m_pData[line * img.m_nBrgs + beam]; };

    // Starting from -1 shows that the zeros below were written. They also show that with no cell
    // brighter than 0 the answer is cell (0, 0), which is not even within the box.
    int r = -1, b = -1;
    auto t = BoxTarget(2, 6, 3, 9);
    t->GetHighIntensityPoint(&img, r, b);
    EXPECT_EQ(r, 0) << "an all-zero box";
    EXPECT_EQ(b, 0);

    at(4, 5) = 90;
    at(5, 4) = 90;   // as bright, later in the scan
    at(1, 4) = 200;  // outside the box
    at(6, 10) = 250; // outside the box
    t->GetHighIntensityPoint(&img, r, b);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(b, 5);

    // A box reaching past the image's lines and beams reads only cells inside it.
    at(19, 15) = 120;
    auto past = BoxTarget(15, 4000, 10, 500);
    past->GetHighIntensityPoint(&img, r, b);
    EXPECT_EQ(r, 19);
    EXPECT_EQ(b, 15);

    CLumTgt noBox;
    noBox.GetHighIntensityPoint(&img, r, b);
    EXPECT_EQ(r, 0);
    t->GetHighIntensityPoint(nullptr, r, b);
    EXPECT_EQ(b, 0);
}

// ---- areas ----

TEST(LumTgtTests, PointInPolygonOnTheSquare)
{
    const int sq[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const double sqd[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        int x, y;
        int inside;
    };
    // Each edge belongs to one side only, so two areas sharing an edge do not both claim a point
    // on it.
    const Case cases[] = {
        {5, 5, 1},               // the middle
        {10, 5, 1}, {5, 0, 1},   // right and bottom edges belong to it
        {0, 5, 0},  {5, 10, 0},  // left and top edges do not
        {0, 0, 0},  {10, 10, 0}, // nor these corners
        {11, 5, 0}, {-1, 5, 0},  {5, -1, 0}, {5, 11, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLumTgt::PointInPolygon(sq, 4, c.x, c.y), c.inside) << c.x << ", " << c.y;
        EXPECT_EQ(CLumTgt::PointInPolygon(sqd, 4, double(c.x), double(c.y)), c.inside) << c.x << ", " << c.y;
    }
    EXPECT_EQ(CLumTgt::PointInPolygon(sq, 2, 5, 5), 0) << "two points enclose nothing";
    EXPECT_EQ(CLumTgt::PointInPolygon(sqd, 2, 5.0, 5.0), 0);
    EXPECT_EQ(CLumTgt::PointInPolygon(sqd, 4, 9.7, 5.0), 1) << "metres count whole";

    // 150 m in millimetres: products far beyond 32 bits.
    const int zone[4][2] = {{0, 0}, {150000, 0}, {150000, 150000}, {0, 150000}};
    // The products reach 150,000 * 150,000 = 22,500,000,000, about ten times what a signed 32-bit
    // number holds.
    EXPECT_EQ(CLumTgt::PointInPolygon(zone, 4, 75000, 75000), 1);
    EXPECT_EQ(CLumTgt::PointInPolygon(zone, 4, 149999, 1), 1);
    EXPECT_EQ(CLumTgt::PointInPolygon(zone, 4, 150001, 75000), 0);
    EXPECT_EQ(CLumTgt::PointInPolygon(zone, 4, -1, 149999), 0);
}

TEST(LumTgtTests, CellAreasTestTheFourBoxCorners)
{
    // The polygon gives beam first and line second, while the boxes below give the lines first. A
    // box {120, 150, 12, 18} thus has its corners at (12, 120) to (18, 150).
    const int area[4][2] = {{10, 100}, {20, 100}, {20, 200}, {10, 200}}; // beams 10-20, lines 100-200
    struct Case {
        const char* what;
        uint32_t box[4];
        bool part, all;
    };
    const Case cases[] = {
        {"inside", {120, 150, 12, 18}, true, true},
        {"one corner in", {150, 250, 15, 30}, true, false},
        {"outside", {300, 400, 12, 18}, false, false},
    };
    for (const Case& c : cases) {
        auto t = BoxTarget(c.box[0], c.box[1], c.box[2], c.box[3]);
        EXPECT_FALSE(t->IsPartTargetInArea(area)) << c.what;
        EXPECT_EQ(t->IsPartTargetInArea(nullptr, area), c.part) << c.what;
        EXPECT_EQ(t->IsAllTargetInExclusionZone(nullptr, area), c.all) << c.what;
        EXPECT_EQ(t->IsAllTargetCartesianInArea(area, 4), c.all) << c.what;
    }
    const int pentagon[5][2] = {{10, 100}, {20, 100}, {30, 150}, {20, 200}, {10, 200}};
    EXPECT_TRUE(BoxTarget(140, 160, 12, 24)->IsAllTargetCartesianInArea(pentagon, 5));
    EXPECT_FALSE(BoxTarget(140, 160, 12, 24)->IsAllTargetCartesianInArea(area, 4));
}

TEST(LumTgtTests, MetreAreasWorkInMillimetres)
{
    // The polygon's corner at 0.0004 m is 0 mm, so a corner 0.0001 m up lies on its bottom edge: inside.
    const double field[4][2] = {{0.0004, 0.0004}, {10, 0.0004}, {10, 10}, {0.0004, 10}};
    CLumTgt onEdge;
    onEdge.m_vNL = CV3(5, 0.0001, 0);
    onEdge.m_vNR = CV3(6, 0.0001, 0);
    onEdge.m_vFR = CV3(6, 5, 0);
    onEdge.m_vFL = CV3(5, 5, 0);
    // Compared in metres the corner at 0.0001 would fall below the edge at 0.0004 and be outside;
    // rounding both to 0 mm is what brings it in.
    EXPECT_TRUE(onEdge.IsAllTargetCartesianInArea(field, 4));

    // A 150 m zone answers as at metre scale.
    const double zone[4][2] = {{0, 0}, {150, 0}, {150, 150}, {0, 150}};
    struct Case {
        const char* what;
        double x0, y0;
        bool all, any, anyOut;
    };
    // The box in the second case runs from x = 149.7 to 150.7, so its left corners are in and its
    // right ones out. Any-inside and any-outside can therefore both be true, and they are not
    // opposites.
    const Case cases[] = {
        {"well inside", 74.0, 74.0, true, true, false},
        {"across the far side", 149.7, 10.0, false, true, true},
        {"beyond", 200.0, 200.0, false, false, true},
    };
    for (const Case& c : cases) {
        CLumTgt t;
        t.m_vNL = CV3(c.x0, c.y0, 0);
        t.m_vNR = CV3(c.x0 + 1, c.y0, 0);
        t.m_vFR = CV3(c.x0 + 1, c.y0 + 2, 0);
        t.m_vFL = CV3(c.x0, c.y0 + 2, 0);
        // The centre is set by hand as no update computes it here. In the second case it lies at x
        // = 150.2, outside, which is why the centre test can be held against the same column as
        // the test of all corners.
        t.m_vBoxCentroid = CV3(c.x0 + 0.5, c.y0 + 1, 0);
        EXPECT_EQ(t.IsAllTargetCartesianInArea(zone, 4), c.all) << c.what;
        EXPECT_EQ(t.IsAnyCornerTargetCartesianInArea(zone, 4), c.any) << c.what;
        EXPECT_EQ(t.IsAnyCornerTargetCartesianOutsideArea(zone, 4), c.anyOut) << c.what;
        EXPECT_EQ(t.IsTargetCentrePointCartesianInArea(zone), c.all) << c.what;
    }

    // Room for eight points: a longer polygon is read as its first eight.
    const double nine[9][2] = {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {9, 5}};
    CLumTgt small;
    small.m_vNL = CV3(4, 4, 0);
    small.m_vNR = CV3(5, 4, 0);
    small.m_vFR = CV3(5, 5, 0);
    small.m_vFL = CV3(4, 5, 0);
    // The first eight points outline the 10 m square. The ninth at (9, 5) would cut a wedge from
    // the left side, and the box corner at (4, 4) would lie in that wedge, so a true answer shows
    // that it was not read.
    EXPECT_TRUE(small.IsAllTargetCartesianInArea(nine, 9));

    CLumTgt wild;
    // Neither NaN nor 1e300 m expressed in millimetres fits a whole number, and C++ leaves such a
    // conversion undefined, so both must be caught before converting.
    wild.m_vNL = CV3(std::nan(""), 1e300, 0);
    EXPECT_TRUE(wild.IsAnyCornerTargetCartesianOutsideArea(zone, 4)) << "no undefined conversion";
}
