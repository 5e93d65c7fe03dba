// The UDP controller window: its options, settings and controls, the send thread taking the outbox's UDP texts, and the receive thread with its peer filter.
#include "comms/udp/UDPController.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/decoders/TaskOutputs.h"
#include "comms/udp/FramedSerialPacket.h"
#include "comms/udp/UDPLink.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/settings/ESet.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "task/framework/TaskOutbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

ORU_IMPLEMENT_DYNCREATE(CUDPController, COruWnd)

namespace {

constexpr int kCheckW = 180;
constexpr int kHostLabelW = 60;
constexpr int kHostEditW = 120;
constexpr int kPortLabelW = 120;
constexpr int kPortEditW = 60;
// Datagrams shorter than this are not even looked at.
constexpr int kMinDatagram = 4;
constexpr uint32_t kRxErrorPauseMs = 10;

// A label of the endpoint rows: screen style, one line, centred vertically.
void Label(CCtrlCat& cat, int width, const char* text)
{
    CEText* t = cat.InsText(width, text);
    t->m_style = CEStyle::s_scrn3;
    t->m_style.format |= DT_SINGLELINE | DT_VCENTER;
}

CECtrl* Check(CCtrlCat& cat, int& var, const char* text, const char* tip)
{
    CECtrl* c = cat.InsCtrl(kCheckW, ECT_CHECK, var);
    c->m_text = text;
    c->m_tip = tip;
    return c;
}

// A whole decimal port number; 0 for anything else.
int ParsePort(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < 1 || v > 65535)
        return 0;
    return int(v);
}

std::string DottedQuad(uint32_t addr)
{
    return Oru::Format("%u.%u.%u.%u", Sys::IPv4Octet(addr, 0), Sys::IPv4Octet(addr, 1), Sys::IPv4Octet(addr, 2),
                       Sys::IPv4Octet(addr, 3));
}

} // namespace

CUDPController::CUDPController() : m_link(std::make_unique<CUDPLink>()), m_self(std::make_shared<CUDPController*>(this))
{
    // The endpoint's lock is the lock of every control of the window: the threads read the host,
    // the ports and the enable flag under it.
    SetMutex(&m_link->m_cfgMx);
    m_rxThread.Start("UDPRx", ThreadPriority::TimeCritical, [this] { RxThread(); });
    m_txThread.Start("UDPTx", ThreadPriority::TimeCritical, [this] { TxThread(); });
    m_link->m_mode.store(CUDPLink::kModeReceive);
    UpdateSockets();
    s_infoRx.AddTail(this);
}

CUDPController::~CUDPController()
{
    // The outbox lets go of the wake event first, so no post sets it while the threads stop.
    TakeFrom(nullptr);
    Unlink();
    m_running.store(false, std::memory_order_release);
    m_txWake.Set();
    m_txThread.Join();
    m_rxThread.Join();
}

// ---- options, settings ----

void CUDPController::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Task") {
        m_task.Link(*this, value);
        CTaskOutbox* outbox = TaskOutbox();
        if (outbox) {
            outbox->m_bUdpSendTargets = 0;
            outbox->m_bUdpSendStatus = 0;
        }
        TakeFrom(outbox);
    } else if (key == "RxPort") {
        {
            CMutexLock l(m_link->m_cfgMx);
            m_link->m_rxPortOption = ParsePort(value);
        }
        UpdateSockets();
    }
}

void CUDPController::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    {
        CMutexLock l(m_link->m_cfgMx);
        obj.Item("PingOnDemand", m_pingOnDemand);
    }
    BroadcastPingMode();
}

void CUDPController::SetupCtrls()
{
    ClearCtrls();
    ShiftY(2, 5);
    Check(*this, m_enable, "Enable UDP Comms", "Enable/disable sending/receiving of UDP packets")
        ->SetCallback(this, &CUDPController::OnBnEnableUDP);
    NewLn();
    NewLn();
    Label(*this, kHostLabelW, "Host");
    CECtrl* host = InsCtrl(kHostEditW, ECT_EDIT, m_link->m_host);
    host->m_style.font = &Oru::largeF;
    host->SetCallback(this, &CUDPController::OnHostChanged);
    NewLn();
    Label(*this, kPortLabelW, "Source Port");
    InsCtrl(kPortEditW, ECT_EDIT, m_link->m_sourcePort)->m_style.font = &Oru::largeF;
    NewLn();
    Label(*this, kPortLabelW, "Destination Port");
    InsCtrl(kPortEditW, ECT_EDIT, m_link->m_destPort)->m_style.font = &Oru::largeF;
    NewLn();
    if (CTaskOutbox* outbox = TaskOutbox()) {
        NewLn();
        Check(*this, outbox->m_bUdpSendTargets, "Send Target Data",
              "Enable/disable sending of target data as UDP packets");
        NewLn();
        Check(*this, outbox->m_bUdpSendStatus, "Send Status Messages",
              "Enable/disable sending of status updates as UDP packets");
        NewLn();
    }
}

