// The main loop on a scripted clock: phase periods, the delay, the no-delay option, waiting events,
// closing, and tooltips.
#include "app/application/AppLoop.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruWnd.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Time moves only when the loop pumps or waits; a wait lasts a little longer than asked, as a real one.
struct ScriptIo : CLoopIo {
    double t = 1000.0;
    double pumpCost = 0.0002;
    double waitOvershoot = 0.0004;
    int left = 0;
    int mouseEvents = 0; // delivered at the next pump
    bool waiting = false;
    bool quit = false;
    int pumps = 0;
    std::vector<int> unlimitedPumps;
    std::vector<int> waits;
    CECtrl* under = nullptr;
    std::string underTip;

    double Now() override { return t; }
    int LeftButton() override { return left; }
    CECtrl* TipAt(std::string& tip) override
    {
        tip = underTip;
        return under;
    }
    bool Pump(int maxMs, const std::function<void()>& onMouse, int& code) override
    {
        ++pumps;
        if (maxMs < 0)
            unlimitedPumps.push_back(pumps);
        t += pumpCost;
        for (; mouseEvents > 0; --mouseEvents)
            if (onMouse)
                onMouse();
        if (quit)
            code = 7;
        return quit;
    }
    bool Waiting() override { return waiting; }
    void Wait(int ms) override
    {
        waits.push_back(ms);
        t += ms / 1000.0 + waitOvershoot;
    }
};

// A window on the trigger and poll lists that notes when it was called.
class Listener : public COruWnd {
public:
    Listener()
    {
        s_trigRx.AddTail(this);
        s_pollRx.AddTail(this);
    }
    ~Listener() override { Unlink(); }
    void OnTrigger(double t, double dt) override { triggers.push_back({t, dt}); }
    void OnPoll(double t) override { polls.push_back(t); }
    std::vector<std::pair<double, double>> triggers;
    std::vector<double> polls;
};

class Ctrl : public CECtrl {
public:
    void Draw(CDC*) override {}
};

struct Options {
    uint32_t options = Oru::options;
    int closing = Oru::oruClosing;
    ~Options()
    {
        Oru::options = options;
        Oru::oruClosing = closing;
    }
};

void RunFor(COruLoop& loop, ScriptIo& io, double seconds)
{
    const double end = io.t + seconds;
    int code = 0;
    while (io.t < end)
        ASSERT_FALSE(loop.Pass(code));
}

// Triggers a cycle apart (just past their period, never a cycle late) over a run of seconds, each told the
// time since the one before.
void ExpectTriggersEachCycle(const Listener& w)
{
    ASSERT_GT(w.triggers.size(), 50u);
    for (size_t i = 1; i < w.triggers.size(); ++i) {
        const double gap = w.triggers[i].first - w.triggers[i - 1].first;
        EXPECT_GT(gap, 0.05);
        EXPECT_LT(gap, 0.052);
        EXPECT_DOUBLE_EQ(w.triggers[i].second, gap);
    }
}

// The calling thread's scheduling policy and priority.
std::pair<int, int> Scheduling()
{
    sched_param sp{};
    sched_getparam(0, &sp);
    return {sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, sp.sched_priority};
}

} // namespace

TEST(AppLoop, IdleLoopTriggersRedrawsAndPollsOnTime)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    Listener w;
    COruLoop loop(io);
    RunFor(loop, io, 3.2);

    ASSERT_NO_FATAL_FAILURE(ExpectTriggersEachCycle(w));
    ASSERT_EQ(w.polls.size(), 3u);
    for (size_t i = 1; i < w.polls.size(); ++i)
        EXPECT_NEAR(w.polls[i] - w.polls[i - 1], 1.0, 0.06);
    EXPECT_GE(loop.Delay(), 49);
    EXPECT_NE(loop.StatusText().find("(ON) (Delayed)"), std::string::npos) << loop.StatusText();
}

// From inside a box's loop, whose own events took part of the cycle before it opened, a pass runs the
// phases at their periods all the same and asks to be called again when the next is due; it never pumps or
// waits itself.
TEST(AppLoop, APassFromInsideABoxKeepsThePhasesPeriods)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    Listener w;
    COruLoop loop(io);
    loop.m_msgStat.SetValue(20.0);
    for (const double end = io.t + 3.2; io.t < end;)
        io.t += loop.ModalPass() / 1000.0 + io.waitOvershoot;

    ASSERT_NO_FATAL_FAILURE(ExpectTriggersEachCycle(w));
    ASSERT_EQ(w.polls.size(), 3u);
    EXPECT_EQ(io.pumps, 0);
    EXPECT_TRUE(io.waits.empty());
}

