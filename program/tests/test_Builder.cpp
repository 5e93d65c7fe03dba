// The product's builder: the workspace a real start builds for each sonar mode, user level, network state
// and switch, read once its settings are loaded; online starts bring the sonar network up on loopback.
#include "program/Lumaro.h"

#include "app/application/tests/ProgramRun.h"
#include "app/base/SharedBitmaps.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/workspace/Page.h"
#include "app/workspace/Pane.h"
#include "app/workspace/Wksp.h"
#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/display/Dsp.h"
#include "core/display/MdlPos.h"
#include "core/report/Console.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "core/tests/MsgBoxInk.h"
#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Synth.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "program/pages/LumAdv.h"
#include "program/pages/LumCfg.h"
#include "program/status/LumHubStatWnd.h"
#include "program/status/LumStatWnd.h"
#include "program/tests/PageRig.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detectpanels/LumMDPanels.h"
#include "sequencer/pantilt/PanAndTilt.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/Task.h"
#include "tools/ptsim/PtSim.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

std::string ClassOf(const COruWnd* w)
{
    return w ? w->GetRuntimeClass()->m_lpszClassName : "";
}

// What one start built, read when its settings are loaded (the workspace is gone once it closes).
struct Built {
    std::string title, setFile, log;
    int online = 0;
    bool firstPage = false;
    double minRng = 0;
    std::string taskClass, taskOptions, seqOptions;
    bool detects = false, engineOn = false, loggerLinked = false, taskGetsLogFile = false;
    bool mru = false;
    Names pages;
    Names classes; // every window's class, in the order made
    std::string userView, userViewOptions;
    bool userViewHasPlayer = false;
    std::string bottomOptions, advTask;
    Names bottomTabs;
    std::string engControl;
    Names engTabs;
    bool engAdv = false;
    bool engAdvHasCfg = false;        // the engineering page's configuration page is set
    bool engAdvCfgIsAdvanced = false; // and is the one on "Advanced"
    Names scans, scansWithSimpleBar;
    bool syncAll = false;
    uint32_t syncFlags = 0;
    Names modelViewsInGroup;        // pages whose model view is in the application's display group
    Names sharedSettingsNames;      // settings names two saved windows share: the second would take the first's
    Names tabClasses;               // "tab = class" of the Advanced page's own tabs (the consoles left out)
    bool linksResolve = false;      // the links by option name reach the windows they name
    bool advDetectionPanel = false; // the Advanced page's configuration page has the engine's Tracking Mode combo
};

bool HasSimpleBar(const COruWnd* w)
{
    return std::any_of(w->ctrls.begin(), w->ctrls.end(), [](const CECtrl* c) { return c->m_text == "Play/Pause"; });
}

// The tab names of a tab pane, the consoles by what they are.
Names Tabs(const COruWnd* pane)
{
    Names out;
    const auto* tabs = dynamic_cast<const CPane*>(pane);
    if (!tabs)
        return out;
    for (COruPtr* pos = tabs->GetHeadPos(); pos;) {
        COruWnd* w = tabs->GetNext(pos);
        if (w == Oru::status)
            out.push_back("status console");
        else if (w == Oru::alarm)
            out.push_back("alarm console");
        else if (w == Oru::csl)
            out.push_back("console");
        else
            out.push_back(w->m_name);
    }
    return out;
}

bool InGroup(const COruApp& app, const COruWnd* w)
{
    const auto* dsp = dynamic_cast<const CDsp*>(w);
    if (!dsp)
        return false;
    for (COruPtr* pos = app.m_dspGrp.GetHeadPos(); pos;)
        if (app.m_dspGrp.GetNext(pos)->m_dsp == dsp)
            return true;
    return false;
}

COruWnd* WndOfClass(const char* cls)
{
    for (COruWnd* w : COruWnd::s_wnds)
        if (ClassOf(w) == cls)
            return w;
    return nullptr;
}

