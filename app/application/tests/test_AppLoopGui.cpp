// The main loop's tooltips on real windows: input through the window layer's synthetic mouse, the
// shared tooltip window, and the loop's real event queue.
#include "app/application/AppLoop.h"

#include "core/base/Oru.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruWnd.h"
#include "core/report/ToolTip.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/gui/Wnd.h"
#include "platform/sys/Clock.h"
#include "task/framework/tests/TaskRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A window on the trigger list that counts its triggers.
class TriggerCount : public COruWnd {
public:
    TriggerCount() { s_trigRx.AddTail(this); }
    ~TriggerCount() override { Unlink(); }
    void OnTrigger(double, double) override { ++triggers; }
    int triggers = 0;
};

// Busy for about a millisecond, as a handler with real work would be.
void Work()
{
    const double end = Sys::MonotonicSeconds() + 0.001;
    while (Sys::MonotonicSeconds() < end) {}
}

// Notes the posted messages it receives, in order.
class MsgSink : public CWnd {
public:
    explicit MsgSink(std::vector<int>& order) : m_order(order) {}
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override
    {
        if (msg != kMsg)
            return CWnd::WindowProc(msg, wParam, lParam);
        Work();
        m_order.push_back(int(wParam));
        return 0;
    }
    static constexpr uint32_t kMsg = 0x8001;
    std::vector<int>& m_order;
};

class TipCtrl : public CECtrl {
public:
    explicit TipCtrl(std::string t) : text(std::move(t)) {}
    void Draw(CDC*) override {}
    void GetTip(std::string& tip) override { tip = text; }
    std::string text;
};

// The real event queue on a clock that never moves, so no trigger ever comes due, and a wait for
// events far longer than any test: a pass ends its wait only on an event, or skips it once the
// test has seen what it waits for.
class StoppedClockIo : public CLoopIo {
public:
    explicit StoppedClockIo(std::function<bool()> done) : m_done(std::move(done)) {}
    static double Stopped() { return 1000.0; }
    static constexpr int kWaitMs = 120000;
    double Now() override { return m_real->Now(); }
    int LeftButton() override { return m_real->LeftButton(); }
    CECtrl* TipAt(std::string& tip) override { return m_real->TipAt(tip); }
    bool Pump(int maxMs, const std::function<void()>& onMouse, int& code) override
    {
        return m_real->Pump(maxMs, onMouse, code);
    }
    bool Waiting() override { return false; }
    void Wait(int) override
    {
        if (!m_done())
            m_real->Wait(kWaitMs);
    }

private:
    std::function<bool()> m_done;
    std::unique_ptr<CLoopIo> m_real = CLoopIo::Real(&Stopped);
};

} // namespace

// An image handed over on another thread ends the loop's wait, and the pass takes it to the task's
// receivers at once, with no trigger: the image does not wait for the trigger's beat.
TEST(AppLoopGui, AnImageHandedOverWakesTheLoopWhichTakesItBeforeTheNextTrigger)
{
    const uint32_t options = Oru::options;
    Oru::options = 0;
    TaskRig::RecTask task;
    task.TaskID = 3;
    TaskRig::DataTap tap;
    TriggerCount listener;
    const auto seen = [&tap] {
        std::lock_guard<std::mutex> g(tap.mx);
        return !tap.seen.empty();
    };
    StoppedClockIo io(seen);
    int code = 0;
    Gui::App::PumpEvents(0);
    COruLoop loop(io);
    CTask::TakeHandOver(); // forget hand-overs of earlier tests

    std::thread acquisition([] {
        Sys::SleepMs(200); // most likely while the loop waits; before it, the wait ends at once
        CTgtImg* img = TaskRig::MakeImg(3, 0, 77.0, IMG_QI);
        if (!CTask::PreBufferImgToAll(img))
            CTgtImg::DelImg(img);
    });
    // Far short of the loop's wait: a loop that is not woken never gets past its first pass in time.
    const double end = Sys::MonotonicSeconds() + 30.0;
    while (!seen() && Sys::MonotonicSeconds() < end)
        loop.Pass(code);
    acquisition.join();
    ASSERT_TRUE(seen()) << "the hand-over did not wake the loop";
    {
        std::lock_guard<std::mutex> g(tap.mx);
        EXPECT_EQ(tap.seen.front().tm, 77.0);
    }
    EXPECT_EQ(task.PreBufferCount(), 0);
    EXPECT_EQ(listener.triggers, 0) << "taken by the hand-over's wake, not by a trigger";

    task.ClearBuffer();
    Oru::options = options;
}