TEST(AppLoop, DelayIsTheCycleLessThePhaseMeans)
{
    struct Row {
        double msg, trg, draw;
        int delay;
    };
    const Row rows[] = {
        {0, 0, 0, 50}, {30, 20, 10, 1}, {20, 20, 9.9, 1}, {20, 15, 10.6, 5}, {100, 0, 0, 1}, {0.4, 0.4, 0.4, 49},
    };
    ScriptIo io;
    for (const Row& r : rows) {
        COruLoop loop(io);
        loop.m_msgStat.SetValue(r.msg);
        loop.m_trgStat.SetValue(r.trg);
        loop.m_drawStat.SetValue(r.draw);
        EXPECT_EQ(loop.Delay(), r.delay) << r.msg << " " << r.trg << " " << r.draw;
    }
}

TEST(AppLoop, StatusLineCarriesThePhaseMeans)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    std::vector<Oru::Report> status;
    auto old = Oru::SetReportHook([&](const Oru::Report& r) {
        if (r.kind == Oru::ReportKind::Status)
            status.push_back(r);
    });
    COruLoop loop(io);
    int code = 0;
    loop.Pass(code);
    Oru::SetReportHook(old);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].code, 20u);
    EXPECT_EQ(status[0].state, 0);
    EXPECT_EQ(status[0].text, "Application times (ms) Msg:0.20 Trg:0.00 DG:0.00 Delay:50 (ON) (Delayed) [Poll:0.00]");
}

TEST(AppLoop, NoDelayOptionTriggersEveryPassWithoutWaiting)
{
    Options keep;
    Oru::options = Oru::OPT_TRIGGER_ALL;
    ScriptIo io;
    Listener w;
    COruLoop loop(io);
    int code = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(loop.Pass(code));
        EXPECT_NE(loop.StatusText().find("(OFF) (Not Delayed)"), std::string::npos);
    }
    EXPECT_EQ(w.triggers.size(), 10u);
    EXPECT_TRUE(io.waits.empty());
}

TEST(AppLoop, WaitingEventOrPollSkipsTheWait)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    Listener w;
    COruLoop loop(io);
    int code = 0;
    io.waiting = true;
    loop.Pass(code);
    EXPECT_TRUE(io.waits.empty());
    EXPECT_FALSE(loop.Delayed());
    io.waiting = false;
    // A pass that polls never waits.
    io.t += 1.5;
    loop.Pass(code);
    EXPECT_EQ(w.polls.size(), 1u);
    EXPECT_TRUE(io.waits.empty());
    loop.Pass(code);
    EXPECT_EQ(io.waits.size(), 1u);
}

TEST(AppLoop, ClosingOnlyPumpsUntilQuit)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    Listener w;
    COruLoop loop(io);
    int statusLines = 0;
    auto old = Oru::SetReportHook([&](const Oru::Report& r) { statusLines += r.kind == Oru::ReportKind::Status; });
    Oru::oruClosing = 1;
    int code = 0;
    for (int i = 0; i < 5; ++i) {
        io.t += 2.0; // every period long past
        ASSERT_FALSE(loop.Pass(code));
    }
    io.quit = true;
    EXPECT_TRUE(loop.Pass(code));
    EXPECT_EQ(code, 7);
    Oru::SetReportHook(old);
    EXPECT_TRUE(w.triggers.empty());
    EXPECT_TRUE(w.polls.empty());
    EXPECT_TRUE(io.waits.empty());
    EXPECT_EQ(statusLines, 0);
    EXPECT_EQ(io.unlimitedPumps.size(), 6u);
}

TEST(AppLoop, QuitEndsRunWithItsCode)
{
    ScriptIo io;
    io.quit = true;
    COruLoop loop(io);
    EXPECT_EQ(loop.Run(), 7);
}

TEST(AppLoop, TooltipsFollowRestClicksAndOption)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    Ctrl a, b;
    io.under = &a;
    io.underTip = "Range";
    COruLoop loop(io);
    int code = 0;

    // Option bit clear: no tip however long the mouse rests.
    io.t += 1.0;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);

    Oru::options = Oru::OPT_TOOLTIPS;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), &a);
    EXPECT_EQ(loop.TipText(), "Range");

    // The mouse moves onto another control: its text.
    io.under = &b;
    io.underTip = "Gain";
    io.mouseEvents = 1;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), &b);
    EXPECT_EQ(loop.TipText(), "Gain");

    // The button held: hidden at the next mouse event, and no new tip while it is down.
    io.left = 1;
    io.mouseEvents = 1;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);
    io.t += 1.0;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);

    // Released, and resting past the hover time again: the tip returns.
    io.left = 0;
    io.t += Oru::hoverTime + 0.01;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), &b);

    // Moving off every control hides it.
    io.under = nullptr;
    io.mouseEvents = 1;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);

    // A quick click between two passes, the mouse still: only the kept press tells of it, and it hides the
    // tip, which comes back only after a rest as long as the hover time from the click.
    io.under = &a;
    io.underTip = "Record";
    io.t += Oru::hoverTime + 0.01;
    loop.Pass(code);
    ASSERT_EQ(loop.TipCtrl(), &a);
    io.left = 1;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr) << "the tip stayed after the click";
    io.left = 0;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);
    io.t += Oru::hoverTime + 0.01;
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), &a);
}

