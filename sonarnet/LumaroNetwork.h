// CLumaroNetwork: the library's one network object: sockets, device lists, receive and service threads.
#pragma once

#include "sonarnet/LumNetHost.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"

#include "platform/sys/NetWatch.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/sys/UdpSocket.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CLumDevice;
class CLumSonar;
class CLumHub;
class CVANT;
class CSurveyNetwork;

// Where a device's datagrams are taken from. Its status packets may come from anywhere (heads
// boot and change address), but a copy of one heard from elsewhere must not take the device
// away: the sender moves only after kMoveAfter statuses in a row from one new address, or at
// once when the accepted address has sent no status for the link-silence period.
struct CLumSender {
    static constexpr int kMoveAfter = 3;

    uint32_t address = 0; // 0: nothing heard yet
    double lastHeard = 0.0;
    uint32_t candidate = 0;
    int streak = 0;

    // Whether a status from from at time now (seconds) is the device's: from its sender, or one
    // that moves the sender there. silence is the link-silence period in seconds.
    bool TakeStatus(uint32_t from, double now, double silence);
};

// How far the receive thread was behind the kernel (now less a datagram's arrival stamp), counted
// in bands of milliseconds, with the worst seen. One thread writes at a time (the receive thread,
// or a dispatch under the sonar list lock); any may read.
struct CLumLagBands {
    static constexpr int kBands = 7;
    // The upper ends of the bands but the last, in microseconds.
    static constexpr int64_t kUpperUs[kBands - 1] = {1000, 2000, 5000, 10000, 20000, 50000};

    std::atomic<uint32_t> count[kBands] = {};
    std::atomic<int64_t> worstUs{0};
    // Lags below 0 are unknown (no stamp) and not counted.
    void Add(int64_t lagUs);
    void Reset();
    uint32_t Total() const;
    // "<1 ms 3, 1-2 ms 1, ... worst 7.2 ms", or "none".
    std::string Describe() const;
};

// Spans in which the host, not the library, kept datagrams from the receive thread: nothing of the
// library ran to make them. Two kinds are kept, each in an object of its own. The thread's wake-ups:
// how long a datagram that came while the thread waited for one took to reach it, and how late the
// thread woke from its pause to let datagrams gather (the thread was asleep in the kernel: a virtual
// CPU halted into its hypervisor, a wake-up queued behind other work). And datagrams the kernel held
// after stamping them, before it queued them to the socket (CLumEmptiedSocket). Every span is counted
// in bands; the latest of a millisecond or more are kept so that a ping lost in one can be told from
// the road's own losses. The receive thread writes; any thread may read.
class CLumHostDelays {
public:
    static constexpr int64_t kNotableUs = 1000;
    static constexpr size_t kKept = 64;

    // A wait begun at waitFromNs returned at nowNs with its first datagram stamped arrivalNs (all on
    // the arrival stamps' clock). A datagram already queued when the wait began tells nothing.
    void Note(int64_t waitFromNs, int64_t arrivalNs, int64_t nowNs);
    // The host kept datagrams from the thread from fromNs to toNs.
    void NoteSpan(int64_t fromNs, int64_t toNs);
    // The longest span, in microseconds, from sinceNs on (one begun earlier counts from sinceNs): 0
    // when none of them took kNotableUs, -1 when sinceNs is unknown (0).
    int64_t WorstSinceUs(int64_t sinceNs) const;
    // Every span noted, in bands (CLumLagBands::Describe).
    std::string Describe() const { return m_bands.Describe(); }
    void Reset();

private:
    CLumLagBands m_bands;
    std::atomic<int64_t> m_fromNs[kKept] = {};
    std::atomic<int64_t> m_lagUs[kKept] = {};
    std::atomic<size_t> m_count{0};
};

// The moments a read found the sonar port empty, and the datagrams stamped before such a moment
// that a later read took: the kernel had them, stamped, and had not queued them to the socket yet
// (the softirq work that queues them put off to a kernel thread that waits for a CPU like any
// other, or the sender's CPU halted between the two), so from its stamp to that moment a datagram's
// lag was the kernel's. The moment is a lower bound: the read emptied the socket after it began and
// after it took the latest-stamped datagram it returned. The receive thread's own.
class CLumEmptiedSocket {
public:
    // A read begun at calledNs returned n datagrams stamped arrivalsNs (0: no stamp), emptying the
    // socket if emptied (fewer than it asked for, or none before its time-out). The longest any of
    // them was held goes to holds.
    void Read(int64_t calledNs, const int64_t* arrivalsNs, int n, bool emptied, CLumHostDelays& holds);

private:
    int64_t m_emptyAtNs = 0; // the latest moment the socket was seen empty
};

