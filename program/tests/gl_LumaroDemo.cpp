// Lumaro with "--demo" against two simulated heads on loopback: its page "User" is current, the program
// goes online by the replay tool's automatic start once both heads answered (nothing else broadcasts it),
// and in the five seconds after the page's sonar view draws at least 20 frames with a fan per head whose
// interior is a picture, not a flat fill; the heads' live scene changes both pictures a second later.
// Started again on the settings it saved, it places the heads on the nodes the load made, facing as before, also
// where those settings hold mounts turned a quarter turn by the demo of earlier builds.
// Offline and back twice, by the player bar's button, leave the heads, their fans and the engine's mode as they
// were, and the next start finds them so. A minute of it with alarm logging on logs each age alarm once a spell.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/workspace/Page.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/OruWnd.h"
#include "core/report/Console.h"
#include "data/TgtImg.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "platform/gui/Placement.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/SettingsStore.h"
#include "program/Lumaro.h"
#include "program/pages/LumCfg.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detectpanels/LumMDPanels.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "task/view/tests/FanProbe.h"
#include "tools/lumsim/LumSimClient.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// The sonar view, counting the frames it draws.
class CCountingTskWnd : public CTskWnd {
    ORU_DECLARE_DYNCREATE(CCountingTskWnd)
public:
    void Render() override
    {
        CTskWnd::Render();
        ++s_frames;
    }
    static int s_frames;
};
int CCountingTskWnd::s_frames = 0;
ORU_IMPLEMENT_DYNCREATE(CCountingTskWnd, CTskWnd)