namespace {

// Two controls with tips side by side or one above the other on a window of their own, tips switched on
// with a short rest, and the real queue on the monotonic clock (the time base proper needs its
// synchronisation thread); the options are put back and the window goes afterwards.
struct TipRig {
    TipRig(const char* tipA, CRect rectA, const char* tipB, CRect rectB) : a(tipA), b(tipB)
    {
        Oru::options = Oru::OPT_TOOLTIPS;
        Oru::hoverTime = 0.02;
        made = top.Create(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 400, 100), nullptr, 1) &&
               a.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rectA, &top, 2) &&
               b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rectB, &top, 3);
        Gui::App::PumpEvents(0);
        io->LeftButton(); // forget earlier presses
    }
    ~TipRig()
    {
        Oru::toolTip->Hide();
        Oru::options = options;
        Oru::hoverTime = hover;
        top.DestroyWindow();
    }
    const uint32_t options = Oru::options;
    const double hover = Oru::hoverTime;
    CWnd top;
    TipCtrl a, b;
    bool made = false;
    const std::unique_ptr<CLoopIo> io = CLoopIo::Real(&Sys::MonotonicSeconds);
};

} // namespace

TEST(AppLoopGui, TooltipShowsAfterRestFollowsTheMouseAndHidesOnAPress)
{
    TipRig rig("Range", CRect(0, 0, 100, 50), "Gain", CRect(100, 0, 200, 50));
    ASSERT_TRUE(rig.made);
    TipCtrl &a = rig.a, &b = rig.b;
    CLoopIo& io = *rig.io;
    int code = 0;

    Gui::Synth::MouseMove(&a, CPoint(10, 10));
    COruLoop loop(io);
    loop.Pass(code); // the move is taken; no tip shown yet, so it changes nothing
    Sys::SleepMs(40);
    loop.Pass(code);
    ASSERT_EQ(loop.TipCtrl(), &a);
    ASSERT_TRUE(Oru::toolTip->IsWindowVisible());
    EXPECT_EQ(Oru::toolTip->m_lines, std::vector<std::string>{"Range"});

    Gui::Synth::MouseMove(&b, CPoint(10, 10));
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), &b);
    EXPECT_EQ(Oru::toolTip->m_lines, std::vector<std::string>{"Gain"});

    // A press: hidden at once, and none shown while the button is held.
    Gui::Synth::ButtonDown(&b, CPoint(10, 10));
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);
    EXPECT_FALSE(Oru::toolTip->IsWindowVisible());
    Sys::SleepMs(40);
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);
    Gui::Synth::ButtonUp(&b, CPoint(10, 10));

    // Without the option bit nothing appears however long the mouse rests.
    Oru::options = 0;
    Sys::SleepMs(40);
    loop.Pass(code);
    EXPECT_EQ(loop.TipCtrl(), nullptr);
}

// A tip below the mouse would hide the value of the control under its owner (a player's Frame slider above
// its Speed slider): it goes beside its owner instead.
TEST(AppLoopGui, ATipKeepsClearOfTheControlBelowItsOwner)
{
    TipRig rig("Record Number", CRect(0, 10, 200, 28), "Playback Speed", CRect(0, 42, 200, 60));
    ASSERT_TRUE(rig.made);
    int code = 0;
    Gui::Synth::MouseMove(&rig.a, CPoint(180, 9));
    COruLoop loop(*rig.io);
    loop.Pass(code);
    Sys::SleepMs(40);
    loop.Pass(code);
    ASSERT_EQ(loop.TipCtrl(), &rig.a);
    ASSERT_TRUE(Oru::toolTip->IsWindowVisible());
    CRect tip, below, owner, both;
    Oru::toolTip->GetWindowRect(&tip);
    rig.b.GetWindowRect(&below);
    rig.a.GetWindowRect(&owner);
    EXPECT_FALSE(both.IntersectRect(tip, below)) << "the tip hides the control below its owner";
    EXPECT_FALSE(both.IntersectRect(tip, owner)) << "the tip hides its own control";
}

