// Clock models: mapping through the fits, slope limits and steering on a drifting clock, resets, and the PC clock set from GPS time.
#include "comms/ports/CommTime.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/ReportTap.h"
#include "core/base/Oru.h"
#include "kits/gpsclock/GpsTimeSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <random>

using CommsTest::ReportTap;

namespace {

class ModeGuard {
public:
    explicit ModeGuard(OruMode mode) : m_old(Oru::oruMode) { Oru::oruMode = mode; }
    ~ModeGuard() { Oru::oruMode = m_old; }

private:
    OruMode m_old;
};

class CountingClock : public CSystemTimeProxy {
public:
    int answer = 0;
    int calls = 0;
    int64_t seconds = 0;
    int SetSystemTime(int64_t s, int32_t) override
    {
        ++calls;
        seconds = s;
        return answer;
    }
};

CUtcTime Zda(int second)
{
    CUtcTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 13;
    t.hour = 1;
    t.minute = 0;
    t.second = uint16_t(second);
    return t;
}

CTm80 T80(double s)
{
    CTm80 t;
    t = s;
    return t;
}

// Independent least-squares slope of the points.
double LsSlope(const std::vector<std::pair<double, double>>& pts)
{
    double mx = 0, my = 0;
    for (auto& [x, y] : pts) {
        mx += x;
        my += y;
    }
    mx /= double(pts.size());
    my /= double(pts.size());
    double num = 0, den = 0;
    for (auto& [x, y] : pts) {
        num += (x - mx) * (y - my);
        den += (x - mx) * (x - mx);
    }
    return num / den;
}

} // namespace

TEST(CommTime, PcFitMapsWithinItsSamplesOnly)
{
    CECommTime t;
    CTm80 out;
    for (double x : {10.0, 11.0, 12.0})
        t.AddPcTime(0, x, x + 100.0);
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 12.5), 112.5);
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 11.5), 111.5);
    EXPECT_EQ(t.GetMissCount(), 0);
    // Before the oldest sample's successor nothing maps: the last mapped time comes back, counted as a miss.
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 5.0), 111.5);
    EXPECT_EQ(t.GetMissCount(), 1);
}

TEST(CommTime, EmptyOrSingleSampleFitsMissWithTheLastTime)
{
    CECommTime t;
    CTm80 first;
    t.ConvertTime(first, 3.0);
    EXPECT_EQ(t.GetMissCount(), 1);
    t.AddPcTime(0, 3.0, 1000.0); // one sample never maps
    CTm80 out;
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 3.0), double(first));
    EXPECT_EQ(t.GetMissCount(), 2);
    EXPECT_FALSE(t.Trained()) << "the construction time came back, not a time of the source";
}

// Once a fit has mapped, the model stays trained: a miss or a fit cleared for jumping answers with the
// last mapped time, which is a time of the source.
TEST(CommTime, TrainedOnceAFitMappedThroughMissesAndResets)
{
    CECommTime t;
    CTm80 out;
    t.AddPcTime(0, 1.0, 501.0);
    t.AddPcTime(0, 2.0, 502.0);
    t.ConvertTime(out, 1.5); // below the second sample: a miss
    EXPECT_FALSE(t.Trained());
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 2.5), 502.5);
    EXPECT_TRUE(t.Trained());
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 0.5), 502.5);
    EXPECT_TRUE(t.Trained());
    t.AddPcTime(0, 3.0, 3.0 + 510.0); // 10 s off the model: the fit is cleared
    t.ManagePcTime();
    ASSERT_EQ(t.PcFit().Count(), 0u);
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 3.5), 502.5);
    EXPECT_TRUE(t.Trained());
}

TEST(CommTime, EqualSourceTimesGiveSlopeOneThroughTheNewest)
{
    CTimeFitBuf fit;
    fit.Add(50.0, 10.0, false);
    fit.Add(50.0, 12.0, false);
    CBufEntry e;
    ASSERT_TRUE(fit.Latest(e));
    EXPECT_EQ(e.M, 1.0);
    EXPECT_EQ(e.C, 12.0 - 50.0);
}

// A head clock running 50 ppm fast with 2 ms of jitter, sampled once a second for five minutes.
TEST(CommTime, SlopeOnADriftingClockStaysLimitedAndSteersGently)
{
    CTimeFitBuf pc;
    CTimeFitBuf gps;
    std::mt19937 rng(7);
    std::normal_distribution<double> jitter(0.0, 0.002);
    std::vector<std::pair<double, double>> pts;
    double lastM = 1.0;
    for (int i = 0; i < 300; ++i) {
        const double x = 5000.0 + i;
        const double y = 1.4e9 + x * (1.0 - 50e-6) + jitter(rng);
        pc.Add(x, y, false);
        gps.Add(x, y, true);
        pts.emplace_back(x, y);
        CBufEntry e;
        ASSERT_TRUE(pc.Latest(e));
        EXPECT_GE(e.M, CTimeFitBuf::kMinSlope);
        EXPECT_LE(e.M, CTimeFitBuf::kMaxSlope);
        if (i > 0) {
            EXPECT_LE(std::fabs(e.M - lastM), CTimeFitBuf::kMaxSlopeStep * (1 + 1e-9)) << "sample " << i;
        }
        lastM = e.M;
        if (i == 3) {
            CBufEntry g;
            ASSERT_TRUE(gps.Latest(g));
            EXPECT_NEAR(g.M, std::clamp(LsSlope(pts), 0.99, 1.01), 1e-9);
            EXPECT_NEAR(g.M * x + g.C, y, 1e-6);
        }
    }
    EXPECT_EQ(pc.Count(), CTimeFitBuf::kCapacity);
    // After five minutes the model follows the clock to within the jitter.
    double mapped = 0;
    ASSERT_TRUE(pc.Map(5299.0, mapped));
    EXPECT_NEAR(mapped, 1.4e9 + 5299.0 * (1.0 - 50e-6), 0.01);
}

