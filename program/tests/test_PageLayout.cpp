// The configuration, engineering and offline pages, the application settings panel and the COM port settings box as an operator sees them: with each category opened in turn, no two shown controls overlap, none is cut by its window's edge and every caption is as wide as its text, every slider's value (at either end of its range too) whole in its box and every title as high as its lines; the equipment table keeps a row for each sonar in use as their number changes and the page is made again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comms/windows/CfgPrtDlg.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/EVal.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/gui/Geom.h"
#include "program/pages/LumApplicationSettings.h"
#include "program/pages/LumCfg.h"
#include "program/tests/PageRig.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detectpanels/LumMDPanels.h"
#include "sequencer/pantilt/LumPT.h"
#include "sequencer/sonartask/TskLumaro.h"

namespace {

using PageRig::Pump;

// The application settings panel on a page of its own, as a host with nothing else would show it.
class CPanelHost : public COruWnd {
public:
    void SetupCtrls() override { panel.AddCtrls(this, task); }
    CLumApplicationSettings panel;
    CTskLumaro* task = nullptr;
};

// A window of the table: the page, the sonar mode, network state and task it is built on, and the size an
// operator gives it.
struct Window {
    const char* name;
    const char* cls; // null: the bare panel host
    OruMode mode;
    int online;
    const char* taskOptions;
    // Options of the page as the program's builder gives them.
    const char* pageOptions;
    // The page's own width ("Fixed"), or 1000 for a page without one.
    int width;
    // Before the page is built: the task's state the rows depend on.
    std::function<void(CTskLumaro&)> prepare = {};
    // Once it is shown: what the heads found would change on it.
    std::function<void(COruWnd&)> found = {};
    bool withQ51 = false;
};

// The height an operator's screen leaves a page; the pages are taller than that by design and run on
// below it (the workspace gives them their full height, or they scroll), so the bottom edge that cuts is
// the page's own extent.
constexpr int kHeight = 700;

void GainModeOne(CTskLumaro& t)
{
    t.m_ping.GainMode = 1;
}
void SecondGenerationHeads(COruWnd& w)
{
    static_cast<CLumCfg&>(w).ShowMk2Ctrls(true);
}

const Window kWindows[] = {
    {"configuration online, imaging", "CLumCfg", OruMode::kImaging, 1, "", "Task = Lumaro, Fixed = 335", 335},
    {"configuration online, imaging, development and forced addresses, second-generation heads", "CLumCfg",
     OruMode::kImaging, 1, "Development = Yes, ForceIP = Yes", "Task = Lumaro, Fixed = 335", 335, GainModeOne,
     SecondGenerationHeads},
    {"configuration offline, imaging", "CLumCfg", OruMode::kImaging, 0, "", "Task = Lumaro, Fixed = 335", 335},
    {"configuration online, profiling, forced addresses", "CLumCfg", OruMode::kProfiling, 1, "ForceIP = Yes",
     "Task = Lumaro, Fixed = 335", 335},
    {"configuration offline, profiling", "CLumCfg", OruMode::kProfiling, 0, "", "Task = Lumaro, Fixed = 335", 335},
    {"configuration online, Q51 unit",
     "CLumCfg",
     OruMode::kQ51,
     1,
     "",
     "Task = Lumaro, Fixed = 335",
     335,
     {},
     {},
     true},
    {"configuration online, imaging, pan and tilt", "CLumCfg", OruMode::kImaging, 1, "",
     "Task = Lumaro, Fixed = 335, PanTilt = Yes", 335},
    {"configuration online, Q51 unit, pan and tilt",
     "CLumCfg",
     OruMode::kQ51,
     1,
     "",
     "Task = Lumaro, Fixed = 335, PanTilt = Yes",
     335,
     {},
     {},
     true},
    {"offline page, imaging", "CLumOffline", OruMode::kImaging, 0, "", "Task = Lumaro, Fixed = 335", 335},
    {"offline page, profiling, development", "CLumOffline", OruMode::kProfiling, 0, "Development = Yes",
     "Task = Lumaro, Fixed = 335", 335},
    {"engineering page, imaging", "CLumAdv", OruMode::kImaging, 1, "", "Task = Lumaro", 1000},
    {"engineering page, imaging, gain mode 1", "CLumAdv", OruMode::kImaging, 1, "", "Task = Lumaro", 1000, GainModeOne},
    {"engineering page, profiling", "CLumAdv", OruMode::kProfiling, 1, "", "Task = Lumaro", 1000},
    {"application settings panel online", nullptr, OruMode::kImaging, 1, "", "", 1000},
    {"application settings panel offline", nullptr, OruMode::kImaging, 0, "", "", 1000},
};

// A control as it stands on its page: its rectangle in the page's client coordinates and a name to find it by.
struct Placed {
    CRect rect;
    std::string name;
};

std::string Describe(const CECtrl& c, const std::string& where)
{
    std::string text = c.m_text.empty() ? Oru::Format("type 0x%x", c.m_ctlType) : "\"" + c.m_text + "\"";
    return where + " " + text;
}

std::string Describe(const Placed& p)
{
    const CRect& r = p.rect;
    return p.name + Oru::Format(" (%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
}

// Every control the operator sees on the page, the categories' heading boxes and titles among them.
std::vector<Placed> Shown(COruWnd& page)
{
    std::vector<Placed> out;
    auto add = [&](CECtrl* c, const std::string& where) {
        if (!c || !c->GetSafeHwnd() || !c->IsWindowVisible())
            return;
        CRect r;
        c->GetWindowRect(&r);
        page.ScreenToClient(&r);
        if (!r.IsRectEmpty())
            out.push_back({r, Describe(*c, where)});
    };
    for (CECtrl* c : page.ctrls)
        add(c, "page:");
    for (CCtrlCat* cat : page.m_cats) {
        add(cat->hdrCheck, cat->name + " heading box:");
        add(cat->hdrLabel, cat->name + " title:");
        for (CECtrl* c : cat->ctrls)
            add(c, cat->name + ":");
    }
    return out;
}

void ExpectClearAndWhole(COruWnd& page)
{
    CRect client;
    page.GetClientRect(&client);
    const int bottom = std::max(int(client.bottom), page.GetMgrY());
    const std::vector<Placed> shown = Shown(page);
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        const CRect& r = shown[i].rect;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= bottom)
            << Describe(shown[i]) << " is cut by the page's edge at " << client.right << " x " << bottom;
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(r, shown[j].rect))
                << Describe(shown[i]) << " overlaps " << Describe(shown[j]);
        }
    }
}

