// CKel4Seq: the sequencer's lifecycle, its binding to the network library, its broadcasts, polls and triggers; CTmFnKel4.
#include "sequencer/acq/Kel4Seq.h"

#include <cmath>
#include <cstdint>

#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/base/LastingReport.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruGfx.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

ORU_IMPLEMENT_DYNCREATE(CKel4Seq, COruWnd)

int CKel4Seq::m_doCalOnNextData = 0;
std::string CKel4Seq::m_calFileName;

namespace {

// The library's software mode in which the client handler is called.
constexpr const char* kSoftwareMode = "OruC";
constexpr int kTaskListKind = 1;
constexpr int kCheckWidth = 15;
constexpr int kTaskTextWidth = 195;
constexpr uint32_t kClosingStepMs = 100;

} // namespace

CTmFnKel4::CTmFnKel4()
{
    m_name = "Kel4 Time";
}

CKel4Seq::CKel4Seq()
{
    m_name = "Sonar Controller (Kel4)";
    m_imgRate.With([](CStatBuf& s) { s.SetSize(kRateSamples); });
    m_zoomRate.With([](CStatBuf& s) { s.SetSize(kRateSamples); });
    m_profileRate.With([](CStatBuf& s) { s.SetSize(kRateSamples); });
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);
    s_trigRx.AddTail(this);

    m_clock.m_seq = this;
    TmSync::AddTmFn(&m_clock);
    SetCurrent(this);

    // Set before the start, whose own notices (the receive buffer granted) would otherwise reach nobody.
    LUM_SetMessageHook(&CKel4Seq::LibraryMessage);
    if (LUM_StartLumaroNetworkWithResult(0) == 0) {
        Oru::oruOnline = 0;
        Oru::MsgBox(kOfflineMsgFlags, "%s", kOfflineText);
        SayOffline();
    }
    LUM_SetLumaroSoftwareMode(kSoftwareMode);
    LUM_SetHandlerFunction(&CKel4Seq::PacketHandler);
    if (Oru::oruMode == OruMode::kProfiling) {
        LUM_SetRollSyncFunction(&CKel4Seq::RollSyncCallback);
        LUM_SetSectorAngleSyncFunction(&CKel4Seq::SectorAngleSyncCallback);
    }
    m_doCalOnNextData = 0;
}

CKel4Seq::~CKel4Seq()
{
    // No broadcast and no library callback reaches a sequencer being torn down; a callback still
    // running is waited for.
    Unlink();
    // The acquisition thread ends and is joined before anything it uses goes.
    StopActive();
    LUM_SetMessageHook(nullptr);
    SetCurrent(nullptr);
    TmSync::RemoveTmFn(&m_clock);
    DeleteRxBufs();
    ClearQI();
}

void CKel4Seq::SayOffline()
{
    // The message bar's word is replaced by the next message (the data folder's, on a shared one); the
    // alarm console and standard error keep why, and what to do.
    char why[256] = {};
    LUM_GetNetworkStartFailure(why, sizeof why - 1);
    m_networkRefused = true;
    Oru::Lasting(Kel4Alarm::kNetworkOffline, AlarmState::kSoundOnce,
                 Oru::Format("Sonar network not started (%s): running offline. Another instance may hold the sonar "
                             "ports: close it, or start with /offline to replay",
                             why[0] ? why : "no reason given"));
}

void CKel4Seq::LibraryMessage(const char* text, const char* title)
{
    // The library calls on whichever thread met the matter; the console takes lines from any thread.
    Oru::Console(0, "%s: %s", title ? title : "LumaroComms", text ? text : "");
}

void CKel4Seq::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "SComm") {
        if (auto* w = dynamic_cast<CSComm*>(COruWnd::GetWnd(value)))
            LinkWnd(m_scomm, w);
    } else if (key == "SerComm") {
        if (auto* w = dynamic_cast<CSerComm*>(COruWnd::GetWnd(value)))
            LinkWnd(m_sercomm, w);
    } else if (key == "Task") {
        if (CTskInf* inf = CTask::GetTask(value))
            LinkTask(dynamic_cast<CTskLumaro*>(inf->Owner()));
    } else if (key == "Scheduler") {
        if (COruWnd* w = COruWnd::GetWnd(value))
            LinkWnd(m_scheduler, w);
    }
}