TEST(CommTime, ManageClearsAFitThatJumpedAndReports)
{
    ReportTap tap;
    CECommTime t;
    t.ManagePcTime(); // empty: nothing to say
    EXPECT_TRUE(tap.Statuses(CommsStatus::kPcFit).empty());
    for (double x : {1.0, 2.0, 3.0, 4.0})
        t.AddPcTime(0, x, x + 500.0);
    t.ManagePcTime();
    EXPECT_EQ(t.PcFit().Count(), 4u);
    ASSERT_EQ(tap.Statuses(CommsStatus::kPcFit).size(), 1u);
    EXPECT_EQ(tap.Statuses(CommsStatus::kPcFit)[0].text, "ManagePcTime  M=1.000000, C=500.000000");
    t.AddPcTime(0, 5.0, 5.0 + 503.0); // 3 s off the model
    t.ManagePcTime();
    EXPECT_NEAR(t.GetPcResidual(), -3.0, 0.01);
    EXPECT_EQ(t.PcFit().Count(), 0u);
}

TEST(CommTime, ChangingTheSourceClearsBothFits)
{
    ModeGuard imaging(OruMode::kImaging);
    CECommTime t;
    EXPECT_EQ(t.GetUseGps(), 0);
    for (double x : {1.0, 2.0, 3.0}) {
        t.AddPcTime(0, x, x + 10.0);
        t.ProcessGpsTime(Zda(int(x)), x * 1e6, T80(x + 20.0));
    }
    CTm80 out;
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 2.5), 12.5);
    t.SetUseGps(0); // no change: kept
    EXPECT_EQ(t.GpsFit().Count(), 3u);
    t.SetUseGps(1);
    EXPECT_EQ(t.PcFit().Count(), 0u);
    EXPECT_EQ(t.GpsFit().Count(), 0u);
    for (double x : {1.0, 2.0, 3.0}) {
        t.AddPcTime(0, x, x + 10.0);
        t.ProcessGpsTime(Zda(int(x)), x * 1e6, T80(x + 20.0));
    }
    EXPECT_DOUBLE_EQ(t.ConvertTime(out, 2.5), 22.5); // GPS first when in use
}

TEST(CommTime, PcClockIsSetOncePerGpsTimeInProfilingMode)
{
    ModeGuard profiling(OruMode::kProfiling);
    ReportTap tap;
    CECommTime t;
    EXPECT_EQ(t.GetSyncPcClock(), 1);
    auto clock = std::make_shared<CountingClock>();
    t.SetClockProxy(clock);
    for (int s = 0; s < 3; ++s)
        t.ProcessGpsTime(Zda(s), s * 1e6, T80(1e9 + s));
    EXPECT_EQ(clock->calls, 3);
    EXPECT_EQ(clock->seconds, 1797123602);
    EXPECT_TRUE(tap.Alarms(CommsAlarm::kClockSync).empty());

    // Other errors are reported each time with their number.
    clock->answer = EIO;
    t.ProcessGpsTime(Zda(3), 3e6, T80(1e9 + 3));
    t.ProcessGpsTime(Zda(4), 4e6, T80(1e9 + 4));
    ASSERT_EQ(tap.Alarms(CommsAlarm::kClockSync).size(), 2u);
    EXPECT_EQ(tap.Alarms(CommsAlarm::kClockSync)[0].text, "CECommTime::ProcessGpsTime: FAILED with error 5");

    // A refusal for lack of privilege: one alarm, one status line, and no further attempts, while the GPS fit goes on.
    tap.Clear();
    clock->answer = EPERM;
    for (int s = 5; s < 9; ++s)
        t.ProcessGpsTime(Zda(s), s * 1e6, T80(1e9 + s));
    EXPECT_EQ(clock->calls, 6);
    ASSERT_EQ(tap.Alarms(CommsAlarm::kClockSync).size(), 1u);
    EXPECT_EQ(tap.Alarms(CommsAlarm::kClockSync)[0].text, "CECommTime::ProcessGpsTime: FAILED with error 1");
    EXPECT_EQ(tap.Statuses(CommsStatus::kClockSync).size(), 1u);
    EXPECT_EQ(t.GpsFit().Count(), 9u);
}

TEST(CommTime, OutsideProfilingTheClockIsLeftAndSaidOnce)
{
    ModeGuard imaging(OruMode::kImaging);
    ReportTap tap;
    CECommTime t;
    auto clock = std::make_shared<CountingClock>();
    t.SetClockProxy(clock);
    for (int s = 0; s < 5; ++s)
        t.ProcessGpsTime(Zda(s), s * 1e6, T80(1e9 + s));
    EXPECT_EQ(clock->calls, 0);
    EXPECT_TRUE(tap.Alarms(CommsAlarm::kClockSync).empty());
    ASSERT_EQ(tap.Statuses(CommsStatus::kClockSync).size(), 1u);
    EXPECT_EQ(tap.Statuses(CommsStatus::kClockSync)[0].text, "CECommTime::ProcessGpsTime: m_bSyncPcClock is FALSE");
}
