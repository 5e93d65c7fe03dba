// The online configuration page: its control lists online and in replay, the rate a settings file gives, the head-model message from a worker, the mode change, factory defaults over lumsim heads and the development reboot rows.
#include "program/pages/LumCfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/application/OruApp.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/PlayInf.h"
#include "core/controls/EBtn.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/report/MsgBox.h"
#include "core/report/MsgBoxFlags.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/sys/tests/TempDir.h"
#include "program/tests/PageRig.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/Task.h"
#include "vehicle/Node.h"

namespace {

using Kel4Net::Head;
using PageRig::BarText;
using PageRig::BoxAnswerer;
using PageRig::ClearBar;
using PageRig::Pump;
using PageRig::WaitFor;

// The globals the page writes, put back after every test.
class CfgPage : public ::testing::Test {
protected:
    // The status is cleared before the test as well as after it, so a test neither starts from a
    // status set earlier nor leaves its own behind.
    void SetUp() override
    {
        CTask::ClearLumStatus();
        ClearBar();
    }
    void TearDown() override
    {
        Oru::oruMode = m_mode;
        Oru::oruOnline = m_online;
        Oru::oruRestart = m_restart;
        Oru::helpFile = m_help[0];
        Oru::helpDefault = m_help[1];
        Oru::helpPrefix = m_help[2];
        Oru::projDir = m_projDir;
        Oru::setFile = m_setFile;
        Oru::imgInd = m_imgInd;
        CTask::ClearLumStatus();
    }

    // These initialisers run when the fixture is constructed, before SetUp and the test body, and
    // GoogleTest constructs a new fixture for each test. They therefore hold the values from
    // before the test's changes, including the online flag that the derived fixture sets in its
    // own SetUp. A test that writes another global needs a saved copy here and a line in TearDown.
    OruMode m_mode = Oru::oruMode;
    int m_online = Oru::oruOnline;
    int m_restart = Oru::oruRestart;
    std::string m_help[3] = {Oru::helpFile, Oru::helpDefault, Oru::helpPrefix};
    std::string m_projDir = Oru::projDir, m_setFile = Oru::setFile;
    int m_imgInd = Oru::imgInd;
};

// Copies the pointers out so the same controls can be visited repeatedly while messages run. The
// vector owns nothing and is valid only while the controls live.
std::vector<CECtrl*> Listed(const CList_Ptr<CECtrl>& list)
{
    std::vector<CECtrl*> out;
    // GetNext returns the element and moves pos on, so the loop has no step of its own; an empty
    // list gives a null head position and an empty vector.
    for (COruPtr* pos = list.GetHeadPos(); pos;)
        out.push_back(list.GetNext(pos));
    return out;
}

} // namespace

// ---- control lists ----

TEST_F(CfgPage, OnlineLocksEveryListedControlAndTheResetButtonOfflineFreesThem)
{
    Oru::oruOnline = 1; // the reset button is built only online
    PageRig::Task rig;
    PageRig::Page<> p(rig);
    p.Open();
    const std::vector<CECtrl*> locked = Listed(p.page->m_onlineLocked);
    ASSERT_FALSE(locked.empty()) << "the address rows are locked online";
    ASSERT_NE(p.page->m_appSettings.m_resetCtrl, nullptr);
    // The page is built online, so the first 1 repeats its state and the first 0 is the first real
    // change. The second round shows that the controls can be locked again after they were freed.
    for (int online : {1, 0, 1, 0}) {
        SCOPED_TRACE(online);
        // The online state travels as an integer packed into the message's pointer argument, not
        // as the address of a variable.
        COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(online));
        Pump();
        EXPECT_EQ(p.page->m_online, online);
        for (CECtrl* c : locked) {
            EXPECT_EQ(PageRig::Enabled(c), !online) << c->m_text;
            // A listed control may have no window of its own; then only the control's enabled
            // state can be compared.
            if (c->GetSafeHwnd()) {
                EXPECT_EQ(c->IsWindowEnabled(), !online) << c->m_text;
            }
            // Greyed, a control says why and what makes it usable.
            std::string tip;
            c->GetTip(tip);
            // Both sides are booleans, so this checks two things: the explanation is in the tip
            // while online, and it is gone again offline.
            EXPECT_EQ(tip.find(CLumCfg::kOnlineLockedTip) != std::string::npos, online != 0)
                << c->m_text << ": " << tip;
        }
        EXPECT_EQ(p.page->m_appSettings.m_resetCtrl->IsWindowEnabled(), !online);
        std::string tip;
        p.page->m_appSettings.m_resetCtrl->GetTip(tip);
        EXPECT_EQ(tip.find(CLumCfg::kOnlineLockedTip) != std::string::npos, online != 0) << tip;
    }
}