// Posted jobs and window messages wait in one queue: a pass delivers them only for its message budget,
// so the trigger still runs, and the rest follow in later passes in the order they were posted.
TEST(AppLoopGui, AFloodOfPostsEndsTheMessagePhaseAfterItsBudgetAndKeepsTheirOrder)
{
    const uint32_t options = Oru::options;
    Oru::options = 0;
    std::vector<int> order;
    MsgSink sink(order);
    ASSERT_TRUE(sink.Create(nullptr, nullptr, WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 1));
    TriggerCount listener;
    // The real queue on the monotonic clock: the time base proper needs its synchronisation thread.
    const std::unique_ptr<CLoopIo> real = CLoopIo::Real(&Sys::MonotonicSeconds);
    CLoopIo& io = *real;
    int code = 0;
    Gui::App::PumpEvents(0);

    constexpr int kPosts = 2000;
    for (int i = 0; i < kPosts; ++i) {
        if (i % 2)
            sink.PostMessage(MsgSink::kMsg, uintptr_t(i));
        else
            Gui::PostToMain([&order, i] {
                Work();
                order.push_back(i);
            });
    }
    COruLoop loop(io);
    Sys::SleepMs(60); // the trigger is due at the first pass
    loop.Pass(code);
    const double msgMs = loop.m_msgStat.GetAvg();
    EXPECT_GE(msgMs, double(COruLoop::kMessageBudgetMs));
    EXPECT_LT(msgMs, 1000.0) << "the phase ran on well past its budget";
    EXPECT_GT(order.size(), 0u);
    EXPECT_LT(order.size(), size_t(kPosts));
    EXPECT_EQ(listener.triggers, 1);

    const double end = Sys::MonotonicSeconds() + 60;
    while (order.size() < size_t(kPosts) && Sys::MonotonicSeconds() < end)
        loop.Pass(code);
    ASSERT_EQ(order.size(), size_t(kPosts));
    for (int i = 0; i < kPosts; ++i)
        ASSERT_EQ(order[size_t(i)], i);
    EXPECT_GT(listener.triggers, 10);

    Oru::options = options;
    sink.DestroyWindow();
}

namespace {

// On the trigger list: at its first trigger it asks its question in a modal box and waits there for the
// answer, as a window asks the operator; it counts the triggers it got.
class Asker : public COruWnd {
public:
    Asker() { s_trigRx.AddTail(this); }
    ~Asker() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        if (++triggers > 1 || !box.CreateEx(WS_EX_TOPMOST, nullptr, "Question", WS_POPUP | WS_VISIBLE,
                                            CRect(100, 100, 400, 250), nullptr, 0))
            return;
        answer = box.RunModalLoop();
        box.DestroyWindow();
    }
    int triggers = 0, answer = 0;
    CWnd box;
};

// On the trigger and poll lists; while the question is open it ends it once it has seen triggers and a
// poll, after taking off the window the question's trigger would visit next.
class Answerer : public COruWnd {
public:
    explicit Answerer(Asker& asker) : m_asker(asker)
    {
        s_trigRx.AddTail(this);
        s_pollRx.AddTail(this);
    }
    ~Answerer() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        if (!m_asker.box.IsInModalLoop())
            return;
        ++triggersInBox;
        if (triggersInBox == 2)
            goneInBox.reset();
        if (triggersInBox >= 10 && pollsInBox > 0)
            m_asker.box.EndModalLoop(6);
    }
    void OnPoll(double) override { pollsInBox += m_asker.box.IsInModalLoop(); }
    int triggersInBox = 0, pollsInBox = 0;
    std::unique_ptr<TriggerCount> goneInBox;

private:
    Asker& m_asker;
};

} // namespace

// A box a window opens in its trigger holds the thread in the box's own loop: the loop's trigger and poll
// go on from there for every other window, the one that asked waits for its answer without being asked
// again, and a window taken off the list meanwhile is passed over by the trigger that opened the box.
TEST(AppLoopGui, ABoxAWindowOpensKeepsThePhasesGoingForTheOthers)
{
    const uint32_t options = Oru::options;
    Oru::options = 0;
    Asker asker;
    auto gone = std::make_unique<TriggerCount>(); // after the asker: the trigger that asks visits it next
    Answerer answerer(asker);
    answerer.goneInBox = std::move(gone);
    // A box nobody answers is ended after a generous while, so the test fails instead of hanging.
    std::mutex m;
    std::condition_variable cv;
    bool answered = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> g(m);
        if (!cv.wait_for(g, std::chrono::seconds(60), [&] { return answered; }))
            Gui::PostToMain([&asker] { asker.box.EndModalLoop(-1); });
    });
    const std::unique_ptr<CLoopIo> io = CLoopIo::Real(&Sys::MonotonicSeconds);
    {
        COruLoop loop(*io);
        int code = 0;
        while (asker.answer == 0)
            loop.Pass(code);
        {
            std::lock_guard<std::mutex> g(m);
            answered = true;
        }
        cv.notify_all();
        rescue.join();
        EXPECT_EQ(asker.answer, 6) << "the box was never answered: the phases stood still behind it";
        EXPECT_EQ(asker.triggers, 1) << "the window that asked was asked again";
        EXPECT_GE(answerer.triggersInBox, 10);
        EXPECT_GT(answerer.pollsInBox, 0);
        EXPECT_EQ(answerer.goneInBox, nullptr);
        // After the answer every window is triggered again.
        const double end = Sys::MonotonicSeconds() + 60;
        while (asker.triggers == 1 && Sys::MonotonicSeconds() < end)
            loop.Pass(code);
        EXPECT_GT(asker.triggers, 1);
    }
    Oru::options = options;
}
