// The configuration, engineering and offline pages and the application settings panel as an operator sees them: with each category opened in turn, no two shown controls overlap and none is cut by its window's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECheck.h"
#include "core/controls/EText.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/Geom.h"
#include "program/pages/LumApplicationSettings.h"
#include "program/pages/LumCfg.h"
#include "program/tests/PageRig.h"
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
    // Rows reach past that width by design (the configuration pages' equipment table, address fields and
    // first headings): the right edge is not the page's.
    bool widerByDesign;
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

void GainModeOne(CTskLumaro& t) { t.m_ping.GainMode = 1; }
void SecondGenerationHeads(COruWnd& w) { static_cast<CLumCfg&>(w).ShowMk2Ctrls(true); }

const Window kWindows[] = {
    {"configuration online, imaging", "CLumCfg", OruMode::kImaging, 1, "", "Task = Lumaro, Fixed = 335", 335, true},
    {"configuration online, imaging, development and forced addresses, second-generation heads", "CLumCfg",
     OruMode::kImaging, 1, "Development = Yes, ForceIP = Yes", "Task = Lumaro, Fixed = 335", 335, true, GainModeOne,
     SecondGenerationHeads},
    {"configuration offline, imaging", "CLumCfg", OruMode::kImaging, 0, "", "Task = Lumaro, Fixed = 335", 335, true},
    {"configuration online, profiling, forced addresses", "CLumCfg", OruMode::kProfiling, 1, "ForceIP = Yes",
     "Task = Lumaro, Fixed = 335", 335, true},
    {"configuration offline, profiling", "CLumCfg", OruMode::kProfiling, 0, "", "Task = Lumaro, Fixed = 335", 335, true},
    {"configuration online, Q51 unit", "CLumCfg", OruMode::kQ51, 1, "", "Task = Lumaro, Fixed = 335", 335, true, {}, {},
     true},
    {"offline page, imaging", "CLumOffline", OruMode::kImaging, 0, "", "Task = Lumaro, Fixed = 335", 335, true},
    {"offline page, profiling, development", "CLumOffline", OruMode::kProfiling, 0, "Development = Yes",
     "Task = Lumaro, Fixed = 335", 335, true},
    {"engineering page, imaging", "CLumAdv", OruMode::kImaging, 1, "", "Task = Lumaro", 1000, false},
    {"engineering page, imaging, gain mode 1", "CLumAdv", OruMode::kImaging, 1, "", "Task = Lumaro", 1000, false,
     GainModeOne},
    {"engineering page, profiling", "CLumAdv", OruMode::kProfiling, 1, "", "Task = Lumaro", 1000, false},
    {"application settings panel online", nullptr, OruMode::kImaging, 1, "", "", 1000, false},
    {"application settings panel offline", nullptr, OruMode::kImaging, 0, "", "", 1000, false},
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
        if (!c || !c->GetSafeHwnd() || !c->IsWindowVisible()) return;
        CRect r;
        c->GetWindowRect(&r);
        page.ScreenToClient(&r);
        if (!r.IsRectEmpty()) out.push_back({r, Describe(*c, where)});
    };
    for (CECtrl* c : page.ctrls) add(c, "page:");
    for (CCtrlCat* cat : page.m_cats) {
        add(cat->hdrCheck, cat->name + " heading box:");
        add(cat->hdrLabel, cat->name + " title:");
        for (CECtrl* c : cat->ctrls) add(c, cat->name + ":");
    }
    return out;
}

void ExpectClearAndWhole(COruWnd& page, bool widerByDesign)
{
    CRect client;
    page.GetClientRect(&client);
    const int right = widerByDesign ? std::numeric_limits<int>::max() : int(client.right);
    const int bottom = std::max(int(client.bottom), page.GetMgrY());
    const std::vector<Placed> shown = Shown(page);
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < shown.size(); ++i) {
        const CRect& r = shown[i].rect;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= right && r.bottom <= bottom)
            << Describe(shown[i]) << " is cut by the page's edge at " << right << " x " << bottom;
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(r, shown[j].rect))
                << Describe(shown[i]) << " overlaps " << Describe(shown[j]);
        }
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
        if (w.withQ51) q51.emplace();
        PageRig::Task rig(w.taskOptions);
        if (w.prepare) w.prepare(rig.task);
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
        for (CCtrlCat* c : page->m_cats) c->state = 1;
        page->CreateEx(0, Oru::wndClass.c_str(), "Page", WS_OVERLAPPED | WS_VISIBLE,
                       CRect(20, 20, 20 + w.width, 20 + kHeight), nullptr, 0);
        Pump();
        if (w.found) w.found(*page);
        for (CCtrlCat* open : page->m_cats) {
            SCOPED_TRACE("open: " + open->name);
            for (CCtrlCat* c : page->m_cats) c->state = c == open;
            page->LayoutWnd(1);
            Pump();
            ExpectClearAndWhole(*page, w.widerByDesign);
        }
    }
}
