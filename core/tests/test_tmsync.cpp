// Tests of the time base, the clock models' fit and the clock-synchronisation thread.
#include "core/time/TmSync.h"

#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A model fed by the test.
class CFixedFn : public CTmFn {
public:
    int PollTm(double&) override { return 0; }
};

// A model that answers slowly and notes every poll.
class CSlowFn : public CTmFn {
public:
    std::atomic<int> polls{0};
    int delayMs = 0;
    int PollTm(double& t) override
    {
        ++polls;
        if (delayMs)
            Sys::SleepMs(uint32_t(delayMs));
        t = Sys::UnixTime();
        return 1;
    }
};

struct StatusTap {
    std::mutex mx;
    std::map<uint32_t, std::vector<std::string>> lines;
    StatusTap()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind != Oru::ReportKind::Status)
                return;
            std::lock_guard<std::mutex> g(mx);
            lines[r.code].push_back(r.text);
        });
    }
    ~StatusTap() { Oru::SetReportHook(nullptr); }
    size_t Count(uint32_t code)
    {
        std::lock_guard<std::mutex> g(mx);
        return lines[code].size();
    }
};

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// Runs first in the program (and alone under CTest): nothing has called Init yet.
TEST(TmSync, BeforeInitTheTimeBaseIsTheRawCounter)
{
    ASSERT_FALSE(TmSync::Running());
    const double a = double(Sys::Counter());
    const double g = TmSync::GetTm();
    const double b = double(Sys::Counter());
    EXPECT_LE(a, g);
    EXPECT_LE(g, b);
    TmSync::Exit(); // harmless without Init
}

TEST(TmSync, InitAlignsToTheWallClockAndExitJoinsPromptly)
{
    TmSync::Init();
    ASSERT_TRUE(TmSync::Running());
    const double wall = Sys::UnixTime() - 315532800.0;
    EXPECT_LT(std::fabs(TmSync::GetTm() - wall), 0.005);
    EXPECT_LT(std::fabs(TmSync::GetTm() - TmSync::GetClock()), 0.005);
    EXPECT_DOUBLE_EQ(TmSync::GetTm(12.5) - 12.5, TmSync::offset);
    EXPECT_NEAR(TmSync::GetTm() - TmSync::GetPc(), TmSync::offset, 0.001);
    ASSERT_EQ(TmSync::TmFns().size(), 1u);
    EXPECT_EQ(TmSync::TmFns()[0], &TmSync::ltf);

    const auto t0 = std::chrono::steady_clock::now();
    TmSync::Exit();
    EXPECT_LT(Since(t0), 1.1);
    EXPECT_FALSE(TmSync::Running());
    EXPECT_TRUE(TmSync::TmFns().empty());
}

TEST(TmSync, ExitWaitsOutAPassAndNeverTouchesAModelAfterwards)
{
    TmSync::interval = 10;
    auto slow = std::make_unique<CSlowFn>();
    slow->delayMs = 300;
    TmSync::AddTmFn(slow.get());
    TmSync::Init();
    while (slow->polls == 0)
        Sys::SleepMs(1);
    const auto t0 = std::chrono::steady_clock::now();
    TmSync::Exit();
    EXPECT_LT(Since(t0), 1.1);
    EXPECT_FALSE(TmSync::Running());
    const int polls = slow->polls;
    slow.reset(); // freed: ASan would see a later touch
    Sys::SleepMs(50);
    EXPECT_GE(polls, 1);
    TmSync::interval = 1000;
}

TEST(TmSync, ModelsComeAndGoWhileTheThreadRuns)
{
    TmSync::interval = 1;
    TmSync::Init();
    for (int i = 0; i < 200; ++i) {
        auto fn = std::make_unique<CSlowFn>();
        TmSync::AddTmFn(fn.get());
        if (i % 3 == 0)
            Sys::SleepMs(1);
        TmSync::RemoveTmFn(fn.get());
    }
    TmSync::Exit();
    TmSync::interval = 1000;
}

