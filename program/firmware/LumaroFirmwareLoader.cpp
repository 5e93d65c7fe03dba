// CLumaroFirmwareLoader: the firmware update popup, its worker that programs one head after the other, and the way the library's progress reaches it.
#include "program/firmware/LumaroFirmwareLoader.h"

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/OruGfx.h"
#include "platform/gui/App.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Paths.h"
#include "sonarnet/LumCodes.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include <atomic>
#include <cstring>

namespace {

using namespace LumCodes::Firmware;

constexpr int kPopupW = 480, kPopupH = 200;
constexpr int kBtnH = 20, kBtnW = 80, kBtnTop = 176, kOkLeft = 306, kCancelLeft = 390;
constexpr COLORREF kTextColour = 0xDDDDDD;
// The library programs the main flash region of a head.
constexpr char kRegion[] = "MAIN";
// While programming, the head's transmitter is kept short and its out-of-water guard overridden.
constexpr uint16_t kProgrammingTxLength = 4;
// The library's report of an address below its region; it has no name among the job's codes.
constexpr int kAddressLow = 28;

// The update that runs in the program, whichever popup started it. Written on the main thread,
// read there and by the library's thread.
CMutex s_runLock;
CLumaroFirmwareLoader* s_running = nullptr;
std::atomic<int> s_handled{0};

CLumaroFirmwareLoader* Running()
{
    CMutexLock hold(s_runLock);
    return s_running;
}

void SetRunning(CLumaroFirmwareLoader* p)
{
    CMutexLock hold(s_runLock);
    s_running = p;
}

} // namespace

CLumaroFirmwareLoader::Timing CLumaroFirmwareLoader::s_timing;

FirmwareTable& CLumaroFirmwareLoader::Files()
{
    static FirmwareTable table;
    return table;
}

int CLumaroFirmwareLoader::HandledReports()
{
    return s_handled.load();
}

CLumaroFirmwareLoader::CLumaroFirmwareLoader() : m_self(std::make_shared<CLumaroFirmwareLoader*>(this))
{
    m_name = "Firmware Loader";
    m_noSave = 1;
    SetCtrlY(kBtnH);
    SetPos(kOkLeft, kBtnTop);
    m_okBtn = InsBtn(kBtnW, "Ok", 0, this, &CLumaroFirmwareLoader::OnOk);
    SetPos(kCancelLeft, kBtnTop);
    m_cancelBtn = InsBtn(kBtnW, "Cancel", 0, this, &CLumaroFirmwareLoader::OnCancel);
    for (CEBtn* b : {m_okBtn, m_cancelBtn})
        if (b)
            b->m_style.font = &Oru::scrnF;
    ApplyButtons(kOff);

    const int left = GetSystemMetrics(SM_CXFULLSCREEN) / 2 - kPopupW / 2;
    const int top = GetSystemMetrics(SM_CYFULLSCREEN) / 2 - kPopupH / 2;
    CreateEx(WS_EX_TOPMOST, Oru::wndClass.c_str(), "Updating Firmware...", WS_POPUP | WS_CLIPCHILDREN,
             CRect(left, top, left + kPopupW, top + kPopupH), nullptr, 0);

    Files().ScanFiles(Sys::JoinPath(Oru::projDir, "Data/"));
    LUM_SetProgressFunction(&CLumaroFirmwareLoader::ProgressCallback);
}

CLumaroFirmwareLoader::~CLumaroFirmwareLoader()
{
    m_self.reset();
    // A worker still asking or programming is told to end; a head being programmed is aborted and
    // given back its guard by the worker on its way out.
    m_closing.Set(1);
    m_answer.Set(0);
    m_stop.Set();
    m_event.Set();
    m_worker.Join();
    if (m_busy.Get())
        Finish();
}

// ---------------------------------------------------------------- planning and starting

