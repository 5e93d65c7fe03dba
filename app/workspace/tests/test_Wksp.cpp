// The workspace frame on real windows (offscreen): area layout, bar drags, the extra frames, its settings
// and the order of its close.
#include "app/workspace/Wksp.h"

#include "app/workspace/WkspTool.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/gui/Caption.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The expected rectangles below are written out for a frame of 1000 by 800, so these two can't
// change without reworking the tables.
constexpr int kW = 1000, kH = 800;

// The frame made and sized to kW x kH at the screen's origin.
void Open(CWksp& ws)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
    // still runs on.
    ASSERT_TRUE(ws.CreateFrame("Workspace"));
    ws.MoveWindow(0, 0, kW, kH);
    Gui::App::PumpEvents(0);
    CRect c;
    ws.GetClientRect(&c);
    // The client area equals the whole window, so no caption or border takes room and, with the
    // frame at the origin, client and screen coordinates agree.
    ASSERT_EQ(c, CRect(0, 0, kW, kH));
}

// Maps an area's screen rectangle into the frame's client coordinates, the ones the layout tables
// use.
CRect In(CWksp& ws, CWnd& area)
{
    CRect r;
    area.GetWindowRect(&r);
    ws.ScreenToClient(&r);
    return r;
}

bool Shown(CWnd& w)
{
    // Reads the window's own style bit. IsWindowVisible would also ask whether the parents are
    // shown, and the tests here never show the frame.
    return (w.GetStyle() & WS_VISIBLE) != 0;
}

std::string ItemOf(CESetObj& obj, const std::string& key)
{
    std::string v;
    obj.GetItm(key, v);
    return v;
}

} // namespace

TEST(Wksp, FrameIsCaptionlessAndItsExtraFramesTooAndTheyAreHidden)
{
    CWksp ws;
    Open(ws);
    EXPECT_TRUE(Gui::IsCaptionless(&ws));
    EXPECT_TRUE(Gui::IsCaptionless(ws.m_aux));
    EXPECT_TRUE(Gui::IsCaptionless(ws.m_aux2));
    EXPECT_FALSE(ws.m_aux->IsWindowVisible());
    EXPECT_FALSE(ws.m_aux2->IsWindowVisible());
    EXPECT_EQ(ws.m_auxDsp.GetParent(), ws.m_aux);
}

