// CLumSonar: one sonar head: receive dispatch, status handling, device names, head type and the worker thread.
#pragma once

#include "sonarnet/LumAcoustics.h"
#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumDevice.h"
#include "sonarnet/LumImageAssembly.h"
#include "sonarnet/LumModifiers.h"
#include "sonarnet/LumPingConfig.h"
#include "sonarnet/LumSerialLink.h"
#include "sonarnet/LumSonarPart.h"
#include "sonarnet/LumVelocimeter.h"
#include "sonarnet/LumZoom.h"
#include "sonarnet/LumaroRecords.h"

#include "platform/sys/Thread.h"

#include <array>
#include <memory>

// The sonar is its image assembly's host: the assembly reaches the sonar, the network and the
// client only through ILumImageHost; the ping configuration, the gain model, the zoom, the
// velocimeter and the serial links only through ILumSonarPart; the sonar itself reaches the
// network only through ILumNetHost.
class CLumSonar : public CLumDevice, private ILumImageHost, public ILumSonarPart {
public:
    CLumSonar(ILumNetHost* net, uint16_t id);
    ~CLumSonar() override;

    void GetDeviceName(char* buffer, int length) override;

    // One datagram of len bytes addressed to this sonar (its id, or any id when ours is 1), with
    // the client as its burst found it.
    void Dispatch(const uint8_t* buf, int len, const CLumClient& client);
    void SetHeadType(int type);
    // Sends the VDSL profile of setting (0xFFFF: the stored one). With an explicit setting that
    // equals the stored one, nothing is sent while the link is up or negotiating (states 4, 2).
    void SetVDSLSetting(uint16_t setting);

    // Periodic work of the network object's service threads.
    void Service1ms()
    {
        serialLinks[0].Service1ms(*this, SerialportHandler::kPacketType0);
        serialLinks[1].Service1ms(*this, SerialportHandler::kPacketType1);
    }
    void Service5ms() { image.TailWaitTick(); }
    void Service10ms()
    {
        image.PingTimerTick();
        serialLinks[0].Service10ms(*this);
        serialLinks[1].Service10ms(*this);
    }
    void Service25ms() {}
    // Whether each service has anything to do for this sonar: a service thread with nothing to
    // do for any sonar waits for a wake instead of its period. An open PC port (Bridging) is
    // polled every 10 ms and may queue bytes for the head at any pass.
    bool Needs1ms() { return Bridging() || serialLinks[0].QueuedToHead() > 0 || serialLinks[1].QueuedToHead() > 0; }
    bool Needs5ms() const { return image.TailWaitDue(); }
    bool Needs10ms() const { return image.PingTimerRunning() || Bridging(); }
    bool Bridging() const { return serialLinks[0].isOpen || serialLinks[1].isOpen; }

    // Runs after the head has become ready, or restarted: everything it had is sent again.
    void Reconfigure() override;
    void WakeWorker() { m_workEvent.Set(); }

    // State kept from the status packets.
    std::atomic<uint16_t> lastLinkFlags{0};
    std::atomic<int> readyCounter{0};
    std::atomic<bool> conditionFlag{false};
    std::atomic<uint16_t> statusWord{0};

    CLumAcoustics acoustics;
    // The constants, copied under their lock: the client may change the head type while the
    // receive and worker threads read them.
    CLumAcoustics Acoustics() const
    {
        CMutexLock l(m_acousticsMutex);
        return acoustics;
    }
    COTFMutex beamForming;
    std::unique_ptr<CLumGainSeam> gain;
    CLumPingConfig ping;
    CLumImageAssembly image;
    CLumZoom zoom;
    CLumVelocimeter velocimeter;
    // Computes the beamformer data of a profiler's beam table for its block transfer: by default
    // the single-speed image of the modifiers. Under the beam-forming lock once the worker runs.
    COTFMutex::ModifierSource modifierSource;
    // Beamformer modifiers: the tables, whether they are computed (or read), and the job flags.
    CLumaroModifiers modifiers;
    std::atomic<bool> modifiersValid{false};
    std::atomic<bool> abortModifiers{false};
    std::atomic<bool> modifiersProgramming{false};
    // Counts the reconfigurations run after the head became ready, each counted once complete.
    std::atomic<uint32_t> reconfigurations{0};
    // Head serial ports 0 and 1 bridged to the client and PC serial ports.
    SerialportHandler serialLinks[2];

private:
    // ILumSonarPart
    uint16_t PartMode() const override;
    bool PartIsProfiler() const override;
    void PartSend(uint8_t* packet, int length, int flag) override { Send(packet, length, flag); }
    void PartNotify(int code, int length, void* record) override { Notify(code, length, record); }
    void PartSetPingWord(int offset, uint16_t value) override;
    void PartSetPingByte(int offset, uint8_t value) override;
    uint16_t PartPingInForce(uint8_t* out) override;
    void PartAfterZoomSend(uint16_t speedOfSound) override;
    void PartSetLinkVersion(uint8_t version) override { linkVersion = version; }
    void PartOfflineConfig(uint8_t* out, int length) override;
    int PartHeadType() const override { return headType; }
    uint16_t PartId() const override { return id; }
    uint16_t PartStatusWord() const override { return statusWord; }
    CLumAcoustics PartAcoustics() const override { return Acoustics(); }
    COTFMutex& PartBeams() override { return beamForming; }
    CLumGainSeam& PartGain() override { return *gain; }
    CLumPingConfig& PartPing() override { return ping; }
    void PartWakeWorker() override { WakeWorker(); }
    bool PartLineWaiting() const override { return image.LineWaiting(); }
    void PartSetPingTimer(uint16_t ms) override { image.SetPingTimer(ms); }
    bool PartZoomActive() override { return zoom.Active(); }
    void PartZoomSend(const uint8_t* pingConfig) override { zoom.Send(*this, false, pingConfig); }

