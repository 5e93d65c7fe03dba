// CUDPController: the window that sends the sonar task's UDP texts as framed UDP packets and turns received stall and trigger pings into broadcasts.
#pragma once

#include "comms/decoders/TaskLink.h"
#include "core/controls/OruWnd.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

class CESetObj;
class CTaskOutbox;
class CTskInf;
class CUDPLink;

class CUDPController : public COruWnd {
    ORU_DECLARE_DYNCREATE(CUDPController)

public:
    static constexpr int kRxBufferSize = 16384;
    // How long the receive thread waits in the socket before it looks at its stop flag and its port.
    static constexpr int kRxPollMs = 100;
    // Senders reported by address, at most this many (the count goes on beyond it).
    static constexpr size_t kReportedSendersCap = 64;

    CUDPController();
    ~CUDPController() override;
    CUDPController(const CUDPController&) = delete;
    CUDPController& operator=(const CUDPController&) = delete;

    // "Task": the sonar task whose outbox's UDP texts are sent and whose output switches the check boxes
    // edit (both cleared here); a task without an outbox gives nothing to send and no switches.
    // "RxPort": listen on this port instead of the destination port (not stored, no control).
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    // The linked task going: the controller lets go of it and of its outbox.
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    // "PingOnDemand", then ORUMSG_PING_ON_DEMAND as the enable flag allows.
    void Settings(CESetObj& obj) override;

    // ---- what the controls call ----
    void OnBnEnableUDP();
    void OnBnEnablePingOnDemand();
    // The host field changed: the send thread resolves it again.
    void OnHostChanged();
    // What the "Enable UDP Comms" check box does: the flag, then its handler.
    void SetEnable(int on);

    // ---- operations of the class, called by no control ----
    // The outbox whose UDP texts are sent from now on (nullptr: none); what waited there goes.
    void TakeFrom(CTaskOutbox* outbox);
    // Applies the link's mode: the framer's sending side is reset, and in receive mode the receive
    // socket follows the receive port.
    void UpdateSockets();
    // One batch: every text waiting in the outbox in its own packet, all with one time stamp.
    void SendUDPData();
    // One pass of the receive thread into the caller's buffer: at most one datagram within
    // timeoutMs, accepted only from the configured host while UDP comms are enabled.
    void RxAllDataAndFilter(uint8_t* buf, int size, int timeoutMs = kRxPollMs);
    void OnBnTestReceiveUDPPackets();
    // Sends the last received text again as one packet.
    void OnBnTestSendUDPPacket();

    CUDPLink& Link() { return *m_link; }
    CTskInf* TaskRecord() const { return m_task.Record(); }
    bool IsEnabled() const { return m_enabledNow.load(std::memory_order_acquire); }
    // Datagrams dropped for their sender (disabled, or not the host).
    uint64_t PeerDrops() const { return m_peerDrops.load(std::memory_order_relaxed); }

    // ---- bound to the controls (guarded by the link's endpoint mutex, the window's mutex) ----
    int m_enable = 0;       // "Enable UDP Comms"; not stored
    int m_pingOnDemand = 0; // "PingOnDemand"; no control

private:
    void RxThread();
    void TxThread();
    void BroadcastPingMode();
    void RequestRefresh();
    void DropFromSender(uint32_t addr, uint16_t port, const char* why);
    // The outbox of the task the "Task" option names, when it keeps one (ITaskOutputs).
    CTaskOutbox* TaskOutbox() const;
    // Says once, until the next batch goes, that a full outbox dropped texts.
    void ReportOutboxFull(CTaskOutbox& outbox);

    CThread m_rxThread;
    CThread m_txThread;
    std::atomic<bool> m_running{true};
    std::unique_ptr<CUDPLink> m_link;
    // Attached to the task, the controller hears it go (OnNfyWnd) and lets go of its outbox first.
    CTaskLink m_task;

    // The outbox is changed only under m_outboxMx, which the send thread holds for a whole pass.
    CMutex m_outboxMx;
    CTaskOutbox* m_outbox = nullptr;
    uint64_t m_dropsSeen = 0;       // under m_outboxMx: the outbox's drops the controller knows of
    uint64_t m_dropsReportedAt = 0; // under m_outboxMx: m_dropsSeen when the last batch went
    CEvent m_txWake;                // auto-reset: a text, an enable or a host change, or the stop

    std::atomic<bool> m_enabledNow{false}; // m_enable as the threads see it
    std::atomic<bool> m_resolveAsked{false};
    std::atomic<uint64_t> m_peerDrops{0};
    std::set<uint32_t> m_reportedSenders; // the receive thread's

    std::atomic<bool> m_refreshPending{false};
    // Jobs posted to the main thread hold a weak reference, so none reaches a destroyed window.
    std::shared_ptr<CUDPController*> m_self;
};
