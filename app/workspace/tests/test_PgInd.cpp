// The page indicator on real windows: the clock in local time and UTC with C-locale day names, tab
// clicks, dragging and maximising the main window, the window buttons and the title.
#include "app/workspace/Page.h"
#include "app/workspace/PgInd.h"
#include "app/workspace/WkspDsp.h"
#include "core/base/Oru.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TopWnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using TestGui::Pump;

TEST(PgInd, ClockShowsLocalTimeOrUtcInProfiling)
{
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    // Monday 5 February 2024, 13:04:05 UTC (14:04:05 in Paris, winter time).
    const long long t = 1707138245;
    struct Case {
        OruMode mode;
        const char* text;
    };
    const Case cases[] = {{OruMode::kProfiling, "Mon 05/02/2024 (UTC) 13:04:05"},
                          {OruMode::kImaging, "Mon 05/02/2024  14:04:05"},
                          {OruMode::kQ51, "Mon 05/02/2024  14:04:05"}};
    for (const Case& c : cases)
        EXPECT_EQ(CPgInd::ClockText(t, c.mode), c.text) << int(c.mode);
    // Summer time moves local time only.
    EXPECT_EQ(CPgInd::ClockText(1719842645, OruMode::kImaging), "Mon 01/07/2024  16:04:05");
    EXPECT_EQ(CPgInd::ClockText(1719842645, OruMode::kProfiling), "Mon 01/07/2024 (UTC) 14:04:05");
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The main window of a test: a top-level window holding a display area of three pages, whose
// close is recorded instead of ending anything.
class CMain : public COruWnd {
public:
    int closes = 0;

    CWnd* area = nullptr;

protected:
    void OnClose() override { ++closes; }
    // Lays the display area over the whole client area, as the workspace frame does.
    void OnSize(uint32_t type, int cx, int cy) override
    {
        COruWnd::OnSize(type, cx, cy);
        if (area && area->GetSafeHwnd())
            area->MoveWindow(0, 0, cx, cy);
    }
};

struct Workspace {
    CMain main;
    CWkspDsp dsp;
    explicit Workspace(std::initializer_list<const char*> pages = {"Sonar", "Setup", "Engineering"})
    {
        for (const char* n : pages)
            dsp.AddPage(n, 0)->AddWnd(CPage::kRootParent, n, ORU_RUNTIME_CLASS(COruWnd), "");
        main.CreateEx(0, Oru::wndClass.c_str(), "Main", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN,
                      CRect(50, 60, 850, 660), nullptr, 0);
        Gui::SetMainWnd(&main);
        dsp.CreateEx(0, Oru::wndClass.c_str(), "Displays", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                     CRect(0, 0, 800, 600), &main, 31002);
        main.area = &dsp;
        dsp.CurrentPage()->OpenPage();
        Pump();
    }
    ~Workspace()
    {
        Gui::SetMainWnd(nullptr);
        dsp.DestroyWindow();
    }
    CPgInd& ind() { return dsp.m_pgInd; }
    // A point on the tab of the page at index i.
    CPoint TabAt(int i)
    {
        for (int x = 0; x < 800; ++x)
            if (ind().HitTest(CPoint(x, 10)) == dsp.FindIndex(i))
                return CPoint(x + 3, 10);
        ADD_FAILURE() << "no tab " << i;
        return CPoint(0, 0);
    }
    // The mouse moved to a screen point, given to the indicator in its client coordinates of the moment,
    // as the window system does while the window moves under it.
    void MoveMouseTo(CPoint screen, bool up = false)
    {
        CPoint p = screen;
        ind().ScreenToClient(&p);
        if (up)
            Gui::Synth::ButtonUp(&ind(), p);
        else
            Gui::Synth::MouseMove(&ind(), p);
        Pump();
    }
    CPoint ScreenOf(CPoint client)
    {
        ind().ClientToScreen(&client);
        return client;
    }
    CRect MainRect()
    {
        CRect r;
        main.GetWindowRect(&r);
        return r;
    }
};

TEST(PgInd, PollSetsTheClockOnceTheBarExists)
{
    CPgInd loose;
    COruWnd::Poll(0);
    EXPECT_TRUE(loose.m_clock.empty());
    Workspace w;
    const long long before = std::time(nullptr);
    COruWnd::Poll(0);
    const long long after = std::time(nullptr);
    const std::string shown = w.ind().m_clock;
    EXPECT_TRUE(shown == CPgInd::ClockText(before, Oru::oruMode) || shown == CPgInd::ClockText(after, Oru::oruMode))
        << shown;
}

TEST(PgInd, TabsAreHitLeftToRightAndNotBetweenThem)
{
    Workspace w;
    const CPoint a = w.TabAt(0), b = w.TabAt(1), c = w.TabAt(2);
    EXPECT_LT(a.x, b.x);
    EXPECT_LT(b.x, c.x);
    EXPECT_EQ(w.ind().HitTest(CPoint(0, 10)), nullptr);
    EXPECT_EQ(w.ind().HitTest(CPoint(790, 10)), nullptr);
    // The y coordinate does not matter.
    EXPECT_EQ(w.ind().HitTest(CPoint(b.x, 500)), w.dsp.FindIndex(1));
}

TEST(PgInd, ClickOnAnotherTabSelectsIt_ClickOnTheCurrentTabDragsTheMainWindow)
{
    Workspace w;
    Gui::Synth::Click(&w.ind(), w.TabAt(2));
    Pump();
    EXPECT_EQ(w.dsp.CurrentPage()->Name(), "Engineering");

    const CRect before = w.MainRect();
    const CPoint p = w.ScreenOf(w.TabAt(2));
    Gui::Synth::ButtonDown(&w.ind(), w.TabAt(2));
    w.MoveMouseTo(CPoint(p.x + 30, p.y + 20));
    w.MoveMouseTo(CPoint(p.x + 40, p.y + 25));
    w.MoveMouseTo(CPoint(p.x + 40, p.y + 25), true);
    EXPECT_EQ(w.dsp.CurrentPage()->Name(), "Engineering");
    EXPECT_EQ(w.ind().m_dragging, 0);
    const CRect after = w.MainRect();
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 25);
    EXPECT_EQ(after.Width(), before.Width());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST(PgInd, DoubleClickOffTheTabsMaximisesAndRestores_ButtonsSwapAndNoDragWhileMaximised)
{
    Workspace w;
    const CPoint off(700, 10);
    ASSERT_EQ(w.ind().HitTest(off), nullptr);
    EXPECT_TRUE(w.ind().m_maxBtn.IsWindowVisible());
    EXPECT_FALSE(w.ind().m_restoreBtn.IsWindowVisible());

    Gui::Synth::DoubleClick(&w.ind(), off);
    Pump(50);
    ASSERT_TRUE(Gui::IsMaximized(&w.main));
    EXPECT_FALSE(w.ind().m_maxBtn.IsWindowVisible());
    EXPECT_TRUE(w.ind().m_restoreBtn.IsWindowVisible());

    const CRect maxed = w.MainRect();
    const CPoint p = w.ScreenOf(w.TabAt(0));
    Gui::Synth::ButtonDown(&w.ind(), w.TabAt(0));
    w.MoveMouseTo(CPoint(p.x + 50, p.y + 30));
    w.MoveMouseTo(CPoint(p.x + 50, p.y + 30), true);
    EXPECT_EQ(w.MainRect(), maxed);

    Gui::Synth::DoubleClick(&w.ind(), off);
    Pump(50);
    EXPECT_FALSE(Gui::IsMaximized(&w.main));
    EXPECT_TRUE(w.ind().m_maxBtn.IsWindowVisible());
    EXPECT_FALSE(w.ind().m_restoreBtn.IsWindowVisible());
}

TEST(PgInd, HelpTopicIsThatOfThePageUnderTheCursor)
{
    Workspace w;
    w.dsp.GetPage("Setup")->Root()->m_topic = "/Pages/Setup";
    w.ind().m_topic = "/Workspace/Pages";
    struct Case {
        CPoint at;
        const char* topic;
    };
    const Case cases[] = {{w.TabAt(1), "/Pages/Setup"}, {CPoint(780, 10), "/Workspace/Pages"}, {w.TabAt(0), ""}};
    for (const Case& c : cases) {
        Gui::Synth::MouseMove(&w.ind(), c.at);
        Pump();
        EXPECT_EQ(w.ind().GetTopic(), c.topic) << c.at.x;
    }
}

TEST(PgInd, CloseButtonRunsTheMainWindowsClose)
{
    Workspace w;
    CEBtn& close = w.ind().m_closeBtn;
    ASSERT_TRUE(close.GetSafeHwnd());
    CRect r;
    close.GetWindowRect(&r);
    w.ind().ScreenToClient(&r);
    // It keeps its distance to the right edge of the 800-pixel bar.
    EXPECT_EQ(r.right, 800 - (CPgInd::kCatWidth - 654 - CPgInd::kBtnSize));
    Gui::Synth::Click(&close, CPoint(8, 8));
    Pump(50);
    EXPECT_EQ(w.main.closes, 1);
}

// The indicator, counting its paints.
class CCountingPgInd : public CPgInd {
public:
    void Draw(CDC* dc) override
    {
        ++draws;
        CPgInd::Draw(dc);
    }
    int draws = 0;
};

// A paint leaves nothing to paint: the indicator and its window buttons once drawn, the window is idle and
// takes the next click at once.
TEST(PgInd, APaintDoesNotAskForAnother)
{
    Workspace w;
    CCountingPgInd ind;
    ind.SetOwner(&w.dsp);
    ind.CreateEx(0, Oru::wndClass.c_str(), CPgInd::kWndName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                 CRect(0, 0, 800, CPgInd::kHeight), &w.main, 31099);
    ind.Invalidate(false);
    for (int i = 0; i < 50 && ind.draws == 0; ++i)
        Pump();
    ASSERT_GT(ind.draws, 0) << "never painted";
    // Each round hands over what is pending; a paint that invalidates its own buttons repaints in every one.
    Pump();
    const int settled = ind.draws;
    for (int i = 0; i < 10; ++i)
        Pump();
    EXPECT_EQ(ind.draws, settled) << "the indicator keeps repainting itself";
    ind.DestroyWindow();
}

TEST(PgInd, TitleIsLeftOutWhenTheTabsReachTheMiddle)
{
    // The bar drawn with a title and with none: they differ only where the title shows.
    auto titleShows = [](Workspace& w) {
        CImage with, without;
        Oru::appTitle = "Lumaro Test Title";
        EXPECT_TRUE(Gui::RenderWindow(&w.ind(), with));
        Oru::appTitle.clear();
        EXPECT_TRUE(Gui::RenderWindow(&w.ind(), without));
        for (int y = 0; y < with.GetHeight(); ++y)
            for (int x = 0; x < with.GetWidth(); ++x)
                if (with.GetPixel(x, y) != without.GetPixel(x, y))
                    return true;
        return false;
    };
    const std::string saved = Oru::appTitle;
    Workspace few({"A", "B"});
    EXPECT_TRUE(titleShows(few));
    Workspace many(
        {"A long page name", "Another long page name", "A third long page name", "And a fourth one as well"});
    ASSERT_NE(many.ind().HitTest(CPoint(420, 10)), nullptr);
    EXPECT_FALSE(titleShows(many));
    Oru::appTitle = saved;
}

} // namespace
