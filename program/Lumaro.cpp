// CLumaro: the sonar product on the application framework: settings file and title by mode, the COM table at start, the workspace it builds and the demo's simulated heads.
#include "program/Lumaro.h"

#include "app/workspace/Page.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/base/OruReport.h"
#include "core/report/ToolTip.h"
#include "platform/gui/App.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/RuntimeClass.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/Sync.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

#include <cstdint>
#include <iterator>

namespace {

using OruMode::kImaging;
using OruMode::kProfiling;
using OruMode::kQ51;
// Bitmaps of the view's logos: the product's on the left, the maker's on the right.
constexpr int kLogoLeft = 7032, kLogoRight = 17033;
// User level of development functions.
constexpr int kDevLevel = 3;
const char* const kVehicle = "Vessel";
const char* const kGroup = "Mgr";

const CRuntimeClass* Class(const char* name)
{
    const CRuntimeClass* cls = CRuntimeClass::FromName(name);
    if (!cls)
        Oru::Console(1, "Lumaro: the class %s is not part of this build; its window is left out", name);
    return cls;
}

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
    explicit CCloser(int seconds) : m_seconds(seconds) { s_trigRx.AddHead(this); }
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

// The sonar task's detection presets, written before the option passes so the engine its "MD" option
// makes starts from them: imaging detects and click-tracks, profiling does neither, and both start
// without pipe tracking, turbine reports, proximity alarm or the Pelagrix mode.
void PresetDetection(CTskLumaro& task, bool detect)
{
    task.m_dtEnable = detect ? 1 : 0;
    task.EngineFlag = detect ? 1 : 0;
    task.m_bPipeTracking = 0;
    task.m_bTidoraMode = 0;
    task.OuterInhibit = 0;
    task.m_bSharkMode = 0;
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

void CLumaro::BuildWorkspace(CWksp* wksp)
{
    CCmdLine& cmd = CmdLine();
    for (const char* name : {"vosk", "ip", "dev", "pantilt", "demo", "seconds"})
        cmd.Know(name);
    const bool forceIp = HasSwitch("ip");
    const bool dev = HasSwitch("dev") || Oru::oruLevel >= kDevLevel;
    const OruMode mode = Oru::oruMode;

    // Every start, a restart too, names its COM ports through the machine's table before the settings
    // open any port: PC ports, the Q51 unit and pan-and-tilt all go by "COM n".
    const int comPaths = CSerial::LoadPortTable(CSettingsStore(CSettingsStore::Scope::Machine));
    Oru::Console(0, "COM ports: %d set in \"COM Ports\", others COMn = /dev/ttyS<n-1>", comPaths);

    // The settings file may show the areas again.
    wksp->toolsVis = wksp->mgrVis = wksp->outputVis = wksp->auxVis = wksp->aux2Vis = 0;
    CTask::s_maxRng = 150.0;
    CTask::s_minRng = (mode == kProfiling || mode == kQ51) ? 1.5 : 1.0;
    Oru::appTitle = Title(mode);

    // The data folder is the installation's ($LUMARO_DATA, the machine's "Project Dir", ~/LumaroData).
    Oru::dataDir2.clear();
    Oru::imgDir = Oru::dataDir + "Images/";
    EnumRegData("Lumaro");
    Oru::setFile = SettingsFile(mode, Oru::userSet, Oru::dataDir);
    if (Oru::toolTip)
        Oru::toolTip->SetFont(&Oru::scrnF);

    AddVehicle(kVehicle);
    for (int n = 1; n <= 4; ++n) {
        const std::string mount = Oru::Format("Mount%d", n);
        m_mounts[n - 1] = AddNodeToVehicle(kVehicle, "CRP", mount, Class("CNdArt"), "");
        m_xds[n - 1] = dynamic_cast<CNdXd*>(
            AddNodeToVehicle(kVehicle, mount, "720kHz Lumaro", Class("CNdXd"), Oru::Format("Id = %d", n)));
    }
    if (mode == kProfiling || mode == kQ51)
        AddNodeToVehicle(kVehicle, "CRP", "MRU", Class("CNdMru"), "");

    // The serial setup window comes with a later part of the product; its option is left out until then.
    // Profiling has no detect-and-track engine.
    std::string taskSuffix;
    if (mode != kProfiling)
        taskSuffix += ", MD = LumMD";
    if (forceIp)
        taskSuffix += ", ForceIP = Yes";
    if (dev)
        taskSuffix += ", Development = Yes";
    if (Oru::oruLevel >= kDevLevel)
        taskSuffix += ", Advanced = Yes";
    const std::string displaySuffix = ", Task = Lumaro, DwData = 1";
    const std::string logoSuffix = Oru::Format(", LDisplay = %d, RDisplay = %d", kLogoLeft, kLogoRight);
    const std::string seqOptions = Oru::oruOnline ? "Task = Lumaro" : "";

    AddMgr(kGroup, "Pal", Class("CPal"), "Name = Palette, Load = Fire 1");
    AddMgr(kGroup, "SOS", Class("CSpdSnd"), "Name = Speed of Sound");
    auto* logger =
        dynamic_cast<CToLogger*>(AddMgr(kGroup, "Logger", Class("CToLogger"), "Name = Logger, Reader = Reader"));
    m_reader = dynamic_cast<CToFileRdr*>(
        AddMgr(kGroup, "Reader", Class("CToFileRdr"),
               "Name = Reader, Task = Lumaro, AdvTabTskWnd = Adv Tab Task Window, UsrTabTskWnd = Plan View"));

    // The pan-and-tilt unit's volume task replays nothing, so only the sonar task names the reader.
    const std::string readerSuffix = mode == kQ51 ? "" : ", Reader = Reader";
    COruWnd* task = AddTool(kGroup, "T1", Class("CTskLumaro"),
                            "Name = Lumaro, Id = 1, Palette = Palette, SpdSnd = Speed of Sound, Vehicle = Vessel" +
                                readerSuffix + taskSuffix);
    m_task = dynamic_cast<CTskLumaro*>(task);
    if (m_task && (mode == kImaging || mode == kProfiling))
        PresetDetection(*m_task, mode == kImaging);
    // Set before the option passes, so the engine the task makes for its "MD" option starts with the
    // logger's current file and keep list at hand.
    if (m_task && logger && mode != kQ51) {
        if (m_reader)
            logger->m_task = m_task;
        m_task->m_link = &logger->m_curFile;
        m_task->EcdCopyList = &logger->m_keepFiles;
    }
    AddTool(kGroup, "Seq", Class("CKel4Seq"), seqOptions);
    // Control changes made while recording go into the recording as settings records.
    AddTool(kGroup, "STS", Class("CToSet"), "");

    if (CPage* user = AddPage("User", 0)) {
        user->AddWnd("ROOT", "Split", Class("CPnSplitV"), "Option = Equal, Name = UserView");
        if (mode == kImaging || mode == kProfiling) {
            COruWnd* plan = user->AddWnd("Split", "Plan View", Class(PlanViewClass()),
                                         "Name = Plan View" + displaySuffix + logoSuffix);
            if (plan && m_reader)
                m_reader->AddPlayerCtrls(plan);
        }
    }
}

void CLumaro::PostLoadSettings(CWksp&)
{
    if (m_closeAfter >= 0)
        m_closer = std::make_unique<CCloser>(m_closeAfter);
    if (!HasSwitch("demo") || !m_task)
        return;
    PlaceDemoHeads();
    // The demo shows the detection road on the simulated heads' moving scene, whatever the settings
    // file of an earlier run chose.
    if (m_task->m_md) {
        m_task->m_md->MD_Enable = 1;
        // Every image segmented (mode 0 would wait for a click), and the moving regions the engine found
        // shown with their boxes over them.
        m_task->m_md->MD_TrackingMode = 2;
        m_task->m_md->OnTrackingModeChange();
        m_task->m_md->MD_ShowTgts = 5;
    }
    m_demoStart = std::make_unique<CDemoStart>(m_task);
}

int CLumaro::ExitInstance(int code)
{
    m_demoStart.reset();
    m_closer.reset();
    return COruApp::ExitInstance(code);
}

void CLumaro::PlaceDemoHeads()
{
    // The simulated heads answer on loopback addresses; they ping on their own once a configuration
    // with the run bit reaches them.
    constexpr double kSpacing = 24.0; // metres across the vessel, so the two fans lie side by side
    constexpr double kAhead = 90.0;   // degrees: the fans open up the screen
    const int n = int(std::size(kDemoHeads));
    m_task->NPings = n;
    m_task->m_ping.Trigger = kDemoTrigger;
    for (int i = 0; i < n; ++i) {
        const DemoHead& h = kDemoHeads[size_t(i)];
        LUMX_UseAltSonarIPAddress(uint16_t(h.id), h.addr[0], h.addr[1], h.addr[2], h.addr[3], 255, 0, 0, 0);
        LUMX_TxToAltIPAddress(uint16_t(h.id), 1);
        m_task->SelectedId(i + 1) = h.id;
        m_task->ConfiguredId(i + 1) = h.id;
        CNdXd* xd = m_xds[i];
        CNode* mount = m_mounts[i];
        if (!xd || !mount)
            continue;
        xd->SetId(h.id);
        mount->offset = CV3((double(i) - (n - 1) / 2.0) * kSpacing, 0.0, 1.0);
        mount->dHead = kAhead;
        CTskPing& slot = *m_task->Slot(i + 1);
        slot.key[CTskPing::RX1] = static_cast<CNode*>(xd->GetHead())->key;
        slot.key[CTskPing::TX1] = static_cast<CNode*>(xd->GetTail())->key;
    }
    if (CVehicle* v = CVehicle::GetVehicle(kVehicle))
        v->crp.CalcRelMat();
    m_task->BindSlots();
}

bool CLumaro::DemoOnline() const
{
    return m_demoStart && static_cast<const CDemoStart*>(m_demoStart.get())->m_done && m_reader &&
           m_reader->State() == kPlayerOnline;
}