TEST_F(CfgPage, WithoutASpeedOfSoundSourceThePageStaysEmpty)
{
    // A bare task is used here instead of the rig's. The page must still have found it by name,
    // which the m_task assertion proves, so the empty page cannot be blamed on a missing task.
    CTskLumaro task;
    task.ParseOptions("Name = Lumaro");
    auto page = PageRig::Make<CLumCfg>("CLumCfg", "Task = Lumaro, Fixed = 335");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_task, &task);
    page->SetupCtrls();
    EXPECT_TRUE(PageRig::Controls(*page).empty());
    EXPECT_TRUE(page->m_cats.empty());
}

TEST_F(CfgPage, AReplayStopsBottomTrackingAndLocksTheGatesUntilItStops)
{
    Oru::oruMode = OruMode::kProfiling;
    PageRig::Task rig;
    rig.task.NPings = 1;
    PageRig::Page<> p(rig);
    p.Open();
    CLumCfg& page = *p.page;
    ASSERT_NE(page.m_gateTypeCombo, nullptr);
    ASSERT_NE(page.m_startGateSlider, nullptr);
    ASSERT_NE(page.m_endGateSlider, nullptr);
    ASSERT_NE(page.m_autoBottomCheck, nullptr);
    rig.task.AutoBottomTracking = 1;

    // The message carries the address of this local, so it must outlive the Pump that follows the
    // message; the same object is reused below for the stop.
    CPlayInf play;
    play.m_play = 1;
    COruWnd::InfoMsg(ORUMSG_PLAY_STATUS, &play);
    Pump();
    EXPECT_EQ(rig.task.AutoBottomTracking, 0);
    EXPECT_EQ(rig.task.LastPlayState, 1);
    // A braced list in a range-for needs one element type, so the sliders are cast to the base
    // class to match the other two controls.
    for (CECtrl* c : {page.m_gateTypeCombo, static_cast<CECtrl*>(page.m_startGateSlider),
                      static_cast<CECtrl*>(page.m_endGateSlider), page.m_autoBottomCheck})
        EXPECT_FALSE(c->IsWindowEnabled()) << "while the replay plays";

    // Going online in replay keeps tracking off.
    rig.task.AutoBottomTracking = 1;
    // Called directly on the page, so no Pump is needed. Tracking was switched on again just
    // before, so the 0 below can only come from this call.
    page.OnInfoMsg(ORUMSG_ONLINE, nullptr);
    EXPECT_EQ(rig.task.AutoBottomTracking, 0);

    play.m_play = 0;
    COruWnd::InfoMsg(ORUMSG_PLAY_STATUS, &play);
    Pump();
    for (CECtrl* c : {page.m_gateTypeCombo, static_cast<CECtrl*>(page.m_startGateSlider),
                      static_cast<CECtrl*>(page.m_endGateSlider), page.m_autoBottomCheck})
        EXPECT_TRUE(c->IsWindowEnabled()) << "once the replay stopped";
}