template <class W> void CKel4Seq::LinkWnd(std::atomic<W*>& link, W* wnd)
{
    W* old = link.exchange(wnd);
    if (old && old != wnd)
        old->DetachWnd(this);
    if (wnd)
        wnd->AttachWnd(this);
}

void CKel4Seq::LinkTask(CTskLumaro* task)
{
    LinkWnd(m_task, task);
}

void CKel4Seq::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    COruWnd::OnNfyWnd(wnd, id, payload);
    if (id != ORUNFY_GOING)
        return;
    // The acquisition thread works in the sonar task from one round to the next: it ends before the task
    // goes, and starts again only on a new link.
    if (COruWnd* task = m_task.load(); task && task == wnd)
        StopActive();
    // A window goes on the main thread while the library's threads and the acquisition thread may still use
    // it: once the lock is ours, no use is under way and none finds the window again.
    std::unique_lock hold(m_commLock);
    if (COruWnd* task = m_task.load(); task == wnd)
        m_task = nullptr;
    if (COruWnd* scheduler = m_scheduler.load(); scheduler == wnd)
        m_scheduler = nullptr;
    if (COruWnd* serial = m_scomm.load(); serial == wnd)
        m_scomm = nullptr;
    if (COruWnd* hub = m_sercomm.load(); hub == wnd)
        m_sercomm = nullptr;
}

void CKel4Seq::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("Filename", m_calFileName);
}

int CKel4Seq::OnCreate()
{
    SetMutex(&m_ctrlLock);
    if (CCtrlCat* cat = GetCat("Task List", kTaskListKind, 0, 0)) {
        for (COruPtr* pos = CTask::s_tasks.GetHeadPos(); CTskInf* inf = CTask::NextTask(pos);) {
            cat->InsCtrl(kCheckWidth, ECT_CHECK, inf->Use);
            cat->InsText(kTaskTextWidth, "Enable " + inf->Owner()->COruWnd::m_name);
            cat->NewLn();
        }
    }
    return COruWnd::OnCreate() == -1 ? -1 : 0;
}

// ---- broadcasts ----

void CKel4Seq::OnInfoMsg(int id, void* payload)
{
    switch (id) {
    case ORUMSG_ONLINE:
        if (PayloadInt(payload))
            SetActive(1);
        else
            StopActive();
        break;
    case ORUMSG_COMMS_ENABLE:
        if (PayloadInt(payload) && m_active.load() == 0) {
            if (CTskLumaro* task = m_task.load())
                LUM_SetSurveyNetworkMode(task->Hostname.c_str(), int(task->Port), int(task->OutType),
                                         int(task->SampRate));
        }
        break;
    case ORUMSG_CLOSING:
        StopActive();
        while (RxBufCount() > 0)
            Sys::SleepMs(kClosingStepMs);
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
        break;
    case ORUMSG_SONAR_HEAD_CHANGED:
        if (CTskLumaro* task = m_task.load())
            task->GetBearingTable(true);
        break;
    case ORUMSG_PING_RATE:
        m_interPingMs.Set(PayloadInt(payload));
        for (CLockedValue<CStatBuf>* rate : {&m_imgRate, &m_profileRate})
            rate->With([](CStatBuf& s) {
                s.SetSize(0);
                s.SetSize(kRateSamples);
            });
        break;
    case ORUMSG_STALL_PING:
        if (const auto* rec = static_cast<const CSnsStreamStallPing*>(payload)) {
            m_stall = rec->stall;
            // Heard on the UDP receive thread: the task cannot go meanwhile.
            std::shared_lock links(m_commLock);
            if (CTskLumaro* task = m_task.load())
                task->SetStallPing(*rec);
        }
        break;
    case ORUMSG_PING_ON_DEMAND:
        if (PayloadInt(payload)) {
            m_pingGate.Reset();
            m_pingOnDemand.Set(1);
        } else {
            m_pingOnDemand.Set(0);
            m_pingGate.Set();
        }
        break;
    case ORUMSG_TRIGGER_PING: {
        int count = 1;
        if (!PayloadInt(payload)) {
            if (CTskLumaro* task = m_task.load())
                count = std::max(1, int(task->NPings));
        }
        m_pendingTriggers.Set(count);
        m_pingGate.Set();
        break;
    }
    default: break;
    }
}