// The network object is every device's ILumNetHost; nothing below it includes this header.
class CLumaroNetwork : public ILumNetHost {
public:
    static constexpr uint16_t kSonarRxPort = 52900;
    static constexpr uint16_t kSonarTxPort = 52901;
    static constexpr uint16_t kHubRxPort = 52902;
    static constexpr uint16_t kHubTxPort = 52903;
    static constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
    static constexpr int kRxBufferRequest = 0xFFFFFF;
    // Receive thread, hub receive thread, then the 1, 5, 10, 25 and 50 ms service threads.
    static constexpr int kThreads = 7;
    // The receive threads wait in the kernel for their next datagram; a stop shuts the sockets
    // for reading, which ends the wait at once. The receive time-out is a second line of
    // defence: a receive loop looks at its run flag at least this often.
    static constexpr int kReceivePollMs = 20;
    // The service threads, by index, with their periods.
    static constexpr int kService1ms = 2, kService5ms = 3, kService10ms = 4, kService25ms = 5, kService50ms = 6;
    static constexpr uint32_t kServicePeriodMs[kThreads] = {0, 0, 1, 5, 10, 25, 50};
    // A service thread with no work waits this long at most for a wake, and looks again.
    static constexpr uint32_t kServiceIdleMs = 1000;
    // A device's link-silence count: 50 ms ticks, up to 60 (3 s without a status).
    static constexpr uint32_t kSilenceTickMs = 50;
    static constexpr uint32_t kSilenceTicks = 60;

    CLumaroNetwork();
    virtual ~CLumaroNetwork();
    CLumaroNetwork(const CLumaroNetwork&) = delete;
    CLumaroNetwork& operator=(const CLumaroNetwork&) = delete;

    // The object every exported function works on.
    static CLumaroNetwork& Instance();

    // Opens the sockets and starts the threads; true when every socket opened. A second call
    // while started only retries the sockets that did not open, and answers whether all are.
    bool Start();
    // Why the last start or retry left a socket closed, as "UDP port 52900: Address already in use";
    // empty when every socket opened.
    std::string StartFailure();
    // Deletes the devices, stops and joins every thread, closes the sockets. Asked for from a
    // handler or hook, it happens as soon as the dispatch that called the client has returned.
    void Stop();
    bool IsStarted() const { return m_started; }

    CLumSonar* GetCurrentSonar();
    CLumSonar* FindOrCreateSonar(uint16_t id);
    CLumSonar* FindSonar(uint16_t id);
    // Removes the sonars of id (all for 0) and answers how many. From a handler or hook the
    // devices leave the list at once but are destroyed when the dispatch that called the client
    // has returned, so that the device being served outlives its own dispatch.
    int DeleteSonars(uint16_t id);
    std::vector<uint16_t> SonarIds();
    CLumHub* GetFirstHub();
    CLumHub* FindOrCreateHub(uint16_t id);
    CLumHub* FindHub(uint16_t id);
    // A hub that stays alive while held, for work that outlasts the list lock (a blocking serial
    // send, a VANT resend request): deleting the hub meanwhile only drops the list's share.
    std::shared_ptr<CLumHub> HubRef(uint16_t id);
    std::shared_ptr<CLumHub> FirstHubRef() override;
    int DeleteHubs(uint16_t id);
    std::vector<uint16_t> HubIds();
    CVANT* FindOrCreateVANT(uint16_t id);
    int DeleteVANTs();

    void SendToSonar(const uint8_t* bytes, int length, uint32_t dest) override;
    void SendToHub(const uint8_t* bytes, int length, uint32_t dest) override;
    void SendVANT(const uint8_t* bytes, int length);
    // Closes the hub transmit socket and opens it again matched to 192.168.2.x (a hub that stopped answering).
    void ReopenHubTx() override;

    // The receive paths, for one datagram already read: len bytes from the IPv4 address from.
    void HandleSonarDatagram(const uint8_t* buf, int len, uint32_t from);
    void HandleHubDatagram(const uint8_t* buf, int len, uint32_t from);
    // A burst read together from the sonar port, dispatched in order under one hold of the sonar
    // list lock: the receive thread's path. A stop asked for by a handler ends the burst there.
    struct CDatagram {
        const uint8_t* bytes;
        int length;
        uint32_t from;
        int64_t arrivalNs = 0; // the kernel's stamp (CUdpSocket::ArrivalClockNs); 0: none
    };
    void HandleSonarDatagrams(const CDatagram* datagrams, int count);
    // The most datagrams the receive thread reads and dispatches at once.
    static constexpr int kReceiveBurst = 32;
    // After a burst that emptied the sonar port the receive thread lets the next datagrams gather
    // this long before it reads again. Each wake-up and system call costs it tens of microseconds
    // on a virtual machine whose caches are shared, many times a datagram's own work: a wait for
    // every datagram or two spent most of its time there, and fell behind when pings came together.
    // Gathered, a burst holds tens of lines, and a datagram is late by this at most, far inside the
    // time a ping's tail leaves for its resends.
    static constexpr int kGatherUs = 500;