TEST_F(CfgPage, TheBottomLogoShowsOnlyWhereItCoversNoCategoryAndAShortPageScrolls)
{
    PageRig::Task rig;
    PageRig::Page<> p(rig);
    p.Open();
    CLumCfg& page = *p.page;
    ASSERT_NE(page.m_topLogo, nullptr);
    ASSERT_NE(page.m_bottomLogo, nullptr);
    EXPECT_EQ(page.m_bottomLogo->m_rect.Width(), 143) << "the maker's logo of the plain edition";
    const int logoH = page.m_bottomLogo->m_rect.Height();
    const int mgrY = page.GetMgrY();
    // Heights sit on either side of each limit. With a logo 40 high and mgrY 300, 345 shows the
    // logo and 344 hides it; 300 still needs no scroll bar and 299 does. At 78 the logo is
    // expected again, with a scroll bar only if mgrY is larger than 78.
    struct Case {
        int height;
        bool logo, scroll;
    } cases[] = {
        {logoH + mgrY + 5, true, false},
        {logoH + mgrY + 4, false, false},
        {mgrY, false, false},
        {mgrY - 1, false, true},
        {78, true, mgrY > 78},
        {logoH + mgrY + 200, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        page.MoveWindow(20, 20, 600, c.height);
        Pump();
        CRect client;
        page.GetClientRect(&client);
        // The limits are in client height while MoveWindow sets the window's height. A frame that
        // took even one pixel would move the cases off their limits, so the two must be equal.
        ASSERT_EQ(client.Height(), c.height);
        page.LayoutWnd(1);
        EXPECT_EQ(PageRig::Shown(page.m_bottomLogo), c.logo);
        EXPECT_EQ((page.GetStyle() & WS_VSCROLL) != 0, c.scroll);
    }
}

TEST_F(CfgPage, ProfilingSettingsLoadStopsAccumulationAndMakesTheColourBrushes)
{
    Oru::oruMode = OruMode::kProfiling;
    PageRig::Task rig;
    // Accumulation starts switched on so that the 0 below shows a change. The three colours
    // differ, so a brush made from the wrong setting would not match.
    rig.task.AccImg = 1;
    rig.task.TgtCols0 = 0x102030;
    rig.task.GateCols1 = 0x405060;
    rig.task.SetPointMkrColour = 0x708090;
    PageRig::Page<> p(rig);
    p.Open();
    COruWnd::InfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
    Pump();
    EXPECT_EQ(rig.task.AccImg, 0);
    EXPECT_EQ(p.page->m_brushes[CLumCfg::kTargetColour0].Colour(), COLORREF(0x102030));
    EXPECT_EQ(p.page->m_brushes[CLumCfg::kEndGateColour].Colour(), COLORREF(0x405060));
    EXPECT_EQ(p.page->m_brushes[CLumCfg::kSetPointColour].Colour(), COLORREF(0x708090));
}

TEST_F(CfgPage, ChangedSonarsRangeTheAngleSlidersOfTheSlotsInUseByTheirAperture)
{
    Oru::oruMode = OruMode::kProfiling;
    PageRig::Task rig;
    rig.task.NPings = 2;
    PageRig::Page<> p(rig);
    p.Open();
    for (CESlider* s : p.page->m_angleSliders)
        ASSERT_NE(s, nullptr);
    // The heads found report their apertures after the page was built.
    rig.task.m_pings[0].m_fullAperture = 90.0f;
    // The two apertures differ, so a slider that took its range from the other slot would fail.
    rig.task.m_pings[1].m_fullAperture = 130.0f;
    COruWnd::InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
    Pump();
    // Sliders come in pairs, start and end angle, so slot k / 2 owns slider k. An aperture of 90
    // gives -45 to 45 for sliders 0 and 1, and 130 gives -65 to 65 for 2 and 3. Later sliders
    // belong to slots beyond NPings and are not checked.
    for (int k = 0; k < 4; ++k) {
        const double half = k < 2 ? 45.0 : 65.0;
        EXPECT_DOUBLE_EQ(p.page->m_angleSliders[k]->Min(), -half) << k;
        EXPECT_DOUBLE_EQ(p.page->m_angleSliders[k]->Max(), half) << k;
    }
}

// ---- settings ----

TEST_F(CfgPage, ARateOutsideItsRangeInASettingsFileIsBroughtIntoRange)
{
    Oru::oruMode = OruMode::kProfiling;
    TempDir dir;
    // The range is 1 to 50, both ends included: "0.5" comes back as 1 and "80" as 50, while "12.5"
    // passes unchanged.
    struct Case {
        const char* stored;
        double rate;
    } cases[] = {{"0", 1.0},
                 {"-3", 1.0},
                 {"0.5", 1.0},
                 {"1", 1.0},
                 {"12.5", 12.5},
                 {"50", 50.0},
                 {"80", 50.0},
                 // Not a number: the settings reader leaves the task's own rate (5 pings a second) in place.
                 {"nan", 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        PageRig::Task rig;
        {
            // Settings works in both directions: a set constructed with 1 collects values, one
            // constructed with 0 supplies them. The task first writes its own items and only the
            // rate is then overwritten, so the rest of the file is what the task itself produces.
            CESet set(1);
            CESetObj* obj = set.AddCol("Tasks")->AddObj("Lumaro", "CTskLumaro");
            rig.task.Settings(*obj);
            for (COruPtr* pos = obj->GetHeadPos(); pos;) {
                CESetItm* item = obj->GetNext(pos);
                if (item->key == "PingRateDesired")
                    item->value = c.stored;
            }
            ASSERT_EQ(set.Save(dir / "Lumaro.xml"), 1);
        }
        CESet set(0);
        ASSERT_EQ(set.Load(dir / "Lumaro.xml"), 1);
        CTask::LoadSet(set, 0);
        EXPECT_DOUBLE_EQ(rig.task.m_ping.PingRateDesired, c.rate);
        PageRig::Page<> p(rig);
        // The page turns the loaded rate into a delay when the application has started, so the
        // load must come first.
        p.page->OnInfoMsg(ORUMSG_APP_STARTED, nullptr);
        EXPECT_TRUE(std::isfinite(rig.task.m_ping.PingDelay));
        // The delay is the period in milliseconds: 12.5 pings a second give 80, 50 give 20. A
        // stored "0" has already become 1 and gives 1000; dividing by an unlimited zero would give
        // infinity, hence the finite check above.
        EXPECT_FLOAT_EQ(rig.task.m_ping.PingDelay, float(1000.0 / c.rate));
    }
}

TEST_F(CfgPage, SettingsKeepTheirKeysInOrderAndComeBack)
{
    PageRig::Task rig;
    PageRig::Page<> a(rig);
    a.page->m_newAddr[3] = 77;
    a.page->m_newMask[2] = 128;
    a.page->m_addHub = 0; // on by default
    a.page->m_drawGates = 1;
    a.page->m_appSettings.m_videoFormat = "avi";
    a.page->m_refPos = CV3(50.5, -4.25, 0.0);
    CESet out(1);
    CESetObj* obj = out.AddCol("Windows")->AddObj("Task", "CLumCfg");
    a.page->Settings(*obj);
    std::vector<std::string> keys;
    for (COruPtr* pos = obj->GetHeadPos(); pos;)
        keys.push_back(obj->GetNext(pos)->key);
    // The expected run has 28 keys: these 16, then an x and y pair for each index 0 to 5. Renaming
    // or reordering a key in the page's Settings breaks this comparison.
    std::vector<std::string> mine = {
        "IpAddr0", "IpAddr1",   "IpAddr2",  "IpAddr3",   "SubNet0",    "SubNet1",       "SubNet2",     "SubNet3",
        "AddHub",  "AddSerial", "DrawData", "DrawGates", "CaptureRes", "CaptureFormat", "VideoFormat", "SonarPosMode"};
    for (int i = 0; i <= 5; ++i) {
        mine.push_back(Oru::Format("VehOffsetUIValue_%dx", i));
        mine.push_back(Oru::Format("VehOffsetUIValue_%dy", i));
    }
    auto first = std::find(keys.begin(), keys.end(), "IpAddr0");
    ASSERT_NE(first, keys.end());
    // Only the run starting at "IpAddr0" is compared, so other keys may come before or after it.
    // The min keeps the end inside keys: if fewer follow than expected, the comparison fails
    // instead of reading past the vector.
    EXPECT_EQ(
        std::vector<std::string>(first, first + std::ptrdiff_t(std::min(mine.size(), size_t(keys.end() - first)))),
        mine);

    PageRig::Page<> b(rig);
    CESet in(0);
    CESetObj* back = in.AddCol("Windows")->AddObj("Task", "CLumCfg");
    // The items are copied by key and value into a reading set, so the second page gets just what
    // the first one wrote, without a file in between.
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* i = obj->GetNext(pos);
        back->AddTail(new CESetItm(i->key, i->value));
    }
    b.page->Settings(*back);
    EXPECT_EQ(b.page->m_newAddr[3], 77);
    EXPECT_EQ(b.page->m_newMask[2], 128);
    EXPECT_EQ(b.page->m_addHub, 0);
    EXPECT_EQ(b.page->m_drawGates, 1);
    EXPECT_EQ(b.page->m_appSettings.m_videoFormat, "avi");
    EXPECT_DOUBLE_EQ(b.page->m_refPos.x, 50.5) << "the reference stays as saved";
    EXPECT_DOUBLE_EQ(b.page->m_refPos.y, -4.25);
}

TEST_F(CfgPage, ASettingsLoadTakesThePositionsFromTheMountsAndKeepsTheReference)
{
    PageRig::Task rig;
    CNode mounts[CTskLumaro::kHeads];
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        // Offsets differ from head to head: (1.5, 0), then (3, -2), and so on. A position taken
        // from the wrong mount would show.
        mounts[r].offset = CV3(1.5 * (r + 1), -2.0 * r, 0.25);
        rig.task.MountNode[r] = &mounts[r];
    }
    PageRig::Page<> p(rig);
    CESet in(0);
    CESetObj* obj = in.AddCol("Windows")->AddObj("Task", "CLumCfg");
    obj->AddTail(new CESetItm("SonarPosMode", "0"));
    // The file holds 99.5 and -42.25 at every index, values that no mount has, so it is plain
    // afterwards whether a position came from the file or from a mount.
    for (int i = 0; i <= 5; ++i) {
        obj->AddTail(new CESetItm(Oru::Format("VehOffsetUIValue_%dx", i), "99.5"));
        obj->AddTail(new CESetItm(Oru::Format("VehOffsetUIValue_%dy", i), "-42.25"));
    }
    p.page->Settings(*obj);
    for (int r = 0; r < CTskLumaro::kHeads; ++r) {
        SCOPED_TRACE(r);
        EXPECT_DOUBLE_EQ(p.page->m_posValue[r].x, 1.5 * (r + 1)) << "the mount, not the file";
        EXPECT_DOUBLE_EQ(p.page->m_posValue[r].y, -2.0 * r);
        EXPECT_DOUBLE_EQ(mounts[r].offset.x, 1.5 * (r + 1)) << "the mount stays where it is";
        EXPECT_DOUBLE_EQ(mounts[r].offset.y, -2.0 * r);
    }
    EXPECT_DOUBLE_EQ(p.page->m_refPos.x, 99.5);
    EXPECT_DOUBLE_EQ(p.page->m_refPos.y, -42.25);
    // The mounts are locals declared after the rig and so are destroyed before it. Clearing the
    // pointers keeps the task from holding addresses of dead nodes.
    for (CNode*& m : rig.task.MountNode)
        m = nullptr;
}