// The caption a control draws and the room it draws it in; empty when it draws a value, a picture or nothing.
struct Caption {
    std::string text;
    CRect room;
};

Caption CaptionOf(CECtrl& c)
{
    if (c.m_bmpLoaded)
        return {};
    CRect r;
    c.GetClientRect(&r);
    switch (c.m_ctlType) {
    case ECT_TEXT: return {c.m_text, CRect(r.left + 4, r.top, r.right - 1, r.bottom - 1)};
    case ECT_LABEL: {
        // A label bound to a number shows a value, not a caption.
        if (c.m_type != EVT_TEXT)
            return {};
        auto& l = static_cast<CELabel&>(c);
        return {l.GetText(1) + l.m_suffix,
                CRect(r.left + l.m_marginL, r.top + l.m_marginT, r.right - l.m_marginR, r.bottom - l.m_marginB)};
    }
    case ECT_BTN: return {c.m_text, CRect(r.left + 2, r.top, r.right - 2, r.bottom)};
    // A toggle and a plain box alike draw their caption over themselves: a box too narrow for it shows a
    // cut caption across its tick.
    case ECT_CHECK: return {c.m_text, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1)};
    default: return {};
    }
}

// Every caption shown on the window is as wide as its text in the control's own font: none is cut short.
void ExpectCaptionsFit(COruWnd& wnd)
{
    for (CECtrl* c : PageRig::Controls(wnd)) {
        if (!c->GetSafeHwnd() || !c->IsWindowVisible())
            continue;
        const Caption cap = CaptionOf(*c);
        if (cap.text.empty())
            continue;
        CClientDC dc(c);
        if (c->m_style.font)
            dc.SelectObject(c->m_style.font);
        if (c->m_style.format & DT_WORDBREAK) {
            // A caption that wraps takes the lines it needs within its width.
            CRect need = cap.room;
            dc.DrawText(cap.text, &need, c->m_style.format | DT_CALCRECT);
            EXPECT_LE(need.Height(), cap.room.Height())
                << "\"" << cap.text << "\" is cut: " << need.Height() << " pixels high in " << cap.room.Height();
            continue;
        }
        const int wide = dc.GetTextExtent(cap.text).cx;
        EXPECT_LE(wide, cap.room.Width())
            << "\"" << cap.text << "\" is cut: " << wide << " pixels in " << cap.room.Width();
    }
}

