// CLumaro: the sonar product on the application framework: its livery, the workspace it builds per mode, level, network and switches, the pages that follow the online state, and the demo's simulated heads.
#include "program/Lumaro.h"

#include "app/base/SharedBitmaps.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/tools/VoskCtrls.h"
#include "app/workspace/Page.h"
#include "app/workspace/Pane.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/display/MdlPos.h"
#include "core/report/Console.h"
#include "core/report/MsgBox.h"
#include "core/report/MsgBoxFlags.h"
#include "core/report/ToolTip.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/Sync.h"
#include "program/pages/LumAdv.h"
#include "program/pages/LumCfg.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using OruMode::kImaging;
using OruMode::kProfiling;
using OruMode::kQ51;
// Bitmaps of the view's logos: the product's on the left, the maker's on the right.
constexpr int kLogoLeft = 7032, kLogoRight = 17033;
// The livery's icon and bitmaps; the shark-detection edition has logos of its own.
constexpr uint32_t kIcon = 135, kSplash = 137, kStatusPanel = 7031, kLogoEdition = 7038, kMakerEdition = 17040;
// User levels of development functions and the engineering page, and of the scan page.
constexpr int kDevLevel = 3;
constexpr int kScanLevel = 4;
const char* const kVehicle = "Vessel";
const char* const kGroup = "Mgr";
const char* const kRoot = CPage::kRootParent;
// The model position the pan-and-tilt unit's views share.
const char* const kSyncAll = "Sync All";

const CRuntimeClass* Class(const char* name)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName(name);
    if (!cls)
        Oru::Console(1, "Lumaro: the class %s is not part of this build; its window is left out", name);
    return cls;
}

// One tab of a configuration tab pane: a window made by class, or one of the consoles, which live
// elsewhere and are only shown there.
struct Tab {
    const char* key;
    const char* cls;
    const char* options;
    COruWnd* (*existing)();
};
const Tab kSonarsTab{"Sonars", "CLumStatWnd", "Task = Lumaro, Topic = Sonar Status", nullptr};
const Tab kSonarPortsTab{"Sonar Ports", "CSonarComm", "SComm = Serial Setup", nullptr};
const Tab kHubsTab{"Hubs", "CLumHubStatWnd", "SerComm = Hub Setup, Topic = Hub Status", nullptr};
const Tab kHubSetupTab{"Hub Setup", "CSerComm", "nBanks = 1, Topic = Hub Setup", nullptr};
const Tab kSerialSetupTab{"Serial Setup", "CSComm",
                          "Task = Lumaro, nPorts = 8, nBanks = 1, Topic = Serial Setup, SonarPorts = Sonar Ports",
                          nullptr};
const Tab kSensorsTab{"Sensors", "CSnsrGrid", "nBanks = 1, Topic = Sensors", nullptr};
const Tab kStatusTab{"status console", nullptr, "", [] { return static_cast<COruWnd*>(Oru::status); }};
const Tab kAlarmTab{"alarm console", nullptr, "", [] { return static_cast<COruWnd*>(Oru::alarm); }};
const Tab kConsoleTab{"console", nullptr, "", [] { return static_cast<COruWnd*>(Oru::csl); }};

// The Advanced page by user level and network state: its tab pane's height and tabs, and the page
// beside them. Only the first row's configuration page goes on to the engineering page.
struct AdvancedRow {
    int minLevel;
    bool online;
    const char* bottom;
    std::array<const Tab*, 8> tabs;
    const char* page;
    bool keepsCfg;
};
const AdvancedRow kAdvancedRows[] = {
    {2,
     true,
     "Fixed = 325",
     {&kSonarsTab, &kSonarPortsTab, &kHubsTab, &kHubSetupTab, &kSerialSetupTab, &kSensorsTab, &kStatusTab, &kAlarmTab},
     "CLumCfg",
     true},
    {2, false, "Fixed = 325", {&kSensorsTab, &kStatusTab, &kAlarmTab}, "CLumOffline", false},
    {0,
     true,
     "Fixed = 300",
     {&kSonarsTab, &kSonarPortsTab, &kHubsTab, &kHubSetupTab, &kSerialSetupTab, &kSensorsTab},
     "CLumCfg",
     false},
    {0, false, "Fixed = 153", {&kSensorsTab}, "CLumOffline", false},
};

const AdvancedRow& AdvancedRowFor(int level, bool online)
{
    for (const AdvancedRow& row : kAdvancedRows)
        if (level >= row.minLevel && online == row.online)
            return row;
    return kAdvancedRows[std::size(kAdvancedRows) - 1];
}

// Whether the level's Advanced page shows the alarm console, online and offline alike.
bool ShowsAlarmConsole(int level)
{
    for (bool online : {true, false}) {
        const auto& tabs = AdvancedRowFor(level, online).tabs;
        if (std::find(tabs.begin(), tabs.end(), &kAlarmTab) == tabs.end())
            return false;
    }
    return true;
}