TEST(TmSync, ThreadShowsClockStatusAndOnlyModelsWithSamples)
{
    StatusTap tap;
    CFixedFn before, after; // never sampled
    TmSync::interval = 20;
    TmSync::AddTmFn(&before);
    TmSync::Init(); // appends the PC clock after "before"
    TmSync::AddTmFn(&after);
    for (int i = 0; i < 200 && tap.Count(4002) < 4; ++i)
        Sys::SleepMs(10);
    TmSync::Exit();
    TmSync::interval = 1000;

    ASSERT_GE(tap.Count(4002), 4u);
    ASSERT_GE(tap.Count(4100), 1u);
    EXPECT_EQ(tap.Count(4101), 0u);
    EXPECT_EQ(tap.lines[4100].back().rfind("PC Clock ", 0), 0u) << tap.lines[4100].back();
    const std::string& clk = tap.lines[4000].back();
    EXPECT_EQ(clk.rfind("Clk Time: ", 0), 0u) << clk;
    EXPECT_EQ(clk.find('\n'), std::string::npos);
    EXPECT_EQ(tap.lines[4001].back().rfind("Sys Time: ", 0), 0u);
    EXPECT_EQ(tap.lines[4002].back().rfind("Elpsd:", 0), 0u);
    EXPECT_LT(std::fabs(TmSync::err), 50.0);
    // The PC clock model fits the wall clock against the time base: slope about 1.
    double m = 0, c = 0;
    ASSERT_TRUE(TmSync::ltf.GetMC(m, c));
    EXPECT_NEAR(m, 1.0, 0.2);
}

TEST(CTmFn, NewModelIsIdentityAndRepeatsMakeNoEntry)
{
    CFixedFn fn;
    EXPECT_EQ(fn.GetTm(1234.5), 1234.5);

    fn.AddTm(100.0, 10.0); // first sample: the reference of the next
    EXPECT_TRUE(fn.m_store.empty());
    fn.AddTm(101.0, 10.0); // same time base
    fn.AddTm(100.0, 11.0); // same source
    EXPECT_TRUE(fn.m_store.empty());

    fn.AddTm(102.0, 11.0); // slope 2, offset 80
    ASSERT_EQ(fn.m_store.size(), 1u);
    double m = 0, c = 0;
    fn.GetMC(m, c);
    EXPECT_DOUBLE_EQ(m, 2.0);
    EXPECT_DOUBLE_EQ(c, 80.0);
    EXPECT_DOUBLE_EQ(fn.GetTm(102.0), 11.0);

    fn.AddTm(102.0, 12.0); // repeats the newest source
    EXPECT_EQ(fn.m_store.size(), 1u);

    ASSERT_EQ(fn.SetMC(3.0, 1.0), 1);
    EXPECT_DOUBLE_EQ(fn.GetTm(7.0), 2.0);
}

TEST(CTmFn, FitFollowsTheSourceAndTheStoreIsARingOf60)
{
    CFixedFn fn;
    // A source running 100 ppm fast with 0.3 ms of alternating reading noise.
    for (int i = 0; i < 150; ++i) {
        const double pc = 1.0e9 + i;
        const double noise = (i % 2 ? 0.0003 : -0.0003);
        fn.AddTm(1.0001 * pc + 5.0 + noise, pc);
    }
    EXPECT_EQ(fn.m_store.size(), 60u);
    EXPECT_EQ(fn.m_sorted.size(), 60u);
    for (auto a = fn.m_sorted.begin(), b = std::next(a); b != fn.m_sorted.end(); ++a, ++b)
        EXPECT_LE(a->slope, b->slope);
    // The newest sample is the slot before the ring index.
    const CTmEnt& newest = fn.m_store[size_t((fn.m_ringIdx + 59) % 60)];
    EXPECT_DOUBLE_EQ(newest.pc, 1.0e9 + 149);

    // Near the samples the model turns source time back into the time base within a millisecond.
    const double pc = 1.0e9 + 149;
    EXPECT_NEAR(fn.GetTm(1.0001 * pc + 5.0), pc, 0.001);
    double m = 0, c = 0;
    fn.GetMC(m, c);
    EXPECT_NEAR(m, 1.0001, 1e-6);
}