namespace {

// The program with its sonar view counting frames.
class CDemoProduct : public CLumaro {
protected:
    const char* PlanViewClass() const override { return "CCountingTskWnd"; }
};

constexpr int kW = 900, kH = 600;

std::vector<std::string> HeadArgs(const char* id, const char* addr, const char* rate)
{
    return {"--id",    id,    "--addr",  addr,   "--type", "33", "--period", "50",   "--form", "lines",
            "--beams", "256", "--lines", "1450", "--rate", rate, "--scene",  "live", "--seed", "11"};
}

TEST(LumaroDemo, GoesOnlineWhenBothHeadsAnswerAndThePlanViewDrawsTwoFans)
{
    SKIP_WITHOUT_GL();
    CLumSimClient five(HeadArgs("5", "127.0.0.2", "10"), LUMSIM_FILE);
    CLumSimClient six(HeadArgs("6", "127.0.0.3", "5"), LUMSIM_FILE);
    ASSERT_TRUE(five.Ready() && six.Ready()) << "lumsim did not start";

    char tmpl[] = "/tmp/lumaro_demo_XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    Oru::dataDir = (dir / "data").string() + "/";
    static char a0[] = "Lumaro", a1[] = "--demo";
    static char* argv[] = {a0, a1, nullptr};
    Sys::SaveArgs(2, argv);

    progtest::KeepModestFrame();

    CDemoProduct app;
    ASSERT_TRUE(app.InitInstance());
    CPage* page = app.Wksp()->m_dsp.CurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), "User");
    auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    ASSERT_NE(view, nullptr);
    EXPECT_NE(page->GetWnd("UserView"), nullptr);

    // The replay tool and the logger exist, linked to the sonar task, and the plan view carries the
    // player bar whose Online control the reader's automatic start sets.
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
    auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_TRUE(reader && logger && lum);
    EXPECT_EQ(reader->m_task, lum);
    EXPECT_EQ(logger->m_task, lum);
    EXPECT_EQ(lum->m_link, &logger->m_curFile);
    EXPECT_EQ(lum->EcdCopyList, &logger->m_keepFiles);
    // Imaging detects: the task has its engine and hands it every image.
    CLumMD* md = CLumMD::Of(*lum);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(lum->m_dtEnable, 1);
    EXPECT_EQ(md->MD_Enable, 1) << "the demo runs the detection road";
    // The Advanced page's configuration page carries the engine's panel, whose mode combo names the demo's
    // mode: it is not one of the two the combo offers, and a combo without it would show an error.
    CPage* adv = app.Wksp()->m_dsp.GetPage("Advanced");
    ASSERT_NE(adv, nullptr);
    const CLumMDPanels* panels = CLumMDPanels::Of(*md);
    ASSERT_NE(panels, nullptr);
    ASSERT_NE(panels->m_trackingCat, nullptr) << "no detection panel";
    EXPECT_EQ(panels->m_trackingCat->wnd, adv->GetWnd("Task"));
    const CECombo* mode = nullptr;
    for (CECtrl* c : panels->m_trackingCat->ctrls)
        if (c->m_pVal == &md->MD_TrackingMode)
            mode = dynamic_cast<const CECombo*>(c);
    ASSERT_NE(mode, nullptr) << "no Tracking Mode combo";
    EXPECT_EQ(mode->GetSel(), "Movement Detection");
    const auto tipped = [&](const char* tip) {
        for (CECtrl* c : view->ctrls)
            if (c->m_tip == tip)
                return true;
        return false;
    };
    EXPECT_TRUE(tipped("Online/Offline") && tipped("Play/Pause") && tipped("Record"))
        << "no player bar on the plan view";
    EXPECT_EQ(reader->State(), kPlayerOffline) << "online before any head answered";

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    COruLoop loop(*io);
    int code = 0;
    const double give = Sys::MonotonicSeconds() + 20;
    while (!app.DemoOnline() && Sys::MonotonicSeconds() < give)
        loop.Pass(code);
    ASSERT_TRUE(app.DemoOnline()) << "the heads did not answer, or the reader did not go online by itself";
    EXPECT_EQ(Oru::oruOnline, 1);
    EXPECT_EQ(reader->m_online, 1);
    // The views keep drawing once online: twenty frames come, however slowly a loaded machine draws them.
    const int before = CCountingTskWnd::s_frames;
    const double end = Sys::MonotonicSeconds() + 60;
    while (CCountingTskWnd::s_frames - before < 20 && Sys::MonotonicSeconds() < end)
        loop.Pass(code);
    EXPECT_GE(CCountingTskWnd::s_frames - before, 20) << "frames drawn after going online";
    EXPECT_EQ(md->MD_ShowTgts, 5) << "the demo shows what the engine found";
    // The live scene's targets move: once the average has settled the engine finds them.
    const double settle = Sys::MonotonicSeconds() + 60;
    while (md->m_tgtList.empty() && Sys::MonotonicSeconds() < settle)
        loop.Pass(code);
    EXPECT_FALSE(md->m_tgtList.empty()) << "no moving target found in the live scene";

    CImage img;
    view->InitBuffer(nullptr, kW, kH);
    Gui::DoneCurrent();
    ASSERT_TRUE(img.Create(kW, kH, 32) && view->CaptureBuffer(img));
    auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_NE(task, nullptr);
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        EXPECT_NE(task->m_pings[slot].m_pCurImg, nullptr) << "no image reached the slot";
        EXPECT_GE(FanProbe::Levels(*view, img, slot, kW, kH).size(), 3u) << "the fan's interior is uniform";
    }
    EXPECT_LT(view->m_fans[0].x, view->m_fans[1].x) << "one fan per head, side by side";

    // A second later, once each slot holds a later ping, both fans show another picture: the scene
    // lives.
    double shown[2] = {0.0, 0.0};
    for (int slot : {0, 1})
        if (const CTgtImg* cur = task->m_pings[slot].m_pCurImg)
            shown[slot] = cur->m_tgtRec.m_tm;
    const auto later = [&] {
        for (int slot : {0, 1}) {
            const CTgtImg* cur = task->m_pings[slot].m_pCurImg;
            if (!cur || cur->m_tgtRec.m_tm == shown[slot])
                return false;
        }
        return true;
    };
    const double second = Sys::MonotonicSeconds() + 1, wait = Sys::MonotonicSeconds() + 30;
    while ((Sys::MonotonicSeconds() < second || !later()) && Sys::MonotonicSeconds() < wait)
        loop.Pass(code);
    ASSERT_TRUE(later()) << "no later ping reached both slots";
    CImage next;
    view->InitBuffer(nullptr, kW, kH);
    Gui::DoneCurrent();
    ASSERT_TRUE(next.Create(kW, kH, 32) && view->CaptureBuffer(next));
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        const std::vector<COLORREF> before = FanProbe::Points(*view, img, slot, kW, kH);
        const std::vector<COLORREF> after = FanProbe::Points(*view, next, slot, kW, kH);
        ASSERT_EQ(before.size(), after.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += before[i] != after[i];
        EXPECT_GE(changed, before.size() / 10) << "the fan's picture a second later is the same";
    }

    Gui::PostClose(app.Wksp());
    for (int i = 0; i < 400 && !loop.Pass(code); ++i) {}
    app.FreeWorkspace();
    Gui::ClearQuit();
    std::filesystem::remove_all(dir);
}

