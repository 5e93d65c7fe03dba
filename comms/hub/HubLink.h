// CLumHubLink: the hub side of the hub comms window without the window: the hub status list, the hub handler and time-sync callback, the byte queue, the selected hub's ports, pulse-per-second input and clock model, and CLumHubNet, what it needs of the sonar network library.
#pragma once

#include "comms/hub/HubStatus.h"
#include "comms/ports/CommTime.h"
#include "comms/ports/LumHubPort.h"
#include "comms/ports/PulsePerSecond.h"
#include "core/base/OruList.h"
#include "platform/sys/Sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CUtcTime;
struct SERIAL_BYTE_PACKET;
struct TX_MSG;
class CTm80;

// The hub calls of the sonar network library, one for one (LUMHUB_ and LUM_SetTimeSyncFunction).
// The hub side uses the library itself unless it is given another (tests record the calls).
class CLumHubNet {
public:
    using HandlerFn = void (*)(int code, int length, void* packet);
    using TimeSyncFn = int (*)(unsigned lowUs, unsigned highUs, unsigned* seconds, unsigned* microseconds);

    virtual ~CLumHubNet() = default;
    virtual void SetHandlerFunction(HandlerFn fn) = 0;
    virtual void SetTimeSyncFunction(TimeSyncFn fn) = 0;
    virtual void SendHubStayAlive(uint16_t hubId) = 0;
    virtual void ConfigPort(uint16_t hubId, int port, int baud, int dataBits, int parity, int stopBits, int mode) = 0;
    virtual void SendSerialCommand(uint16_t hubId, int port, uint16_t length, const char* data) = 0;
    virtual void RequestRetry(uint16_t hubId, int kind, uint16_t sequence) = 0;
    virtual void SetSurveyNetworkEnable(uint16_t hubId, uint16_t mode) = 0;
    // Address and mask octets, most significant first.
    virtual void UseAltDeviceIPAddress(uint16_t hubId, const uint8_t address[4], const uint8_t mask[4]) = 0;
    virtual void TxToAltIPAddress(uint16_t hubId, int use) = 0;
    virtual void DeleteDeviceID(uint16_t hubId) = 0;

    // The library's own calls.
    static CLumHubNet& Library();
};

class CLumHubLink : public CLumHubPortHost {
public:
    static constexpr int kPorts = CLumHubPort::kPorts;
    static constexpr uint16_t kDefaultHubId = 100;
    // A hub silent this long leaves the list.
    static constexpr uint32_t kExpiryMs = 5000;
    // Triggers without a byte after which the last time moves on by itself.
    static constexpr unsigned kIdleTriggers = 20;
    // Hub packet codes of the library's hub handler.
    enum HubCode { kHubStatus = 100, kHubData = 101, kHubAck = 102, kHubSerialStatus = 103 };
    // Serial acknowledgement results: 0 taken, 2 send again, 1, 3 and 4 refused.
    enum AckResult { kAckTaken = 0, kAckRefused = 1, kAckRetry = 2, kAckRefusedLast = 4 };
    static constexpr int kRetryKind = 8;
    // Time sources in use, and the user's choice.
    enum TimeSource { kSourceGps = 0, kSourcePcUtc = 1 };
    enum TimeChoice { kChoiceGps = 0, kChoicePc = 1 };
    // Survey-network output.
    enum Survey { kSurveyOff = 0, kSurveyUnframed = 1, kSurveyFramed = 2 };

    explicit CLumHubLink(CLumHubNet& net);
    ~CLumHubLink() override;
    CLumHubLink(const CLumHubLink&) = delete;
    CLumHubLink& operator=(const CLumHubLink&) = delete;

    // ---- the library's callbacks, which work on the one link registered ----
    static void HubHandler(int code, int length, void* packet);
    static int TimeSyncCallback(unsigned lowUs, unsigned highUs, unsigned* seconds, unsigned* microseconds);
    // Registers both callbacks with this link as theirs; Unregister ends them (a call under way is waited for).
    void Register();
    void Unregister();

    // ---- the hub status list ----
    // The entry of a hub (made when create is set), returned with s_lumHubStLock held; null, with
    // the lock released, when there is none or id is 0. Our own code uses CLumHubStatusLock.
    static CLumHubStatus* GetLumHubStatus(unsigned short id, int create);
    static CLumHubStatus* GetLumHubFirst();
    static int GetLumHubCount();
    static CList_Mgd<CLumHubStatus> s_lumHubStatus;
    static CMutex s_lumHubStLock;

    // Hub receive thread: serial byte records, and a serial acknowledgement.
    void RxData(int length, const uint8_t* packet);
    void RxSerialAck(int length, const uint8_t* packet);