TEST(Wksp, AreasFollowTheirFlagsAndKeepTheirSizesWhileHidden)
{
    // The numbers follow from the default sizes 240, 240 and 150 and from bars 6 wide. With every
    // area shown the tools start at 1000 - 240 = 760 and the display ends at 754; the output
    // starts at 800 - 150 = 650 and the areas above it end at 644.
    struct Case {
        const char* what;
        bool toolbar;
        int mgr, tools, output;
        // An empty rectangle belongs to an area that is hidden in that case and is not compared.
        CRect mgrR, dspR, toolsR, outR;
    } const cases[] = {
        {"manager only", false, 1, 0, 0, {0, 0, 240, 800}, {246, 0, 1000, 800}, {}, {}},
        {"every area", false, 1, 1, 1, {0, 0, 240, 644}, {246, 0, 754, 644}, {760, 0, 1000, 644}, {0, 650, 1000, 800}},
        {"manager hidden: the display takes its width and bar", false, 0, 0, 0, {}, {0, 0, 1000, 800}, {}, {}},
        {"a toolbar pushes the areas down",
         true,
         1,
         1,
         0,
         {0, 72, 240, 800},
         {246, 72, 754, 800},
         {760, 72, 1000, 800},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWksp ws;
        CWkspTool* bar = c.toolbar ? new CWkspTool : nullptr;
        if (bar)
            ws.SetToolbar(bar);
        if (bar) {
            // SetToolbar links the bar back to its frame at once, before either has a window.
            EXPECT_EQ(bar->m_wksp, &ws);
        }
        // The flags are set before the frame is made, so its first layout already obeys them and
        // no RepositionBars call is needed.
        ws.mgrVis = c.mgr;
        ws.toolsVis = c.tools;
        ws.outputVis = c.output;
        Open(ws);
        EXPECT_EQ(Shown(ws.m_mgr), c.mgr != 0);
        EXPECT_EQ(Shown(ws.m_tools), c.tools != 0);
        EXPECT_EQ(Shown(ws.m_output), c.output != 0);
        EXPECT_TRUE(Shown(ws.m_dsp));
        if (c.mgr) {
            EXPECT_EQ(In(ws, ws.m_mgr), c.mgrR);
        }
        if (c.tools) {
            EXPECT_EQ(In(ws, ws.m_tools), c.toolsR);
        }
        if (c.output) {
            EXPECT_EQ(In(ws, ws.m_output), c.outR);
        }
        EXPECT_EQ(In(ws, ws.m_dsp), c.dspR);
        if (bar) {
            EXPECT_EQ(In(ws, *bar), CRect(0, 0, kW, CWksp::s_toolbarY));
        }
        // Bars are found where they are drawn, never above the areas.
        if (c.mgr) {
            // x 243 is the middle of the manager bar, which spans 240 to 246. The bar answers from
            // one pixel below the areas' top; the next check finds nothing in the top row itself.
            EXPECT_EQ(ws.HitTest(CPoint(243, c.mgrR.top + 1)), CWksp::BAR_MANAGER);
        }
        EXPECT_EQ(ws.HitTest(CPoint(243, c.toolbar ? 72 : 0)), CWksp::BAR_NONE);
        if (c.output) {
            EXPECT_EQ(ws.HitTest(CPoint(500, 647)), CWksp::BAR_OUTPUT);
            // The manager bar ends at 644 with its area, so the same x further down lies in the
            // output area.
            EXPECT_EQ(ws.HitTest(CPoint(243, 651)), CWksp::BAR_NONE);
        }
    }
    // A hidden manager keeps its width for when it comes back.
    CWksp ws;
    Open(ws);
    ws.mgrVis = 0;
    // Setting the flag is not enough on a frame that already exists: the areas move when
    // RepositionBars lays them out.
    ws.RepositionBars();
    EXPECT_EQ(In(ws, ws.m_dsp), CRect(0, 0, kW, kH));
    ws.mgrVis = 1;
    ws.RepositionBars();
    // mgrX is untouched by hiding, so the display starts at 240 + 6 = 246 again.
    EXPECT_EQ(ws.mgrX, 240);
    EXPECT_EQ(In(ws, ws.m_dsp), CRect(246, 0, kW, kH));
}

TEST(Wksp, DraggingABarMovesItOnlyWithinItsLimits)
{
    // The new size is the pointer's distance from the area's outer edge less 2: 100 - 2 = 98 for
    // the manager, 1000 - 900 - 2 = 98 for the tools and 800 - 500 - 2 = 298 for the output. A
    // drag that would leave only 3 pixels is dropped, not clamped to a smallest size.
    struct Case {
        const char* what;
        CPoint press, to;
        // All three sizes are given for each drag, so one that moves the wrong bar fails too.
        int mgrX, toolsX, outputY;
    } const cases[] = {
        {"manager bar to x 5: too far, unchanged", {243, 300}, {5, 300}, 240, 240, 150},
        {"manager bar to x 100", {243, 300}, {100, 300}, 98, 240, 150},
        {"tools bar to x 900", {757, 300}, {900, 300}, 240, 98, 150},
        {"tools bar into the right edge: unchanged", {757, 300}, {995, 300}, 240, 240, 150},
        {"output bar up to y 500", {500, 647}, {500, 500}, 240, 240, 298},
        {"output bar to the bottom: unchanged", {500, 647}, {500, 795}, 240, 240, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWksp ws;
        // Tools and output are shown as well, so that all three bars are there to be pressed.
        ws.toolsVis = 1;
        ws.outputVis = 1;
        Open(ws);
        Gui::Synth::ButtonDown(&ws, c.press);
        EXPECT_NE(ws.m_drag, CWksp::BAR_NONE);
        // With the capture the frame keeps getting the mouse moves while the pointer is over the
        // areas, which are windows of their own.
        EXPECT_EQ(CWnd::GetCapture(), &ws);
        Gui::Synth::MouseMove(&ws, c.to);
        Gui::Synth::ButtonUp(&ws, c.to);
        // The release ends the drag and gives back the capture, also when the move was refused.
        EXPECT_EQ(ws.m_drag, CWksp::BAR_NONE);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        EXPECT_EQ(ws.mgrX, c.mgrX);
        EXPECT_EQ(ws.toolsX, c.toolsX);
        EXPECT_EQ(ws.outputY, c.outputY);
        // Checks the window as well as the field: the layout must have followed the new mgrX.
        EXPECT_EQ(In(ws, ws.m_mgr).right, c.mgrX);
    }
}

TEST(Wksp, ExtraFramesStandRightOfTheFrameAndShareItsHeightWhenBothShow)
{
    CWksp ws;
    auto* aux2Wnd = new COruWnd;
    // Handed over before CreateFrame, so that the window is created inside the second extra frame
    // along with it.
    ws.SetAux2Wnd(aux2Wnd);
    ASSERT_TRUE(ws.CreateFrame("Workspace"));
    ws.MoveWindow(0, 0, 1280, 1024);
    ws.auxVis = 1;
    ws.aux2Vis = 1;
    ws.RepositionBars();
    Gui::App::PumpEvents(0);
    CRect a, b;
    ws.m_aux->GetWindowRect(&a);
    ws.m_aux2->GetWindowRect(&b);
    // Both start at the frame's right edge, 1280, and are as wide as it here. The first takes 1024
    // / 2 = 512 rows; one row is left free, so the second runs from 513 to 1024.
    EXPECT_EQ(a, CRect(1280, 0, 2560, 512));
    EXPECT_EQ(b, CRect(1280, 513, 2560, 1024));
    EXPECT_TRUE(Shown(*ws.m_aux));
    EXPECT_TRUE(Shown(*ws.m_aux2));
    CRect inner;
    aux2Wnd->GetClientRect(&inner);
    // The window that was handed over fills its frame completely.
    EXPECT_EQ(inner.Size(), b.Size());
    EXPECT_EQ(aux2Wnd->GetParent(), ws.m_aux2);

    // One alone takes the whole height.
    ws.aux2Vis = 0;
    ws.RepositionBars();
    ws.m_aux->GetWindowRect(&a);
    EXPECT_EQ(a, CRect(1280, 0, 2560, 1024));
    EXPECT_FALSE(Shown(*ws.m_aux2));
}

TEST(Wksp, SettingsRoundTripAndStalePageIndexesFallBack)
{
    CESet store(1);
    {
        // This frame is never opened: SaveSet works from the fields and lists and needs no
        // windows.
        CWksp ws;
        ws.m_dsp.AddPage("One", 0);
        ws.m_dsp.AddPage("Two", 1);
        ws.m_dsp.SetCurrentPos(ws.m_dsp.FindIndex(1));
        ws.toolsVis = 1;
        ws.outputY = 222;
        ws.mgrX = 123;
        ws.SaveSet(store);
    }
    ASSERT_NE(store.GetCol("Windows"), nullptr);
    CESetObj* saved = store.GetCol("Workspace")->GetObj("Settings");
    ASSERT_NE(saved, nullptr);
    // Pages are saved by their index in the list, counted from 0, so "1" is page "Two".
    EXPECT_EQ(ItemOf(*saved, "Page"), "1");
    // The aux display has no pages and the output no windows in this frame, so both save -1.
    EXPECT_EQ(ItemOf(*saved, "AuxPg"), "-1");
    EXPECT_EQ(ItemOf(*saved, "OutputPg"), "-1");
    EXPECT_EQ(ItemOf(*saved, "MgrX"), "123");

    // The main display falls back to its first page when the saved index is out of range. The aux
    // display and the output select nothing instead: with one entry each, only index 0 is valid
    // for them.
    struct Case {
        const char* what;
        const char* page;
        int firstPage;
        const char* auxPg;
        const char* outputPg;
        int current, auxCurrent, outputSel; // list indexes, -1 none
    } const cases[] = {
        {"a saved page that exists", "1", 0, "0", "0", 1, 0, 0},
        {"page 7 of two opens the first", "7", 0, "0", "0", 0, 0, 0},
        {"a negative page opens the first", "-1", 0, "-1", "-1", 0, -1, -1},
        {"stale aux and output indexes select nothing", "1", 0, "4", "2", 1, -1, -1},
        {"the handheld frame always starts on the first page", "1", 1, "0", "0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWksp ws;
        CPage* one = ws.m_dsp.AddPage("One", 0);
        CPage* two = ws.m_dsp.AddPage("Two", 1);
        // Each page gets a root window, so that the checks at the end of the loop can tell an open
        // page from a closed one.
        one->AddWnd("ROOT", "Root One", ORU_RUNTIME_CLASS(COruWnd), "");
        two->AddWnd("ROOT", "Root Two", ORU_RUNTIME_CLASS(COruWnd), "");
        ws.m_auxDsp.AddPage("Aux", 5);
        ws.m_output.AddWnd(new COruWnd, 0);
        ws.firstPage = c.firstPage;
        // Opened before LoadSet, so that the page chosen there can create its windows inside a
        // real frame.
        Open(ws);

        CESet in(0);
        // The same collection and object names that SaveSet wrote above.
        CESetObj* obj = in.AddCol("Workspace")->AddObj("Settings", "No Data");
        obj->AddTail(new CESetItm("ToolsVis", "1"));
        obj->AddTail(new CESetItm("MgrX", "123"));
        obj->AddTail(new CESetItm("Page", c.page));
        obj->AddTail(new CESetItm("AuxPg", c.auxPg));
        obj->AddTail(new CESetItm("OutputPg", c.outputPg));
        ws.LoadSet(in);
        EXPECT_EQ(ws.toolsVis, 1);
        EXPECT_EQ(ws.mgrX, 123);
        EXPECT_EQ(ws.m_dsp.CurrentPos(), ws.m_dsp.FindIndex(c.current));
        EXPECT_EQ(ws.m_auxDsp.CurrentPos(), ws.m_auxDsp.FindIndex(c.auxCurrent));
        EXPECT_EQ(ws.m_output.SelPos(), ws.m_output.FindIndex(c.outputSel));
        // Only the current page has windows.
        EXPECT_EQ(one->Root()->GetSafeHwnd() != nullptr, c.current == 0);
        EXPECT_EQ(two->Root()->GetSafeHwnd() != nullptr, c.current == 1);
    }

    // No "Workspace" collection: every default stays.
    CWksp ws;
    CESet empty(0);
    ws.LoadSet(empty);
    // These defaults are also what the layout and drag tables above count on.
    EXPECT_EQ(ws.mgrVis, 1);
    EXPECT_EQ(ws.outputY, 150);
    EXPECT_EQ(ws.mgrX, 240);
}

TEST(Wksp, OpenAlarmDataShowsTheOutputAreaOnItsAlarmsWindow)
{
    CWksp ws;
    auto* log = new COruWnd;
    log->m_name = "Log";
    auto* alarms = new COruWnd;
    alarms->m_name = "Alarms";
    ws.m_output.AddWnd(log, 0);
    // Added second on purpose: the output selects its first window by itself, so "Log" would be
    // selected if OpenAlarmData chose nothing.
    ws.m_output.AddWnd(alarms, 0);
    Open(ws);
    ASSERT_FALSE(Shown(ws.m_output));
    ws.OpenAlarmData();
    EXPECT_EQ(ws.outputVis, 1);
    EXPECT_TRUE(Shown(ws.m_output));
    EXPECT_EQ(ws.m_output.GetAt(ws.m_output.SelPos()), alarms);
    // Showing the output also shortens the manager, by the output's height and the bar between
    // them.
    EXPECT_EQ(In(ws, ws.m_mgr).bottom, kH - 150 - CWksp::s_sBar);
}

// A restored frame keeps its sizing border though it has no caption: a drag from its right or bottom
// edge, or their corner, sizes it, pressed on whatever area lies there. A frame without the border
// (the maximised one) takes the same press as a press on the area.
TEST(Wksp, ARestoredFrameIsSizedFromItsEdges)
{
    struct Case {
        const char* what;
        bool border;
        CPoint press;
        // The pointer's whole way from the press. An edge uses only its own direction: the right
        // edge grows by 60 and ignores the 25 downwards.
        CSize by;
        CSize want;
    } const cases[] = {
        {"right edge", true, {kW - 2, 400}, {60, 25}, {kW + 60, kH}},
        {"bottom edge", true, {500, kH - 1}, {-30, 40}, {kW, kH + 40}},
        {"bottom-right corner", true, {kW - 1, kH - 3}, {40, 30}, {kW + 40, kH + 30}},
        {"right edge narrowed", true, {kW - 2, 400}, {-200, 0}, {kW - 200, kH}},
        {"no sizing border", false, {kW - 2, 400}, {60, 0}, {kW, kH}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWksp ws;
        Open(ws);
        if (!c.border)
            ws.ModifyStyle(WS_THICKFRAME, 0);
        // Pressed on the display area, which covers the frame's edges here.
        CWnd& area = ws.m_dsp;
        // The display starts right of the manager, at x 246, so the frame's x 998 becomes 752 in
        // the display. The mouse messages go to the area and need its own coordinates.
        const CPoint origin = In(ws, area).TopLeft();
        const CPoint at(c.press.x - origin.x, c.press.y - origin.y);
        Gui::Synth::ButtonDown(&area, at);
        Gui::Synth::MouseMove(&area, CPoint(at.x + c.by.cx / 2, at.y + c.by.cy / 2));
        // Both moves are measured from the press point, so the frame must end 60 wider, not 30 +
        // 60. The area's origin stays put while the right or bottom edge moves, so the coordinates
        // remain valid.
        Gui::Synth::MouseMove(&area, CPoint(at.x + c.by.cx, at.y + c.by.cy));
        Gui::Synth::ButtonUp(&area, CPoint(at.x + c.by.cx, at.y + c.by.cy));
        Gui::App::PumpEvents(0);
        CRect r;
        ws.GetWindowRect(&r);
        EXPECT_EQ(r, CRect(CPoint(0, 0), c.want));
        // The tools are hidden, so the display is the rightmost area and its right edge is the
        // frame's width.
        EXPECT_EQ(In(ws, ws.m_dsp).right, c.want.cx) << "the areas follow the new size";
    }
}