// ---- control handlers ----

void CUDPController::BroadcastPingMode()
{
    int mode = 0;
    {
        CMutexLock l(m_link->m_cfgMx);
        mode = m_enable ? m_pingOnDemand : 0;
    }
    InfoMsg(ORUMSG_PING_ON_DEMAND, IntPayload(mode));
}

void CUDPController::OnBnEnableUDP()
{
    bool on = false;
    {
        CMutexLock l(m_link->m_cfgMx);
        on = m_enable != 0;
    }
    if (on)
        m_resolveAsked.store(true, std::memory_order_release);
    m_enabledNow.store(on, std::memory_order_release);
    m_txWake.Set();
    BroadcastPingMode();
}

void CUDPController::OnBnEnablePingOnDemand()
{
    if (IsEnabled())
        BroadcastPingMode();
}

void CUDPController::OnHostChanged()
{
    m_txWake.Set();
}

void CUDPController::SetEnable(int on)
{
    {
        CMutexLock l(m_link->m_cfgMx);
        m_enable = on ? 1 : 0;
    }
    OnBnEnableUDP();
}

void CUDPController::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    COruWnd::OnNfyWnd(wnd, id, payload);
    if (!m_task.LetGo(id, wnd))
        return;
    // The outbox goes with the task: the send thread, which holds the outbox for a whole pass, is done
    // with it once it is let go, and the check boxes bound to its switches go with it.
    TakeFrom(nullptr);
    SetupCtrls();
    if (GetSafeHwnd()) {
        CreateCtrls();
        LayoutWnd(1);
    }
}

// ---- the outbox ----

CTaskOutbox* CUDPController::TaskOutbox() const
{
    return ITaskOutputs::OutboxOf(m_task.Task());
}

void CUDPController::TakeFrom(CTaskOutbox* outbox)
{
    CMutexLock l(m_outboxMx);
    if (m_outbox == outbox)
        return;
    if (m_outbox)
        m_outbox->SetUdpTaker(nullptr);
    m_outbox = outbox;
    m_dropsSeen = outbox ? outbox->UdpDrops() : 0;
    m_dropsReportedAt = m_dropsSeen;
    if (outbox)
        outbox->SetUdpTaker(&m_txWake);
}

void CUDPController::ReportOutboxFull(CTaskOutbox& outbox)
{
    const uint64_t drops = outbox.UdpDrops();
    if (drops == m_dropsSeen)
        return;
    // Said once for a run of drops: the next report waits for a batch to have gone.
    if (m_dropsSeen == m_dropsReportedAt)
        Oru::Comms(1, "UDP send queue full (%zu texts): the oldest are dropped until sending is enabled",
                   CTaskOutbox::kMaxUdpTexts);
    m_dropsSeen = drops;
}

// ---- sockets and the send thread ----

void CUDPController::UpdateSockets()
{
    CUDPLink& link = *m_link;
    CMutexLock l(link.m_sendMx);
    if (link.m_mode.load(std::memory_order_acquire) == CUDPLink::kModeReceive)
        link.SetWantedRxPort(link.ReceivePort());
    link.Framer().ResetTx();
}

void CUDPController::SendUDPData()
{
    CMutexLock hold(m_outboxMx);
    if (!m_outbox)
        return;
    ReportOutboxFull(*m_outbox);
    if (!IsEnabled())
        return;
    // The batch leaves the outbox at once: a poster never waits for the sends.
    std::deque<std::string> batch = m_outbox->TakeUdp();
    m_dropsReportedAt = m_dropsSeen;
    // A text no packet holds is refused here, the rest of the batch still goes.
    std::erase_if(batch, [](const std::string& text) {
        if (CFramedSerialPacketManager::FitsPacket(text.size()))
            return false;
        Oru::Alarm(CommsAlarm::kUdpSend, 1, "UDP packet not sent (text of %d bytes too long)", int(text.size()));
        return true;
    });
    if (batch.empty())
        return;
    CUDPLink& link = *m_link;
    link.ResolvePeer(false);
    CMutexLock l(link.m_sendMx);
    link.m_mode.store(CUDPLink::kModeSend, std::memory_order_release);
    UpdateSockets();
    int64_t seconds = 0;
    int milliseconds = 0;
    Sys::UnixTime(seconds, milliseconds);
    CFramedSerialPacketManager& framer = link.Framer();
    for (const std::string& text : batch) {
        framer.ArmTx();
        framer.SendFramedPacket(text.c_str(), int(text.size()) + 1, seconds, milliseconds);
    }
    link.m_mode.store(CUDPLink::kModeReceive, std::memory_order_release);
    UpdateSockets();
}