// The program as started, noting what its builder made once the settings are read.
class CProbe : public CLumaro {
public:
    // The settings file as the builder chose it: from level 2 the start loads and saves its engineering
    // variant instead.
    void BuildWorkspace(CWksp* wksp) override
    {
        CLumaro::BuildWorkspace(wksp);
        m_built.title = Oru::appTitle;
        m_built.setFile = Oru::setFile;
    }
    void PostLoadSettings(CWksp& wksp) override
    {
        Read(wksp);
        if (m_atLoad)
            m_atLoad();
        CLumaro::PostLoadSettings(wksp);
        if (m_afterLoad)
            m_afterLoad(*this, wksp);
    }
    Built m_built;
    std::function<void()> m_atLoad; // what the operator does before the start closes
    // What the operator does once the program's own start-up work is done too.
    std::function<void(CProbe&, CWksp&)> m_afterLoad;

private:
    void Read(CWksp& wksp)
    {
        Built& b = m_built;
        b.log = Oru::userLog;
        b.online = Oru::oruOnline;
        b.firstPage = wksp.firstPage != 0;
        b.minRng = CTask::s_minRng;
        Names saved;
        for (COruWnd* w : COruWnd::s_wnds) {
            b.classes.push_back(ClassOf(w));
            if (w->m_noSave)
                continue;
            if (std::count(saved.begin(), saved.end(), w->SettingsName()) == 1)
                b.sharedSettingsNames.push_back(w->SettingsName());
            saved.push_back(w->SettingsName());
        }
        COruWnd* task = COruWnd::GetWnd("Lumaro");
        b.taskClass = ClassOf(task);
        b.taskOptions = task ? task->m_options : "";
        if (auto* lum = dynamic_cast<CTskLumaro*>(task)) {
            b.detects = lum->m_dtEnable != 0;
            b.engineOn = lum->Tracking().clickTrack;
            auto* logger = dynamic_cast<CToLogger*>(WndOfClass("CToLogger"));
            b.loggerLinked = logger && logger->m_task == lum;
            b.taskGetsLogFile = logger && lum->m_link == &logger->m_curFile;
        }
        if (COruWnd* seq = WndOfClass("CKel4Seq"))
            b.seqOptions = seq->m_options;
        if (CVehicle* v = CVehicle::GetVehicle("Vessel"))
            b.mru = v->crp.FindChildWithName("MRU") != nullptr;
        for (COruPtr* pos = wksp.m_dsp.GetHeadPos(); pos;)
            b.pages.push_back(wksp.m_dsp.GetNext(pos)->Name());
        if (CPage* user = wksp.m_dsp.GetPage("User")) {
            COruWnd* view = user->GetWnd("Plan View");
            if (!view)
                view = user->GetWnd("Model View");
            b.userView = ClassOf(view);
            b.userViewOptions = view ? view->m_options : "";
            b.userViewHasPlayer = view && !view->ctrls.empty();
            if (InGroup(*this, view))
                b.modelViewsInGroup.push_back("User");
        }
        if (CPage* adv = wksp.m_dsp.GetPage("Advanced")) {
            COruWnd* bottom = adv->GetWnd("Bottom");
            b.bottomOptions = bottom ? bottom->m_options : "";
            b.bottomTabs = Tabs(bottom);
            if (const auto* tabs = dynamic_cast<const CPane*>(bottom))
                for (COruPtr* pos = tabs->GetHeadPos(); pos;) {
                    COruWnd* w = tabs->GetNext(pos);
                    if (w != Oru::status && w != Oru::alarm && w != Oru::csl)
                        b.tabClasses.push_back(w->m_name + " = " + ClassOf(w));
                }
            auto* lum = dynamic_cast<CTskLumaro*>(task);
            const auto* sonars = dynamic_cast<const CLumStatWnd*>(adv->GetWnd("Sonars"));
            const auto* hubs = dynamic_cast<const CLumHubStatWnd*>(adv->GetWnd("Hubs"));
            const auto* serial = dynamic_cast<const CSComm*>(adv->GetWnd("Serial Setup"));
            b.linksResolve = lum && sonars && hubs && serial && sonars->m_task == lum &&
                             hubs->m_serComm == COruWnd::GetWnd("Hub Setup") &&
                             serial->m_sonarPortsWnd == adv->GetWnd("Sonar Ports") && lum->SComm == serial;
            b.advTask = ClassOf(adv->GetWnd("Task"));
            const CLumMD* md = lum ? CLumMD::Of(*lum) : nullptr;
            if (COruWnd* page = adv->GetWnd("Task"); page && md)
                for (const CCtrlCat* cat : page->m_cats)
                    for (const CECtrl* c : cat->ctrls)
                        b.advDetectionPanel = b.advDetectionPanel || c->m_pVal == &md->MD_TrackingMode;
        }
        if (CPage* eng = wksp.m_dsp.GetPage("Engineering")) {
            COruWnd* control = eng->GetWnd("Control");
            b.engControl = ClassOf(control);
            if (InGroup(*this, control))
                b.modelViewsInGroup.push_back("Engineering");
            b.engTabs = Tabs(eng->GetWnd("BottomE"));
            if (auto* lumAdv = dynamic_cast<CLumAdv*>(eng->GetWnd("Task"))) {
                b.engAdv = true;
                b.engAdvHasCfg = lumAdv->Cfg() != nullptr;
                CPage* adv = wksp.m_dsp.GetPage("Advanced");
                b.engAdvCfgIsAdvanced = adv && lumAdv->Cfg() == dynamic_cast<CLumCfg*>(adv->GetWnd("Task"));
            }
        }
        if (CPage* scan = wksp.m_dsp.GetPage("Eng")) {
            for (const char* name : {"Scan", "Scan 1", "Scan 2"})
                if (COruWnd* w = scan->GetWnd(name)) {
                    b.scans.push_back(name);
                    if (HasSimpleBar(w))
                        b.scansWithSimpleBar.push_back(name);
                }
        }
        if (CMdlPos* sync = CMdlPos::GetMdlPos("Sync All")) {
            b.syncAll = true;
            b.syncFlags = sync->m_flags;
        }
    }
};