void CKel4Seq::OnPoll(double)
{
    const double imgMean = m_imgRate.With([](CStatBuf& s) { return s.GetAvg(); });
    const double profileMean = m_profileRate.With([](CStatBuf& s) { return s.GetAvg(); });
    int rates[2] = {int(std::floor(imgMean * 10.0 + 0.5)), int(std::floor(profileMean * 10.0 + 0.5))};
    COruWnd::InfoMsg(ORUMSG_ACQ_RATE, rates);
    const int pings = m_pingCount.Get();
    const int noImage = m_noImage.Get();
    const int timeouts = m_timeouts.Get();
    COruWnd::InfoMsg(ORUMSG_ACQ_COUNT1, IntPayload(pings));
    COruWnd::InfoMsg(ORUMSG_ACQ_COUNT2, IntPayload(noImage));
    COruWnd::InfoMsg(ORUMSG_ACQ_COUNT3, IntPayload(timeouts));
    UpdateLabels();

    if (CLumRxBufLock buf{*this, 0, 0}) {
        Oru::Status(Kel4Status::kRxCounts, StatusState::kVerbose, "Head %d, Line %d (%d), Tail %d", buf->heads,
                    buf->lines, buf->heads ? buf->lines / buf->heads : 0, buf->tails);
        Oru::Status(Kel4Status::kRxRetries, StatusState::kVerbose,
                    "Retries - First pass %d, Second pass %d, Tail %d in %d Pings (IMG %d)", buf->firstPassRetries,
                    buf->secondPassRetries, buf->tailRetries, buf->extendedTails, int(buf->lastTailImageWord));
        Oru::Status(Kel4Status::kAcqRates, StatusState::kVerbose,
                    "Aq - Img=%1.1lf Hz DMG=%1.1lf Hz, Pings(TimedOut) %d (%d) - Timeout (%d)", imgMean, profileMean,
                    pings % 10000, noImage, timeouts);
    }

    // Sonars silent for longer than the expiry leave the status list. Ticks are compared by their
    // difference, so the wrap of the millisecond count never makes a record look new or old.
    int total = 0, present = 0;
    {
        CMutexLock hold(CTask::s_lumStLock);
        const uint32_t now = CLumStatus::TickNow();
        for (COruPtr* pos = CTask::s_lumStatus.GetHeadPos(); pos;) {
            COruPtr* at = pos;
            CLumStatus* st = CTask::s_lumStatus.GetNext(pos);
            ++total;
            if (st && uint32_t(now - st->LastStatusTick) > kStatusExpiryMs) {
                CTask::s_lumStatus.RemoveAt(at);
                delete st;
            } else {
                ++present;
            }
        }
    }
    if (CTask::GetLumCount() == 0 && total != 0) {
        LUM_ResetInternalCounters();
        COruWnd::InfoMsg(ORUMSG_SONAR_HEAD_CHANGED, nullptr);
    }
    for (int i = present; i < total; ++i) {
        Oru::Status(Kel4Status::kSonarLine1 + uint32_t(i), StatusState::kDetailed, "No longer present");
        Oru::Status(Kel4Status::kSonarLine2 + uint32_t(i), StatusState::kDetailed, "No longer present");
    }
}

void CKel4Seq::OnTrigger(double, double)
{
    const int selection = m_pendingSelection.Get();
    if (selection > 0) {
        if (CTskLumaro* task = m_task.load()) {
            task->ValidateSonarID(selection - 1);
            COruWnd::InfoMsg(ORUMSG_SONAR_HEAD_CHANGED, nullptr);
            m_pendingSelection.Set(0);
        }
    }
    if (m_headChanged.Exchange(0))
        COruWnd::InfoMsg(ORUMSG_SONAR_HEAD_CHANGED, nullptr);
}

// ---- operations ----

void CKel4Seq::GetBeamSpacing(uint16_t sonarId, short& mode, float& start, float& end)
{
    LUMX_GetBeamSpacing(sonarId, &mode, &start, &end);
}

void CKel4Seq::DoFileName()
{
    Oru::GetDir(m_calFileName, false);
}

void CKel4Seq::ClearQI()
{
    {
        CMutexLock hold(m_qiLock);
        while (CTgtImg* img = m_qiList.RemoveHead())
            delete img;
    }
    m_qiCount.Set(0);
}