// A level without the alarm console reads its news on the message bar (why F1 opened no help page, a
// pan-and-tilt unit lost and back, two ports on one bank): a failure still going on stays until clicked away.
void NewsOnBar(const std::string& text, Oru::NewsKind kind)
{
    switch (kind) {
    case Oru::NewsKind::kInfo: Oru::MsgBox(MB_OK_BTN | MB_ICON_INFO, "%s", text.c_str()); break;
    case Oru::NewsKind::kWarning: Oru::MsgBox(MB_OK_BTN | MB_ICON_WARNING, "%s", text.c_str()); break;
    case Oru::NewsKind::kLasting: Oru::MsgBox(MB_OK_BTN | MB_ICON_WARNING | MB_HOLD, "%s", text.c_str()); break;
    }
}

// A tab of its own (not one of the consoles, which are one window wherever they show) on a page that repeats
// another page's tabs saves its settings under the page's prefix, so each copy keeps its own.
COruWnd* AddTab(CPage& page, const std::string& pane, const Tab& tab, const std::string& prefix = {})
{
    if (tab.existing)
        return page.AddWnd(pane, tab.existing(), 1, tab.options);
    return page.AddWnd(pane, tab.key, Class(tab.cls),
                       prefix.empty() ? tab.options : std::string(tab.options) + ", SaveAs = " + prefix + tab.key);
}

// The settings file's collection of windows, and the type its objects carry.
const char* const kWndsCol = "OruWnds";
const char* const kNoData = "No Data";

// Appends copies of from's items to to: a stored object's items read back through a loading one.
void CopyItems(const CESetObj& from, CESetObj& to)
{
    for (COruPtr* pos = from.GetHeadPos(); pos;) {
        const CESetItm* item = from.GetNext(pos);
        to.AddTail(new CESetItm(item->key, item->value));
    }
}

// The engineering page's status tabs, online and offline.
const Tab* const kEngTabsOnline[] = {&kSonarsTab, &kHubsTab, &kSensorsTab, &kStatusTab, &kAlarmTab, &kConsoleTab};
const Tab* const kEngTabsOffline[] = {&kSensorsTab, &kStatusTab, &kAlarmTab, &kConsoleTab};
const char* const kEngPrefix = "Engineering ";

// The first of a pane's own children that matches; null for none.
template <class Match> COruWnd* ChildWhere(CPane& pane, Match match)
{
    for (COruPtr* pos = pane.GetHeadPos(); pos;)
        if (COruWnd* w = pane.GetNext(pos); match(*w))
            return w;
    return nullptr;
}

COruWnd* ChildNamed(CPane& pane, const std::string& name)
{
    return ChildWhere(pane, [&name](const COruWnd& w) { return w.m_name == name; });
}

COruWnd* ChildOfClass(CPane& pane, const char* cls)
{
    return ChildWhere(pane, [cls](COruWnd& w) { return std::strcmp(w.GetRuntimeClass()->m_lpszClassName, cls) == 0; });
}

// Puts shown first, in its order and shown, then the pane's other children, hidden: a start in that state would
// have made only the first. A tab pane keeps the operator's tab when it is still shown.
void ShowChildren(CPane& pane, const std::vector<COruWnd*>& shown)
{
    auto* tabs = dynamic_cast<CPnTab*>(&pane);
    COruWnd* selected = tabs && tabs->m_sel ? tabs->GetAt(tabs->m_sel) : nullptr;
    std::vector<COruWnd*> rest;
    for (COruPtr* pos = pane.GetHeadPos(); pos;)
        if (COruWnd* w = pane.GetNext(pos); std::find(shown.begin(), shown.end(), w) == shown.end())
            rest.push_back(w);
    pane.RemoveAll();
    for (COruWnd* w : shown) {
        w->m_show |= kWndFlagShown;
        pane.AddTail(w);
    }
    for (COruWnd* w : rest) {
        w->m_show &= ~kWndFlagShown;
        pane.AddTail(w);
    }
    if (tabs) {
        tabs->m_sel = nullptr;
        if (selected && std::find(shown.begin(), shown.end(), selected) != shown.end())
            tabs->m_sel = tabs->Find(selected);
        tabs->CheckPanes();
    }
}

// The tabs of a state in a tab pane of the page, made where they are missing (added to made).
void ShowTabs(CPage& page, const std::string& paneName, const std::vector<const Tab*>& want, const std::string& prefix,
              std::vector<COruWnd*>& made)
{
    auto* pane = dynamic_cast<CPane*>(page.GetWnd(paneName));
    if (!pane)
        return;
    std::vector<COruWnd*> shown;
    for (const Tab* tab : want) {
        COruWnd* w = tab->existing ? tab->existing() : ChildNamed(*pane, tab->key);
        if (!w) {
            w = AddTab(page, paneName, *tab, prefix);
            if (w)
                made.push_back(w);
        } else if (tab->existing && !pane->Find(w)) {
            AddTab(page, paneName, *tab, prefix);
        }
        if (w)
            shown.push_back(w);
    }
    ShowChildren(*pane, shown);
}

