// The main loop's tooltips on real windows: input through the window layer's synthetic mouse, the
// shared tooltip window, and the loop's real event queue.
#include "app/AppLoop.h"

#include "core/base/Oru.h"
#include "core/controls/ECtrl.h"
#include "core/report/ToolTip.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/gui/Wnd.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

namespace {

// The real queue on the monotonic clock (the time base proper needs its synchronisation thread).
struct RealQueue : CLoopIo {
    std::unique_ptr<CLoopIo> real = CLoopIo::Real();
    double Now() override { return Sys::MonotonicSeconds(); }
    int LeftButton() override { return real->LeftButton(); }
    CECtrl* TipAt(std::string& tip) override { return real->TipAt(tip); }
    bool Pump(int maxMs, const std::function<void()>& onMouse, int& code) override
    {
        return real->Pump(maxMs, onMouse, code);
    }
    bool Waiting() override { return real->Waiting(); }
    void Wait(int ms) override { real->Wait(ms); }
};

class TipCtrl : public CECtrl {
public:
    explicit TipCtrl(std::string t) : text(std::move(t)) {}
    void Draw(CDC*) override {}
    void GetTip(std::string& tip) override { tip = text; }
    std::string text;
};

} // namespace

TEST(AppLoopGui, TooltipShowsAfterRestFollowsTheMouseAndHidesOnAPress)
{
    const uint32_t options = Oru::options;
    const double hover = Oru::hoverTime;
    Oru::options = Oru::OPT_TOOLTIPS;
    Oru::hoverTime = 0.02;

    CWnd top;
    ASSERT_TRUE(top.Create(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 1));
    TipCtrl a("Range"), b("Gain");
    ASSERT_TRUE(a.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 50), &top, 2));
    ASSERT_TRUE(b.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 200, 50), &top, 3));
    RealQueue io;
    int code = 0;
    Gui::App::PumpEvents(0);
    io.LeftButton(); // forget earlier presses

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

    Oru::options = options;
    Oru::hoverTime = hover;
    top.DestroyWindow();
}