// Every value a slider shows in its box is whole in the slider's font: its value now and at either end of
// its range (the widest an operator can set it to), put back as it was afterwards.
void ExpectValuesFit(COruWnd& wnd)
{
    for (CECtrl* c : PageRig::Controls(wnd)) {
        if (c->m_ctlType != ECT_SLIDER || !c->GetSafeHwnd() || !c->IsWindowVisible())
            continue;
        auto& s = static_cast<CESlider&>(*c);
        if (!s.m_showVal)
            continue;
        CClientDC dc(c);
        if (c->m_style.font)
            dc.SelectObject(c->m_style.font);
        const double now = s.GetVal();
        for (double v : {now, s.Min(), s.Max()}) {
            s.SetVal(v);
            const std::string text = s.GetText(1) + s.m_suffix;
            const int wide = dc.GetTextExtent(text).cx;
            EXPECT_LE(wide, s.m_valW) << Describe(*c, "slider") << " shows \"" << text << "\" cut: " << wide
                                      << " pixels in " << s.m_valW;
        }
        s.SetVal(now);
    }
}

// The lines of a title are as high as its room: none is cut at the bottom. Only the titles are held to
// this; a row's label of the large font fills its row to the pixel by design.
void ExpectTitleWhole(CECtrl* title)
{
    if (!title || !title->GetSafeHwnd() || !title->IsWindowVisible())
        return;
    const Caption cap = CaptionOf(*title);
    ASSERT_FALSE(cap.text.empty());
    CClientDC dc(title);
    if (title->m_style.font)
        dc.SelectObject(title->m_style.font);
    CRect need = cap.room;
    dc.DrawText(cap.text, &need, DT_CALCRECT | (title->m_style.format & DT_WORDBREAK));
    EXPECT_LE(need.Height(), cap.room.Height())
        << "\"" << cap.text << "\" is cut at the bottom: " << need.Height() << " pixels high in " << cap.room.Height();
}

// Every category's title and the page's own heading.
void ExpectTitlesWhole(COruWnd& page)
{
    for (CCtrlCat* cat : page.m_cats)
        ExpectTitleWhole(cat->hdrLabel);
    ExpectTitleWhole(PageRig::Named(page, "Engineering Configuration Options"));
}

// With each category opened in turn, the page's controls are clear of each other and whole, their captions too.
void ExpectEachCategoryClear(COruWnd& page)
{
    for (CCtrlCat* open : page.m_cats) {
        SCOPED_TRACE("open: " + open->name);
        for (CCtrlCat* c : page.m_cats)
            c->state = c == open;
        page.LayoutWnd(1);
        Pump();
        ExpectClearAndWhole(page);
        ExpectCaptionsFit(page);
        ExpectValuesFit(page);
        ExpectTitlesWhole(page);
    }
}

// The globals the pages read, put back after every test.
class PageLayout : public ::testing::Test {
protected:
    void TearDown() override
    {
        Oru::oruMode = m_mode;
        Oru::oruOnline = m_online;
    }
    OruMode m_mode = Oru::oruMode;
    int m_online = Oru::oruOnline;
};

} // namespace