// Hands each change of the online state to the builder's pages, from the main loop: the broadcast may come
// from a control of a page that the change closes and opens again. Not while a box is up: the page it closes
// may be the box's owner, which goes on with itself after the answer.
class COnlineWatch : public COruWnd {
public:
    COnlineWatch(CLumaro& app, std::weak_ptr<int> alive) : m_app(app), m_alive(std::move(alive))
    {
        // Only a receiver: it has no settings, and saved under the unnamed window's name it would make a
        // later start report settings that belong to no window.
        m_noSave = 1;
        s_infoRx.AddTail(this);
    }
    ~COnlineWatch() override { Unlink(); }
    void OnInfoMsg(int id, void* payload) override
    {
        if (id != ORUMSG_ONLINE)
            return;
        const bool online = PayloadInt(payload) != 0;
        Gui::PostWhenNoModalLoop([app = &m_app, alive = m_alive, online] {
            if (alive.lock() && !Oru::oruClosing)
                app->ShowOnlineState(online);
        });
    }
    CLumaro& m_app;
    std::weak_ptr<int> m_alive;
};

// Trigger mode of the demo's simulated heads: each pings on its own once a configuration with the run
// bit reaches it.
constexpr int kDemoTrigger = 3;

// Says on the console when the demo's simulated heads have both answered; the replay tool's automatic
// start then takes the program online as at sea. Going online chooses the sequencer's trigger for
// several heads, so the demo puts back the heads' own pinging at that moment.
class CDemoStart : public COruWnd {
public:
    explicit CDemoStart(CTskLumaro* task) : m_task(task)
    {
        m_noSave = 1;
        s_pollRx.AddTail(this);
        s_infoRx.AddTail(this);
    }
    ~CDemoStart() override { Unlink(); }
    void OnPoll(double) override
    {
        if (m_done)
            return;
        for (const CLumaro::DemoHead& h : CLumaro::kDemoHeads)
            if (!CLumStatusLock(uint16_t(h.id), 0))
                return;
        m_done = true;
        Oru::Console(0, "Demo: both simulated heads answered");
    }
    void OnInfoMsg(int id, void* payload) override
    {
        if (id != ORUMSG_ONLINE || !payload)
            return;
        CMutexLock lock(m_task->m_mainLock);
        m_task->m_ping.Trigger = kDemoTrigger;
    }
    CTskLumaro* m_task;
    bool m_done = false;
};

// Closes the main window once, a given time after its first trigger, also when a modal box is open
// then: no trigger comes while one is, so the time is counted by the window system, and the box ends
// unanswered. First on the trigger list, since a handler later in the first walk may open a box.
class CCloser : public COruWnd {
public:
    explicit CCloser(int seconds) : m_seconds(seconds)
    {
        m_noSave = 1;
        s_trigRx.AddHead(this);
    }
    ~CCloser() override { Unlink(); }
    void OnTrigger(double, double) override
    {
        if (m_armed)
            return;
        m_armed = true;
        if (CWnd* frame = Gui::GetMainWnd())
            Gui::PostCloseOverModal(frame, m_seconds * 1000);
    }
    int m_seconds;
    bool m_armed = false;
};

// The task's feature flag that puts the engine's standard panel on the online configuration page too: the
// offline page carries it anyway, and an operator who starts online would otherwise find it nowhere. The first
// flag is left alone, since it takes the sound velocity rows off that page.
constexpr int kDetectionFeature = 1;

// The sonar task's detection presets, written before the option passes so the engine its "MD" option
// makes starts from them: imaging detects and click-tracks, profiling does neither, and both start
// without pipe tracking, turbine reports, proximity alarm or the Pelagrix mode.
void PresetDetection(CTskLumaro& task, bool detect)
{
    task.FeatureFlag[kDetectionFeature] = detect ? 1 : 0;
    task.m_dtEnable = detect ? 1 : 0;
    task.SetTracking({.clickTrack = detect, .pipeTracking = false, .sharkMode = false});
    task.m_bTidoraMode = 0;
    task.OuterInhibit = 0;
}

} // namespace

CLumaro::CLumaro() = default;
CLumaro::~CLumaro() = default;

const char* CLumaro::Title(OruMode mode)
{
    switch (mode) {
    case kImaging: return "Lumaro Imaging Sonar";
    case kProfiling: return "Lumaro Profiling Sonar";
    case kQ51: return "Lumaro Q51";
    default: return "Lumaro";
    }
}

std::string CLumaro::SettingsFile(OruMode mode, const std::string& userSet, const std::string& dataDir)
{
    if (!userSet.empty())
        return userSet;
    switch (mode) {
    case kProfiling: return dataDir + "Settings/LumaroProfiler.xml";
    case kQ51: return dataDir + "Settings/LumaroQ51.xml";
    default: return dataDir + "Settings/Lumaro.xml";
    }
}

void CLumaro::InitLivery(short livery)
{
    const bool edition = livery == 1;
    Gui::SetAppIcon(kIcon);
    CSharedBitmaps::Load(CSharedBitmaps::s_logo, edition ? kLogoEdition : kLogoLeft);
    CSharedBitmaps::Load(CSharedBitmaps::s_splash, kSplash);
    CSharedBitmaps::Load(CSharedBitmaps::s_status, kStatusPanel);
    CSharedBitmaps::Load(CSharedBitmaps::s_varnoch, edition ? kMakerEdition : kLogoRight);
}