// ---- the head model, announced from the loader's worker ----

TEST_F(CfgPage, TheHeadModelFromAWorkerChangesHelpAndControlsOnlyOnTheMainThread)
{
    Oru::oruMode = OruMode::kImaging;
    Oru::projDir = "/opt/lumaro/";
    PageRig::Task rig;
    rig.task.LumModels = CTask::LUM_MODELS_MK2;
    PageRig::Page<> p(rig);
    CEText probe; // a second-generation row
    probe.SetFlag(ECF_SHOWN, false);
    // The page's list now points at a local. The probe is declared after the page and is destroyed
    // first, so it has to be taken out of the list before the test ends.
    p.page->m_mk2Ctrls.AddTail(&probe);
    Oru::helpFile.clear();

    // Joining proves that the worker's call has returned. The main thread has not handled messages
    // since, so the checks that follow see the state from before the page reacts.
    std::thread worker([] { COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr); });
    worker.join();
    EXPECT_TRUE(Oru::helpFile.empty()) << "nothing changes on the worker";
    EXPECT_FALSE(probe.m_flags & ECF_SHOWN);
    ASSERT_TRUE(WaitFor([&] { return !Oru::helpFile.empty(); }));
    // The path is projDir with the rest appended directly, which is why projDir ends in a slash.
    EXPECT_EQ(Oru::helpFile, "/opt/lumaro/Help/LumaroMk2.html");
    EXPECT_TRUE(probe.m_flags & ECF_SHOWN);
    EXPECT_FALSE(probe.m_flags & ECF_COLLAPSED);

    // A first-generation system hides the row again and points at its own manual.
    rig.task.LumModels = CTask::LUM_MODELS_MK1;
    std::thread again([] { COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr); });
    again.join();
    ASSERT_TRUE(WaitFor([&] { return Oru::helpFile == "/opt/lumaro/Help/Lumaro.html"; }));
    EXPECT_FALSE(probe.m_flags & ECF_SHOWN);
    EXPECT_TRUE(probe.m_flags & ECF_COLLAPSED);
    p.page->m_mk2Ctrls.RemoveAll();

    // A page closed before the main thread gets to the message is left alone.
    Oru::helpFile.clear();
    // The message is sent while the page still exists, and the page is destroyed before the main
    // thread handles it. Swapping the join and the reset would no longer test that order.
    std::thread late([] { COruWnd::InfoMsg(ORUMSG_SONAR_MODEL, nullptr); });
    late.join();
    p.page.reset();
    Pump();
    Pump();
    EXPECT_TRUE(Oru::helpFile.empty());
}