    // The local address a transmit socket binds to, matched to the first three octets of match:
    // the first own address with the most leading octets in common; 0 (any) when there is none.
    static uint32_t ChooseLocalAddress(const std::vector<uint32_t>& own, uint32_t match);
    // Whether a transmit socket bound to bound must be reopened to reach dest.
    static bool NeedsRebind(bool boundKnown, uint32_t bound, uint32_t dest);
    // The software mode for a mode name; anything unknown is 1.
    static uint16_t ModeFromString(const char* s);

    // Calls the handler when one is set (every software mode).
    void CallHandler(int code, int length, void* packet) override;
    void CallHubHandler(int code, int length, void* packet) override;
    // Calls the progress callback of transfers and jobs when one is set.
    void CallProgress(int code, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0) override;
    void ResetCounters();

    // ILumNetHost
    uint16_t Mode() const override { return mode; }
    void CountMalformed() override { ++rxMalformed; }
    void CountShortZoomHead() override { ++rxShortZoomHeads; }
    void WakeServices() override;
    CLumLinkCounts LinkCounts() const override { return {rxCount.load(), rxErrors.load(), thirdCount.load()}; }
    int64_t ArrivalNs() const override { return m_arrivalNs; }
    int64_t ReceiveLagUs() const override;
    void CountSuperseded(int64_t headArrivalNs, int64_t askArrivalNs, int64_t askLagUs,
                         LUM_SupersededPing ping) override;
    // The latest pings counted above, oldest first, at most max.
    std::vector<LUM_SupersededPing> SupersededPings(size_t max) const;
    uint16_t TakeHubSerialSeq(int port) override { return uint16_t(hubSerialSeq[port].fetch_add(1)); }
    void EnterVantMode() override { vantMode = true; }
    bool RollAt(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg) override;
    void SurveyPing(uint8_t* dmg, CLumSonar& sonar, int beams) override;

    std::atomic<LUM_HandlerFn> handler{nullptr};
    std::atomic<LUM_HandlerFn> hubHandler{nullptr};
    std::atomic<LUM_ProgressFn> progress{nullptr};
    std::atomic<LUM_TimeSyncFn> timeSync{nullptr};
    std::atomic<LUM_RollSyncFn> rollSync{nullptr};
    std::atomic<LUM_SectorAngleSyncFn> sectorAngleSync{nullptr};
    std::atomic<uint16_t> mode{1};
    std::atomic<bool> vantMode{false};
    std::atomic<bool> activeRollCorrection{false};
    // The survey-network sender; it lives as long as this object.
    std::unique_ptr<CSurveyNetwork> survey;

    std::atomic<uint32_t> rxCount{0};
    std::atomic<uint32_t> rxErrors{0};
    std::atomic<uint32_t> thirdCount{0};
    // Datagrams dropped because they came from another address than their device's status.
    std::atomic<uint32_t> rxWrongSender{0};
    // Status packets from another address than the device's that did not move it there.
    std::atomic<uint32_t> rxStrayStatus{0};
    // Datagrams dropped because they were shorter or longer than what they claim or must hold.
    std::atomic<uint32_t> rxMalformed{0};
    // Acoustic-zoom ping heads refused because they were shorter than the whole zoom head.
    std::atomic<uint32_t> rxShortZoomHeads{0};
    // Pings the next head closed while they still waited for resends: lost whole to the client.
    // With each, how far the receive thread was behind at that head and when the ping's tail asked
    // for its resends, and the time the resends had: from that tail's arrival to the head's. And
    // the lag at the first datagram of every burst, the host's wake-ups and the kernel's holds, for
    // comparison. Reported at stop.
    std::atomic<uint32_t> rxSuperseded{0};
    CLumLagBands rxSupersededHeadLag, rxSupersededAskLag, rxSupersededRoom, rxBurstLag;
    CLumHostDelays rxWakeLags, rxKernelHolds;
    // Each of the latest of those pings with its counts, for a look at one loss after another: a
    // ring of kSupersededKept, written by the receive thread at each such ping, read by the client.
    static constexpr size_t kSupersededKept = 256;