// The demo started again on the settings its first start saved, as `scripts/run --demo` does every time: the
// load rebuilds the vessel's nodes, and the demo places the heads on the nodes that are there now, facing
// up the screen as they did the first time.
// The fans' turns on the sonar view, worked out from the heads as they are now.
std::vector<double> FanTurns(CTskWnd& view)
{
    std::vector<double> turns;
    for (const int slot : {0, 1}) {
        view.CalcFan(slot);
        turns.push_back(view.m_fans[slot].rot);
    }
    return turns;
}

// The second start is on settings whose mounts an earlier demo turned a quarter turn, as it once saved them: the
// demo places its heads as at the first start all the same, their fans facing up the screen.
TEST(LumaroDemo, ASecondStartOnTheSavedSettingsPlacesTheHeadsAsTheFirstDid)
{
    SKIP_WITHOUT_GL();
    char tmpl[] = "/tmp/lumaro_demo_again_XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    Oru::dataDir = (dir / "data").string() + "/";
    progtest::SaveArgs({"Lumaro", "--demo"});
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    std::vector<double> firstFans;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        CDemoProduct app;
        ASSERT_TRUE(app.InitInstance());
        COruLoop loop(*io);
        // The task's polls put back what it saved of each head.
        progtest::LoopUntil(
            loop, [] { return false; }, 2.5);
        CVehicle* vessel = CVehicle::GetVehicle("Vessel");
        ASSERT_NE(vessel, nullptr);
        for (const int n : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "head " << n);
            CNode* mount = vessel->crp.FindChildContainingStr("Mount" + std::to_string(n));
            ASSERT_NE(mount, nullptr);
            CNode* xd = mount->FindChildContainingStr("XD:");
            ASSERT_NE(xd, nullptr);
            EXPECT_EQ(xd->name.rfind("XD:" + std::to_string(n + 4) + " ", 0), 0u) << xd->name;
            EXPECT_DOUBLE_EQ(mount->dHead, 0.0) << "the mount is turned";
            EXPECT_DOUBLE_EQ(mount->dHead + xd->dHead, 90.0) << "the fan does not face up the screen";
        }
        auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
        ASSERT_NE(view, nullptr);
        if (start == 1) {
            firstFans = FanTurns(*view);
            // As the demo of earlier builds left its mounts in the file it saved.
            for (const int n : {1, 2})
                vessel->crp.FindChildContainingStr("Mount" + std::to_string(n))->dHead = 90.0;
        } else {
            EXPECT_EQ(FanTurns(*view), firstFans) << "a fan points another way than at the first start";
        }
        progtest::Close(app, loop);
        ASSERT_TRUE(std::filesystem::is_regular_file(dir / "data/Settings/Lumaro.xml")) << "nothing was saved";
    }
    std::filesystem::remove_all(dir);
}

// The magenta the engine paints the flooded cells of its overlay with.
bool IsOverlay(int r, int g, int b)
{
    return r > 200 && b > 200 && g < 80;
}

// Where a demo head's fan lies: its mount's and transducer's headings and the mount's place.
struct HeadPose {
    double mount = 0.0, xd = 0.0;
    CV3 offset;
};

std::vector<HeadPose> DemoPoses()
{
    std::vector<HeadPose> poses;
    CVehicle* vessel = CVehicle::GetVehicle("Vessel");
    for (const int n : {1, 2}) {
        CNode* mount = vessel ? vessel->crp.FindChildContainingStr("Mount" + std::to_string(n)) : nullptr;
        CNode* xd = mount ? mount->FindChildContainingStr("XD:") : nullptr;
        if (mount && xd)
            poses.push_back({mount->dHead, xd->dHead, mount->offset});
    }
    return poses;
}

void ExpectSamePoses(const std::vector<HeadPose>& was, const std::vector<HeadPose>& now)
{
    ASSERT_EQ(was.size(), now.size());
    for (size_t i = 0; i < was.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "head " << i + 1);
        EXPECT_DOUBLE_EQ(now[i].mount, was[i].mount) << "the mount was turned";
        EXPECT_DOUBLE_EQ(now[i].xd, was[i].xd) << "the transducer was turned";
        EXPECT_DOUBLE_EQ(now[i].offset.x, was[i].offset.x);
        EXPECT_DOUBLE_EQ(now[i].offset.y, was[i].offset.y);
        EXPECT_DOUBLE_EQ(now[i].offset.z, was[i].offset.z);
    }
}