CLumaro::Switches CLumaro::ReadSwitches(const CCmdLine& cmd, OruMode mode, int level, int maxLevel)
{
    Switches sw;
    sw.vosk = cmd.HasSwitch("vosk") && mode != kQ51;
    sw.forceIp = cmd.HasSwitch("ip");
    sw.panTilt = cmd.HasSwitch("pantilt");
    // "/dev" opens bootloader reboots and forced addresses, so it needs what "/el3" needs.
    const bool devAllowed = maxLevel >= kDevLevel;
    if (cmd.HasSwitch("dev") && !devAllowed)
        Oru::Console(0, "/dev refused: this machine allows user levels up to %d", maxLevel);
    sw.dev = (cmd.HasSwitch("dev") && devAllowed) || level >= kDevLevel;
    return sw;
}

CLumaro::OptionPieces CLumaro::MakePieces(const Switches& sw, OruMode mode, bool online)
{
    OptionPieces p;
    if (mode != kProfiling)
        p.task += ", MD = LumMD";
    if (sw.forceIp)
        p.task += ", ForceIP = Yes";
    if (sw.dev)
        p.task += ", Development = Yes";
    if (sw.vosk)
        p.task += ", AutoConnect = Yes";
    if (online)
        p.task += ", SComm = Serial Setup";
    p.display = ", Task = Lumaro, DwData = 1";
    if (sw.vosk)
        p.display += ", Handheld = Yes";
    p.logo = Oru::Format(", LDisplay = %d, RDisplay = %d", kLogoLeft, kLogoRight);
    p.cfg = "Task = Lumaro, Fixed = 335";
    if (online) {
        p.cfg += ", SerComm = Hub Setup";
        if (sw.panTilt)
            p.cfg += ", PanTilt = Yes";
        p.seq = "SComm = Serial Setup, SerComm = Hub Setup, Task = Lumaro, Scheduler = Scheduler";
    }
    return p;
}

void CLumaro::BuildWorkspace(CWksp* wksp)
{
    CCmdLine& cmd = CmdLine();
    for (const char* name : {"vosk", "ip", "dev", "pantilt", "demo", "seconds"})
        cmd.Know(name);
    const OruMode mode = Oru::oruMode;
    const int level = Oru::oruLevel;
    // The replay log of the command line is the parser's: the framework has already made it Oru::userLog.
    m_switches = ReadSwitches(cmd, mode, level, MaxLevel(AppName()));
    if (m_switches.vosk)
        wksp->firstPage = 1;

    SetAreasAndLimits(*wksp, mode);
    Oru::appTitle = Title(mode);
    SetFoldersAndFiles(mode);
    BuildVehicle(mode);
    m_pieces = MakePieces(m_switches, mode, Oru::oruOnline != 0);
    AddManagers(mode);
    AddTools(mode, level);

    // Creating the sequencer started the network and took the program offline when that failed: the
    // pages follow the flag as it left it.
    const bool online = Oru::oruOnline != 0;
    m_wksp = wksp;
    m_level = level;
    m_shownOnline = online;
    Oru::SetNewsNotice(ShowsAlarmConsole(level) ? nullptr : &NewsOnBar);
    BuildUserPage(mode);
    BuildAdvancedPage(level, online);
    if (level >= kDevLevel)
        BuildEngineeringPage(mode, online);
    if (level >= kScanLevel)
        BuildEngPage(level);
}

void CLumaro::SetAreasAndLimits(CWksp& wksp, OruMode mode)
{
    // The settings file may show the areas again.
    wksp.toolsVis = wksp.mgrVis = wksp.outputVis = wksp.auxVis = wksp.aux2Vis = 0;
    CTask::s_maxRng = 150.0;
    CTask::s_minRng = (mode == kProfiling || mode == kQ51) ? 1.5 : 1.0;
}

void CLumaro::SetFoldersAndFiles(OruMode mode)
{
    // Every start, a restart too, names its COM ports through the machine's table before the settings
    // open any port: PC ports, the Q51 unit and pan-and-tilt all go by "COM n".
    const int comPaths = CSerial::LoadPortTable(CSettingsStore(CSettingsStore::Scope::Machine));
    Oru::Console(0, "COM ports: %d set in \"COM Ports\", others COMn = /dev/ttyS<n-1>", comPaths);

    // The data folder is the installation's ($LUMARO_DATA, the machine's "Project Dir", ~/LumaroData).
    Oru::dataDir2.clear();
    Oru::imgDir = Oru::dataDir + "Images/";
    EnumRegData("Lumaro");
    Oru::setFile = SettingsFile(mode, Oru::userSet, Oru::dataDir);

    // Our help pages lie in the program folder, the profiler's apart from the imaging sonar's.
    const bool profiler = mode == kProfiling;
    Oru::helpFile = Oru::projDir + (profiler ? "Help/LumaroProfiler/index.htm" : "Help/Lumaro/index.htm");
    Oru::helpDefault = profiler ? "Using the Profiler" : "Using the Software";
    Oru::helpPrefix = profiler ? "lumprof_" : "lumaro_";
    if (Oru::toolTip)
        Oru::toolTip->SetFont(&Oru::scrnF);
}

