// CLumPingConfig: a sonar's 68-byte ping configuration with its setters, automatic configuration and send path; CLumGainSeam.
#pragma once

#include "platform/sys/Sync.h"
#include "sonarnet/LumRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>

class ILumSonarPart;

// Where the gain model joins the ping configuration. Until it exists, every hook leaves the
// record as the setters made it: the getters read the record, and the source level is only kept
// (1 until set) for the transmitter's attenuation.
class CLumGainSeam {
public:
    virtual ~CLumGainSeam() = default;
    virtual void OnMainGainDb(double /*db*/) {}
    virtual void OnPercentGain(int /*percent*/) {}
    virtual void OnAttenuationDb(int /*db*/) {}
    virtual void OnTXSourceLevel(int level) { m_level = level; }
    virtual int TXSourceLevel() { return m_level; }
    virtual void OnGates(uint16_t /*lowest*/, uint16_t /*highest*/) {}
    // Profilers: the gain variables take the record's values and put the head's tables back.
    virtual void SyncProfiler(uint8_t* /*record*/) {}
    virtual bool GainTablesIdle() { return true; }
    virtual bool GainTablesLoaded() { return false; }
    // Second-generation heads: the rescale curve or the gain model finished a transfer.
    virtual bool Mk2SwitchWanted() { return false; }
    // After a send: starts the transfers that are due; true when the worker should wake.
    virtual bool StartTransfers() { return false; }
    // The record as it left (second-generation heads take their gain inputs from it).
    virtual void OnSent(const uint8_t* /*record*/) {}
    // Toggle bit A of ping heads and image records.
    virtual void OnToggleA(bool /*a*/) {}
    // The head became ready again after a restart: what it had loaded is gone and goes again.
    virtual void OnHeadRestarted() {}
    // A gain or rescale acknowledgement ('W', 'X', '[', 0xD9); true when the worker should wake.
    virtual bool OnReply(const uint8_t* /*buf*/, int /*len*/) { return false; }
    // How long an acknowledgement the gain transfers wait for may take: the worker looks at least
    // this often, so that a block or acknowledgement lost on the way is sent again.
    virtual uint32_t AckWaitMs() const { return 1000; }
    // The worker's turn for the gain transfers; send(packet, length, flag). True when it sent
    // something, so that the worker leaves the next transfer for a later turn.
    virtual bool WorkerStep(const std::function<void(uint8_t*, int, int)>& /*send*/, const std::atomic<bool>& /*stop*/)
    {
        return false;
    }

private:
    std::atomic<int> m_level{1};
};

class CLumPingConfig {
public:
    static constexpr int kSize = LumRec::PingCfg::kSize;
    static constexpr int kGatesSize = LumRec::kGatesSize;
    static constexpr int kInhibitSize = 518;
    static constexpr int kMaxInhibit = 126;

    explicit CLumPingConfig(ILumSonarPart& sonar);
    // Head types 3, 5, 6 and 208: their gain tables go with the ping configuration.
    static bool IsProfilerType(int headType);

    void SetDefaults();
    uint16_t W(int off) const;
    void SetW(int off, uint16_t v);
    uint32_t D(int off) const;
    void SetD(int off, uint32_t v);

    void SetRunMode(int run, int mode);
    void SetRunModeBits(uint16_t keepMask, uint16_t bits);
    void SetPingMode(uint16_t mode);
    void SetExtBits(uint16_t mask, bool on);
    void SetExtDataType(int v);
    void SetExtFocusMode(int v);

    // End range rule; returns the cap by data type.
    uint16_t SetEndRange(uint16_t lines);
    // Returns the stored compression word.
    uint16_t SetRangeCompression(int code, int flag);
    void SetTXLength(uint16_t length);
    uint16_t AutoTXLength(float rangeM);
    void SetMainGain(int range, int code);
    void SetMainGainUnits(int units);
    int GetMainGainUnits() const;
    // Clamps to the head's limits; returns the upper limit in 0.1 m/s.
    uint16_t SetSpeedOfSound(uint16_t s);
    void SosLimits(short& lo, short& hi) const;
    void SetMultiBeamTransmitOverride(bool on);
    void AutoPingConfig(float rangeM, int gain, float sos);
    void AutoPingConfig2(float rangeM, int softGain, float sos);
    // Builds the channel-inhibit command (518 bytes) into out.
    static void BuildInhibitChannels(int count, const int* inhibit, uint8_t* out);
    void SetDigitisationGates(const uint16_t* gates);
    void SendGatesIfOwned();
    // Sends the configuration as the head expects it of this head type.
    void Send();

    // The record as it leaves; locked by every setter and the send path.
    uint8_t rec[kSize];
    CMutex mutex;
    uint16_t minEndRange = 32;
    uint8_t quality = 6;
    uint16_t linesPerQuality[8] = {32, 64, 128, 256, 512, 1024, 2048, 4096};
    std::atomic<uint16_t> compressionFactor{1};
    std::atomic<uint16_t> startBeam{0}, endBeam{255};
    std::atomic<uint16_t> inhibitImageData{0};
    std::atomic<int> percentGain{0};
    // A configuration asked the head to switch to newly loaded tables.
    std::atomic<bool> switchAsked{false};

    CMutex gatesMutex;
    uint8_t gates[kGatesSize];
    std::atomic<uint16_t> gatesOwner{0xFFFF};

private:
    bool Mk2() const;
    bool Profiler() const;
    void ExtCommon(float& rangeM, float sos);

    ILumSonarPart& m_sonar;
};