bool CLumaroFirmwareLoader::IsBusy() const
{
    return m_busy.Get() != 0 || Running() != nullptr;
}

void CLumaroFirmwareLoader::Reset()
{
    // The worker reads the plan until its update has ended.
    if (m_busy.Get())
        return;
    m_plan.clear();
    m_success.Set(0);
    m_programming.Set(0);
    {
        CMutexLock hold(m_lock);
        m_progress = 0;
        m_packetTotal = 0;
        m_line1.clear();
        m_line2.clear();
    }
    ApplyButtons(kOff);
}

void CLumaroFirmwareLoader::PlanSonar(const CLumStatus& st)
{
    if (IsBusy() || !NeedsUpdate(st, Files()))
        return;
    const FirmwareEntry& f = *Files().Find(st.SonarType);
    FirmwarePlanEntry e;
    e.sonarId = st.SonarId;
    e.from = CTask::GetLumDescription(st.SonarType, st.BfVersion, st.DaVersion);
    e.to = CTask::GetLumDescription(st.SonarType, f.version2, f.version4);
    e.path1 = f.path2;
    e.kind1 = f.kind2;
    e.path2 = f.path4;
    e.kind2 = f.kind4;
    m_plan.push_back(std::move(e));
}

bool CLumaroFirmwareLoader::Start()
{
    if (IsBusy() || m_plan.empty())
        return false;
    m_worker.Join();
    LUM_SetLumaroSoftwareMode("Prod");
    m_busy.Set(1);
    SetRunning(this);
    if (!m_worker.Start("FirmwareUpdate", ThreadPriority::Normal, [this] { WorkerThread(); })) {
        Finish();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the worker

void CLumaroFirmwareLoader::WorkerThread()
{
    std::weak_ptr<CLumaroFirmwareLoader*> self = m_self;
    Gui::PostToMain([self] {
        if (auto p = self.lock())
            (*p)->ShowCentred();
    });
    RunUpdate();
    Gui::PostToMain([self] {
        if (auto p = self.lock())
            (*p)->Finish();
    });
}

void CLumaroFirmwareLoader::RunUpdate()
{
    m_event.Reset();
    // The plan stays as it is while the update runs: planning is refused meanwhile.
    for (const FirmwarePlanEntry& e : m_plan) {
        if (m_closing.Get())
            break;
        if (!UpdateSonar(e))
            continue;
        // The operator reads the result and goes on with "Ok"; a late "Cancel" is not taken for it.
        m_answer.Set(0);
        m_event.Reset();
        Publish(kOkOn);
        while (WaitEvent(WAIT_FOREVER) && m_answer.Get() != 1) {}
    }
    Publish(kOff);
}

bool CLumaroFirmwareLoader::UpdateSonar(const FirmwarePlanEntry& e)
{
    const int id = e.sonarId;
    m_sonarId.Set(id);
    SetLines(Oru::Format("Would you like to update the firmware for sonar %d?\nFrom: %s\nTo: %s", id, e.from.c_str(),
                         e.to.c_str()),
             "");
    m_event.Reset();
    Publish(kOkOn | kCancelOn);
    if (!WaitEvent(WAIT_FOREVER))
        return false;
    Publish(kOff);
    if (m_answer.Get() == 0) {
        SetLine1(Oru::Format("Firmware update cancelled for sonar %d.", id));
        return false;
    }

    m_success.Set(0);
    const int steps = int(!e.path1.empty()) + int(!e.path2.empty());
    int step = 0;
    bool guarded = false; // the head's out-of-water guard is overridden
    const std::pair<const std::string*, int> files[] = {{&e.path1, e.kind1}, {&e.path2, e.kind2}};
    for (const auto& [path, kind] : files) {
        if (path->empty())
            continue;
        SetLine1(
            Oru::Format("Updating firmware for sonar %d.\nTo: %s\nStep %d of %d", id, e.to.c_str(), ++step, steps));
        Publish(kOff);
        if (!Sys::IsRegularFile(*path)) {
            SetLine1(Oru::Format("Firmware could not be updated for sonar %d.\nNo data files found.", id));
            continue;
        }
        guarded = true;
        if (!ProgramFile(id, *path, kind))
            break;
    }
    // Only a head whose last programmed file completed is restarted, a closing program's too (its
    // pauses are cut short); any other keeps running and must not be left transmitting in air.
    if (m_success.Get() == 1)
        RebootSonar(id);
    else if (guarded)
        RestoreHead(id);
    return !m_closing.Get();
}

bool CLumaroFirmwareLoader::ProgramFile(int id, const std::string& path, int kind)
{
    m_programming.Set(1);
    m_success.Set(0);
    LUMX_SetPingToDefaults(uint16_t(id));
    LUMX_SetExtModeOutOfWaterOverride(uint16_t(id), 1);
    LUMX_SetTXLength(uint16_t(id), kProgrammingTxLength);
    LUMX_SendLumaroPingConfig(uint16_t(id));
    // Reset before the job starts: its first reports may arrive before the wait below.
    m_event.Reset();
    Publish(kCancelOn);
    // A job already running or a refused start ends the file now; its report, if any, wakes nothing.
    if (LUMX_ProgramFPGA(uint16_t(id), path.c_str(), kRegion, kind) != 0) {
        EndProgramming();
        SetLine1(Oru::Format("\nFirmware could not be updated for sonar %d.", id));
        return false;
    }
    const bool ended = WaitEvent(s_timing.programLimitMs);
    if (!ended || m_programming.Get()) {
        // Silence or a closing program: the job is stopped and its end awaited, so that a late
        // "complete" is never taken for the next head's.
        WaitForAbort(id);
        SetLine1(Oru::Format("\nFirmware could not be updated for sonar %d.", id));
        return false;
    }
    if (m_answer.Get() == 0) {
        SetLine1(Oru::Format("\nFirmware update cancelled for sonar %d.", id));
        return false;
    }
    if (m_success.Get() == 0) {
        SetLine1(Oru::Format("\nFirmware could not be updated for sonar %d.", id));
        return false;
    }
    return true;
}

void CLumaroFirmwareLoader::WaitForAbort(int id)
{
    LUMX_AbortFPGAProgramming(uint16_t(id));
    // Code 27 (or whichever report ends the job) clears the flag and signals the event. A closing
    // program handles no more reports: it only sends the abort.
    const uint32_t limit = m_closing.Get() ? 0 : s_timing.abortWaitMs;
    const uint32_t startTick = CLumStatus::TickNow();
    while (m_programming.Get()) {
        const uint32_t spent = CLumStatus::TickNow() - startTick;
        if (spent >= limit || !m_event.Wait(limit - spent))
            break;
    }
    EndProgramming();
    m_success.Set(0);
}

void CLumaroFirmwareLoader::EndProgramming()
{
    // Under the lock the report handler ends a job with, so its signal is either taken back here or never given.
    CMutexLock hold(m_lock);
    m_programming.Set(0);
    m_event.Reset();
}

void CLumaroFirmwareLoader::RestoreHead(int id)
{
    LUMX_SetExtModeOutOfWaterOverride(uint16_t(id), 0);
    LUMX_SendLumaroPingConfig(uint16_t(id));
}

void CLumaroFirmwareLoader::RebootSonar(int id)
{
    SetLines(Oru::Format("\nFirmware update successful for sonar %d.", id), "Rebooting sonar...");
    Publish(kOff);
    Nap(s_timing.beforeRebootMs);
    const int current = m_sonarId.Get();
    LUMX_RebootSonar(uint16_t(current));
    // Any answer the head gave before it heard the reboot puts it back in the library's list, stale, for
    // the whole restart; it is forgotten once those answers are in and it has fallen silent.
    Nap(s_timing.settleMs);
    LUMX_DeleteSonarID(uint16_t(current));
    Nap(s_timing.afterRebootMs);
    SetLine2("");
}

bool CLumaroFirmwareLoader::WaitEvent(uint32_t ms)
{
    const bool woke = m_event.Wait(ms);
    return woke && !m_closing.Get();
}

void CLumaroFirmwareLoader::Nap(uint32_t ms)
{
    m_stop.Wait(ms);
}

// ---------------------------------------------------------------- buttons

void CLumaroFirmwareLoader::OnOk()
{
    m_answer.Set(1);
    m_event.Set();
}

void CLumaroFirmwareLoader::OnCancel()
{
    m_answer.Set(0);
    const int id = m_sonarId.Get();
    if (m_programming.Get() && id != 0) {
        // The library ends the job with code 27, which wakes the worker.
        ApplyButtons(kOff);
        LUMX_AbortFPGAProgramming(uint16_t(id));
        return;
    }
    m_event.Set();
}

// ---------------------------------------------------------------- progress

void CLumaroFirmwareLoader::ProgressCallback(int code, int retry, int packet, int block, int blockCount, int extra)
{
    if (!Running())
        return;
    const FirmwareProgress rec{code, retry, packet, block, blockCount, extra};
    // The job owns the record: it reaches the popup whose update runs when the job runs, or is
    // dropped with the job when none does by then.
    Gui::PostToMain([rec] {
        CLumaroFirmwareLoader* p = Running();
        if (p && p->GetSafeHwnd())
            p->OnProgress(rec);
    });
}

const CLumaroFirmwareLoader::CodeText* CLumaroFirmwareLoader::FindCode(int code)
{
    // What each report of the library shows on the second line, and whether it ends the job. A
    // misaligned image ends the library's job too, so it ends the wait for the file.
    static constexpr CodeText kCodes[] = {
        {kStarted, false, "Programming Started", false},
        {kBlockOk, true, "Programming Succeeded", false},
        {kAckError, true, "Programming Failed", false},
        {kDone, false, "Programming Complete", true},
        {kMisaligned, true, "Data Not Aligned - 0x%08X", true},
        {kDiffers, true, "Compare Failed - %d diff", false},
        {kTimeout, true, "Programming Timeout", false},
        {kAborted, false, "Programming Aborted by User", true},
        {kAddressLow, true, "Address Low Error - 0x%08X", false},
        {kNoFile, false, "Programming Failed - File Not Found", true},
        {kNoRegion, false, "Programming Failed - System Addressing Problem", true},
        {kFailed, false, "Programming Failed", true},
        {kImageRead, false, "Lumaro FPGA Programming Status", false},
    };
    for (const CodeText& c : kCodes)
        if (c.code == code)
            return &c;
    return nullptr;
}

std::string CLumaroFirmwareLoader::ProgressText(const FirmwareProgress& p, const CodeText& c)
{
    std::string text =
        c.detail ? Oru::Format("Block %d of %d, Packet %d, Retry %d\n", p.block, p.blockCount, p.packet, p.retry)
                 : std::string();
    // The texts with a number print the extra value; the others hold no conversion.
    text += std::strchr(c.text, '%') ? Oru::Format(c.text, p.extra) : std::string(c.text);
    return text;
}

void CLumaroFirmwareLoader::OnProgress(const FirmwareProgress& p)
{
    ++s_handled;
    {
        CMutexLock hold(m_lock);
        m_progress = m_packetTotal > 0 ? double(p.packet) / double(m_packetTotal) : 0.0;
        if (p.code == kImageRead)
            m_packetTotal = p.blockCount;
    }
    const CodeText* c = FindCode(p.code);
    if (!c)
        return;
    if (p.code == kDone)
        m_success.Set(1);
    {
        // Only the report that ends the job wakes the worker: one arriving later, after a refused
        // start or a time-out, wakes nothing.
        CMutexLock hold(m_lock);
        m_line2 = ProgressText(p, *c);
        if (c->endsJob && m_programming.Exchange(0))
            m_event.Set();
    }
    RedrawWnd();
}

// ---------------------------------------------------------------- text and drawing

std::string CLumaroFirmwareLoader::Line1() const
{
    CMutexLock hold(m_lock);
    return m_line1;
}

std::string CLumaroFirmwareLoader::Line2() const
{
    CMutexLock hold(m_lock);
    return m_line2;
}

double CLumaroFirmwareLoader::Progress() const
{
    CMutexLock hold(m_lock);
    return m_progress;
}

void CLumaroFirmwareLoader::SetLines(const std::string& line1, const std::string& line2)
{
    CMutexLock hold(m_lock);
    m_line1 = line1;
    m_line2 = line2;
}

void CLumaroFirmwareLoader::SetLine1(const std::string& line1)
{
    CMutexLock hold(m_lock);
    m_line1 = line1;
}

void CLumaroFirmwareLoader::SetLine2(const std::string& line2)
{
    CMutexLock hold(m_lock);
    m_line2 = line2;
}

void CLumaroFirmwareLoader::Publish(int buttons)
{
    std::weak_ptr<CLumaroFirmwareLoader*> self = m_self;
    Gui::PostToMain([self, buttons] {
        if (auto p = self.lock()) {
            (*p)->ApplyButtons(buttons);
            (*p)->RedrawWnd();
        }
    });
}

void CLumaroFirmwareLoader::ApplyButtons(int buttons)
{
    const std::pair<CEBtn*, bool> states[] = {{m_okBtn, (buttons & kOkOn) != 0},
                                              {m_cancelBtn, (buttons & kCancelOn) != 0}};
    for (const auto& [b, on] : states) {
        if (!b)
            continue;
        b->SetFlag(ECF_ENABLED, on);
        b->Update(0);
        // A button keeps the mouse while the pointer is over it; switched off, it would keep
        // swallowing the press meant for the other one.
        if (!on && CWnd::GetCapture() == b)
            CWnd::ReleaseCapture();
    }
}

void CLumaroFirmwareLoader::ShowCentred()
{
    if (!GetSafeHwnd())
        return;
    Gui::CentreOverMain(this, Gui::OverMain::Middle);
    ShowWindow(SW_SHOW);
    RedrawWnd();
}

void CLumaroFirmwareLoader::Finish()
{
    if (GetSafeHwnd())
        ShowWindow(SW_HIDE);
    if (Running() == this)
        SetRunning(nullptr);
    m_busy.Set(0);
    Reset();
    LUM_SetLumaroSoftwareMode("OruC");
}

void CLumaroFirmwareLoader::Draw(CDC* dc)
{
    CRect r;
    GetClientRect(&r);
    dc->SelectObject(&Oru::scrnF);
    dc->SetTextColor(kTextColour);
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&Oru::backB);
    dc->SelectObject(&Oru::lightL);
    dc->Rectangle(r);

    std::string line1, line2;
    double progress = 0;
    {
        CMutexLock hold(m_lock);
        line1 = m_line1;
        line2 = m_line2;
        progress = m_progress;
    }
    dc->DrawText(line1, CRect(r.left + 10, r.top + 10, r.right - 10, r.top + 70), DT_CENTER);
    dc->DrawText(line2, CRect(r.left + 10, r.top + 80, r.right - 10, r.top + 120), DT_CENTER);
    if (!m_busy.Get())
        return;
    const CRect frame(r.left + 50, r.top + 130, r.right - 50, r.top + 150);
    dc->Rectangle(frame);
    const int filled = int(frame.Width() * progress);
    if (filled >= 1)
        dc->FillRect(CRect(frame.left + 1, frame.top + 1, frame.left + filled - 1, frame.bottom - 1), &Oru::greenB);
}