void CLumaro::BuildVehicle(OruMode mode)
{
    AddVehicle(kVehicle);
    for (int n = 1; n <= 4; ++n) {
        const std::string mount = Oru::Format("Mount%d", n);
        AddNodeToVehicle(kVehicle, "CRP", mount, Class("CNdArt"), "");
        AddNodeToVehicle(kVehicle, mount, "720kHz Lumaro", Class("CNdXd"), Oru::Format("Id = %d", n));
    }
    if (mode == kProfiling || mode == kQ51)
        AddNodeToVehicle(kVehicle, "CRP", "MRU", Class("CNdMru"), "");
}

void CLumaro::AddManagers(OruMode mode)
{
    AddMgr(kGroup, "Pal", Class("CPal"), "Name = Palette, Load = Fire 1");
    AddMgr(kGroup, "SOS", Class("CSpdSnd"), "Name = Speed of Sound");
    m_logger = dynamic_cast<CToLogger*>(AddMgr(kGroup, "Logger", Class("CToLogger"), "Name = Logger, Reader = Reader"));
    m_reader = dynamic_cast<CToFileRdr*>(
        AddMgr(kGroup, "Reader", Class("CToFileRdr"),
               "Name = Reader, Task = Lumaro, AdvTabTskWnd = Adv Tab Task Window, UsrTabTskWnd = Plan View"));
    m_vosk =
        m_switches.vosk ? dynamic_cast<CVoskCtrls*>(AddMgr(kGroup, "VoskCtrls", Class("CVoskCtrls"), "")) : nullptr;
    if (mode != kQ51)
        return;
    // The pan-and-tilt unit's views follow each other's heading only: each keeps its own pan and zoom.
    auto* sync = new CMdlPos; // the position list owns it
    sync->m_name = kSyncAll;
    sync->UnsetFlag(CMdlPos::CTRL_PAN | CMdlPos::CTRL_ZOOM);
    AddMgr(kGroup, "Q51", Class("CLumPT"), "");
}

void CLumaro::AddTools(OruMode mode, int level)
{
    if (level >= kDevLevel)
        m_pieces.task += ", Advanced = Yes";
    // The pan-and-tilt unit's volume task replays nothing, so only the sonar task names the reader.
    const std::string base = "Name = Lumaro, Id = 1, Palette = Palette, SpdSnd = Speed of Sound, Vehicle = Vessel";
    COruWnd* task = mode == kQ51
                        ? AddTool(kGroup, "T1", Class("CTskLumVol"), base + m_pieces.task)
                        : AddTool(kGroup, "T1", Class("CTskLumaro"), base + ", Reader = Reader" + m_pieces.task);
    m_task = (mode == kImaging || mode == kProfiling) ? dynamic_cast<CTskLumaro*>(task) : nullptr;
    if (m_task) {
        PresetDetection(*m_task, mode == kImaging);
        // Set before the option passes, so the engine the task makes for its "MD" option starts with
        // the logger's current file and keep list at hand.
        if (m_logger) {
            if (m_reader)
                m_logger->m_task = m_task;
            m_task->m_link = &m_logger->m_curFile;
            m_task->EcdCopyList = &m_logger->m_keepFiles;
        }
    }
    m_seq = AddTool(kGroup, "Seq", Class("CKel4Seq"), m_pieces.seq);
    // Control changes made while recording go into the recording as settings records.
    AddTool(kGroup, "STS", Class("CToSet"), "");
}

COruWnd* CLumaro::AddSonarView(CPage& page, const std::string& parent, const std::string& key, OruMode mode,
                               const std::string& options)
{
    if (mode == kImaging || mode == kProfiling)
        return page.AddWnd(parent, key, Class(key == "Plan View" ? PlanViewClass() : "CTskWnd"), options);
    if (mode == kQ51)
        return page.AddWnd(parent, key, Class("CDspMdl"), std::string("MdlPos = ") + kSyncAll + options);
    return nullptr;
}

void CLumaro::BuildUserPage(OruMode mode)
{
    CPage* user = AddPage("User", 0);
    if (!user)
        return;
    user->AddWnd(kRoot, "Split", Class("CPnSplitV"), "Option = Equal, Topic = User View, Name = UserView");
    const std::string suffixes = m_pieces.display + m_pieces.logo;
    COruWnd* view = mode == kQ51 ? AddSonarView(*user, "Split", "Model View", mode, suffixes + ", Topic = Model View")
                                 : AddSonarView(*user, "Split", "Plan View", mode,
                                                "Name = Plan View" + suffixes + ", Topic = Plan View");
    if (!view)
        return;
    if (m_reader)
        m_reader->AddPlayerCtrls(view);
    if (m_vosk)
        m_vosk->AddScreenCtrls(view);
}