// A loop that waits between passes runs at the lowest real-time priority where the process may have it,
// below the time-critical acquisition and receive threads; a thread it starts runs at normal
// priority, the no-delay option takes the loop back to normal, and its end gives the thread its own back.
// Without the right it stays normal.
TEST(AppLoop, AWaitingLoopRunsAtRealTimePriorityButNotTheThreadsItStarts)
{
    Options keep;
    Oru::options = 0;
    const std::pair<int, int> own = Scheduling();
    ScriptIo io;
    int code = 0;
    {
        COruLoop loop(io);
        ASSERT_FALSE(loop.Pass(code));
        const std::pair<int, int> running = Scheduling();
        if (loop.RealTime()) {
            EXPECT_EQ(running.first, SCHED_FIFO);
            EXPECT_EQ(running.second, sched_get_priority_min(SCHED_FIFO));
        } else {
            EXPECT_EQ(running, own) << "refused, yet the thread's scheduling changed";
        }
        std::pair<int, int> started;
        std::thread([&started] { started = Scheduling(); }).join();
        EXPECT_EQ(started.first, SCHED_OTHER);

        Oru::options = Oru::OPT_TRIGGER_ALL;
        ASSERT_FALSE(loop.Pass(code));
        EXPECT_FALSE(loop.RealTime());
        EXPECT_EQ(Scheduling().first, SCHED_OTHER);
        Oru::options = 0;
        ASSERT_FALSE(loop.Pass(code));
        EXPECT_EQ(Scheduling(), running) << "a waiting loop again";
    }
    EXPECT_EQ(Scheduling(), own);
}

// The real-time priority is for the wake-up: a pass that runs past its cycle drops to normal priority as
// soon as a phase ends past it (the phases after it run at normal priority), and the loop takes real-time
// again only before the wait of a pass that kept within its cycle.
TEST(AppLoop, APassPastItsCycleGivesTheCoreBackUntilAPassKeepsWithinIt)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    int code = 0;
    // A trigger as costly as a heavy redraw, and a poll that notes the priority it ran at.
    struct Heavy : Listener {
        ScriptIo* io = nullptr;
        double cost = 0.0;
        std::vector<int> pollPolicies;
        void OnTrigger(double t, double dt) override
        {
            Listener::OnTrigger(t, dt);
            io->t += cost;
        }
        void OnPoll(double t) override
        {
            Listener::OnPoll(t);
            pollPolicies.push_back(Scheduling().first);
        }
    } w;
    w.io = &io;
    COruLoop loop(io);
    ASSERT_FALSE(loop.Pass(code));
    if (!loop.RealTime())
        GTEST_SKIP() << "this process may not take real-time priority";

    w.cost = 0.08;
    io.t += COruLoop::kPollPeriod; // the heavy pass polls after its trigger
    ASSERT_FALSE(loop.Pass(code));
    ASSERT_EQ(w.pollPolicies.size(), 1u);
    EXPECT_EQ(w.pollPolicies.back(), SCHED_OTHER) << "the poll after a trigger past the cycle ran at real-time";
    EXPECT_FALSE(loop.RealTime());
    EXPECT_EQ(Scheduling().first, SCHED_OTHER);
    RunFor(loop, io, 0.5);
    EXPECT_FALSE(loop.RealTime()) << "passes past their cycle went back to real-time";

    w.cost = 0.0;
    RunFor(loop, io, 0.2);
    EXPECT_TRUE(loop.RealTime()) << "a loop back within its cycle stayed at normal priority";
    EXPECT_EQ(Scheduling().first, SCHED_FIFO);
}

// A box's loop is the box's own work and a wait for a person, not for an image: a pass from inside it runs its
// phases as the main loop's pass would, then leaves the thread at normal priority however short it was, and the
// main loop takes real-time again before its own wait.
TEST(AppLoop, APassFromInsideABoxLeavesTheThreadAtNormalPriority)
{
    Options keep;
    Oru::options = 0;
    ScriptIo io;
    int code = 0;
    struct Noting : Listener {
        std::vector<int> triggerPolicies;
        void OnTrigger(double t, double dt) override
        {
            Listener::OnTrigger(t, dt);
            triggerPolicies.push_back(Scheduling().first);
        }
    } w;
    COruLoop loop(io);
    ASSERT_FALSE(loop.Pass(code));
    if (!loop.RealTime())
        GTEST_SKIP() << "this process may not take real-time priority";
    w.triggerPolicies.clear();
    for (int i = 0; i < 3; ++i) {
        io.t += COruLoop::kTriggerPeriod + 0.001;
        loop.ModalPass();
        EXPECT_FALSE(loop.RealTime());
        EXPECT_EQ(Scheduling().first, SCHED_OTHER);
    }
    EXPECT_EQ(w.triggerPolicies, (std::vector<int>(3, SCHED_FIFO))) << "the box's passes ran below the main loop's";
    ASSERT_FALSE(loop.Pass(code));
    EXPECT_TRUE(loop.RealTime()) << "the main loop's wait after the box";
    EXPECT_EQ(Scheduling().first, SCHED_FIFO);
}