    // Main thread, once per trigger while enabled: the queued bytes to the ports and the input,
    // the clock model's upkeep, data ages, the time check and the time text; the number of changes.
    int TakeQueue(double dt);
    // Main thread, once per poll: stay-alives for the selected hub and the silent hubs dropped.
    void PollHubs();
    // Comms with the selected hub are wanted from StartHub on and start at once when the hub is
    // listed; otherwise (false, nothing sent) PollHubs starts them once its status has come. StopHub
    // ends them, or the wait for them.
    bool StartHub();
    void StopHub();
    bool StartWanted() const { return m_startWanted; }
    // A hub port's configuration to the hub (ports echoing it first), and every port's, each once.
    void SendPortConfig(unsigned port);
    void SendAllPortConfigs();
    void SendHubData(unsigned port, const TX_MSG* msg);
    // A whole-second ZDA: a GPS sample of the clock model at the last edge (or byte).
    void TakeZda(CTm80& gpsTime, const CUtcTime& st);
    void OnPPSEdge();
    void OnTimeSource();
    void VerifyTimeSource();
    bool VerifyTimeSource(unsigned port);

    // Hub clock stamps of pings and profiles to system time; 1 when enabled, else 0 and t untouched.
    int LumConvertToTimestamp(uint64_t hubMicroseconds, double& t);
    int LumConvertPingHead(const uint8_t* head, size_t length, double& t);
    int LumConvertProfile(const uint8_t* profile, size_t length, double& t);

    int PpsEdgeSelection() const override { return m_pps.m_sync; }
    int Enabled() const { return m_enabled.load(); }
    size_t Queued() const;

    // ---- state ----
    std::atomic<int> m_enabled{0};
    double m_lastHubTime = 0.0; // microseconds of the hub clock
    double m_lastTime = 0.0;    // that time mapped, seconds since 1980
    unsigned m_idleTriggers = 0;
    uint16_t m_hubId = kDefaultHubId;
    int m_timeSource = kSourceGps;
    int m_timeChoice = kChoiceGps;
    uint16_t m_surveyNet = kSurveyUnframed;
    std::string m_shownTime;
    std::atomic<int> m_acks{0};
    std::atomic<int> m_ackErrors{0};
    CECommTime m_clock;
    CLumHubPort m_ports[kPorts];
    CPulsePerSecond m_pps;

protected:
    CLumHubNet& m_net;

private:
    void ConfigurePort(unsigned port, unsigned& visited);
    // The hub handler's takers: a status (with its hub's entry, and the list's lock, held when it
    // has one: the taker gives the lock back), serial data and acknowledgements.
    static void OnHubStatus(CLumHubLink* link, const uint8_t* packet, int length, CLumHubStatus* locked);
    static void OnHubData(CLumHubLink* link, const uint8_t* packet, int length, CLumHubStatus* unused);
    static void OnHubAck(CLumHubLink* link, const uint8_t* packet, int length, CLumHubStatus* unused);
    static bool FromSelectedHub(const CLumHubLink* link, const uint8_t* packet);

    // Comms were switched on; they run, or wait for the selected hub's first status.
    bool m_startWanted = false;
    // The hub whose data and acknowledgements count: the selected id, taken when comms start.
    std::atomic<uint16_t> m_rxHubId{0};
    // The clock model is mapped from the library's threads too.
    mutable CMutex m_clockMx;
    mutable CMutex m_timeTextMx;
    std::string m_timeText;
    mutable CMutex m_queueMx;
    std::vector<SERIAL_BYTE_PACKET> m_queue;
    std::vector<SERIAL_BYTE_PACKET> m_draining;
};

// Holds s_lumHubStLock while it refers to an entry and gives it back when it goes. Move-only; it
// stays on the thread that made it.
class CLumHubStatusLock {
public:
    CLumHubStatusLock() = default;
    CLumHubStatusLock(unsigned short id, int create) : m_rec(CLumHubLink::GetLumHubStatus(id, create)) {}
    static CLumHubStatusLock First() { return CLumHubStatusLock(CLumHubLink::GetLumHubFirst()); }
    CLumHubStatusLock(CLumHubStatusLock&& o) noexcept : m_rec(o.m_rec) { o.m_rec = nullptr; }
    CLumHubStatusLock& operator=(CLumHubStatusLock&& o) noexcept
    {
        if (this != &o) {
            Release();
            m_rec = o.m_rec;
            o.m_rec = nullptr;
        }
        return *this;
    }
    CLumHubStatusLock(const CLumHubStatusLock&) = delete;
    CLumHubStatusLock& operator=(const CLumHubStatusLock&) = delete;
    ~CLumHubStatusLock() { Release(); }

    void Release()
    {
        if (m_rec) {
            m_rec = nullptr;
            CLumHubLink::s_lumHubStLock.Unlock();
        }
    }
    explicit operator bool() const { return m_rec != nullptr; }
    CLumHubStatus* operator->() const { return m_rec; }
    CLumHubStatus& operator*() const { return *m_rec; }

private:
    explicit CLumHubStatusLock(CLumHubStatus* locked) : m_rec(locked) {}
    CLumHubStatus* m_rec = nullptr;
};
