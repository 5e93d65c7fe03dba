// Tests of the message bar, the modal message box (also from a worker thread) and the tooltip window.
#include "GuiFixture.h"
#include "MsgBoxAnswer.h"
#include "MsgBoxInk.h"

#include "core/base/Oru.h"
#include "core/report/MsgBox.h"
#include "core/report/ToolTip.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

using TestGui::AnswerWhenShown;
using TestGui::InkOf;
using TestGui::MsgInk;
using TestGui::Pump;

namespace {

TEST(MsgBox, TextSplitsIntoFourLines)
{
    std::string l[4];
    SplitMsgLines("a\nb\nc\nd\ne", l);
    EXPECT_EQ(l[0], "a");
    EXPECT_EQ(l[2], "c");
    EXPECT_EQ(l[3], "d\ne");
    SplitMsgLines("only", l);
    EXPECT_EQ(l[0], "only");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[3], "");
}

TEST(MsgBox, HeldBarStaysUntilOkAndTimedBarGetsItsFullTime)
{
    CEMsgBox& bar = *Oru::msgBox;
    EXPECT_EQ(Oru::MsgBox(0x16, "Stop %d", 1), 1);
    ASSERT_TRUE(bar.IsWindowVisible());
    for (int i = 0; i < 10; ++i)
        bar.Tick();
    EXPECT_TRUE(bar.IsWindowVisible());
    Gui::Synth::Click(&bar, CPoint(100, 100)); // not the button
    EXPECT_TRUE(bar.IsWindowVisible());
    Gui::Synth::Click(&bar, CPoint(240, 210));
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(bar.m_shown, 0);

    Oru::MsgBox(0x10, "first");
    for (int i = 0; i < 4; ++i)
        bar.Tick();
    Oru::MsgBox(0x10, "second");
    for (int i = 0; i < 4; ++i)
        bar.Tick();
    EXPECT_TRUE(bar.IsWindowVisible()) << "a replacing message lasts its own 5 ticks";
    EXPECT_EQ(bar.m_lines[0], "second");
    bar.Tick();
    EXPECT_FALSE(bar.IsWindowVisible());
}

TEST(MsgBox, ModalYesNoReturnsTheButton)
{
    AnswerWhenShown(6);
    EXPECT_EQ(Oru::MsgBox(0x89, "Continue?\nReally"), 6);
    AnswerWhenShown(7);
    EXPECT_EQ(Oru::MsgBox(0x89, "Continue?"), 7);
    EXPECT_EQ(CEMsgBoxModal::s_current, nullptr);
}