TEST_F(PageLayout, EachCategoryOpenedInTurnShowsEveryControlClearOfTheOthersAndWhole)
{
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        Oru::oruMode = w.mode;
        Oru::oruOnline = w.online;
        std::optional<CLumPT> q51;
        if (w.withQ51)
            q51.emplace();
        PageRig::Task rig(w.taskOptions);
        if (w.prepare)
            w.prepare(rig.task);
        std::unique_ptr<COruWnd> page;
        if (w.cls) {
            page = PageRig::Make<COruWnd>(w.cls, w.pageOptions);
        } else {
            auto host = std::make_unique<CPanelHost>();
            host->task = &rig.task;
            page = std::move(host);
        }
        ASSERT_NE(page, nullptr);
        page->SetupCtrls();
        ASSERT_FALSE(page->m_cats.empty());
        for (CCtrlCat* c : page->m_cats)
            c->state = 1;
        page->CreateEx(0, Oru::wndClass.c_str(), "Page", WS_OVERLAPPED | WS_VISIBLE,
                       CRect(20, 20, 20 + w.width, 20 + kHeight), nullptr, 0);
        Pump();
        if (w.found)
            w.found(*page);
        ExpectEachCategoryClear(*page);
    }
}

namespace {

// The configuration page as the workspace makes it, on a window of its own fixed width with only
// "Configuration Options" open: the category that holds the equipment table and the rows that follow it.
std::unique_ptr<CLumCfg> OpenConfiguration()
{
    auto page = PageRig::Make<CLumCfg>("CLumCfg", "Task = Lumaro, Fixed = 335");
    if (!page)
        return nullptr;
    page->SetupCtrls();
    for (CCtrlCat* c : page->m_cats)
        c->state = c->name == "Configuration Options";
    page->CreateEx(0, Oru::wndClass.c_str(), "Page", WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 355, 20 + kHeight),
                   nullptr, 0);
    page->LayoutWnd(1);
    Pump();
    return page;
}

bool OnScreen(const CECtrl* c)
{
    return c && c->GetSafeHwnd() && c->IsWindowVisible();
}

// The table as the operator sees it with count sonars in use: each sonar's row on a row of its own below
// the titles (a lone imaging sonar's id on the title row), no other row shown, every part of it inside the
// page's width; and nothing on the page over anything else (the rows that follow the table below its last row).
void ExpectTable(CLumCfg& page, int count)
{
    CRect client;
    page.GetClientRect(&client);
    auto rectOf = [&](const CECtrl* c) {
        CRect r;
        c->GetWindowRect(&r);
        page.ScreenToClient(&r);
        return r;
    };
    std::vector<const CECtrl*> table{page.m_equipHeading};
    for (const CECtrl* t : page.m_titleCtrl)
        table.push_back(t);
    for (const auto& row : page.m_equipCell)
        for (const CECtrl* c : row)
            table.push_back(c);
    for (const CECtrl* c : table) {
        if (!OnScreen(c))
            continue;
        EXPECT_LE(rectOf(c).right, client.right) << Describe(*c, "table:") << " runs past the page";
    }
    const bool idAlone = Oru::oruMode == OruMode::kImaging && count < 2;

    int above = rectOf(page.m_titleCtrl[0]).top;
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        const CECtrl* id = page.m_equipCell[r][0];
        if (idAlone) {
            // One sonar's id stands on the title row; no row of values below it.
            EXPECT_EQ(OnScreen(id), r < count) << "sonar " << r + 1;
            for (int i = 1; i < CLumCfg::kEquipCells; ++i)
                EXPECT_FALSE(OnScreen(page.m_equipCell[r][i]));
            continue;
        }
        ASSERT_EQ(OnScreen(id), r < count) << "sonar " << r + 1;
        if (r >= count)
            continue;
        const int top = rectOf(id).top;
        EXPECT_GE(top, above + 20) << "sonar " << r + 1 << "'s row has no room of its own";
        for (int i = 1; i < 3; ++i) {
            ASSERT_TRUE(OnScreen(page.m_equipCell[r][i])) << "sonar " << r + 1 << " cell " << i;
            EXPECT_EQ(rectOf(page.m_equipCell[r][i]).top, top) << "sonar " << r + 1 << " cell " << i;
        }
        above = top;
    }
    ExpectClearAndWhole(page);
    ExpectCaptionsFit(page);
}

} // namespace