// ---- mode change ----

namespace {

// The program's main window, counting the closes it is asked for.
class CMainStandIn : public COruWnd {
public:
    // Counts first and then lets the base class close the window, so the test can check both the
    // request and its effect.
    void OnClose() override
    {
        ++closes;
        COruWnd::OnClose();
    }
    int closes = 0;
};

} // namespace

TEST_F(CfgPage, TheRunningModeAsksNothingNoPutsTheComboBackYesRestartsInTheChosenMode)
{
    Oru::oruMode = OruMode::kImaging;
    Oru::oruRestart = 0;
    PageRig::Task rig;
    PageRig::Page<> p(rig);
    p.Open();
    CECombo* type = PageRig::Combo(*p.page, &p.page->m_selMode);
    ASSERT_NE(type, nullptr) << "the \"Sonar Type\" combo";
    CMainStandIn main;
    main.CreateEx(0, Oru::wndClass.c_str(), "Lumaro", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0);
    // The mode change closes the program's main window, so a real window has to be registered for
    // it to reach.
    Gui::SetMainWnd(&main);

    {
        // The answerer replies to message boxes only during its scope, so the two halves of the
        // test cannot mix their answers or recorded questions.
        BoxAnswerer no(MB_ANSWER_NO);
        PageRig::Pick(type, 0); // the running mode
        Pump();
        EXPECT_TRUE(no.Questions().empty());
        PageRig::Pick(type, 1);
        // The question is recorded before the page has necessarily acted on the answer; the Pump
        // after this lets it put the combo back.
        ASSERT_TRUE(WaitFor([&] { return !no.Questions().empty(); }));
        Pump();
        EXPECT_EQ(no.Questions()[0], "The software needs to restart to run in\nProfiler mode. Continue?");
        EXPECT_EQ(p.page->m_selMode, 0) << "back on the running mode";
        EXPECT_EQ(Oru::oruMode, OruMode::kImaging);
        EXPECT_EQ(Oru::oruRestart, 0);
        EXPECT_EQ(main.closes, 0);
    }
    {
        BoxAnswerer yes(MB_ANSWER_YES);
        PageRig::Pick(type, 1);
        // Waiting for the close covers the whole chain of question, answer and mode switch. On
        // failure the number of questions asked tells whether the box appeared at all.
        ASSERT_TRUE(WaitFor([&] { return main.closes == 1; })) << yes.Questions().size();
        ASSERT_EQ(yes.Questions().size(), 1u);
        EXPECT_EQ(yes.Questions()[0], "The software needs to restart to run in\nProfiler mode. Continue?");
        EXPECT_EQ(Oru::oruMode, OruMode::kProfiling);
        EXPECT_EQ(Oru::oruRestart, 1) << "the application object starts the program again once it has shut down";
        EXPECT_FALSE(main.GetSafeHwnd());
    }
    Gui::SetMainWnd(nullptr);
}