    const uint8_t linkVersion = 2;
    std::atomic<uint32_t> hubSerialSeq[8];
    std::string version;

    // Held by the receive thread for every burst and by the service threads for each pass: it
    // lends a preempted holder the receive thread's priority.
    CMutex sonarListMutex;
    CMutex hubListMutex;

private:
    bool OpenSockets();
    void StartReceivers();
    bool OpenRx(CUdpSocket& s, uint16_t port);
    bool OpenTx(CUdpSocket& s, uint16_t port, uint32_t match);
    // Keeps why the socket for the port (0: any) could not be had, from errno, and closes it.
    void NoteOpenFailure(CUdpSocket& s, uint16_t port);
    void ReportBufferGrant(int granted);
    // The pings closed before their resends came, with the lags, once a network that lost any stops.
    void ReportSuperseded();
    void RaiseStatus(CMutex& mx, std::atomic<uint32_t>& busy, bool hub, const uint8_t* packet);
    using SenderTable = std::unordered_map<uint16_t, CLumSender>;
    // Accepts a status when it comes from the id's sender or moves the sender; anything else
    // only from the sender. Stray statuses and data are counted. The table is asked only for
    // statuses and for the first datagram of an id: the device of the id keeps its sender, so
    // that a line costs no look-up.
    template <class List> bool SenderOk(SenderTable& table, List& devices, bool isStatus, uint16_t id, uint32_t from);
    template <class List> bool StatusSenderOk(SenderTable& table, List& devices, uint16_t id, uint32_t from);
    static CLumRxSender LookUpSender(const SenderTable& table, CLumDevice* owner, uint16_t id);
    // Runs when a receive or service thread has left its dispatch: destroys the devices deleted
    // meanwhile and carries out a stop asked for from the client's handler.
    void AfterDispatch();
    void Reap();
    void StopNow();
    void ReceiveLoop(int index, CUdpSocket& s, bool hub);
    // The sonar dispatch of one datagram, with the sonar list lock held and the dispatch marked;
    // the client and the VANT mode as its burst found them.
    void DispatchSonarLocked(const uint8_t* buf, int len, uint32_t from, const CLumClient& client, bool vant);
    void DispatchVantLocked(const uint8_t* buf, int len, uint32_t from);
    void ServiceLoop(int index);
    // One pass of a service thread; answers whether any device still has work for it.
    bool ServicePass(int index);
    void CountSilence(CLumDevice& d);
    void OnNetworkChanged();

    CUdpSocket m_loopback, m_sonarRx, m_sonarTx, m_hubRx, m_hubTx;
    // The receive thread sends resend requests under it; normal threads send triggers and requests
    // under it too: it lends them the receive thread's priority while they hold it.
    CMutex m_sonarSendLock;
    CMutex m_hubSendLock;
    CMutex m_statusMutex, m_hubStatusMutex;
    std::atomic<uint32_t> m_statusBusy{0}, m_hubStatusBusy{0};
    std::atomic<bool> m_run[kThreads];
    // Set by a stop: the service threads wake from their period at once.
    CEvent m_stopEvent{true, false};
    // Set when work comes up, and by a stop: a service thread with no work waits on its own.
    CEvent m_serviceWake[kThreads];
    CThread m_threads[kThreads];
    CNetWatch m_watch;
    CMutex m_startLock;
    // Written under m_startLock; read without it by IsStarted, while a stop asked for from a
    // handler may be carried out on a service thread.
    std::atomic<bool> m_started{false};
    bool m_allOpen = false;
    // Written and read under m_startLock.
    std::string m_startFailure;
    std::atomic<bool> m_bufferReported{false};

    std::vector<std::unique_ptr<CLumSonar>> m_sonars;
    std::vector<std::shared_ptr<CLumHub>> m_hubs;
    std::vector<std::unique_ptr<CVANT>> m_vants;
    SenderTable m_sonarFrom; // under sonarListMutex
    // The arrival stamp of the sonar datagram being dispatched (0: none), under sonarListMutex.
    int64_t m_arrivalNs = 0;
    SenderTable m_hubFrom; // under hubListMutex
    // Devices deleted from inside a dispatch wait in the lists, marked, until it has returned.
    std::atomic<bool> m_reapDue{false};
    std::atomic<bool> m_stopAsked{false};
    // The latest superseded pings: the one counted n-th is at n % kSupersededKept. Lends its priority:
    // the receive thread writes here while the client may hold it for a copy.
    mutable CMutex m_supersededMutex;
    std::array<LUM_SupersededPing, kSupersededKept> m_supersededPings{};
    size_t m_supersededCount = 0;
};