void CLumaro::BuildAdvancedPage(int level, bool online)
{
    CPage* adv = AddPage("Advanced", 0);
    if (!adv)
        return;
    adv->AddWnd(kRoot, "Half", Class("CPnSplitH"), "Option = Equal, Topic = Advanced View, Name = AdvancedView");
    adv->AddWnd("Half", "Left", Class("CPnSplitV"), "Option = Equal");
    COruWnd* control = adv->AddWnd("Left", "Control", Class("CTskWnd"),
                                   m_pieces.display + ", Name = Adv Tab Task Window, Topic = Advanced Sonar View");
    if (control && m_reader)
        m_reader->AddPlayerCtrls(control);
    if (m_switches.vosk) {
        auto* vosk = dynamic_cast<CVoskCtrls*>(AddMgr(kGroup, "VoskCtrlsAdv", Class("CVoskCtrls"), ""));
        if (vosk && control)
            vosk->AddScreenCtrls(control);
    }
    const AdvancedRow& row = AdvancedRowFor(level, online);
    adv->AddWnd("Left", "Bottom", Class("CPnTab"), row.bottom);
    for (const Tab* tab : row.tabs)
        if (tab)
            AddTab(*adv, "Bottom", *tab);
    COruWnd* page = adv->AddWnd("Half", "Task", Class(row.page), m_pieces.cfg);
    m_cfg = row.keepsCfg ? page : nullptr;
}

void CLumaro::BuildEngineeringPage(OruMode mode, bool online)
{
    CPage* eng = AddPage("Engineering", 0);
    if (!eng)
        return;
    eng->AddWnd(kRoot, "Half", Class("CPnSplitH"), "Option = Equal");
    // The page repeats the Advanced page's keys ("Left", "Task", the status tabs): its windows of those keys
    // save their settings under names of their own.
    eng->AddWnd("Half", "Left", Class("CPnSplitV"), "Option = Equal, SaveAs = Engineering Left");
    COruWnd* control = AddSonarView(*eng, "Left", "Control", mode, m_pieces.display);
    if (control && m_reader)
        m_reader->AddPlayerCtrls(control);
    eng->AddWnd("Left", "BottomE", Class("CPnTab"), "Fixed = 325");
    if (online)
        for (const Tab* tab : kEngTabsOnline)
            AddTab(*eng, "BottomE", *tab, kEngPrefix);
    else
        for (const Tab* tab : kEngTabsOffline)
            AddTab(*eng, "BottomE", *tab, kEngPrefix);
    eng->AddWnd("Half", "Right", Class("CPnSplitV"), "Fixed = 325, Option = Equal");
    auto* lumAdv = dynamic_cast<CLumAdv*>(
        eng->AddWnd("Right", "Task", Class("CLumAdv"), "Task = Lumaro, SaveAs = Engineering Task"));
    eng->AddWnd("Right", "Task", Class("CWkspProp"), "Fixed = 250, SaveAs = Engineering Properties");
    eng->AddWnd("Right", "Task", Class("CWkspCap"), "Fixed = 80, SaveAs = Engineering Capture");
    if (lumAdv)
        lumAdv->SetCfg(dynamic_cast<CLumCfg*>(m_cfg));
}

void CLumaro::ShowOnlineState(bool online)
{
    if (!m_wksp || online == m_shownOnline)
        return;
    m_shownOnline = online;
    // The windows shown before the change heard the comms state it brought; those it shows, or makes, did not.
    std::vector<COruWnd*> shownBefore;
    for (COruWnd* w : COruWnd::s_wnds)
        if (w->m_show & kWndFlagShown)
            shownBefore.push_back(w);
    std::vector<COruWnd*> made;
    CWkspDsp& dsp = m_wksp->m_dsp;
    CPage* adv = dsp.GetPage("Advanced");
    CPage* eng = dsp.GetPage("Engineering");
    // An open page's windows are made again around its new children, once they are all set up.
    CPage* reopen = nullptr;
    for (CPage* page : {adv, eng})
        if (page && dsp.CurrentPage() == page && page->Root() && page->Root()->GetSafeHwnd()) {
            page->ClosePage();
            reopen = page;
        }
    if (adv)
        ShowAdvancedState(*adv, online, made);
    if (eng)
        ShowEngineeringState(*eng, online, made);
    SetUpMadeWindows(made, online);
    // The online page shows the serial inputs' tabs the operator chose on it, on both pages.
    auto* root = adv ? dynamic_cast<CPane*>(adv->Root()) : nullptr;
    if (auto* cfg = root ? dynamic_cast<CLumCfg*>(ChildOfClass(*root, "CLumCfg")) : nullptr; cfg && online)
        cfg->OnSerialInputs();
    // A tab hidden by that choice gives its place to the first shown one.
    for (auto [page, pane] : {std::pair{adv, "Bottom"}, std::pair{eng, "BottomE"}})
        if (auto* tabs = page ? dynamic_cast<CPnTab*>(page->GetWnd(pane)) : nullptr)
            tabs->CheckPanes();
    // The replay tool switched the comms with the online state before this ran, while the online page's
    // comms windows were hidden, and a hidden comms window lets the switch pass: without it their ports
    // would stay off, and the Sensors tab empty, until the operator switched the comms by hand.
    for (COruWnd* w : COruWnd::s_wnds) {
        const bool wasShown = std::find(shownBefore.begin(), shownBefore.end(), w) != shownBefore.end();
        const bool isNew = std::find(made.begin(), made.end(), w) != made.end();
        if ((w->m_show & kWndFlagShown) && (!wasShown || isNew))
            w->OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(online ? 1 : 0));
    }
    if (reopen)
        reopen->OpenPage();
}