// ---- lumsim heads: factory defaults and reboots ----

namespace {

// Adds a live sequencer and simulated heads to the saved globals. Going online comes after the
// base SetUp; the base TearDown puts the flag back.
class CfgPageNet : public CfgPage {
protected:
    void SetUp() override
    {
        CfgPage::SetUp();
        Oru::oruOnline = 1;
    }
    void TearDown() override
    {
        // The heads go first, then the sequencer is told to close, and the globals are restored
        // last, when neither is still in use.
        m_heads.clear();
        m_seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        CfgPage::TearDown();
    }
    // The fixture owns the head. The returned reference stays valid when more heads are added,
    // because the vector moves its unique_ptrs and not the heads they point to.
    Head& AddHead(uint16_t id, int host)
    {
        // A rebooted head is silent only briefly, then announces itself again.
        m_heads.push_back(
            std::make_unique<Head>(id, host, std::vector<std::string>{"--period", "50", "--rebootms", "200"}));
        // An ASSERT cannot be used in a function that returns a value, so a head that fails to
        // link is reported here and the test carries on.
        EXPECT_TRUE(Kel4Net::WaitForLinkUp(id)) << "head " << id;
        return *m_heads.back();
    }
    static int KnownSonars()
    {
        short ids[256] = {};
        return LUMX_GetSonars(ids);
    }
    // Declared before the heads so that it is destroyed after them.
    CKel4Seq m_seq;
    std::vector<std::unique_ptr<Head>> m_heads;
};

// Hears when the factory defaults begin (their first message) and how many heads the library knew then.
class CFactoryTap : public COruWnd {
public:
    // Joining s_infoRx makes this window a receiver of broadcast messages; the destructor unlinks
    // it so the list keeps no pointer to a dead object.
    CFactoryTap() { s_infoRx.AddTail(this); }
    ~CFactoryTap() override { Unlink(); }
    void OnInfoMsg(int id, void*) override
    {
        // Only the first log message counts: knownAtStart is -1 until then and a count of zero or
        // more afterwards.
        if (id == ORUMSG_LOG && knownAtStart < 0) {
            short ids[256] = {};
            knownAtStart = LUMX_GetSonars(ids);
        }
    }
    int knownAtStart = -1;
};

// Writes a settings file recognisable by its ImgInd value: once it is loaded, Oru::imgInd equals
// the mark. An ASSERT failing in here leaves only this helper, not the calling test.
void WriteMarkedSettings(const std::string& path, int mark)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    CESet set(1);
    CESetObj* obj = set.AddCol("OruOptions")->AddObj("Options", "No Data");
    obj->Item("ImgInd", mark);
    ASSERT_EQ(set.Save(path), 1);
}

} // namespace

