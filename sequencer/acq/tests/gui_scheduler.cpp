// The ping scheduler window: what the acquisition thread reads of it, the success rate and its status, reset, settings and the controls that write the settings.
#include "sequencer/acq/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/settings/ESet.h"
#include "platform/sys/RuntimeClass.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Runs the scheduler's own Settings in the storing direction and returns what it wrote as key and
// value pairs, in the order written, so tests can compare names and order or hand the list to
// Load.
Items Store(CScheduler& s)
{
    // The 1 makes Settings write into the set; Load passes 0 to have the same method read from it.
    CESet set(1);
    CESetObj* obj = set.AddCol("Windows")->AddObj(s.m_name, "CScheduler");
    s.Settings(*obj);
    Items out;
    // GetNext yields the item at pos and moves pos on, so the loop ends when pos turns null.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* i = obj->GetNext(pos);
        out.emplace_back(i->key, i->value);
    }
    return out;
}

// Fills the object before calling Settings, which then finds each value by the keys Store
// recorded.
void Load(CScheduler& s, const Items& items)
{
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj(s.m_name, "CScheduler");
    for (const auto& [k, v] : items)
        obj->AddTail(new CESetItm(k, v));
    s.Settings(*obj);
}

// Feeds n pings with the same outcome. This alone changes neither the rate nor the status shown:
// the tests call OnPoll before reading them.
void Pings(CScheduler& s, int n, bool missed)
{
    for (int i = 0; i < n; ++i)
        s.AddPing(missed);
}

TEST(Scheduler, TheWorkspaceMakesItByClassName)
{
    CObject* made = CRuntimeClass::CreateObject("CScheduler");
    auto* s = dynamic_cast<CScheduler*>(made);
    // A null result and an object of another class both cast to null, so this one check covers
    // both.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_name, "Scheduler");
    EXPECT_EQ(s->Status(), CScheduler::STATUS_OFF);
    delete made;
}

TEST(Scheduler, OnlyAnEnabledValueOfOneSchedules)
{
    // The setting is an integer, not a flag: 2 and -1 are non-zero yet must count as off.
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const auto& [value, on] : cases) {
        SCOPED_TRACE(value);
        CScheduler s;
        s.m_enabled = value;
        EXPECT_EQ(s.IsEnabled(), on);
        s.OnPoll(0.0);
        if (on) {
            EXPECT_NE(s.Status(), CScheduler::STATUS_OFF);
        } else {
            EXPECT_EQ(s.Status(), CScheduler::STATUS_OFF);
            EXPECT_EQ(s.StatusTip(), "");
        }
    }
}

TEST(Scheduler, TheAcquisitionThreadReadsTheSettingsAsStored)
{
    CScheduler s;
    // -7 is none of the defaults, so an output that GetInfo failed to write would show.
    int intervals = -7, interval = -7, variance = -7;
    s.GetInfo(intervals, interval, variance);
    EXPECT_EQ(intervals, 1);
    EXPECT_EQ(interval, 100);
    EXPECT_EQ(variance, 15);

    // Unclamped: the caller raises what is below 1.
    s.m_intervals = 0;
    s.m_interval = 5000;
    s.m_variance = -3;
    s.GetInfo(intervals, interval, variance);
    EXPECT_EQ(intervals, 0);
    EXPECT_EQ(interval, 5000);
    EXPECT_EQ(variance, -3);

    // Precision only while its use is on, whatever the value.
    int ms = 77;
    for (int p : {1, 15, 0}) {
        s.m_precision = p;
        EXPECT_FALSE(s.GetPrecision(ms));
        // When GetPrecision returns false it leaves the caller's variable alone, hence the 77
        // still there after each value.
        EXPECT_EQ(ms, 77);
    }
    s.m_usePrecision = 1;
    s.m_precision = 4;
    EXPECT_TRUE(s.GetPrecision(ms));
    EXPECT_EQ(ms, 4);
}