TEST_F(PageLayout, EquipmentTableGivesEachSonarInUseItsRowAsTheCountChangesAndWhenThePageIsMadeAgain)
{
    struct Step {
        int sonars;
        // The page is made again (going online rebuilds it) before the table is looked at.
        bool remade;
    };
    const struct {
        OruMode mode;
        std::vector<Step> steps;
    } kRuns[] = {
        {OruMode::kImaging,
         {{1, true},
          {2, false},
          {4, false},
          {3, false},
          {2, false},
          {1, false},
          {0, false},
          {2, false},
          {2, true},
          {4, true}}},
        {OruMode::kProfiling, {{2, true}, {4, false}, {1, false}, {3, false}, {4, true}}},
    };
    for (const auto& run : kRuns) {
        Oru::oruMode = run.mode;
        Oru::oruOnline = 0;
        PageRig::Task rig;
        std::unique_ptr<CLumCfg> page;
        for (const Step& s : run.steps) {
            SCOPED_TRACE(
                Oru::Format("mode %d, %d sonars%s", int(run.mode), s.sonars, s.remade ? ", page made again" : ""));
            rig.task.NPings = s.sonars;
            if (s.remade) {
                page.reset();
                Oru::oruOnline = !Oru::oruOnline;
                page = OpenConfiguration();
                ASSERT_NE(page, nullptr);
                page->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(Oru::oruOnline));
            } else {
                page->OnInfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
            }
            Pump();
            ExpectTable(*page, s.sonars);
        }
    }
}

TEST_F(PageLayout, DetectAndTrackRowsOfTheConfigurationPageShowTheirCaptionsWhole)
{
    Oru::oruMode = OruMode::kImaging;
    Oru::oruOnline = 1;
    PageRig::Task rig;
    CLumMD engine(&rig.task);
    CLumMDPanels panels(engine);
    rig.task.m_md = &engine;
    rig.task.m_mdPanels = &panels;
    rig.task.FeatureFlag[0] = 1;
    {
        // The pan-and-tilt category stands just above the engine's: its last row clear of "Target Tracking".
        auto page = PageRig::Make<CLumCfg>("CLumCfg", "Task = Lumaro, Fixed = 335, PanTilt = Yes");
        ASSERT_NE(page, nullptr);
        page->SetupCtrls();
        page->CreateEx(0, Oru::wndClass.c_str(), "Page", WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 355, 20 + kHeight),
                       nullptr, 0);
        Pump();
        ASSERT_NE(PageRig::Category(*page, "Pan and Tilt"), nullptr);
        ASSERT_NE(PageRig::Named(*page, "Min. Detection Probability"), nullptr);
        for (int mode : {CLumMD::kClickAndTrack, CLumMD::kDetectAndTrack, CLumMD::kMovementDetection,
                         CLumMD::kPipeTracking, CLumMD::kPelagrix}) {
            SCOPED_TRACE(Oru::Format("tracking mode %d", mode));
            engine.MD_TrackingMode = mode;
            panels.ShowRowsOfMode();
            ExpectEachCategoryClear(*page);
        }
    }
    rig.task.m_mdPanels = nullptr;
    rig.task.m_md = nullptr;
}

TEST_F(PageLayout, ComPortSettingsBoxShowsItsButtonsWholeInsideIt)
{
    CCfgPrtDlg box(1, CComLineSettings{});
    bool looked = false;
    Gui::PostToMain([&] {
        CCfgPrtDlg* shown = CCfgPrtDlg::s_current;
        ASSERT_NE(shown, nullptr);
        Pump();
        looked = true;
        ExpectClearAndWhole(*shown);
        ExpectCaptionsFit(*shown);
        for (const char* caption : {"OK", "Cancel"}) {
            CECtrl* button = PageRig::Named(*shown, caption, ECT_BTN);
            ASSERT_NE(button, nullptr) << caption;
            EXPECT_TRUE(button->IsWindowVisible()) << caption;
        }
        shown->OnCancel();
    });
    EXPECT_EQ(box.DoModal(nullptr), CCfgPrtDlg::kCancel);
    EXPECT_TRUE(looked);
}