TEST_F(CfgPageNet, FactoryDefaultsForgetBothHeadsBeforeTheFactoryFileLoads)
{
    Head& five = AddHead(5, 2);
    Head& seven = AddHead(7, 3);
    // Both heads must be known first, or the zero counts at the end would prove nothing.
    ASSERT_TRUE(WaitFor([] { return KnownSonars() == 2; }));
    // Quiet heads: a status after the reset would teach the library the head again.
    EXPECT_EQ(five.Ask("period 0"), "ok");
    EXPECT_EQ(seven.Ask("period 0"), "ok");

    TempDir dir;
    Oru::projDir = dir / "prog/";
    Oru::setFile = dir / "Settings/Lumaro.xml";
    WriteMarkedSettings(dir / "prog/FactoryDefaults/Lumaro.xml", 3);
    // Starts away from the mark 3 in the factory file, so the change to 3 can only mean that this
    // file was loaded.
    Oru::imgInd = 0;
    COruApp app;
    app.m_factoryWaitMs = 0;

    PageRig::Task rig;
    PageRig::Page<> p(rig);
    p.Open();
    // Created after the page is open, so log messages from building the page are not taken for the
    // start of the reset.
    CFactoryTap tap;
    // Posted, not called, so the reset runs while WaitFor handles messages and the tap is already
    // listening.
    p.page->PostMessage(LUMCFG_WM_FACTORY_DEFAULTS, 0, 0);
    ASSERT_TRUE(WaitFor([] { return Oru::imgInd == 3; })) << "the factory file loads";
    // Zero at the first log message fixes the order: the heads were forgotten before the defaults
    // went on, not merely by the time they had finished.
    EXPECT_EQ(tap.knownAtStart, 0);
    EXPECT_EQ(KnownSonars(), 0);
}

