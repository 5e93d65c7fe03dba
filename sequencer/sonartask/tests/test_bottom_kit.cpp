// The bottom detector as the sequencer calls it: its parameter block's defaults and a profile too small to judge a bottom by.
#include "kits/bottom/BottomDetector.h"

#include <gtest/gtest.h>

namespace {

class FixedImage : public ITargetImageProxy {
public:
    unsigned Count() const override { return 3; }
    double Value(unsigned i) const override { return i < Count() ? 10.0 + i : -1.0; }
    double Time() const override { return 100.0; }
    float EndRange() const override { return 30.0f; }
};

TEST(BottomKit, ParameterBlockStartsWithTheTaskDefaults)
{
    const CPercentBasedToleranceAlgorithmParams p;
    EXPECT_EQ(p.tolerance, 5.0);
    EXPECT_EQ(p.count, 50);
    EXPECT_EQ(p.minTolerance, 1.0);
    EXPECT_EQ(p.secondTolerance, 5.0);
    EXPECT_EQ(p.secondCount, 25);
    EXPECT_EQ(p.secondMinTolerance, 1.0);
    EXPECT_EQ(p.thirdTolerance, 5.0);
    EXPECT_EQ(p.thirdCount, 25);
    EXPECT_EQ(p.thirdMinTolerance, 1.0);
}

TEST(BottomKit, DetectorKeepsItsStrategiesAndFindsNothingInThreeBeams)
{
    // Built as the acquisition loop builds them for one detection.
    CPercentBasedToleranceAlgorithmParams params;
    params.tolerance = 7.5;
    CPercentBasedToleranceAlgorithm tolerance(params);
    CAutomaticRangeDetectionEquiAngular ranges(10, 256);
    CPercentileDmgTargetLimitDetection limits(&ranges, 15, 40);
    EXPECT_EQ(tolerance.Params().tolerance, 7.5);
    EXPECT_EQ(limits.Ranges(), &ranges);
    EXPECT_EQ(limits.StartPercentile(), 15);
    EXPECT_EQ(limits.StopPercentile(), 40);

    CAutomaticBottomDetector det;
    det.SetLimitDetection(&limits);
    det.SetToleranceAlgorithm(&tolerance);
    EXPECT_EQ(det.LimitDetection(), &limits);
    EXPECT_EQ(det.ToleranceAlgorithm(), &tolerance);

    FixedImage img;
    double a = 0.0, b = 0.0, range = 12.0, state = 3.0;
    IAutomaticBottomDetector& call = det;
    call.Detect(&img, &a, &b, 150.0, &range, &state, CPercentBasedToleranceAlgorithmParams());
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
    // Three beams are too few for a bottom: the tracked range stays and the miss is counted.
    EXPECT_EQ(range, 12.0);
    EXPECT_EQ(state, 4.0);
}

} // namespace
