// The operator's road to serial setup, as the README gives it, through the real widgets of the program's
// window: Lumaro started with /noautoonline, "COM ports" switched on in the configuration page of the Advanced
// page, the "Serial Setup" tab, a row's COM number and its "..." box mapping a pty. Closed by OK, Cancel or
// Escape, and after another button's modal box, the window still takes the next click on a tab. A second
// start on the settings the first saved keeps the tab and opens the row's port on the pty mapped.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/workspace/Pane.h"
#include "app/workspace/Wksp.h"
#include "comms/ports/SPort.h"
#include "comms/windows/CfgPrtDlg.h"
#include "comms/windows/SComm.h"
#include "core/controls/EBtn.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/report/MsgBoxFlags.h"
#include "platform/gui/App.h"
#include "platform/gui/Synth.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "program/Lumaro.h"
#include "program/pages/LumCfg.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using progtest::LoopUntil;

constexpr double kWait = 60.0;
constexpr const char* kSerialSetup = "Serial Setup";

// The tab strip under the Advanced page's view, and the window of one of its tabs.
CPnTab* AdvancedTabs(CLumaro& app)
{
    CPage* adv = app.Wksp() ? app.Wksp()->m_dsp.GetPage("Advanced") : nullptr;
    return adv ? dynamic_cast<CPnTab*>(adv->GetWnd("Bottom")) : nullptr;
}

std::string Selected(CPnTab& tabs)
{
    return tabs.m_sel ? tabs.GetAt(tabs.m_sel)->m_name : std::string();
}

// A tab of the strip clicked where the strip's own hit test puts it, as the pointer reaches it.
void ClickTab(CPnTab& tabs, const std::string& name)
{
    ASSERT_TRUE(tabs.GetSafeHwnd());
    CRect c;
    tabs.GetClientRect(&c);
    const int y = c.Height() - CPnTab::kStripH / 2;
    for (int x = 0; x < c.Width(); ++x) {
        COruPtr* pos = tabs.HitTest(CPoint(x, y));
        if (!pos || tabs.GetAt(pos)->m_name != name)
            continue;
        const CPoint at(x + 4, y);
        Gui::Synth::MouseMove(&tabs, at);
        Gui::Synth::MouseMove(&tabs, at);
        Gui::Synth::Click(&tabs, at);
        PageRig::Pump();
        return;
    }
    FAIL() << "no tab \"" << name << "\" on the strip";
}

// Opens the combo's list with the mouse and clicks the entry showing text.
void PickText(CECombo* combo, const std::string& text)
{
    ASSERT_NE(combo, nullptr);
    Gui::Synth::MouseMove(combo, CPoint(5, 5));
    Gui::Synth::ButtonDown(combo, CPoint(5, 5));
    ASSERT_TRUE(combo->m_list.IsWindowVisible());
    for (int e = 0; e < combo->GetCount(); ++e)
        if (combo->m_list.m_ents[size_t(e)].m_text == text) {
            Gui::Synth::ButtonDown(&combo->m_list, combo->m_list.EntryRect(e).CenterPoint());
            Gui::Synth::ButtonUp(combo, CPoint(5, 5));
            PageRig::Pump();
            return;
        }
    Gui::Synth::ButtonDown(&combo->m_list, CPoint(-10, -10));
    FAIL() << "no entry " << text << " among " << ::testing::PrintToString(PageRig::Entries(combo));
}

// Answers the COM settings box from inside its loop, as soon as it shows.
void WhenBoxShows(std::function<void(CCfgPrtDlg&)> answer)
{
    Gui::PostToMain([answer] {
        if (CCfgPrtDlg* dlg = CCfgPrtDlg::s_current)
            answer(*dlg);
        else
            WhenBoxShows(answer);
    });
}

CEBtn* BoxButton(CCfgPrtDlg& dlg, const char* text)
{
    return dynamic_cast<CEBtn*>(PageRig::Named(dlg, text, ECT_BTN));
}

class LumaroSerialSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        ASSERT_FALSE(pty.path.empty());
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        progtest::KeepModestFrame();
    }

    // Another tab there and back: the window takes the clicks.
    void TabsTakeClicks(CPnTab& tabs)
    {
        for (const char* tab : {"Sonars", kSerialSetup}) {
            SCOPED_TRACE(tab);
            ASSERT_NO_FATAL_FAILURE(ClickTab(tabs, tab));
            EXPECT_EQ(Selected(tabs), tab) << "the click on the tab went nowhere";
        }
    }

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    progtest::ScratchRun run;
    SerialTest::Pty pty;
};

