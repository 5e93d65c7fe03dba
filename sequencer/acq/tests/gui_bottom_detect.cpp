// Bottom detection of profile images: the proxy's view of an image and how a detection moves the sonar task's bottom gates.
#include "sequencer/acq/TargetImageProxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/Task.h"

namespace {

std::vector<double> Flat(unsigned n, double range)
{
    return std::vector<double>(n, range);
}

struct Bench {
    Bench()
    {
        img.Ping()->EndRngM = 50.0f;
        img.m_tgtRec.m_tm = 1234.5;
        task.m_ping.EndRngM = 80.0f;
        task.ResetAutoBottomVars();
    }
    CTskLumaro task;
    CTgtImg img;
    CAutomaticBottomDetector det;
};

TEST(BottomDetect, ProxyReadsTheImageAndItsProfile)
{
    CTgtImg img;
    img.Ping()->EndRngM = 37.5f;
    img.m_tgtRec.m_tm = 99.25;
    const std::vector<double> ranges{3.0, 4.5, 6.0};
    const CTargetImageProxy proxy(&img, &ranges);
    EXPECT_EQ(proxy.Count(), 3u);
    EXPECT_EQ(proxy.Value(0), 3.0);
    EXPECT_EQ(proxy.Value(2), 6.0);
    EXPECT_EQ(proxy.Value(3), -1.0);
    EXPECT_EQ(proxy.Value(~0u), -1.0);
    EXPECT_EQ(proxy.Time(), 99.25);
    EXPECT_EQ(proxy.EndRange(), 37.5f);

    const CTargetImageProxy none(nullptr, nullptr);
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(none.Value(0), -1.0);
}

TEST(BottomDetect, ADetectionSetsTheGatesAndEmptiesTheProfile)
{
    Bench b;
    std::vector<double> ranges = Flat(128, 20.0);
    DetectBottom(b.det, &b.task, b.img, ranges);
    EXPECT_TRUE(ranges.empty());
    EXPECT_DOUBLE_EQ(b.task.DetectedEndRange, 20.0);
    EXPECT_DOUBLE_EQ(b.task.DetectedNear, 20.0 * (1 - b.task.StartGatePercentile / 100.0));
    EXPECT_DOUBLE_EQ(b.task.DetectedFar, 20.0 * (1 + b.task.StopGatePercentile / 100.0));
    EXPECT_EQ(b.task.DetectedState, 0.0);
    // The strategies were built for this call only.
    EXPECT_EQ(b.det.LimitDetection(), nullptr);
    EXPECT_EQ(b.det.ToleranceAlgorithm(), nullptr);
}

TEST(BottomDetect, NoDetectionLeavesTheTasksResults)
{
    Bench b;
    b.task.DetectedFar = 33.0;
    b.task.DetectedNear = 11.0;
    std::vector<double> ranges(256, 0.0);
    DetectBottom(b.det, &b.task, b.img, ranges);
    EXPECT_TRUE(ranges.empty());
    EXPECT_EQ(b.task.DetectedFar, 33.0);
    EXPECT_EQ(b.task.DetectedNear, 11.0);
    EXPECT_EQ(b.task.DetectedState, 1.0);

    // Without a sonar task nothing is detected, but the profile is still used up.
    ranges = Flat(64, 20.0);
    DetectBottom(b.det, nullptr, b.img, ranges);
    EXPECT_TRUE(ranges.empty());
}

TEST(BottomDetect, TrackingDecidesWhetherTheLastBottomIsKept)
{
    // Tracked at 20 m, the next profile shows 40 m: far out of tolerance.
    struct Case {
        int tracking;
        float endRngM;
        double rangeAfter;
        double stateAfter;
    };
    const Case cases[] = {
        {0, 50.0f, 40.0, 0.0}, // each ping from its own end range: taken
        {0, 0.0f, 20.0, 1.0},  // no end range to start from: the tracked bottom stays
        {1, 50.0f, 20.0, 1.0}, // tracked: a miss
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tracking " << c.tracking << " end " << c.endRngM);
        Bench b;
        b.task.AutoBottomTracking = c.tracking;
        b.img.Ping()->EndRngM = c.endRngM;
        b.task.DetectedEndRange = 20.0;
        b.task.DetectedState = 0.0;
        std::vector<double> ranges = Flat(64, 40.0);
        DetectBottom(b.det, &b.task, b.img, ranges);
        EXPECT_DOUBLE_EQ(b.task.DetectedEndRange, c.rangeAfter);
        EXPECT_EQ(b.task.DetectedState, c.stateAfter);
    }
}

TEST(BottomDetect, AGivenUpTrackRestartsTheGatesFromTheirDefaults)
{
    Bench b;
    b.task.AutoBottomTracking = 1;
    b.task.BottomParams.count = 2;
    b.task.DetectedEndRange = 20.0;
    b.task.DetectedFar = 28.0;
    b.task.DetectedNear = 17.0;
    for (int ping = 0; ping < 2; ++ping) {
        std::vector<double> ranges = Flat(64, 40.0);
        DetectBottom(b.det, &b.task, b.img, ranges);
    }
    EXPECT_EQ(b.task.DetectedEndRange, 80.0); // the task's own end range
    EXPECT_EQ(b.task.DetectedFar, b.task.MaxZ);
    EXPECT_EQ(b.task.DetectedNear, b.task.MinZ);
    EXPECT_EQ(b.task.DetectedState, 0.0);

    // The next profile starts a new track.
    std::vector<double> ranges = Flat(64, 40.0);
    DetectBottom(b.det, &b.task, b.img, ranges);
    EXPECT_DOUBLE_EQ(b.task.DetectedEndRange, 40.0);
    EXPECT_DOUBLE_EQ(b.task.DetectedFar, 56.0);
}

} // namespace