// Starts the program in the mode with the arguments in the scratch folder, lets the operator act once its
// settings are read, closes it (saving them) and returns what it built.
Built StartIn(const progtest::ScratchRun& scratch, int mode, const Names& args, int maxLevel = -1,
              std::function<void()> atLoad = {}, std::function<void(CProbe&, CWksp&)> afterLoad = {})
{
    if (maxLevel >= 0) {
        fs::create_directories(scratch.Dir() / "machine");
        std::ofstream(scratch.Dir() / "machine/Lumaro.ini") << "[Data]\r\nMax Level=" << maxLevel << "\r\n";
    }
    CSettingsStore(CSettingsStore::Scope::User, "Lumaro").SetInt("Options", "Mode", mode);
    std::vector<std::string> words = {"Lumaro"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The data folder is the process's, read at its start: each start gets its own.
    const std::string savedData = Oru::dataDir;
    Oru::dataDir = (scratch.Dir() / "data/").string();
    CProbe app;
    app.m_atLoad = std::move(atLoad);
    app.m_afterLoad = std::move(afterLoad);
    app.CloseAfter(0);
    // An earlier start in this process left its quit message and closing flag.
    Gui::ClearQuit();
    Oru::oruClosing = 0;
    Oru::userLog.clear();
    EXPECT_EQ(COruApp::Main(int(words.size()), argv.data()), 0);
    Built b = app.m_built;
    // Keep the part under the data folder.
    if (b.setFile.rfind(Oru::dataDir, 0) == 0)
        b.setFile = b.setFile.substr(Oru::dataDir.size());
    Oru::dataDir = savedData;
    Oru::oruMode = OruMode::kImaging;
    return b;
}

// A start of its own, in a fresh scratch folder.
Built Start(int mode, const Names& args, int maxLevel = -1)
{
    progtest::ScratchRun scratch;
    return StartIn(scratch, mode, args, maxLevel);
}

bool Ends(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool Has(const std::string& s, const std::string& part)
{
    return s.find(part) != std::string::npos;
}

int Count(const Names& names, const std::string& name)
{
    return int(std::count(names.begin(), names.end(), name));
}

const Names kOnlineTabsEng = {"Sonars",       "Sonar Ports", "Hubs",           "Hub Setup",
                              "Serial Setup", "Sensors",     "status console", "alarm console"};

TEST(Builder, WorkspacePerModeLevelNetworkAndSwitches)
{
    struct Case {
        const char* name;
        int mode;
        Names args;
        std::function<void(const Built&)> check;
    };
    const Case cases[] = {
        {"imaging, level 2, online",
         0,
         {"/el2", "/online"},
         [](const Built& b) {
             EXPECT_EQ(b.online, 1) << "the sonar network did not start";
             EXPECT_EQ(b.title, "Lumaro Imaging Sonar");
             EXPECT_EQ(b.setFile, "Settings/Lumaro.xml");
             EXPECT_TRUE(Ends(b.taskOptions, ", MD = LumMD, SComm = Serial Setup")) << b.taskOptions;
             EXPECT_EQ(b.userViewOptions.rfind("Name = Plan View, Task = Lumaro, DwData = 1, LDisplay = 7032, "
                                               "RDisplay = 17033",
                                               0),
                       0u)
                 << b.userViewOptions;
             EXPECT_TRUE(b.userViewHasPlayer);
             EXPECT_EQ(b.bottomOptions, "Fixed = 325");
             EXPECT_EQ(b.bottomTabs, kOnlineTabsEng);
             EXPECT_EQ(b.tabClasses, (Names{"Sonars = CLumStatWnd", "Sonar Ports = CSonarComm", "Hubs = CLumHubStatWnd",
                                            "Hub Setup = CSerComm", "Serial Setup = CSComm", "Sensors = CSnsrGrid"}));
             EXPECT_TRUE(b.linksResolve) << "Task = Lumaro, SerComm = Hub Setup, SonarPorts = Sonar Ports, SComm";
             EXPECT_EQ(b.advTask, "CLumCfg");
             EXPECT_EQ(Count(b.pages, "Engineering"), 0);
             EXPECT_TRUE(b.detects);
             EXPECT_TRUE(b.engineOn);
             EXPECT_TRUE(b.loggerLinked);
             EXPECT_TRUE(b.taskGetsLogFile);
             EXPECT_TRUE(Has(b.seqOptions, "Task = Lumaro")) << b.seqOptions;
             EXPECT_DOUBLE_EQ(b.minRng, 1.0);
         }},
        {"profiling, level 3, online",
         1,
         {"/el3", "/online"},
         [](const Built& b) {
             EXPECT_EQ(b.online, 1) << "the sonar network did not start";
             EXPECT_EQ(b.title, "Lumaro Profiling Sonar");
             EXPECT_EQ(b.setFile, "Settings/LumaroProfiler.xml");
             EXPECT_FALSE(Has(b.taskOptions, "MD = LumMD")) << b.taskOptions;
             EXPECT_TRUE(Has(b.taskOptions, "Development = Yes")) << b.taskOptions;
             EXPECT_TRUE(Ends(b.taskOptions, ", Advanced = Yes")) << b.taskOptions;
             EXPECT_TRUE(b.mru);
             ASSERT_EQ(Count(b.pages, "Engineering"), 1);
             EXPECT_EQ(b.engControl, "CTskWnd");
             EXPECT_EQ(b.engTabs, (Names{"Sonars", "Hubs", "Sensors", "status console", "alarm console", "console"}));
             ASSERT_TRUE(b.engAdv);
             EXPECT_TRUE(b.engAdvHasCfg);
             EXPECT_TRUE(b.engAdvCfgIsAdvanced);
             EXPECT_FALSE(b.detects);
             EXPECT_FALSE(b.engineOn);
             EXPECT_DOUBLE_EQ(b.minRng, 1.5);
         }},
        {"Q51, level 4, online, /vosk",
         2,
         {"/el4", "/online", "/vosk"},
         [](const Built& b) {
             EXPECT_EQ(b.online, 1) << "the sonar network did not start";
             EXPECT_EQ(b.taskClass, "CTskLumVol");
             EXPECT_FALSE(Has(b.taskOptions, "Reader")) << b.taskOptions;
             EXPECT_FALSE(Has(b.taskOptions, "AutoConnect")) << b.taskOptions;
             EXPECT_FALSE(b.loggerLinked);
             EXPECT_EQ(Count(b.classes, "CVoskCtrls"), 0);
             EXPECT_FALSE(Has(b.userViewOptions, "Handheld")) << b.userViewOptions;
             EXPECT_FALSE(b.firstPage);
             ASSERT_TRUE(b.syncAll);
             EXPECT_EQ(b.syncFlags & (CMdlPos::CTRL_PAN | CMdlPos::CTRL_ALIGN | CMdlPos::CTRL_ZOOM),
                       CMdlPos::CTRL_ALIGN);
             EXPECT_EQ(b.userView, "CDspMdl");
             EXPECT_EQ(b.engControl, "CDspMdl");
             EXPECT_EQ(b.modelViewsInGroup, (Names{"User", "Engineering"}));
             EXPECT_TRUE(Has(b.userViewOptions, "MdlPos = Sync All")) << b.userViewOptions;
             EXPECT_EQ(b.scans, (Names{"Scan"}));
             EXPECT_EQ(b.scansWithSimpleBar, (Names{"Scan"}));
             EXPECT_EQ(Count(b.classes, "CLumPT"), 1);
         }},
        {"imaging, level 1, offline",
         0,
         {"/el1", "/offline"},
         [](const Built& b) {
             EXPECT_EQ(b.bottomOptions, "Fixed = 153");
             EXPECT_EQ(b.bottomTabs, (Names{"Sensors"}));
             EXPECT_EQ(b.advTask, "CLumOffline");
             EXPECT_EQ(b.seqOptions, "");
             EXPECT_FALSE(Has(b.taskOptions, "SComm")) << b.taskOptions;
         }},
        {"imaging, level 5, offline",
         0,
         {"/el5", "/offline"},
         [](const Built& b) {
             EXPECT_EQ(b.bottomTabs, (Names{"Sensors", "status console", "alarm console"}));
             ASSERT_EQ(Count(b.pages, "Engineering"), 1);
             ASSERT_TRUE(b.engAdv);
             EXPECT_FALSE(b.engAdvHasCfg);
             EXPECT_EQ(b.engTabs, (Names{"Sensors", "status console", "alarm console", "console"}));
             EXPECT_EQ(b.scans, (Names{"Scan 1", "Scan 2"}));
             EXPECT_EQ(b.scansWithSimpleBar, (Names{"Scan 1"}));
         }},
        {"mode 7, level 0, offline",
         7,
         {"/el0", "/offline"},
         [](const Built& b) {
             EXPECT_EQ(b.title, "Lumaro");
             EXPECT_EQ(b.setFile, "Settings/Lumaro.xml");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = Start(c.mode, c.args);
        c.check(b);
        EXPECT_EQ(b.sharedSettingsNames, Names{}) << "each window saves its settings under a name of its own";
    }
}

// The engine's standard panel is on the Advanced page's configuration page wherever the task has its engine:
// online as offline, at the lowest and highest level. The profiling task has no engine and so no panel.
TEST(Builder, TheDetectionPanelIsOnTheAdvancedPageOnlineAndOffline)
{
    struct Case {
        const char* name;
        int mode;
        Names args;
        const char* page;
        bool panel;
    };
    const Case cases[] = {
        {"imaging, level 0, online", 0, {"/el0", "/online"}, "CLumCfg", true},
        {"imaging, level 1, online", 0, {"/el1", "/online"}, "CLumCfg", true},
        {"imaging, level 1, offline", 0, {"/el1", "/offline"}, "CLumOffline", true},
        {"imaging, level 5, online", 0, {"/el5", "/online"}, "CLumCfg", true},
        {"profiling, level 1, online", 1, {"/el1", "/online"}, "CLumCfg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Built b = Start(c.mode, c.args);
        EXPECT_EQ(b.advTask, c.page);
        EXPECT_EQ(b.advDetectionPanel, c.panel);
    }
}

// What a page shows of one online state: the shown configuration page and tabs, the tab pane's height, the
// links of the online tabs, the engineering page's tabs and its configuration page.
struct ShownState {
    COruWnd* task = nullptr;
    Names tabs;
    int bottomHeight = 0;
    bool linksResolve = false;
    bool detectionPanel = false;
    bool serialInputRows = false; // the online page's rows that choose the serial inputs
    bool enginesPanel = false;    // the detect engine keeps the shown page's panel as its standard one
    Names engTabs;
    bool engCfgIsAdvanced = false;
};

Names ShownTabs(COruWnd* pane)
{
    Names out;
    const auto* p = dynamic_cast<const CPane*>(pane);
    if (!p)
        return out;
    for (COruPtr* pos = p->GetHeadPos(); pos;)
        if (COruWnd* w = p->GetNext(pos); CPane::IsShown(w))
            out.push_back(w == Oru::status  ? "status console"
                          : w == Oru::alarm ? "alarm console"
                          : w == Oru::csl   ? "console"
                                            : w->m_name);
    return out;
}

ShownState Shown(CWksp& wksp)
{
    ShownState s;
    CPage* adv = wksp.m_dsp.GetPage("Advanced");
    if (!adv)
        return s;
    if (auto* half = dynamic_cast<CPane*>(adv->Root()))
        for (COruPtr* pos = half->GetHeadPos(); pos;)
            if (COruWnd* w = half->GetNext(pos); w->m_name == "Task" && CPane::IsShown(w))
                s.task = w;
    COruWnd* bottom = adv->GetWnd("Bottom");
    s.tabs = ShownTabs(bottom);
    s.bottomHeight = bottom ? bottom->m_fixedSize : 0;
    auto* lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    const auto* sonars = dynamic_cast<const CLumStatWnd*>(adv->GetWnd("Sonars"));
    const auto* serial = dynamic_cast<const CSComm*>(adv->GetWnd("Serial Setup"));
    s.linksResolve = lum && sonars && serial && sonars->m_task == lum &&
                     serial->m_sonarPortsWnd == adv->GetWnd("Sonar Ports") && lum->SComm == serial;
    const CLumMD* md = lum ? CLumMD::Of(*lum) : nullptr;
    s.enginesPanel = md && s.task && CLumMDPanels::Of(*md) && CLumMDPanels::Of(*md)->m_pStdWnd == s.task;
    if (s.task && md)
        for (const CCtrlCat* cat : s.task->m_cats)
            for (const CECtrl* c : cat->ctrls)
                s.detectionPanel = s.detectionPanel || c->m_pVal == &md->MD_TrackingMode;
    if (auto* cfg = dynamic_cast<CLumCfg*>(s.task))
        for (const CCtrlCat* cat : cfg->m_cats)
            for (const CECtrl* c : cat->ctrls)
                s.serialInputRows = s.serialInputRows || c->m_pVal == &cfg->m_addSerial;
    if (CPage* eng = wksp.m_dsp.GetPage("Engineering")) {
        s.engTabs = ShownTabs(eng->GetWnd("BottomE"));
        if (auto* lumAdv = dynamic_cast<CLumAdv*>(eng->GetWnd("Task")))
            s.engCfgIsAdvanced = lumAdv->Cfg() && lumAdv->Cfg() == dynamic_cast<CLumCfg*>(s.task);
    }
    return s;
}

// The Advanced page is the one a start in the online state would build, at every change of that state, both
// ways: the online configuration page with the ports' tabs, or the offline page with the engine's panel and no
// ports, the detect engine's panel on the page shown. What the operator set stays from one change to the next,
// and the settings file keeps the online page's settings. Before, the page built at start stayed whatever the
// state.
TEST(Builder, TheAdvancedPageFollowsTheOnlineStateAndKeepsTheOperatorsSettings)
{
    struct Case {
        const char* name;
        Names args;
        bool startsOnline;
        Names offlineTabs;
        int offlineHeight, onlineHeight;
        Names engOffline, engOnline; // empty: no engineering page
    };
    const Case cases[] = {
        {"level 0, started offline", {"/el0", "/offline"}, false, {"Sensors"}, 153, 300, {}, {}},
        {"level 0, started online", {"/el0", "/online"}, true, {"Sensors"}, 153, 300, {}, {}},
        {"level 3, started offline",
         {"/el3", "/offline"},
         false,
         {"Sensors", "status console", "alarm console"},
         325,
         325,
         {"Sensors", "status console", "alarm console", "console"},
         {"Sonars", "Hubs", "Sensors", "status console", "alarm console", "console"}},
        {"level 2, started online",
         {"/el2", "/online"},
         true,
         {"Sensors", "status console", "alarm console"},
         325,
         325,
         {},
         {}},
    };
    const Names onlineTabsLow = {"Sonars", "Sonar Ports", "Hubs", "Hub Setup", "Serial Setup", "Sensors"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progtest::ScratchRun scratch;
        const Names onlineTabs = c.offlineHeight == 153 ? onlineTabsLow : kOnlineTabsEng;
        std::string saveFile;
        StartIn(scratch, 0, c.args, -1, {}, [&](CProbe& app, CWksp& wksp) {
            saveFile = Oru::setFile;
            auto go = [&](bool online) {
                COruWnd::InfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(online ? 1 : 0));
                for (int i = 0; i < 1000 && app.ShownOnline() != online; ++i)
                    Gui::App::PumpEvents(20);
                ASSERT_EQ(app.ShownOnline(), online) << "the change of state never reached the pages";
            };
            auto checkOffline = [&](const ShownState& s) {
                EXPECT_EQ(ClassOf(s.task), "CLumOffline");
                EXPECT_EQ(s.tabs, c.offlineTabs);
                EXPECT_EQ(s.bottomHeight, c.offlineHeight);
                EXPECT_TRUE(s.detectionPanel);
                EXPECT_TRUE(s.enginesPanel);
                EXPECT_EQ(s.engTabs, c.engOffline);
            };
            auto checkOnline = [&](const ShownState& s) {
                EXPECT_EQ(ClassOf(s.task), "CLumCfg");
                EXPECT_EQ(s.tabs, onlineTabs);
                EXPECT_EQ(s.bottomHeight, c.onlineHeight);
                EXPECT_TRUE(s.linksResolve) << "the ports' tabs reach the task and each other";
                EXPECT_TRUE(s.serialInputRows);
                EXPECT_TRUE(s.detectionPanel);
                EXPECT_TRUE(s.enginesPanel);
                EXPECT_EQ(s.engTabs, c.engOnline);
                EXPECT_EQ(s.engCfgIsAdvanced, !c.engOnline.empty());
            };
            // The operator wants the hub and PC serial inputs, whose tabs the online page shows then.
            auto chooseInputs = [](COruWnd* page) {
                auto* cfg = dynamic_cast<CLumCfg*>(page);
                ASSERT_NE(cfg, nullptr);
                cfg->m_addHub = cfg->m_addSerial = 1;
                cfg->OnSerialInputs();
            };
            auto check = [&](bool online) { return online ? checkOnline(Shown(wksp)) : checkOffline(Shown(wksp)); };
            // What the operator set on the online page stays with it through the changes, which make the page
            // again.
            auto setOnline = [&] {
                chooseInputs(Shown(wksp).task);
                if (auto* cfg = dynamic_cast<CLumCfg*>(Shown(wksp).task))
                    cfg->m_newAddr[3] = 77;
            };
            if (c.startsOnline)
                setOnline();
            check(c.startsOnline);
            go(!c.startsOnline);
            if (!c.startsOnline)
                setOnline();
            check(!c.startsOnline);
            go(c.startsOnline);
            check(c.startsOnline);
            go(!c.startsOnline);
            check(!c.startsOnline);
            auto* cfg = dynamic_cast<CLumCfg*>(Shown(wksp).task);
            if (c.startsOnline) {
                go(true);
                check(true);
                cfg = dynamic_cast<CLumCfg*>(Shown(wksp).task);
            }
            ASSERT_NE(cfg, nullptr);
            EXPECT_EQ(cfg->m_newAddr[3], 77);
            EXPECT_EQ(cfg->m_addSerial, 1);
            // The start closes offline: the file still gets the online page's settings.
            go(false);
        });
        // One "Task" in the file, the online page's.
        CESet file(0);
        ASSERT_TRUE(file.Load(saveFile)) << saveFile;
        CESetCol* col = file.GetCol("OruWnds");
        ASSERT_NE(col, nullptr);
        int tasks = 0;
        std::string addr, serial;
        for (COruPtr* pos = col->GetHeadPos(); pos;)
            if (CESetObj* obj = col->GetNext(pos); obj->name == "Task") {
                ++tasks;
                obj->GetItm("IpAddr3", addr);
                obj->GetItm("AddSerial", serial);
            }
        EXPECT_EQ(tasks, 1);
        EXPECT_EQ(addr, "77");
        EXPECT_EQ(serial, "1");
    }
}

// Runs a job at the first trigger, when the frame and its current page have their windows.
class CFirstTrigger : public COruWnd {
public:
    explicit CFirstTrigger(std::function<void()> job) : m_job(std::move(job)) { s_trigRx.AddTail(this); }
    ~CFirstTrigger() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        if (auto job = std::exchange(m_job, nullptr))
            job();
    }
    std::function<void()> m_job;
};

// Whether the window is on screen with room to show anything.
bool OnScreen(CWnd* w)
{
    if (!w || !w->GetSafeHwnd() || !w->IsWindowVisible())
        return false;
    CRect r;
    w->GetClientRect(&r);
    return r.Width() > 0 && r.Height() > 0;
}

// A change of state while the operator has the Advanced page open remakes it there and then: the shown
// configuration page and tab on screen, and no other configuration page beside it.
TEST(Builder, AChangeOfStateRemakesTheOpenAdvancedPage)
{
    // Level 0's tab pane is lower offline than online: the view above takes the difference, and the pane
    // still reaches the foot of the page, nothing left unpainted below it.
    for (const auto& [level, startsOnline] :
         {std::pair{"/el2", false}, std::pair{"/el2", true}, std::pair{"/el0", false}, std::pair{"/el0", true}}) {
        SCOPED_TRACE(std::string(level) + (startsOnline ? ", started online" : ", started offline"));
        progtest::ScratchRun scratch;
        std::unique_ptr<CFirstTrigger> first;
        bool ran = false;
        StartIn(scratch, 0, {level, startsOnline ? "/online" : "/offline"}, -1, {}, [&](CProbe& app, CWksp& wksp) {
            first = std::make_unique<CFirstTrigger>([&app, &wksp, &ran, startsOnline] {
                CPage* adv = wksp.m_dsp.SelectPage("Advanced");
                ASSERT_TRUE(adv && adv->Root() && adv->Root()->GetSafeHwnd());
                const ShownState before = Shown(wksp);
                ASSERT_TRUE(OnScreen(before.task));
                const std::string beforeClass = ClassOf(before.task); // the page itself is made again
                for (const bool online : {!startsOnline, startsOnline}) {
                    app.ShowOnlineState(online);
                    ASSERT_EQ(wksp.m_dsp.CurrentPage(), adv);
                    const ShownState s = Shown(wksp);
                    EXPECT_EQ(ClassOf(s.task), online ? "CLumCfg" : "CLumOffline");
                    EXPECT_TRUE(OnScreen(s.task)) << "the page of the state shown is not on screen";
                    auto* root = dynamic_cast<CPane*>(adv->Root());
                    ASSERT_NE(root, nullptr);
                    for (COruPtr* pos = root->GetHeadPos(); pos;) {
                        COruWnd* w = root->GetNext(pos);
                        if (w->m_name == "Task" && w != s.task) {
                            EXPECT_FALSE(OnScreen(w)) << ClassOf(w) << " of the other state is on screen";
                        }
                    }
                    auto* tabs = dynamic_cast<CPnTab*>(adv->GetWnd("Bottom"));
                    ASSERT_TRUE(tabs && tabs->m_sel);
                    EXPECT_TRUE(CPane::IsShown(tabs->GetAt(tabs->m_sel)));
                    EXPECT_TRUE(OnScreen(tabs->GetAt(tabs->m_sel)));
                    CRect pane, left;
                    tabs->GetWindowRect(&pane);
                    ASSERT_NE(tabs->GetParent(), nullptr);
                    tabs->GetParent()->GetWindowRect(&left);
                    EXPECT_EQ(pane.Height(), tabs->m_fixedSize);
                    EXPECT_EQ(pane.bottom, left.bottom) << "the tab pane ends above the foot of the page";
                }
                EXPECT_EQ(ClassOf(Shown(wksp).task), beforeClass);
                ran = true;
            });
        });
        EXPECT_TRUE(ran);
        first.reset();
    }
}

TEST(Builder, SwitchesAreWholeArgumentsAndDevNeedsTheLevelTheMachineAllows)
{
    struct Case {
        const char* name;
        Names args;
        int maxLevel;
        std::function<void(const Built&)> check;
    };
    const Case cases[] = {
        {"/vosk in imaging mode",
         {"/el0", "/offline", "/vosk"},
         -1,
         [](const Built& b) {
             EXPECT_TRUE(Has(b.userViewOptions, "Handheld = Yes")) << b.userViewOptions;
             EXPECT_TRUE(Has(b.taskOptions, "AutoConnect = Yes")) << b.taskOptions;
             EXPECT_EQ(Count(b.classes, "CVoskCtrls"), 2) << "VoskCtrls and VoskCtrlsAdv";
             EXPECT_TRUE(b.firstPage);
         }},
        {"a replay path holding /dev/",
         {"/el0", "/offline", "/data/dev/run.ecd"},
         -1,
         [](const Built& b) {
             EXPECT_EQ(b.log, "/data/dev/run.ecd");
             EXPECT_FALSE(Has(b.taskOptions, "Development")) << b.taskOptions;
         }},
        {"/dev where the machine allows level 3",
         {"/el0", "/offline", "/dev"},
         3,
         [](const Built& b) { EXPECT_TRUE(Has(b.taskOptions, "Development = Yes")) << b.taskOptions; }},
        {"/dev refused below level 3",
         {"/el0", "/offline", "/dev"},
         2,
         [](const Built& b) { EXPECT_FALSE(Has(b.taskOptions, "Development")) << b.taskOptions; }},
        {"a switch inside another argument",
         {"/el0", "/offline", "/devices"},
         -1,
         [](const Built& b) { EXPECT_FALSE(Has(b.taskOptions, "Development")) << b.taskOptions; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Start(0, c.args, c.maxLevel));
    }
}

// A second start on the file the first one saved, in every mode at the lowest and highest user level, online and
// offline: each closes cleanly, and every window the first start saved gets its own settings back (the
// engineering page repeats the Advanced page's "Task", status tabs and panes; the managers share their names with
// their tabs), none takes another's.
TEST(Builder, EveryWindowGetsItsOwnSettingsBackAfterARestart)
{
    struct Case {
        const char* name;
        int mode;
        Names args;
    };
    const Case cases[] = {
        {"imaging, level 0, online", 0, {"/el0", "/online"}},
        {"imaging, level 0, offline", 0, {"/el0", "/offline"}},
        {"imaging, level 5, online", 0, {"/el5", "/online"}},
        {"imaging, level 5, offline", 0, {"/el5", "/offline"}},
        {"profiling, level 0, online", 1, {"/el0", "/online"}},
        {"profiling, level 0, offline", 1, {"/el0", "/offline"}},
        {"profiling, level 5, online", 1, {"/el5", "/online"}},
        {"profiling, level 5, offline", 1, {"/el5", "/offline"}},
        {"Q51, level 0, online", 2, {"/el0", "/online"}},
        {"Q51, level 0, offline", 2, {"/el0", "/offline"}},
        {"Q51, level 5, online", 2, {"/el5", "/online"}},
        {"Q51, level 5, offline", 2, {"/el5", "/offline"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        progtest::ScratchRun scratch;
        std::map<std::string, int> chosen;
        std::string saveFile; // the file the start saves to, its engineering variant from level 2
        StartIn(scratch, c.mode, c.args, -1, [&] {
            saveFile = Oru::setFile;
            int value = 10;
            // Windows nobody named ("Default": passing ones such as a player's bar) are not the builder's to keep.
            for (COruWnd* w : COruWnd::s_wnds)
                if (!w->m_noSave && w->SettingsName() != "Default")
                    chosen[w->SettingsName()] = w->m_level = value++;
        });
        // What the file holds of it: a window whose own settings leave its level out has nothing to get back.
        CESet file(0);
        ASSERT_TRUE(file.Load(saveFile)) << saveFile;
        CESetCol* col = file.GetCol("OruWnds");
        ASSERT_NE(col, nullptr);
        std::map<std::string, int> saved;
        for (COruPtr* pos = col->GetHeadPos(); pos;) {
            CESetObj* obj = col->GetNext(pos);
            std::string level;
            if (obj->GetItm("Level", level) && chosen.count(obj->name))
                saved[obj->name] = std::stoi(level);
        }
        ASSERT_GT(saved.size(), 10u) << "the file holds too few windows to say anything";
        std::map<std::string, int> back;
        StartIn(scratch, c.mode, c.args, -1, [&] {
            for (COruWnd* w : COruWnd::s_wnds)
                if (!w->m_noSave && saved.count(w->SettingsName()))
                    back[w->SettingsName()] = w->m_level;
        });
        EXPECT_EQ(back, saved);
        for (const auto& [name, level] : saved)
            EXPECT_EQ(level, chosen[name]) << name << " was saved with another window's settings";
    }
}

// Values an edited, damaged or hostile settings file can hold where a window reads a number, a name or a list.
const char* const kHostileValues[] = {"",
                                      "-1",
                                      "0",
                                      "2147483648",
                                      "-2147483649",
                                      "99999999999999999999999",
                                      "1e308",
                                      "-1e308",
                                      "nan",
                                      "inf",
                                      "0x7fffffff",
                                      "12abc",
                                      " 7 ",
                                      "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
                                      ",,,,",
                                      "%s%s%n",
                                      "..\\..\\..\\x",
                                      "\x01\x02",
                                      "<a>&amp;\"'"};

// Replaces each value of the file with a hostile one at the rate given; the seed makes it repeatable.
void Spoil(CESet& file, std::mt19937& rng, double rate)
{
    std::bernoulli_distribution pick(rate);
    std::uniform_int_distribution<size_t> which(0, std::size(kHostileValues));
    for (COruPtr* c = file.GetHeadPos(); c;) {
        CESetCol* col = file.GetNext(c);
        for (COruPtr* o = col->GetHeadPos(); o;) {
            CESetObj* obj = col->GetNext(o);
            for (COruPtr* i = obj->GetHeadPos(); i;) {
                CESetItm* itm = obj->GetNext(i);
                if (!pick(rng))
                    continue;
                const size_t k = which(rng);
                // One past the table: a value far longer than any field.
                itm->value = k < std::size(kHostileValues) ? kHostileValues[k] : std::string(5000, '9');
            }
        }
    }
}

// Each workspace starts on a settings file whose values were spoiled at random and closes cleanly: no window
// may crash, overrun or hang on what it reads back (the sanitizers of the test build judge).
TEST(Builder, EveryWorkspaceStartsOnASpoiledSettingsFile)
{
    struct Case {
        const char* name;
        int mode;
        Names args;
    };
    const Case cases[] = {
        {"imaging, level 5, online", 0, {"/el5", "/online"}},
        {"imaging, level 5, offline", 0, {"/el5", "/offline"}},
        {"profiling, level 5, online", 1, {"/el5", "/online"}},
        {"Q51, level 5, offline", 2, {"/el5", "/offline"}},
    };
    constexpr int kRounds = 6;
    for (const Case& c : cases) {
        progtest::ScratchRun scratch;
        std::string saveFile;
        StartIn(scratch, c.mode, c.args, -1, [&] { saveFile = Oru::setFile; });
        ASSERT_FALSE(saveFile.empty()) << c.name;
        std::ifstream in(saveFile, std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(whole.empty()) << c.name;
        for (int seed = 1; seed <= kRounds; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            CESet file(0);
            ASSERT_EQ(file.LoadText(whole), "");
            std::mt19937 rng{uint32_t(seed)};
            // Early rounds spoil a few values among good ones; later ones most of them.
            Spoil(file, rng, seed <= 3 ? 0.1 : 0.6);
            ASSERT_TRUE(file.Save(saveFile));
            // Kept beside the test's data, so that a crash here can be replayed from the file that caused it.
            fs::copy_file(saveFile, fs::path(Oru::dataDir) / "spoiled-settings.last",
                          fs::copy_options::overwrite_existing);
            bool loaded = false;
            StartIn(scratch, c.mode, c.args, -1, [&] { loaded = true; });
            EXPECT_TRUE(loaded);
        }
    }
}

// What a start in the scratch folder writes to standard error, the start itself as StartIn makes it.
std::string StartForErrors(const progtest::ScratchRun& scratch, const Names& args, int mode = 0)
{
    const fs::path err = scratch.Dir() / "stderr.txt";
    std::fflush(stderr);
    const int savedErr = dup(2);
    FILE* errFile = std::fopen(err.c_str(), "w");
    if (!errFile)
        return "cannot write " + err.string();
    dup2(fileno(errFile), 2);
    StartIn(scratch, mode, args);
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    std::fclose(errFile);
    return progtest::FileText(err);
}

// Whether a value text is a plain number, as every number setting is written.
bool IsNumber(const std::string& v)
{
    return !v.empty() && v.find_first_not_of("-+.0123456789e") == std::string::npos &&
           v.find_first_of("0123456789") != std::string::npos;
}

// A file the program saved, with every number of it replaced by one hostile value, or with an endless line: each
// start on it says at load what it did not take as written, and saves a file of the usual size again. A file
// saved by the program itself loads without a word.
TEST(Builder, HostileSettingsValuesAreSaidAtLoadAndNeverSwellTheFile)
{
    const std::string said = "not taken as written";
    // Every mode's own file, the engineering pages' included, is taken as written.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        progtest::ScratchRun own;
        const Names engineering = {"/el5", "/offline"};
        EXPECT_EQ(StartForErrors(own, engineering, mode).find(said), std::string::npos) << "a first start has no file";
        const std::string again = StartForErrors(own, engineering, mode);
        EXPECT_EQ(again.find(said), std::string::npos) << again;
    }
    const Names args = {"/el0", "/offline"};
    progtest::ScratchRun scratch;
    const std::string first = StartForErrors(scratch, args);
    EXPECT_EQ(first.find(said), std::string::npos) << "a first start has no file";
    const fs::path file = scratch.Dir() / "data/Settings/Lumaro.xml";
    const std::string whole = progtest::FileText(file);
    ASSERT_NE(whole.find("<FltSize val="), std::string::npos) << "the file holds an image filter's pattern size";

    const struct {
        const char* what;
        const char* number; // every number becomes this, or null: an endless line is added instead
    } cases[] = {
        {"every number at INT_MAX", "2147483647"},        {"every number at INT_MIN", "-2147483648"},
        {"every number huge", "99999999999999999999999"}, {"every number 1e308", "1e308"},
        {"every number of the wrong type", "twelve"},     {"an endless line", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CESet set(0);
        ASSERT_EQ(set.LoadText(whole), "");
        for (COruPtr* cp = set.GetHeadPos(); cp;) {
            CESetCol* col = set.GetNext(cp);
            for (COruPtr* op = col->GetHeadPos(); op;) {
                CESetObj* obj = col->GetNext(op);
                for (COruPtr* ip = obj->GetHeadPos(); ip && c.number;) {
                    CESetItm* itm = obj->GetNext(ip);
                    if (IsNumber(itm->value))
                        itm->value = c.number;
                }
            }
        }
        if (!c.number) {
            CESetObj* obj = set.GetCol("OruOptions")->GetObj("Options");
            obj->AddTail(new CESetItm("Endless", std::string(40 << 20, '7')));
        }
        ASSERT_TRUE(set.Save(file.string()));
        const std::string errors = StartForErrors(scratch, args);
        EXPECT_NE(errors.find(said), std::string::npos) << errors.substr(0, 2000);
        if (!c.number) {
            EXPECT_NE(errors.find("bytes long, skipped"), std::string::npos) << errors.substr(0, 2000);
        }
        // The start saved over it: the size of the program's own file, give or take a few numbers' digits.
        const size_t saved = progtest::FileText(file).size();
        EXPECT_LT(saved, whole.size() * 5 / 4) << saved << " bytes against " << whole.size();
        ASSERT_TRUE(fs::remove(file));
    }
}

TEST(Builder, PanTiltOnlyReachesTheConfigurationPageOnline)
{
    CCmdLine cmd;
    cmd.Parse({"/pantilt"});
    const CLumaro::Switches sw = CLumaro::ReadSwitches(cmd, OruMode::kImaging, 0, 9);
    EXPECT_TRUE(sw.panTilt);
    const CLumaro::Switches none;
    const CLumaro::OptionPieces offline = CLumaro::MakePieces(sw, OruMode::kImaging, false);
    const CLumaro::OptionPieces plain = CLumaro::MakePieces(none, OruMode::kImaging, false);
    EXPECT_EQ(offline.cfg, plain.cfg);
    EXPECT_EQ(offline.task, plain.task);
    EXPECT_EQ(offline.seq, "");
    EXPECT_EQ(CLumaro::MakePieces(sw, OruMode::kImaging, true).cfg,
              "Task = Lumaro, Fixed = 335, SerComm = Hub Setup, PanTilt = Yes");
}

// The pixels of a shared bitmap against the bitmap of an id.
bool Shows(const CDC& dc, uint32_t id)
{
    CBitmap want;
    const CBitmap* have = dc.GetCurrentBitmap();
    if (!want.LoadBitmap(id) || !have || have->GetSize() != want.GetSize())
        return false;
    const CSize size = want.GetSize();
    return std::memcmp(have->Bits(), want.Bits(), size_t(size.cx) * size_t(size.cy) * 4) == 0;
}

TEST(Builder, TheSharkDetectionEditionBrandsWithItsOwnLogos)
{
    const struct {
        Names args;
        uint32_t logo, maker;
    } cases[] = {{{"/el0", "/offline"}, 7032, 17033}, {{"/el0", "/offline", "/dizaraz1"}, 7038, 17040}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logo);
        Start(0, c.args);
        EXPECT_TRUE(Shows(CSharedBitmaps::s_logo, c.logo));
        EXPECT_TRUE(Shows(CSharedBitmaps::s_varnoch, c.maker));
        EXPECT_TRUE(Shows(CSharedBitmaps::s_splash, 137));
        EXPECT_TRUE(Shows(CSharedBitmaps::s_status, 7031));
    }
}

// F1 on a machine without the help pages, pressed on a control of the page shown: a level with the alarm
// console hears it there, a level without one (0 and 1) reads the page on the message bar, its rows within the
// bar, and no box opens.
TEST(Builder, HelpThatCannotBeShownIsSaidWhereTheLevelShowsNews)
{
    const struct {
        const char* name;
        Names args;
        bool onBar;
    } cases[] = {
        {"level 0, online", {"/el0", "/online"}, true},
        {"level 0, offline", {"/el0", "/offline"}, true},
        {"level 1, offline", {"/el1", "/offline"}, true},
        {"level 2, offline", {"/el2", "/offline"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        progtest::ScratchRun scratch;
        std::string bar;
        unsigned boxes = 0;
        StartIn(scratch, 0, c.args, -1, {}, [&](CProbe&, CWksp&) {
            ASSERT_NE(Oru::msgBox, nullptr);
            for (std::string& line : Oru::msgBox->m_lines)
                line.clear();
            CECtrl* shown = nullptr;
            for (CECtrl* ctrl : CECtrl::s_eCtrls)
                if (!shown && ctrl->GetSafeHwnd() && ctrl->IsWindowVisible())
                    shown = ctrl;
            ASSERT_NE(shown, nullptr);
            const unsigned before = CWnd::ModalLoopsStarted();
            Gui::Synth::Key(shown, VK_F1);
            boxes = CWnd::ModalLoopsStarted() - before;
            for (const std::string& line : Oru::msgBox->m_lines)
                bar += line;
            // The long page name wraps within the bar, which stays on the screen.
            if (c.onBar) {
                const CMsgLayout& layout = Oru::msgBox->m_layout;
                const TestGui::MsgInk ink = TestGui::InkOf(*Oru::msgBox, layout);
                TestGui::ExpectTextWithin(ink, layout, Gui::ScreenWorkArea(ink.box.CenterPoint()));
            }
        });
        // The page named: "Help page <program folder>/Help/Lumaro/<page> is not installed: ...".
        const size_t said = bar.find("Help page ");
        EXPECT_EQ(said != std::string::npos && bar.find("/Help/Lumaro/", said) != std::string::npos, c.onBar) << bar;
        EXPECT_EQ(boxes, 0u) << "F1 opened a box";
    }
}

// A pan-and-tilt unit whose line is lost and comes back, at each level: a level without the alarm console
// reads both on the message bar, the loss held until the operator clicks it away or the news that the line
// is back takes its place; a level with the console reads them there, and the bar stays clear.
TEST(Builder, ALostPanAndTiltUnitIsSaidWhereTheLevelShowsNews)
{
    constexpr int kCom = 119;
    const struct {
        const char* name;
        Names args;
        bool onBar;
    } cases[] = {
        {"level 0", {"/el0", "/offline"}, true},
        {"level 1", {"/el1", "/offline"}, true},
        {"level 2", {"/el2", "/offline"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        progtest::ScratchRun scratch;
        StartIn(scratch, 0, c.args, -1, {}, [&](CProbe&, CWksp&) {
            ASSERT_NE(Oru::msgBox, nullptr);
            const auto bar = [] {
                std::string text;
                for (const std::string& line : Oru::msgBox->m_lines)
                    text += line;
                return text;
            };
            auto sim = std::make_unique<PtSim>(PtSim::kSidus);
            ASSERT_FALSE(sim->SlavePath().empty());
            CSerial::SetPortPath(kCom, sim->SlavePath());
            CPanAndTilt pt;
            pt.m_model = 1;
            pt.OnModelChanged();
            pt.m_portNum = kCom;
            pt.OnCommPortChanged();
            ASSERT_EQ(pt.m_portStatus, CPanAndTilt::kPortOpen);
            for (std::string& line : Oru::msgBox->m_lines)
                line.clear();
            const auto lampIs = [&](int status) {
                return PageRig::WaitFor([&] {
                    pt.OnTrigger();
                    return pt.m_portStatus == status;
                });
            };
            // The lamp turns once the news was given; the bar takes it from the main loop a moment later.
            const auto barSays = [&](const std::string& start) {
                return PageRig::WaitFor([&] { return bar().rfind(start, 0) == 0; }, c.onBar ? 10 : 1);
            };

            sim.reset();
            ASSERT_TRUE(lampIs(CPanAndTilt::kPortFailed));
            EXPECT_EQ(barSays("Pan and tilt: the line of COM" + std::to_string(kCom) + " "), c.onBar) << bar();
            if (c.onBar) {
                EXPECT_TRUE(Oru::msgBox->m_hold) << "the loss went by itself";
            }

            PtSim back{PtSim::kSidus};
            CSerial::SetPortPath(kCom, back.SlavePath());
            ASSERT_TRUE(lampIs(CPanAndTilt::kPortOpen));
            EXPECT_EQ(barSays("Pan and tilt: COM" + std::to_string(kCom) + " is back"), c.onBar) << bar();
            if (c.onBar) {
                EXPECT_FALSE(Oru::msgBox->m_hold) << "the news that it is back is held";
            }
            pt.m_portNum = 0;
            pt.OnCommPortChanged();
        });
        CSerial::SetPortPath(kCom, "");
    }
}

} // namespace
