// A small product through the whole life of a workspace on real windows (offscreen): start, builder,
// the two option passes, the settings file, the frame with its page open, and the close that writes the
// settings and their backup.
#include "app/application/OruApp.h"

#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "core/display/Dsp.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/TopWnd.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// 14:03:07 on 11 January 2018, UTC.
constexpr std::time_t kStamp = 1515679387;

// The product: one vehicle with a head, a manager and a tool window, and a page split in two, one half
// of fixed height.
class SmokeApp : public COruApp {
public:
    void Build()
    {
        AddVehicle("Vessel");
        AddNodeToVehicle("Vessel", "CRP", "Mount 1", ORU_RUNTIME_CLASS(CNode), "");
        AddNodeToVehicle("Vessel", "Mount 1", "720kHz Lumaro", ORU_RUNTIME_CLASS(CNdXd), "");
        AddMgr("Setup", "Display", ORU_RUNTIME_CLASS(COruWnd), "Name=Palette");
        AddTool("Sonar", "Tools", ORU_RUNTIME_CLASS(COruWnd), "Name=Seq, Level=2");
        CPage* page = AddPage("User", 0);
        page->AddWnd("ROOT", "UserView", ORU_RUNTIME_CLASS(CPnSplitV), "Option=Equal");
        page->AddWnd("UserView", "Plan View", ORU_RUNTIME_CLASS(COruWnd), "Fixed=200");
        page->AddWnd("UserView", "Status", ORU_RUNTIME_CLASS(COruWnd), "");
    }
};

} // namespace

TEST(WkspSmoke, AProductStartsBuildsLoadsShowsAndClosesWithItsSettingsSaved)
{
    std::string tmpl = (fs::temp_directory_path() / "lumaro-smoke-XXXXXX").string();
    const fs::path dir = mkdtemp(tmpl.data());
    const std::string oldSetFile = Oru::setFile;
    Oru::setFile = (dir / "Settings" / "Lumaro.xml").string();
    {
        // A settings file from an earlier run: a narrower manager area.
        fs::create_directories(dir / "Settings");
        CESet earlier(1);
        CESetObj* obj = earlier.AddCol("Workspace")->AddObj("Settings", "No Data");
        obj->AddTail(new CESetItm("MgrX", "200"));
        ASSERT_EQ(earlier.Save(Oru::setFile), 1);
    }

    SmokeApp app;
    app.m_clock = [] { return kStamp; };
    app.Build();
    // The builder made the frame object on first use; its close saves this application's settings.
    CWksp* wksp = app.Wksp();
    ASSERT_NE(wksp->m_saveSettings, nullptr);

    // The two option passes: base options (names, levels) first, then each window's own.
    for (int pass = 0; pass < 2; ++pass)
        for (COruWnd* w : COruWnd::s_wnds)
            w->ParseOptions(w->m_options, pass == 0 ? 1 : 0);
    CPage* page = wksp->m_dsp.GetPage("User");
    ASSERT_NE(page, nullptr);
    auto* split = dynamic_cast<CPnSplitV*>(page->GetWnd("UserView"));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->m_mode, CPnSplit::kModeEqual);
    COruWnd* plan = page->GetWnd("Plan View");
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->m_fixed, 1);
    EXPECT_EQ(COruWnd::GetWnd("Seq")->m_level, 2);

    ASSERT_EQ(app.Load(Oru::setFile), 1);
    EXPECT_EQ(wksp->mgrX, 200);

    ASSERT_TRUE(wksp->CreateFrame("Lumaro"));
    wksp->MoveWindow(0, 0, 1000, 800);
    if (CPage* cur = wksp->m_dsp.CurrentPage())
        cur->OpenPage();
    Gui::SetMainWnd(wksp);
    wksp->ShowWindow(SW_SHOW);
    Gui::App::PumpEvents(0);
    ASSERT_EQ(wksp->m_dsp.CurrentPage(), page);
    ASSERT_NE(plan->GetSafeHwnd(), nullptr);
    CRect r;
    plan->GetClientRect(&r);
    EXPECT_EQ(r.Height(), 200);

    // Closing: a wider manager area is what the next run reads.
    wksp->mgrX = 260;
    // As the window system closes it: the close runs from the event loop.
    ASSERT_TRUE(Gui::PostClose(wksp));
    int code = -1;
    for (int i = 0; i < 100 && !Gui::QuitPosted(code); ++i)
        Gui::App::PumpEvents(10);
    EXPECT_TRUE(Gui::QuitPosted(code));
    EXPECT_EQ(wksp->GetSafeHwnd(), nullptr);
    Gui::ClearQuit();
    EXPECT_EQ(Oru::oruClosing, 1);
    ASSERT_TRUE(fs::exists(COruApp::BackupName(Oru::setFile, kStamp)));
    {
        // The backup is the earlier run's file.
        CESet backup(0);
        ASSERT_EQ(backup.Load(COruApp::BackupName(Oru::setFile, kStamp)), 1);
        CESetCol* col = backup.GetCol("Workspace");
        ASSERT_NE(col, nullptr);
        CESetObj* obj = col->GetObj("Settings");
        ASSERT_NE(obj, nullptr);
        std::string mgrX;
        obj->GetItm("MgrX", mgrX);
        EXPECT_EQ(mgrX, "200");
    }
    CESet saved(0);
    ASSERT_EQ(saved.Load(Oru::setFile), 1);
    CESetObj* obj = saved.GetCol("Workspace")->GetObj("Settings");
    ASSERT_NE(obj, nullptr);
    std::string mgrX;
    obj->GetItm("MgrX", mgrX);
    EXPECT_EQ(mgrX, "260");

    app.FreeWorkspace();
    Oru::oruClosing = 0;
    Oru::setFile = oldSetFile;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(WkspSmoke, TheApplicationsDisplayGroupKnowsTheProgramsModelsAndSavesThem)
{
    {
        SmokeApp app;
        ASSERT_EQ(CDsp::s_pDspGrp, &app.m_dspGrp);
        app.Build();
        CVehicle* vessel = CVehicle::GetVehicle("Vessel");
        ASSERT_NE(vessel, nullptr);
        EXPECT_NE(app.m_dspGrp.m_mdls.GetInf(vessel), nullptr);

        // The group is named "Display" but is no named window: the manager tab of that name keeps its
        // name, and with it its settings, to itself. The group's own settings are a collection.
        COruWnd* tab = COruWnd::GetWnd("Display");
        ASSERT_NE(tab, nullptr);
        EXPECT_NE(tab, static_cast<COruWnd*>(&app.m_dspGrp));
        CESet set(1);
        app.SaveSet(set);
        EXPECT_NE(set.GetCol("DisplayGroup"), nullptr);

        app.FreeWorkspace();
        EXPECT_EQ(app.m_dspGrp.m_mdls.GetInf(vessel), nullptr);
    }
    EXPECT_EQ(CDsp::s_pDspGrp, nullptr);
}
