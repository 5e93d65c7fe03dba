// The bottom detector on synthetic profiles: a flat bottom among clutter, profiles with nothing to find, and the tracker's tolerance, misses and loss.
#include "kits/bottom/BottomDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A profile as the sequencer's proxy presents it.
class Profile : public ITargetImageProxy {
public:
    explicit Profile(std::vector<double> v, float endRange = 60.0f) : m_v(std::move(v)), m_end(endRange) {}
    unsigned Count() const override { return static_cast<unsigned>(m_v.size()); }
    double Value(unsigned i) const override { return i < m_v.size() ? m_v[i] : -1.0; }
    double Time() const override { return 1000.0; }
    float EndRange() const override { return m_end; }

private:
    std::vector<double> m_v;
    float m_end;
};

constexpr double kMaxRange = 150.0;
// Profile ranges come in steps of 1/800 m.
constexpr double kSample = 1.0 / 800.0;

// The strategies as the acquisition loop builds them, with the task's default percentiles.
struct Detector {
    explicit Detector(CPercentBasedToleranceAlgorithmParams p = {}) : tolerance(p)
    {
        det.SetLimitDetection(&limits);
        det.SetToleranceAlgorithm(&tolerance);
    }
    // One ping: results cleared as the loop clears them.
    void Ping(const Profile& img, double max = kMaxRange)
    {
        a = b = 0.0;
        det.Detect(&img, &a, &b, max, &range, &state, tolerance.Params());
    }
    CPercentBasedToleranceAlgorithm tolerance;
    CAutomaticRangeDetectionEquiAngular ranges{10, 256};
    CPercentileDmgTargetLimitDetection limits{&ranges, 15, 40};
    CAutomaticBottomDetector det;
    double a = 0.0, b = 0.0;
    double range = 60.0; // the ping's end range: no bottom tracked yet
    double state = 0.0;
};

// n beams seeing a flat bottom at depth, with a little quantisation jitter of half a sample.
std::vector<double> FlatBottom(unsigned n, double depth)
{
    std::vector<double> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = depth + (static_cast<int>(i % 3) - 1) * kSample / 2;
    return v;
}

TEST(BottomDetector, FindsAFlatBottomAmongClutterWithinOneSample)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        unsigned beams;
        double depth;
        // Beam i is replaced by what the lambda gives (negative: keep the bottom).
        double (*clutter)(unsigned i, double nan);
    };
    const Case cases[] = {
        {"clean 256", 256, 23.4, [](unsigned, double) { return -1.0; }},
        {"fish in a third of the beams", 256, 23.4, [](unsigned i, double) { return i % 3 == 0 ? 4.5 : -1.0; }},
        {"dropouts and NaN", 200, 41.25,
         [](unsigned i, double n) { return i % 4 == 0 ? 0.0 : (i % 4 == 1 ? n : -1.0); }},
        {"returns beyond the maximum range", 256, 12.0, [](unsigned i, double) { return i % 5 == 0 ? 400.0 : -1.0; }},
        {"512 beams sampled down", 512, 88.8, [](unsigned i, double) { return i < 100 ? 2.0 : -1.0; }},
        {"just enough beams", 10, 7.5, [](unsigned, double) { return -1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v = FlatBottom(c.beams, c.depth);
        for (unsigned i = 0; i < c.beams; ++i) {
            const double x = c.clutter(i, nan);
            if (x >= 0.0 || std::isnan(x))
                v[i] = x;
        }
        Detector d;
        d.range = 150.0; // the ping's end range: nothing tracked yet
        d.Ping(Profile(v, 150.0f));
        EXPECT_NEAR(d.range, c.depth, kSample);
        EXPECT_EQ(d.state, 0.0);
        // The gate for the next ping: 15 % in front of the bottom, 40 % beyond it.
        EXPECT_NEAR(d.b, d.range * 0.85, 1e-9);
        EXPECT_NEAR(d.a, d.range * 1.40, 1e-9);
    }
}

TEST(BottomDetector, FarLimitStopsAtTheMaximumRange)
{
    Detector d;
    d.range = 200.0;
    d.Ping(Profile(FlatBottom(64, 120.0), 200.0f), 130.0);
    EXPECT_NEAR(d.range, 120.0, kSample);
    EXPECT_EQ(d.a, 130.0);
    EXPECT_NEAR(d.b, d.range * 0.85, 1e-9);
}

TEST(BottomDetector, NothingToFindLeavesTheResultsAndCountsAMiss)
{
    std::vector<double> nineGood = FlatBottom(64, 20.0);
    for (unsigned i = 9; i < nineGood.size(); ++i)
        nineGood[i] = 0.0;
    struct Case {
        std::string name;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"zeros", std::vector<double>(256, 0.0)},
        {"no beams", {}},
        {"negative ranges", std::vector<double>(64, -3.0)},
        {"nine usable beams", nineGood},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Detector d;
        d.range = 33.0;
        d.state = 2.0;
        d.a = d.b = 0.0;
        double a = 0.0, b = 0.0;
        const Profile img(c.values);
        d.det.Detect(&img, &a, &b, kMaxRange, &d.range, &d.state, d.tolerance.Params());
        EXPECT_EQ(a, 0.0);
        EXPECT_EQ(b, 0.0);
        EXPECT_EQ(d.range, 33.0);
        EXPECT_EQ(d.state, 3.0);
    }
}