TEST(Scheduler, SuccessRateOverTheLastHundredScheduledPings)
{
    CScheduler s;
    s.m_enabled = 1;
    Pings(s, 100, false);
    s.OnPoll(0.0);
    EXPECT_DOUBLE_EQ(s.SuccessRate(), 100.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_OK);
    EXPECT_EQ(s.StatusTip(), CScheduler::kTipOk);

    // One miss among the last hundred is below the default minimum of 100 %.
    s.AddPing(true);
    s.OnPoll(0.0);
    EXPECT_DOUBLE_EQ(s.SuccessRate(), 99.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_LOW);
    EXPECT_EQ(s.StatusTip(), CScheduler::kTipLow);

    // A rate equal to the minimum is good enough: 99.0 against 99.0 gives OK.
    s.m_minRate = 99.0;
    s.OnPoll(0.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_OK);

    // Ninety-nine kept pings later the miss is still counted; one more and it has rolled out.
    s.m_minRate = 100.0;
    Pings(s, 99, false);
    s.OnPoll(0.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_LOW);
    s.AddPing(false);
    s.OnPoll(0.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_OK);

    // Switching off and on keeps the statistics.
    Pings(s, 50, true);
    // The window now holds 50 kept and 50 missed pings, but a poll while off does not recompute
    // the rate, so the 100 from the previous poll stays until the first poll after switching on
    // finds 50.
    s.m_enabled = 0;
    s.OnPoll(0.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_OFF);
    EXPECT_DOUBLE_EQ(s.SuccessRate(), 100.0); // the last rate shown stays
    s.m_enabled = 1;
    s.OnPoll(0.0);
    EXPECT_DOUBLE_EQ(s.SuccessRate(), 50.0);
}

TEST(Scheduler, ResetShowsZeroUntilTheNextScheduledPing)
{
    CScheduler s;
    s.m_enabled = 1;
    Pings(s, 30, false);
    s.OnReset();
    // After a reset the rate is 0, which is below 50 and so LOW, but not below a minimum of 0,
    // which gives OK.
    s.m_minRate = 50.0;
    s.OnPoll(0.0);
    EXPECT_EQ(s.SuccessRate(), 0.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_LOW);
    s.m_minRate = 0.0;
    s.OnPoll(0.0);
    EXPECT_EQ(s.Status(), CScheduler::STATUS_OK);

    // The window is a hundred pings long again.
    s.m_minRate = 100.0;
    // The miss goes in first, so the hundred kept pings after it push it out; a longer window
    // would still count it and stay below 100.
    s.AddPing(true);
    Pings(s, 100, false);
    s.OnPoll(0.0);
    EXPECT_EQ(s.SuccessRate(), 100.0);
}

TEST(Scheduler, SettingsFollowTheBaseWindowsInTheirOrderAndLoadBack)
{
    CScheduler s;
    // 2 shows that the raw number is stored and loaded back, not reduced to on or off.
    s.m_enabled = 2;
    s.m_intervals = 3;
    s.m_interval = 125;
    s.m_variance = 7;
    s.m_minRate = 92.5;
    s.m_precision = 2;
    s.m_usePrecision = 1;
    const Items items = Store(s);

    const std::vector<std::string> ours{"Scheduler",   "Intervals", "Interval",    "Variance",
                                        "PingRateMin", "Precision", "UsePrecision"};
    // Must stop the test here: with fewer items the unsigned subtraction below would wrap round.
    ASSERT_GE(items.size(), ours.size());
    std::vector<std::string> tail;
    // Only the last seven keys are compared, because the base windows' items come first and their
    // number is not this test's concern.
    for (size_t i = items.size() - ours.size(); i < items.size(); ++i)
        tail.push_back(items[i].first);
    EXPECT_EQ(tail, ours);

    CScheduler t;
    Load(t, items);
    EXPECT_EQ(t.m_enabled.Get(), 2);
    EXPECT_FALSE(t.IsEnabled());
    EXPECT_EQ(t.m_intervals, 3);
    EXPECT_EQ(t.m_interval, 125);
    EXPECT_EQ(t.m_variance, 7);
    EXPECT_EQ(t.m_minRate, 92.5);
    int ms = 0;
    EXPECT_TRUE(t.GetPrecision(ms));
    EXPECT_EQ(ms, 2);
}

// The control whose tip is tip.
CECtrl* ByTip(CScheduler& s, const std::string& tip)
{
    // The match is on the exact tip text, so rewording a tip, or correcting its spelling, in the
    // window breaks these lookups.
    for (CECtrl* c : s.ctrls)
        if (c->m_tip == tip)
            return c;
    return nullptr;
}