TEST_F(CfgPageNet, RebootRowsNeedTheSonarOnlineAndRebootItsBootloaderOrApplication)
{
    Head& head = AddHead(5, 2);
    PageRig::Task rig("Development = Yes");
    rig.task.NPings = 4;
    rig.task.SelectedId(1) = rig.task.ConfiguredId(1) = 5;
    // 2024 is neither of the gains the buttons set, 1450 and 2047, so an unwanted change offline
    // and the right change online both show.
    rig.task.m_ping.MainGain = 2024;
    PageRig::Page<> p(rig);
    p.Open();
    CLumCfg& page = *p.page;

    // Offline: only the message bar answers, whichever button.
    page.OnInfoMsg(ORUMSG_ONLINE, nullptr);
    for (auto& row : page.m_rebootBtns)
        for (CEBtn* b : row) {
            ASSERT_NE(b, nullptr);
            // The bar is emptied before each click, so the text read afterwards belongs to this
            // button and not to the one before.
            ClearBar();
            PageRig::Click(b);
            EXPECT_EQ(BarText(), "The Sonar must be Online for this function.") << b->m_text;
        }
    EXPECT_EQ(head.Ask("reboots"), "reboots 0 bootloader 0");
    EXPECT_EQ(rig.task.m_ping.MainGain, 2024);

    page.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    ASSERT_EQ(page.m_rebootBtns[0][0]->m_text, "Reboot 1 with Chirp");
    PageRig::Click(page.m_rebootBtns[0][0]);
    // The head's own counters tell the two kinds apart: the first button raises only the
    // bootloader count, the second only the other.
    ASSERT_TRUE(Kel4Net::WaitUntil([&] { return head.Ask("reboots") == "reboots 0 bootloader 1"; }));
    EXPECT_EQ(rig.task.m_ping.MainGain, 1450);
    // The head is silent for a while after restarting, so the second click waits until its link is
    // back.
    ASSERT_TRUE(Kel4Net::WaitForLinkUp(5)) << "back from its bootloader";
    PageRig::Click(page.m_rebootBtns[0][1]);
    ASSERT_TRUE(Kel4Net::WaitUntil([&] { return head.Ask("reboots") == "reboots 1 bootloader 1"; }));
    EXPECT_EQ(rig.task.m_ping.MainGain, 2047);
}

TEST_F(CfgPage, RebootCaptionsCarryTheSonarNumberOnlyWithSeveralSonars)
{
    // With no sonars the captions are those of a single one, but no row is shown. From two sonars
    // on, the captions are numbered and as many rows show as there are sonars.
    struct Case {
        int sonars;
        const char* first[2];
        int rowsShown;
    } cases[] = {
        {0, {"Reboot with Chirp", "Reboot no Chirp"}, 0},
        {1, {"Reboot with Chirp", "Reboot no Chirp"}, 1},
        {2, {"Reboot 1 with Chirp", "Reboot 1 no Chirp"}, 2},
        {4, {"Reboot 1 with Chirp", "Reboot 1 no Chirp"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sonars);
        PageRig::Task rig("Development = Yes");
        rig.task.NPings = c.sonars;
        PageRig::Page<> p(rig);
        p.Open();
        CLumCfg& page = *p.page;
        ASSERT_NE(page.m_rebootBtns[0][0], nullptr);
        EXPECT_EQ(page.m_rebootBtns[0][0]->m_text, c.first[0]);
        EXPECT_EQ(page.m_rebootBtns[0][1]->m_text, c.first[1]);
        for (int n = 1; n <= 4; ++n)
            for (CEBtn* b : page.m_rebootBtns[n - 1]) {
                EXPECT_EQ(PageRig::Shown(b), n <= c.rowsShown) << b->m_text;
                if (n > 1 && c.sonars >= 2) {
                    // "Reboot " is seven characters long, so the sonar's number starts at index 7.
                    // Hidden rows are checked too: with two sonars, rows 3 and 4 still carry their
                    // own numbers.
                    EXPECT_EQ(b->m_text.find(std::to_string(n)), 7u) << b->m_text;
                }
            }
    }
    // Without the development flag there is no development row at all.
    PageRig::Task plain;
    // Two sonars would give the numbered caption looked up below, so not finding it means the row
    // is absent and not just named differently.
    plain.task.NPings = 2;
    PageRig::Page<> p(plain);
    p.Open();
    EXPECT_EQ(p.page->m_rebootBtns[0][0], nullptr);
    EXPECT_EQ(p.Named("Reboot 1 with Chirp"), nullptr);
}