std::vector<std::string> LiveScene(const char*)
{
    return {"--scene", "live", "--seed", "11"};
}

// An operator's first start of the demo: a data folder of its own, a modest frame, then the demo's two heads
// on the live scene, and the real event loop's input.
struct FreshFolder {
    progtest::ScratchRun run;
    FreshFolder()
    {
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        progtest::KeepModestFrame();
    }
};
struct FreshDemo : FreshFolder {
    progtest::DemoHeads heads{&LiveScene, LUMSIM_FILE};
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
};

// What the operator sees of the engine's mode: the mode, detection on, the boxes over the moving regions, and
// the name on the Advanced page's combo.
void ExpectTheDemosMode(const CLumMD& md)
{
    EXPECT_EQ(md.MD_TrackingMode, CLumMD::kMovementDetection);
    EXPECT_EQ(md.MD_Enable, 1);
    EXPECT_EQ(md.MD_ShowTgts, CLumMD::kShowBoxesOverFlood);
    EXPECT_FALSE(md.ClickTrack()) << "the engine waits for a click";
    const CLumMDPanels* panels = CLumMDPanels::Of(md);
    ASSERT_NE(panels, nullptr);
    ASSERT_NE(panels->m_trackingCat, nullptr);
    const CECombo* mode = nullptr;
    for (CECtrl* c : panels->m_trackingCat->ctrls)
        if (c->m_pVal == &md.MD_TrackingMode)
            mode = dynamic_cast<const CECombo*>(c);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetSel(), "Movement Detection");
}

// Each change of the online state makes the Advanced page's configuration page again; neither the page nor the
// demo turns a head or changes the engine's mode on the way. The heads as the first start left them are those
// of the next start.
TEST(LumaroDemo, OfflineAndBackTwiceKeepTheHeadsTheFansAndTheModeAlsoAtTheNextStart)
{
    SKIP_WITHOUT_GL();
    constexpr double kWait = 120.0;
    FreshDemo demo;
    ASSERT_TRUE(demo.heads.Ready()) << "lumsim did not start";
    std::unique_ptr<CLoopIo>& io = demo.io;
    std::vector<HeadPose> first;
    std::vector<double> firstFans;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        CDemoProduct app;
        ASSERT_TRUE(app.InitInstance());
        COruLoop loop(*io);
        ASSERT_TRUE(progtest::LoopUntil(
            loop, [&] { return app.DemoOnline(); }, kWait))
            << "the heads did not answer";
        auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
        auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
        auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        ASSERT_TRUE(view && reader && lum);
        CLumMD* md = CLumMD::Of(*lum);
        ASSERT_NE(md, nullptr);
        // Going online took polls, at the first of which the saved heads were put back.
        int code = 0;

        const std::vector<HeadPose> poses = DemoPoses();
        ASSERT_EQ(poses.size(), 2u);
        for (const HeadPose& p : poses)
            EXPECT_DOUBLE_EQ(p.mount + p.xd, 90.0) << "the fan does not face up the screen";
        const std::vector<double> fans = FanTurns(*view);
        ExpectTheDemosMode(*md);
        if (start == 1) {
            first = poses;
            firstFans = fans;
            for (const HeadPose& p : poses)
                EXPECT_DOUBLE_EQ(p.mount, 0.0) << "the demo turned a mount";
        } else {
            SCOPED_TRACE("as the first start left them");
            ExpectSamePoses(first, poses);
            EXPECT_EQ(fans, firstFans);
            progtest::Close(app, loop);
            break;
        }

        CECtrl* online = nullptr;
        for (CECtrl* c : view->ctrls)
            if (c->m_tip == "Online/Offline")
                online = c;
        ASSERT_NE(online, nullptr);
        for (int click = 1; click <= 4; ++click) {
            const bool toOnline = click % 2 == 0;
            SCOPED_TRACE(toOnline ? "back online" : "offline");
            ASSERT_NO_FATAL_FAILURE(PageRig::Click(online));
            ASSERT_TRUE(progtest::LoopUntil(
                loop, [&] { return app.ShownOnline() == toOnline && (reader->m_online != 0) == toOnline; }, kWait))
                << "the click did not change the online state";
            // What the change posted runs too.
            for (int pass = 0; pass < 20; ++pass)
                loop.Pass(code);
            ExpectSamePoses(poses, DemoPoses());
            EXPECT_EQ(FanTurns(*view), fans) << "a fan turned";
            ExpectTheDemosMode(*md);
        }
        progtest::Close(app, loop);
    }
}