    // ILumImageHost
    void CountMalformed() override;
    void CountShortZoomHead() override { network->CountShortZoomHead(); }
    CLumLinkCounts LinkCounts() const override;
    int64_t ArrivalNs() const override { return network->ArrivalNs(); }
    int64_t ReceiveLagUs() const override { return network->ReceiveLagUs(); }
    void CountSuperseded(int64_t headArrivalNs, const CAsk& ask, const LUM_SupersededPing& ping) override;
    void RequestResend(uint16_t kind, uint16_t first, uint16_t count) override { SendRetry(kind, first, count); }
    void RequestPingResend(uint32_t ping) override;
    void SetPacing(uint8_t gap, int delayWord, bool send) override;
    void WakeServices() override { network->WakeServices(); }
    void OnToggles(bool toggleA, bool toggleB) override;
    void BeamWindow(int& first, int& last) const override;
    bool Roll(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg) override;
    void Survey(uint8_t* dmg, int beams) override;

    // One kind of record: its first byte, the shortest datagram its handler reads, and whether
    // only the sonar it names takes it.
    struct RecordKind {
        LumRecordType type;
        int minLength;
        bool ownOnly;
        void (CLumSonar::*handler)(const uint8_t* buf, int len);
    };
    static const RecordKind kRecordKinds[];
    static const std::array<const RecordKind*, 256> kKindByType;
    static const RecordKind* KindOf(uint8_t type);

    void OnStatus(const uint8_t* buf, int len);
    void OnPingHead(const uint8_t* buf, int len);
    void OnZoomPingHead(const uint8_t* buf, int len);
    void OnPingLine(const uint8_t* buf, int len);
    void OnZoomPingLine(const uint8_t* buf, int len);
    void OnPingTail(const uint8_t* buf, int len);
    void OnZoomPingTail(const uint8_t* buf, int len);
    void OnImage(const uint8_t* buf, int len);
    void OnFlashAck(const uint8_t* buf, int len);
    void OnFlashData(const uint8_t* buf, int len);
    void OnIgnored(const uint8_t* buf, int len);
    void OnHeadMsgG(const uint8_t* buf, int len);
    void OnHeadMsg(const uint8_t* buf, int len);
    void OnGpiStatus(const uint8_t* buf, int len);
    void OnGpiTiming(const uint8_t* buf, int len);
    void OnSonarTime(const uint8_t* buf, int len);
    void OnSerialData0(const uint8_t* buf, int len);
    void OnSerialData1(const uint8_t* buf, int len);
    void OnDiagnosticInfo(const uint8_t* buf, int len);
    void OnSerialAck(const uint8_t* buf, int len);
    void OnBeamTableAck(const uint8_t* buf, int len);
    void OnAngleBlockAck(const uint8_t* buf, int len);
    void OnGainReply(const uint8_t* buf, int len);
    void SendVDSLProfile(uint16_t setting);
    void OnSerialData(int port, const uint8_t* buf, int len);
    void Deliver(CLumGuard& g, int code, const uint8_t* buf);
    void WorkerLoop();
    COTFMutex::ModifierSource PreparedModifierSource();

    // The client as the datagram being dispatched found it.
    CLumClient m_rx;
    // Statuses seen in the link's starting state: the second brings the link up.
    uint32_t m_statusCount = 0;
    CMutex m_readyMutex;
    mutable CMutex m_acousticsMutex;
    CLumGuard m_guardG, m_guardL, m_guardN, m_guardO, m_guardPR, m_guardS, m_guardUnknown;
    CMutex m_serialMutex[2];
    CEvent m_workEvent{false, false};
    std::atomic<bool> m_stop{false};
    CThread m_worker; // last: it starts when everything it uses exists
};