void CLumaro::ShowAdvancedState(CPage& adv, bool online, std::vector<COruWnd*>& made)
{
    const AdvancedRow& row = AdvancedRowFor(m_level, online);
    if (COruWnd* bottom = adv.GetWnd("Bottom")) {
        bottom->m_options = row.bottom;
        bottom->ParseOptions(row.bottom, 1);
    }
    std::vector<const Tab*> tabs;
    for (const Tab* tab : row.tabs)
        if (tab)
            tabs.push_back(tab);
    ShowTabs(adv, "Bottom", tabs, {}, made);

    // The root, "Half" while building: its options renamed it.
    auto* half = dynamic_cast<CPane*>(adv.Root());
    if (!half)
        return;
    // The configuration page is made anew for each state, as a start makes it: the detect engine keeps the
    // one standard panel it built last, which must be the page shown. What the operator set on the page left
    // waits for its return.
    COruWnd* page = ChildNamed(*half, "Task");
    if (page && std::strcmp(page->GetRuntimeClass()->m_lpszClassName, row.page) != 0) {
        auto kept = std::make_unique<CESet>(0);
        CESetObj* to = kept->AddCol(kWndsCol)->AddObj(page->SettingsName(), kNoData);
        CESet store(1);
        CESetObj* from = store.AddCol(kWndsCol)->AddObj(page->SettingsName(), kNoData);
        page->Settings(*from);
        CopyItems(*from, *to);
        m_keptPages[page->GetRuntimeClass()->m_lpszClassName] = std::move(kept);
        half->Remove(page);
        if (m_cfg == page)
            m_cfg = nullptr;
        delete page;
        page = nullptr;
    }
    if (!page) {
        page = adv.AddWnd(half->m_name, "Task", Class(row.page), MakePieces(m_switches, Oru::oruMode, online).cfg);
        if (page)
            made.push_back(page);
    }
    m_cfg = row.keepsCfg ? page : nullptr;
}

void CLumaro::ShowEngineeringState(CPage& eng, bool online, std::vector<COruWnd*>& made)
{
    const std::vector<const Tab*> tabs =
        online ? std::vector<const Tab*>(std::begin(kEngTabsOnline), std::end(kEngTabsOnline))
               : std::vector<const Tab*>(std::begin(kEngTabsOffline), std::end(kEngTabsOffline));
    ShowTabs(eng, "BottomE", tabs, kEngPrefix, made);
    if (auto* lumAdv = dynamic_cast<CLumAdv*>(eng.GetWnd("Task")))
        lumAdv->SetCfg(dynamic_cast<CLumCfg*>(m_cfg));
}

void CLumaro::SetUpMadeWindows(const std::vector<COruWnd*>& made, bool online)
{
    if (made.empty())
        return;
    // As a start sets up its windows: both option passes, the controls, the saved settings.
    for (COruWnd* w : made)
        w->ParseOptions(w->m_options, 1);
    for (COruWnd* w : made)
        w->ParseOptions(w->m_options, 0);
    // The windows made before link to the online tabs by name, as their options would have at start.
    const bool serialSetup =
        std::any_of(made.begin(), made.end(), [](const COruWnd* w) { return w->m_name == kSerialSetupTab.key; });
    if (online && serialSetup) {
        if (COruWnd* task = COruWnd::GetWnd("Lumaro"))
            task->ParseOptions(std::string("SComm = ") + kSerialSetupTab.key);
        const std::string seq = MakePieces(m_switches, Oru::oruMode, true).seq;
        if (m_seq && m_seq->m_options.empty()) {
            m_seq->m_options = seq;
            m_seq->ParseOptions(seq);
        }
    }
    for (COruWnd* w : made)
        w->SetupCtrls();
    // A page made again takes what it held when it went; a window made for the first time, the file's.
    CESet file(0);
    CESetCol* saved = file.Load(Oru::setFile) ? file.GetCol(kWndsCol) : nullptr;
    for (COruWnd* w : made) {
        const auto kept = m_keptPages.find(w->GetRuntimeClass()->m_lpszClassName);
        CESetCol* from = kept != m_keptPages.end() ? kept->second->GetCol(kWndsCol) : saved;
        if (CESetObj* obj = from ? from->GetObj(w->SettingsName()) : nullptr)
            w->Settings(*obj);
    }
    for (COruWnd* w : made) {
        w->OnInfoMsg(ORUMSG_SETTINGS_LOADED, nullptr);
        w->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(online ? 1 : 0));
    }
}

void CLumaro::BuildEngPage(int level)
{
    CPage* eng = AddPage("Eng", 0);
    if (!eng)
        return;
    COruWnd* scan = nullptr;
    if (level == kScanLevel) {
        scan = eng->AddWnd(kRoot, "Scan", Class("CScanWnd"), "Palette = Palette");
    } else {
        eng->AddWnd(kRoot, "Grid V", Class("CPnSplitV"), "");
        scan = eng->AddWnd("Grid V", "Scan 1", Class("CScanWnd"), "Palette = Palette");
        eng->AddWnd("Grid V", "Scan 2", Class("CScanWnd"), "Palette = Palette");
    }
    if (scan && m_reader)
        m_reader->AddSimplePlayerCtrls(scan);
}