TEST(BottomDetector, WithoutALimitDetectionNothingIsTouched)
{
    CAutomaticBottomDetector det;
    const Profile img(FlatBottom(64, 20.0));
    double a = 0.0, b = 0.0, range = 60.0, state = 4.0;
    det.Detect(&img, &a, &b, kMaxRange, &range, &state, {});
    det.Detect(nullptr, &a, &b, kMaxRange, &range, &state, {});
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    EXPECT_EQ(range, 60.0);
    EXPECT_EQ(state, 4.0);
}

TEST(BottomDetector, TrackerTakesDetectionsWithinToleranceOfTheTrackedBottom)
{
    // Tolerance 5 % of the tracked range, never closer than 1 m.
    struct Case {
        double tracked;
        double bottom;
        bool taken;
    };
    const Case cases[] = {
        {40.0, 41.9, true}, // 2.0 m band
        {40.0, 38.1, true},  {40.0, 42.1, false},
        {40.0, 37.9, false}, {8.0, 8.95, true},  // 0.4 m by percent, 1 m by the minimum
        {8.0, 9.05, false},  {60.0, 20.0, true}, // nothing tracked: the ping's end range
        {75.0, 20.0, true},                      // beyond the end range
        {1.0, 20.0, true},                       // given up: acquire again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tracked << " -> " << c.bottom);
        Detector d;
        d.range = c.tracked;
        d.state = 3.0;
        d.Ping(Profile(FlatBottom(64, c.bottom), 60.0f));
        if (c.taken) {
            EXPECT_NEAR(d.range, c.bottom, kSample);
            EXPECT_EQ(d.state, 0.0);
            EXPECT_NE(d.a, 0.0);
            EXPECT_NE(d.b, 0.0);
        } else {
            EXPECT_EQ(d.range, c.tracked);
            EXPECT_EQ(d.state, 4.0);
            EXPECT_EQ(d.a, 0.0);
            EXPECT_EQ(d.b, 0.0);
        }
    }
}

TEST(BottomDetector, ATrackMissedCountTimesInARowIsGivenUpAndThenAcquiredAgain)
{
    CPercentBasedToleranceAlgorithmParams p;
    p.count = 3;
    Detector d(p);
    d.Ping(Profile(FlatBottom(64, 30.0)));
    ASSERT_NEAR(d.range, 30.0, kSample);

    // The bottom drops away: two misses keep the track, the third gives it up.
    const Profile deeper(FlatBottom(64, 45.0));
    d.Ping(deeper);
    d.Ping(Profile(std::vector<double>(64, 0.0)));
    EXPECT_NEAR(d.range, 30.0, kSample);
    EXPECT_EQ(d.state, 2.0);
    d.Ping(deeper);
    EXPECT_EQ(d.range, kBottomLost);
    EXPECT_EQ(d.a, 0.0);

    // The sonar task restarts from its own end range; the next detection starts a new track.
    d.range = 60.0;
    d.state = 0.0;
    d.Ping(deeper);
    EXPECT_NEAR(d.range, 45.0, kSample);
    EXPECT_NEAR(d.a, d.range * 1.4, 1e-9);
}

TEST(BottomDetector, WithoutATrackerTheCallsParametersJudge)
{
    CAutomaticRangeDetectionEquiAngular ranges(10, 256);
    CPercentileDmgTargetLimitDetection limits(&ranges, 10, 20);
    CAutomaticBottomDetector det;
    det.SetLimitDetection(&limits);
    CPercentBasedToleranceAlgorithmParams p;
    p.tolerance = 50.0;
    const Profile img(FlatBottom(64, 14.0));
    double a = 0.0, b = 0.0, range = 10.0, state = 0.0;
    det.Detect(&img, &a, &b, kMaxRange, &range, &state, p);
    EXPECT_NEAR(range, 14.0, kSample);
    EXPECT_NEAR(a, range * 1.2, 1e-9);
    EXPECT_NEAR(b, range * 0.9, 1e-9);
}

} // namespace