TEST(Scheduler, ControlsWriteTheSettingsTheAcquisitionThreadReads)
{
    CScheduler s;
    s.SetupCtrls();

    CECtrl* enable = ByTip(s, "Enable sonar ping schedueling");
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->m_ctlType, ECT_CHECK);
    enable->SetVal(1);
    EXPECT_TRUE(s.IsEnabled());

    CECtrl* interval = ByTip(s, "Time of each ping interval");
    ASSERT_NE(interval, nullptr);
    std::string why;
    // IsValidText only judges the text; the setting changes with SetText below.
    EXPECT_FALSE(interval->IsValidText("5", why));
    EXPECT_FALSE(interval->IsValidText("1001", why));
    ASSERT_TRUE(interval->IsValidText("250", why));
    interval->SetText("250");

    auto* combo = static_cast<CECombo*>(ByTip(s, "Number of ping intervals"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->m_ctlType, ECT_COMBO);
    // The combo's value is the number of intervals itself, not a position in its list: 4 arrives
    // in GetInfo as 4.
    combo->SetVal(4);

    ByTip(s, "How long into the interval can a ping start")->SetText("40");
    int intervals = 0, ms = 0, variance = 0;
    s.GetInfo(intervals, ms, variance);
    EXPECT_EQ(intervals, 4);
    EXPECT_EQ(ms, 250);
    EXPECT_EQ(variance, 40);

    // The rate display and its lamp show what the poll found.
    CECtrl* rate = ByTip(s, "Ping success rate");
    ASSERT_NE(rate, nullptr);
    // The lamp has to be looked up before the poll, which replaces its tip with the one for the
    // status found.
    CECtrl* led = ByTip(s, "Scheduler status");
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->m_ctlType, ECT_LED);
    // With fewer than a hundred pings the rate is over those there are: 3 kept of 4 gives 75.00.
    // Scheduling was enabled through the check box above; otherwise the poll would leave the rate
    // as it was.
    Pings(s, 3, false);
    s.AddPing(true);
    s.OnPoll(0.0);
    EXPECT_EQ(rate->GetText(), "75.00");
    EXPECT_EQ(led->GetVal(), CScheduler::STATUS_LOW);
    EXPECT_EQ(led->m_tip, CScheduler::kTipLow);
}

TEST(Scheduler, AcquisitionThreadReadsWhileTheOperatorChangesEverything)
{
    CScheduler s;
    s.SetupCtrls();
    CECtrl* interval = ByTip(s, "Time of each ping interval");
    CECtrl* variance = ByTip(s, "How long into the interval can a ping start");
    CECtrl* intervals = ByTip(s, "Number of ping intervals");
    CECtrl* precision = ByTip(s, "Windows timer precision. Small values may increase power usage.");
    CECtrl* enable = ByTip(s, "Enable sonar ping schedueling");
    // Checked before the thread starts, since returning from the test with a thread still joinable
    // would end the program.
    ASSERT_TRUE(interval && variance && intervals && precision && enable);

    std::atomic<bool> stop{false};
    std::atomic<int> badReads{0};
    std::thread acq([&] {
        bool missed = false;
        while (!stop.load()) {
            if (s.IsEnabled()) {
                int n = 0, ms = 0, var = 0;
                s.GetInfo(n, ms, var);
                // These limits enclose everything the operator's loop writes and the defaults that
                // Load puts back, so a value outside them can only come from a broken read.
                if (n < 1 || n > 4 || ms < 10 || ms > 1000 || var < 0 || var > 100)
                    badReads.fetch_add(1);
                int p = 0;
                s.GetPrecision(p);
                s.AddPing(missed);
                missed = !missed;
            }
            std::this_thread::yield();
        }
    });
    // Taken before the loop changes anything, so each later Load returns the settings to their
    // defaults of 1, 100 and 15.
    const Items stored = Store(s);
    // Typing goes on between the once-a-second polls, which take the settings lock themselves.
    for (int round = 0; round < 3000; ++round) {
        enable->SetVal(round % 50 ? 1 : 0);
        // Runs from 10 to 999 and starts over: round 989 gives 999, round 990 gives 10 again.
        interval->SetText(std::to_string(10 + round % 990));
        variance->SetText(std::to_string(round % 100));
        intervals->SetVal(1 + round % 4);
        precision->SetVal(1 + round % 15);
        if (round % 100 == 0)
            s.OnPoll(0.0);
        if (round % 500 == 0) {
            s.OnReset();
            Load(s, stored);
        }
    }
    stop.store(true);
    // The thread uses s and the counters by reference, so it must have ended before the count is
    // final and before they go out of scope.
    acq.join();
    EXPECT_EQ(badReads.load(), 0);
}

} // namespace