TEST(MsgBox, ModalFromWorkerWaitsForAnswerWhileMainLoopRuns)
{
    std::atomic<int> result{0};
    std::atomic<int> seenWhileShown{-1};
    // The box runs its modal loop on this (the main) thread; the answer arrives as a posted job, as
    // a user's click would, while the worker is still waiting.
    std::function<void()> answer = [&] {
        if (!CEMsgBoxModal::s_current) {
            Gui::PostToMain(answer);
            return;
        }
        seenWhileShown = result.load();
        Gui::Synth::Click(&CEMsgBoxModal::s_current->m_btn2, CPoint(50, 17));
    };
    Gui::PostToMain(answer);
    std::thread worker([&] { result = Oru::MsgBox(0x89, "From a worker"); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == 0 && std::chrono::steady_clock::now() < end)
        Gui::App::WaitEvents(10);
    worker.join();
    EXPECT_EQ(seenWhileShown, 0);
    EXPECT_EQ(result, 7);

    // A bar message from a worker returns at once and shows once the main loop runs.
    std::thread([] { EXPECT_EQ(Oru::MsgBox(0x10, "bar from worker"), 1); }).join();
    Pump(50);
    EXPECT_EQ(Oru::msgBox->m_lines[0], "bar from worker");
}

TEST(MsgBox, BarAndModalBoxCentreOnTheMainWindow)
{
    // Without a main window both stand centred on the screen; with one, on its client area, also
    // after it has moved.
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, Oru::wndClass.c_str(), "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(40, 30, 40 + 900, 30 + 700), nullptr, 0));
    Gui::SetMainWnd(&main);
    ASSERT_EQ(Gui::GetMainWnd(), &main);
    auto clientCentre = [&] {
        CRect c;
        main.GetClientRect(&c);
        main.ClientToScreen(&c);
        return c.CenterPoint();
    };
    auto barCentre = [] {
        CRect r;
        Oru::msgBox->GetWindowRect(&r);
        EXPECT_EQ(r.Size(), CSize(570, 268));
        return r.CenterPoint();
    };
    Oru::MsgBox(0x10, "over the main window");
    Pump(20);
    EXPECT_EQ(barCentre(), clientCentre());

    main.MoveWindow(150, 100, 600, 450);
    Pump(20);
    Oru::MsgBox(0x10, "it moved");
    Pump(20);
    EXPECT_EQ(barCentre(), clientCentre());

    CRect modal;
    Gui::PostToMain([&] {
        std::function<void()> look = [&] {
            if (!CEMsgBoxModal::s_current) {
                Gui::PostToMain(look);
                return;
            }
            CEMsgBoxModal::s_current->GetWindowRect(&modal);
            Gui::Synth::Click(&CEMsgBoxModal::s_current->m_btn1, CPoint(50, 17));
        };
        look();
    });
    Oru::MsgBox(0x28, "modal");
    EXPECT_EQ(modal.CenterPoint(), clientCentre());
    EXPECT_EQ(modal.Size(), CSize(570, 268));

    // A main window hanging off the screen's edge keeps its boxes on the screen.
    main.MoveWindow(500, 400, 800, 600);
    Pump(20);
    Oru::MsgBox(0x10, "off the edge");
    Pump(20);
    CRect bar;
    Oru::msgBox->GetWindowRect(&bar);
    EXPECT_TRUE(TestGui::LiesWithin(bar, Gui::ScreenWorkArea(clientCentre())));

    main.DestroyWindow();
    EXPECT_EQ(Gui::GetMainWnd(), nullptr);
    Oru::msgBox->HideMessage();
}

// Long lines as the program says them, a long path without a blank among them: on the bar and in the modal
// box every row ends inside the box's text area and above its buttons, and the box stays on the screen.
TEST(MsgBox, LongLinesWrapAndTheBoxGrowsWithinTheScreen)
{
    std::string unbroken = "/home/operator/LumaroData";
    while (unbroken.size() < 600)
        unbroken += "/survey_harbour_north_2024";
    const char* const texts[] = {
        "The recording 20240612_120000_IMG_harbour_north_second_survey_run.ecd was removed while it was "
        "written.\nRecording goes on in a new file.",
        "The settings file LumaroProfilerEng_harbour_north.xml is damaged\n(it ends before its closing "
        "</Marlith>):\nwhat it lost is at its defaults;\nthe file is kept beside the next save.",
        "Help page /usr/share/lumaro/Help/Lumaro/ConfigurationPageSonarSelection.htm is not installed: the help "
        "pages go beside the \"Help File\" /usr/share/lumaro/Help/Lumaro/index.htm",
        unbroken.c_str(),
    };
    const CRect screen = Gui::ScreenWorkArea(CPoint(GetSystemMetrics(SM_CXSCREEN) / 2, 10));
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Oru::MsgBox(0x11, "%s", text);
        Pump(20);
        const CMsgLayout& bar = Oru::msgBox->m_layout;
        const MsgInk onBar = InkOf(*Oru::msgBox, bar);
        MsgInk inBox;
        CMsgLayout boxLayout;
        Gui::PostToMain([&] {
            std::function<void()> look = [&] {
                CEMsgBoxModal* box = CEMsgBoxModal::s_current;
                if (!box) {
                    Gui::PostToMain(look);
                    return;
                }
                boxLayout = box->m_layout;
                inBox = InkOf(*box, boxLayout);
                Gui::Synth::Click(&box->m_btn2, CPoint(50, 17));
            };
            look();
        });
        Oru::MsgBox(0x89, "%s", text);
        for (const auto& [ink, layout] : {std::pair(onBar, bar), std::pair(inBox, boxLayout)})
            TestGui::ExpectTextWithin(ink, layout, screen);
        Oru::msgBox->HideMessage();
    }
    // On a small screen the box takes its width too, and stays within it.
    std::string lines[4];
    SplitMsgLines(unbroken + "\n" + unbroken, lines);
    const CMsgLayout small = CMsgLayout::Of(lines, CSize(700, 400));
    EXPECT_GT(small.size.cx, CMsgLayout::kLeastW);
    EXPECT_LE(small.size.cx, 700);
    EXPECT_LE(small.size.cy, 400);
    EXPECT_LE(small.buttonTop + 35, small.size.cy);
}

TEST(ToolTip, LinesAndPlacementAtCursor)
{
    CEToolTip& tip = *Oru::toolTip;
    tip.SetText("a\tb\n\nlast\n", 0);
    ASSERT_EQ(tip.m_lines.size(), 3u);
    EXPECT_EQ(tip.m_lines[0], "a b");
    EXPECT_EQ(tip.m_lines[1], " ");
    EXPECT_EQ(tip.m_lines[2], "last");
    EXPECT_FALSE(tip.IsWindowVisible());

    COruWnd w;
    TestGui::Show(w, 200, 100);
    Gui::Synth::MouseMove(&w, CPoint(10, 10));
    const CPoint m = GetCursorPos();
    tip.SetText("tip", 1);
    EXPECT_TRUE(tip.IsWindowVisible());
    CRect r;
    tip.GetWindowRect(&r);
    EXPECT_EQ(r.left, m.x + 16);
    EXPECT_EQ(r.top, m.y + 16);
    tip.Hide();
    EXPECT_FALSE(tip.IsWindowVisible());
}

} // namespace