void CLumaro::PostLoadSettings(CWksp&)
{
    m_alive = std::make_shared<int>(0);
    m_onlineWatch = std::make_unique<COnlineWatch>(*this, m_alive);
    if (m_closeAfter >= 0)
        m_closer = std::make_unique<CCloser>(m_closeAfter);
    if (!HasSwitch("demo") || !m_task)
        return;
    PlaceDemoHeads();
    // The demo shows the detection road on the simulated heads' moving scene, whatever the settings
    // file of an earlier run chose.
    if (CLumMD* md = CLumMD::Of(*m_task)) {
        md->MD_Enable = 1;
        // Every image searched (Click + Track would wait for a click), and the moving regions the engine
        // found shown with their boxes over them.
        md->MD_TrackingMode = CLumMD::kMovementDetection;
        md->OnTrackingModeChange();
        md->MD_ShowTgts = CLumMD::kShowBoxesOverFlood;
    }
    m_demoStart = std::make_unique<CDemoStart>(m_task);
}

void CLumaro::SaveSet(CESet& set)
{
    COruApp::SaveSet(set);
    // Offline, the online page's settings are those it had when it went, or, when this run never showed it,
    // those the file held: they stay in the file for the next start online, in place of the offline page's,
    // which keeps none of its own.
    if (m_shownOnline)
        return;
    const auto kept = m_keptPages.find("CLumCfg");
    const CESet* online = kept != m_keptPages.end() ? kept->second.get() : LoadedSettings();
    CESetCol* col = set.GetCol(kWndsCol);
    const CESetCol* keptCol = online ? online->GetCol(kWndsCol) : nullptr;
    CESetObj* to = col ? col->GetObj("Task") : nullptr;
    CESetObj* from = keptCol ? keptCol->GetObj("Task") : nullptr;
    if (!to || !from)
        return;
    to->RemoveAll();
    CopyItems(*from, *to);
}

int CLumaro::ExitInstance(int code)
{
    m_onlineWatch.reset();
    m_alive.reset();
    m_demoStart.reset();
    m_closer.reset();
    return COruApp::ExitInstance(code);
}

void CLumaro::PlaceDemoHeads()
{
    // The simulated heads answer on loopback addresses; they ping on their own once a configuration
    // with the run bit reaches them.
    constexpr double kSpacing = 24.0; // metres across the vessel, so the two fans lie side by side
    const int n = int(std::size(kDemoHeads));
    m_task->NPings = n;
    m_task->m_ping.Trigger = kDemoTrigger;
    // The nodes are looked up now, by name: loading the settings rebuilt the vehicle the builder made.
    CVehicle* vessel = CVehicle::GetVehicle(kVehicle);
    for (int i = 0; i < n; ++i) {
        const DemoHead& h = kDemoHeads[size_t(i)];
        LUMX_UseAltSonarIPAddress(uint16_t(h.id), h.addr[0], h.addr[1], h.addr[2], h.addr[3], 255, 0, 0, 0);
        LUMX_TxToAltIPAddress(uint16_t(h.id), 1);
        m_task->SelectedId(i + 1) = h.id;
        m_task->ConfiguredId(i + 1) = h.id;
        CNode* mount = vessel ? vessel->crp.FindChildContainingStr(Oru::Format("Mount%d", i + 1)) : nullptr;
        auto* xd = mount ? dynamic_cast<CNdXd*>(mount->FindChildContainingStr("XD:")) : nullptr;
        if (!xd)
            continue;
        xd->SetId(h.id);
        // The heads lie side by side as the configuration page keeps mounts in this mode (an imager's at the
        // surface), their transducers turned as the page turns them, so that the fans open up the screen
        // with the mounts facing ahead. Every start places them so, whatever the settings hold: a file an
        // earlier demo saved turned the mounts themselves a quarter turn, which would now point the fans
        // sideways. A page made again at a change of the online state finds nothing to move.
        mount->offset = CV3((double(i) - (n - 1) / 2.0) * kSpacing, 0.0, 0.0);
        mount->dHead = mount->dPitch = mount->dRoll = 0.0;
        // The task puts back what it saved of each head at its first poll: it puts back this placement.
        for (CLumSonarRec& rec : m_task->SavedSonar)
            if (rec.id == h.id) {
                rec.offset = mount->offset;
                rec.head = rec.pitch = rec.rotation = 0.0;
            }
        CLumCfg::TurnTransducer(*xd, int(Oru::oruMode));
        CTskPing& slot = *m_task->Slot(i + 1);
        slot.key[CTskPing::RX1] = static_cast<CNode*>(xd->GetHead())->key;
        slot.key[CTskPing::TX1] = static_cast<CNode*>(xd->GetTail())->key;
    }
    if (vessel)
        vessel->crp.CalcRelMat();
    m_task->BindSlots();
    // The task takes the mounts it now has, and the windows showing the sonars follow the heads placed here.
    m_task->UpdateVehicle();
    COruWnd::InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
}

bool CLumaro::DemoOnline() const
{
    return m_demoStart && static_cast<const CDemoStart*>(m_demoStart.get())->m_done && m_reader &&
           m_reader->State() == kPlayerOnline;
}