// An age alarm's line as the alarm log writes it: its code and its count, then its text.
struct LoggedAlarm {
    unsigned code = 0;
    int count = 0;
    std::string text;
};

// The alarm log after a minute of the demo: every data-age and sound-speed-age line is written once at the
// start of its spell (its count is one: a spell that went on would be counted up at each image or trigger),
// and none reads an age counted from time zero.
TEST(LumaroDemo, AMinuteOfTheDemoLogsEachAgeAlarmOncePerSpellWithNoAgeFromTimeZero)
{
    SKIP_WITHOUT_GL();
    constexpr double kWait = 120.0, kRun = 60.0;
    FreshDemo demo;
    ASSERT_TRUE(demo.heads.Ready()) << "lumsim did not start";
    {
        CDemoProduct app;
        ASSERT_TRUE(app.InitInstance());
        Oru::alarm->SetLog(1, "");
        const std::string log = Oru::alarm->GetLogFile();
        COruLoop loop(*demo.io);
        ASSERT_TRUE(progtest::LoopUntil(
            loop, [&] { return app.DemoOnline(); }, kWait))
            << "the heads did not answer";
        const double end = Sys::MonotonicSeconds() + kRun;
        progtest::LoopUntil(
            loop, [&] { return Sys::MonotonicSeconds() >= end; }, kRun + 10.0);
        progtest::Close(app, loop);

        std::ifstream in(log);
        ASSERT_TRUE(in) << "no alarm log at " << log;
        std::vector<LoggedAlarm> ages;
        for (std::string line; std::getline(in, line);) {
            // A line with a comma is written quoted.
            if (!line.empty() && line[0] == '"')
                line.erase(0, 1);
            LoggedAlarm a;
            const size_t text = line.find(") :");
            if (std::sscanf(line.c_str(), "%u.%d", &a.code, &a.count) < 2 || text == std::string::npos)
                continue;
            a.text = line.substr(text + 3);
            const bool portAge = (a.code >= 3010 && a.code <= 3018) || (a.code >= 3120 && a.code < 3140) ||
                                 (a.code >= 3200 && a.code < 3200 + 128);
            if (portAge || a.code == 6180)
                ages.push_back(a);
        }
        std::string said;
        for (const LoggedAlarm& a : ages)
            said += std::to_string(a.code) + "." + std::to_string(a.count) + " " + a.text + "\n";
        // Two heads' ports and one view: a handful of spells at most, not one line an image. The demo's heads
        // report no external sound speed, so the view says that, once.
        EXPECT_LE(ages.size(), 20u) << said;
        EXPECT_NE(said.find("6180.1 External SOS - Timeout: no sound speed received"), std::string::npos) << said;
        for (const LoggedAlarm& a : ages) {
            SCOPED_TRACE(a.text);
            EXPECT_EQ(a.count, 1) << "said again within its spell";
            for (const char* figure : {"Age = ", "Diff: "}) {
                const size_t at = a.text.find(figure);
                if (at != std::string::npos) {
                    EXPECT_LT(std::atof(a.text.c_str() + at + std::strlen(figure)), 1e6) << "an age from time zero";
                }
            }
        }
    }
}

// The online configuration page of the running program.
CLumCfg* CfgPage()
{
    for (COruWnd* wnd : COruWnd::s_wnds)
        if (auto* cfg = dynamic_cast<CLumCfg*>(wnd))
            return cfg;
    return nullptr;
}