void CUDPController::TxThread()
{
    while (m_running.load(std::memory_order_acquire)) {
        m_txWake.Wait();
        if (!m_running.load(std::memory_order_acquire))
            break;
        // The host is looked up here, never on the receive path nor on the main thread.
        m_link->ResolvePeer(m_resolveAsked.exchange(false, std::memory_order_acq_rel));
        SendUDPData();
    }
    m_link->m_threadAlive.store(0, std::memory_order_release);
}

void CUDPController::OnBnTestReceiveUDPPackets()
{
    m_link->m_mode.store(CUDPLink::kModeReceive, std::memory_order_release);
    UpdateSockets();
}

void CUDPController::OnBnTestSendUDPPacket()
{
    CUDPLink& link = *m_link;
    // The text is the one shown, converted back to 8 bits by keeping it as received.
    const std::string text = link.LastText();
    CMutexLock l(link.m_sendMx);
    link.m_mode.store(CUDPLink::kModeSend, std::memory_order_release);
    UpdateSockets();
    int64_t seconds = 0;
    int milliseconds = 0;
    Sys::UnixTime(seconds, milliseconds);
    link.Framer().ArmTx();
    link.Framer().SendFramedPacket(text.c_str(), int(text.size()) + 1, seconds, milliseconds);
    link.m_mode.store(CUDPLink::kModeReceive, std::memory_order_release);
    UpdateSockets();
}

// ---- the receive thread ----

void CUDPController::DropFromSender(uint32_t addr, uint16_t port, const char* why)
{
    m_peerDrops.fetch_add(1, std::memory_order_relaxed);
    if (m_reportedSenders.count(addr) || m_reportedSenders.size() >= kReportedSendersCap)
        return;
    m_reportedSenders.insert(addr);
    Oru::Comms(1, "UDP datagram from %s:%u dropped: %s", DottedQuad(addr).c_str(), unsigned(port), why);
}

void CUDPController::RxAllDataAndFilter(uint8_t* buf, int size, int timeoutMs)
{
    CUDPLink& link = *m_link;
    if (!link.OpenRxSocket()) {
        Sys::SleepMs(uint32_t(timeoutMs));
        return;
    }
    uint32_t from = 0;
    uint16_t fromPort = 0;
    const int n = link.Receive(buf, size, timeoutMs, from, fromPort);
    if (n == CUdpSocket::kTimeout)
        return;
    if (n < 0) {
        // The error is cleared; a pause keeps a socket that keeps failing from spinning this thread.
        Sys::SleepMs(kRxErrorPauseMs);
        RequestRefresh();
        return;
    }
    // Our own packets come back when the host is this machine and the ports meet.
    if (link.IsOwnSender(from, fromPort))
        return;
    const uint32_t peer = link.PeerAddress();
    if (!IsEnabled()) {
        DropFromSender(from, fromPort, "UDP comms are disabled");
        return;
    }
    if (peer == 0 || from != peer) {
        DropFromSender(from, fromPort, "not the configured host");
        return;
    }
    if (n >= kMinDatagram && buf[0] == SFramedHeader::kFirstSent)
        link.Framer().ReceivePacket(buf, n);
    RequestRefresh();
}

void CUDPController::RxThread()
{
    std::vector<uint8_t> buf(kRxBufferSize);
    while (m_running.load(std::memory_order_acquire))
        RxAllDataAndFilter(buf.data(), int(buf.size()));
    m_link->CloseRxSocket();
    m_link->m_threadAlive.store(0, std::memory_order_release);
}

void CUDPController::RequestRefresh()
{
    // One refresh waits at a time; the controls are redrawn on the main thread.
    if (m_refreshPending.exchange(true, std::memory_order_acq_rel))
        return;
    std::weak_ptr<CUDPController*> self = m_self;
    Gui::PostToMain([self] {
        if (auto p = self.lock()) {
            (*p)->m_refreshPending.store(false, std::memory_order_release);
            (*p)->UpdateCtrls();
        }
    });
}
