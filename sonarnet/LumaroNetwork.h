// CLumaroNetwork: the library's one network object: sockets, device lists, receive and service threads.
#pragma once

#include "sonarnet/LumaroComms.h"

#include "platform/sys/NetWatch.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/sys/UdpSocket.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CLumSonar;
class CLumHub;
class CVANT;
class CSurveyNetwork;

class CLumaroNetwork {
public:
    static constexpr uint16_t kSonarRxPort = 52900;
    static constexpr uint16_t kSonarTxPort = 52901;
    static constexpr uint16_t kHubRxPort = 52902;
    static constexpr uint16_t kHubTxPort = 52903;
    static constexpr uint32_t kDefaultDevice = Sys::MakeIPv4(192, 168, 2, 200);
    static constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
    static constexpr int kRxBufferRequest = 0xFFFFFF;
    // Receive thread, hub receive thread, then the 1, 5, 10, 25 and 50 ms service threads.
    static constexpr int kThreads = 7;

    CLumaroNetwork();
    virtual ~CLumaroNetwork();
    CLumaroNetwork(const CLumaroNetwork&) = delete;
    CLumaroNetwork& operator=(const CLumaroNetwork&) = delete;

    // The object every exported function works on.
    static CLumaroNetwork& Instance();

    // Opens the sockets and starts the threads; true when every socket opened. A second call
    // while started only retries the sockets that did not open, and answers whether all are.
    bool Start();
    // Deletes the devices, stops and joins every thread, closes the sockets.
    void Stop();
    bool IsStarted() const { return m_started; }

    CLumSonar* GetCurrentSonar();
    CLumSonar* FindOrCreateSonar(uint16_t id);
    CLumSonar* FindSonar(uint16_t id);
    int DeleteSonars(uint16_t id);
    std::vector<uint16_t> SonarIds();
    CLumHub* GetFirstHub();
    CLumHub* FindOrCreateHub(uint16_t id);
    CLumHub* FindHub(uint16_t id);
    int DeleteHubs(uint16_t id);
    std::vector<uint16_t> HubIds();
    CVANT* FindOrCreateVANT(uint16_t id);
    int DeleteVANTs();

    void SendToSonar(const uint8_t* bytes, int length, uint32_t dest);
    void SendToHub(const uint8_t* bytes, int length, uint32_t dest);
    void SendVANT(const uint8_t* bytes, int length);
    // Closes the hub transmit socket and opens it again matched to 192.168.2.x (a hub that stopped answering).
    void ReopenHubTx();

    // The receive paths, for one datagram already read: len bytes from the IPv4 address from.
    void HandleSonarDatagram(const uint8_t* buf, int len, uint32_t from);
    void HandleHubDatagram(const uint8_t* buf, int len, uint32_t from);

    // The local address a transmit socket binds to, matched to the first three octets of match:
    // the first own address with the most leading octets in common; 0 (any) when there is none.
    static uint32_t ChooseLocalAddress(const std::vector<uint32_t>& own, uint32_t match);
    // Whether a transmit socket bound to bound must be reopened to reach dest.
    static bool NeedsRebind(bool boundKnown, uint32_t bound, uint32_t dest);
    // The software mode for a mode name; anything unknown is 1.
    static uint16_t ModeFromString(const char* s);

    // Calls the handler when one is set (every software mode).
    void CallHandler(int code, int length, void* packet);
    void CallHubHandler(int code, int length, void* packet);
    // Device notifications: only in software modes 1, 3 and 5.
    bool DeviceNotificationsOn() const { uint16_t m = mode; return m == 1 || m == 3 || m == 5; }
    void ResetCounters();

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
    CSurveyNetwork* survey = nullptr;

    std::atomic<uint32_t> rxCount{0};
    std::atomic<uint32_t> rxErrors{0};
    // Kept by the sonar status handling as its link negotiation count.
    std::atomic<uint32_t> statusCount{0};
    std::atomic<uint32_t> thirdCount{0};
    // Datagrams dropped because they came from another address than their device's status.
    std::atomic<uint32_t> rxWrongSender{0};
    // Datagrams dropped because they were shorter or longer than what they claim or must hold.
    std::atomic<uint32_t> rxMalformed{0};

    const uint8_t linkVersion = 2;
    std::atomic<uint32_t> hubSerialSeq[8];
    std::string version;

    CMutex sonarListMutex;
    CMutex hubListMutex;

private:
    bool OpenSockets();
    void StartReceivers();
    bool OpenRx(CUdpSocket& s, uint16_t port);
    bool OpenTx(CUdpSocket& s, uint16_t port, uint32_t match);
    void ReportBufferGrant(int granted);
    void RaiseStatus(CMutex& mx, std::atomic<uint32_t>& busy, bool hub, const uint8_t* packet);
    // Accepts status packets from anywhere and records their sender; anything else only from
    // the address of the latest status of that id.
    bool SenderOk(std::unordered_map<uint16_t, uint32_t>& table, bool isStatus, uint16_t id, uint32_t from);
    void ReceiveLoop(int index, CUdpSocket& s, bool hub);
    void ServiceLoop(int index, uint32_t periodMs);
    void ServicePass(int index);
    void OnNetworkChanged();

    CUdpSocket m_loopback, m_sonarRx, m_sonarTx, m_hubRx, m_hubTx;
    CMutex m_sonarSendLock, m_hubSendLock;
    CMutex m_statusMutex, m_hubStatusMutex;
    std::atomic<uint32_t> m_statusBusy{0}, m_hubStatusBusy{0};
    std::atomic<bool> m_run[kThreads];
    CThread m_threads[kThreads];
    CNetWatch m_watch;
    CMutex m_startLock;
    bool m_started = false;
    bool m_allOpen = false;
    std::atomic<bool> m_bufferReported{false};

    std::vector<CLumSonar*> m_sonars;
    std::vector<CLumHub*> m_hubs;
    std::vector<CVANT*> m_vants;
    std::unordered_map<uint16_t, uint32_t> m_sonarFrom; // under sonarListMutex
    std::unordered_map<uint16_t, uint32_t> m_hubFrom;   // under hubListMutex
};