TEST_F(LumaroSerialSetup, MappingAPtyThroughTheBoxLeavesTheWindowTakingClicksAndASecondStartKeepsIt)
{
    int com = 0;
    {
        progtest::SaveArgs({"Lumaro", "/noautoonline"});
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        COruLoop loop(*io);
        CWkspDsp& dsp = app.Wksp()->m_dsp;
        ASSERT_NO_FATAL_FAILURE(progtest::ClickPageTab(dsp, "Advanced"));
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return dsp.CurrentPage()->Name() == "Advanced"; }, kWait));
        auto* cfg = dynamic_cast<CLumCfg*>(dsp.GetPage("Advanced")->GetWnd("Task"));
        ASSERT_NE(cfg, nullptr);
        CPnTab* tabs = AdvancedTabs(app);
        ASSERT_NE(tabs, nullptr);

        // A start without a settings file shows the tab, and the switch says so.
        auto* comm = dynamic_cast<CSComm*>(tabs->GetWnd(kSerialSetup));
        ASSERT_NE(comm, nullptr);
        CECombo* comPorts = PageRig::Combo(*cfg, &cfg->m_addSerial);
        ASSERT_NE(comPorts, nullptr);
        ASSERT_GE(comPorts->Chosen(), 0);
        EXPECT_EQ(PageRig::Entries(comPorts)[size_t(comPorts->Chosen())], "Enabled");
        EXPECT_TRUE(CPane::IsShown(comm));
        // Not online yet: "COM ports" takes the operator's choice, and the tab follows it.
        ASSERT_TRUE(PageRig::Enabled(comPorts)) << "greyed without going online";
        ASSERT_NO_FATAL_FAILURE(PickText(comPorts, "Disabled"));
        EXPECT_FALSE(CPane::IsShown(comm));
        ASSERT_NO_FATAL_FAILURE(PickText(comPorts, "Enabled"));
        EXPECT_TRUE(CPane::IsShown(comm));
        ASSERT_NO_FATAL_FAILURE(ClickTab(*tabs, kSerialSetup));
        ASSERT_EQ(Selected(*tabs), kSerialSetup);

        // The first row's COM number: the one offered to map a new device to.
        CSPort& pc = *comm->PcPort(0);
        com = 1;
        while (CSerial::PortExists(com) || CSerial::IsMapped(com))
            ++com;
        ASSERT_NO_FATAL_FAILURE(PickText(PageRig::Combo(*comm, &pc.m_commPort), "COM" + std::to_string(com)));
        ASSERT_EQ(pc.m_commPort, com);
        CEBtn* dots = progtest::DotsOf(pc);
        ASSERT_NE(dots, nullptr);

        const struct {
            const char* how;
            std::function<void(CCfgPrtDlg&)> close;
        } closes[] = {
            {"Cancel", [](CCfgPrtDlg& dlg) { PageRig::Click(BoxButton(dlg, "Cancel")); }},
            {"Escape", [](CCfgPrtDlg& dlg) { Gui::Synth::Key(&dlg, VK_ESCAPE); }},
            {"OK, mapping the pty",
             [this](CCfgPrtDlg& dlg) {
                 dlg.m_pathEdit->SetWindowText(pty.path);
                 PageRig::Click(BoxButton(dlg, "OK"));
             }},
        };
        for (const auto& c : closes) {
            SCOPED_TRACE(c.how);
            bool shown = false;
            WhenBoxShows([&](CCfgPrtDlg& dlg) {
                shown = true;
                c.close(dlg);
            });
            ASSERT_NO_FATAL_FAILURE(PageRig::Click(dots));
            ASSERT_TRUE(shown) << "\"...\" opened no box";
            EXPECT_EQ(CCfgPrtDlg::s_current, nullptr);
            ASSERT_NO_FATAL_FAILURE(TabsTakeClicks(*tabs));
        }
        EXPECT_EQ(CSerial::PortPath(com), pty.path);
        EXPECT_EQ(CSettingsStore(CSettingsStore::Scope::Machine).GetString("COM Ports", "COM" + std::to_string(com)),
                  pty.path);
        EXPECT_TRUE(pc.IsOpen()) << "the row did not open the device mapped";

        // Another button whose action is a modal box: "Send Device Settings" asks before it sends.
        {
            PageRig::BoxAnswerer no(MB_ANSWER_NO);
            ASSERT_NO_FATAL_FAILURE(PageRig::Click(PageRig::Named(*cfg, "Send Device Settings", ECT_BTN)));
            EXPECT_EQ(no.Questions().size(), 1u);
        }
        ASSERT_NO_FATAL_FAILURE(TabsTakeClicks(*tabs));
        progtest::Close(app, loop);
    }

    // A start that goes online by itself, on the settings the first saved: the tab is still there, and
    // the row's port on the pty the box mapped.
    progtest::SaveArgs({"Lumaro"});
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    COruLoop loop(*io);
    CPnTab* tabs = AdvancedTabs(app);
    ASSERT_NE(tabs, nullptr);
    auto* comm = dynamic_cast<CSComm*>(tabs->GetWnd(kSerialSetup));
    ASSERT_NE(comm, nullptr);
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return CPane::IsShown(comm); }, kWait))
        << "the Serial Setup tab is gone";
    EXPECT_EQ(comm->PcPort(0)->m_commPort, com);
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return comm->PcPort(0)->IsOpen(); }, kWait))
        << "COM" << com << " is not open";
    progtest::Close(app, loop);
}

} // namespace