// The equipment table on the demo's fresh folder: each head's row shows where its mount is and which way it
// faces, and a heading the operator types turns the mount; the next start places the heads as every start
// of the demo does, facing ahead.
TEST(LumaroDemo, TheEquipmentTableShowsTheHeadsAndATypedHeadingTurnsTheMountUntilTheNextStart)
{
    SKIP_WITHOUT_GL();
    constexpr double kWait = 120.0;
    constexpr double kTyped = 15.0;
    FreshDemo demo;
    ASSERT_TRUE(demo.heads.Ready()) << "lumsim did not start";
    std::unique_ptr<CLoopIo>& io = demo.io;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        CDemoProduct app;
        ASSERT_TRUE(app.InitInstance());
        COruLoop loop(*io);
        ASSERT_TRUE(progtest::LoopUntil(
            loop, [&] { return app.DemoOnline(); }, kWait))
            << "the heads did not answer";
        int code = 0;
        for (int pass = 0; pass < 20; ++pass)
            loop.Pass(code);
        CLumCfg* cfg = CfgPage();
        ASSERT_NE(cfg, nullptr);
        CVehicle* vessel = CVehicle::GetVehicle("Vessel");
        ASSERT_NE(vessel, nullptr);
        // Fwd, Stbd and Heading of each head: side by side 24 m apart, facing ahead.
        const char* const shown[2][3] = {{"0.00", "-12.00", "0"}, {"0.00", "12.00", "0"}};
        for (const int r : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "head " << r + 1);
            for (const int i : {1, 2, 3}) {
                CECtrl* cell = cfg->m_equipCell[r][i];
                ASSERT_NE(cell, nullptr);
                EXPECT_TRUE(PageRig::Shown(cell)) << "cell " << i;
                EXPECT_TRUE(cell->IsBound()) << "cell " << i << " is bound to nothing";
                EXPECT_EQ(cell->GetText(), shown[r][i - 1]) << "cell " << i;
            }
        }
        CNode* mount = vessel->crp.FindChildContainingStr("Mount2");
        ASSERT_NE(mount, nullptr);
        if (start == 2) {
            EXPECT_DOUBLE_EQ(mount->dHead, 0.0) << "the demo kept a heading typed at an earlier start";
        } else {
            CECtrl* heading = cfg->m_equipCell[1][3];
            heading->SetText("15");
            heading->Execute();
            EXPECT_DOUBLE_EQ(mount->dHead, kTyped) << "the typed heading did not reach the mount";
            EXPECT_EQ(heading->GetText(), "15");
        }
        progtest::Close(app, loop);
    }
}

// The detection's overlay texels of a head's current picture: the flooded cells' magenta.
size_t OverlayTexels(const CTgtImg* img)
{
    size_t n = 0;
    if (img && img->m_pTex)
        for (size_t i = 0; i < size_t(img->m_nBrgs) * img->m_nTexRows; ++i)
            n += IsOverlay(img->m_pTex[4 * i + 2], img->m_pTex[4 * i + 1], img->m_pTex[4 * i]);
    return n;
}

// Pixels of a picture in the overlay's magenta.
size_t OverlayPixels(const CImage& img)
{
    size_t n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const COLORREF c = img.GetPixel(x, y);
            n += IsOverlay(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    return n;
}

// Capture Screen, clicked on the player bar while the engine's boxes are over the moving regions: the still
// it writes shows them as the view does, the first capture of the run too (the capture's view is made then).
TEST(LumaroDemo, CaptureScreenKeepsTheDetectionOverlayTheViewShows)
{
    SKIP_WITHOUT_GL();
    constexpr double kWait = 120.0;
    FreshDemo demo;
    ASSERT_TRUE(demo.heads.Ready()) << "lumsim did not start";
    std::unique_ptr<CLoopIo>& io = demo.io;
    CDemoProduct app;
    ASSERT_TRUE(app.InitInstance());
    COruLoop loop(*io);
    ASSERT_TRUE(progtest::LoopUntil(
        loop, [&] { return app.DemoOnline(); }, kWait))
        << "the heads did not answer";
    auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_TRUE(view && reader && lum);
    // The capture size and format as a fresh start has them: the capture's view is not made before the click.
    reader->m_capFormat = "png";
    const auto overlaid = [&] {
        return OverlayTexels(lum->m_pings[0].m_pCurImg) + OverlayTexels(lum->m_pings[1].m_pCurImg);
    };
    ASSERT_TRUE(progtest::LoopUntil(
        loop, [&] { return overlaid() > 50; }, kWait))
        << "the engine drew no overlay";

    CECtrl* capture = nullptr;
    for (CECtrl* c : view->ctrls)
        if (c->m_tip == "Capture Screen")
            capture = c;
    ASSERT_NE(capture, nullptr);
    const size_t shown = overlaid();
    PageRig::ClearBar();
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(capture));
    ASSERT_TRUE(progtest::LoopUntil(
        loop, [] { return !PageRig::BarText().empty(); }, kWait))
        << "no capture";
    std::string still;
    for (const auto& e : std::filesystem::directory_iterator(Oru::imgDir))
        if (e.path().extension() == ".png")
            still = e.path().string();
    ASSERT_FALSE(still.empty()) << PageRig::BarText();
    CImage img;
    ASSERT_TRUE(img.Load(still));
    EXPECT_GT(OverlayPixels(img), shown / 20)
        << "the still lacks the overlay " << shown << " texels of the view showed";
    progtest::Close(app, loop);
}

} // namespace
