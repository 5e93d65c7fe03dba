// CLumGainModel: a sonar's gain model joined to its ping configuration, receive dispatch and worker: gain coefficients and the rescale curve.
#pragma once

#include "sonarnet/LumBlockTransfer.h"
#include "sonarnet/LumGain.h"
#include "sonarnet/LumPingConfig.h"

#include <atomic>
#include <memory>

class ILumSonarPart;
class TransferCoefficients;

// The gain values a head runs on, as the getters and the survey records give them.
struct CLumGainInForce {
    uint16_t endRange = 0;
    uint16_t absorption = 0;
    uint16_t spread = 0;
    uint16_t sos10 = 0;            // speed of sound, 0.1 m/s
    uint16_t txLength = 0;         // second generation: the whole transmitter word
    uint16_t rangeCompression = 0; // bits 0-3 code, bit 8 flag
};

class CLumGainModel : public CLumGainSeam {
public:
    static constexpr uint32_t kLockMs = 10;
    static constexpr int kMaxRescaleResends = 5;

    explicit CLumGainModel(ILumSonarPart& sonar);
    ~CLumGainModel() override;

    void OnMainGainDb(double db) override;
    void OnPercentGain(int percent) override;
    void OnAttenuationDb(int db) override;
    bool Mk2SwitchWanted() override;
    bool StartTransfers() override;
    void OnSent(const uint8_t* record) override;
    void OnToggleA(bool a) override;
    void OnHeadRestarted() override;
    bool OnReply(const uint8_t* buf, int len) override;
    uint32_t AckWaitMs() const override { return ackWaitMs; }
    bool WorkerStep(const std::function<void(uint8_t*, int, int)>& send, const std::atomic<bool>& stop) override;
    // Profilers.
    void OnTXSourceLevel(int level) override;
    void OnGates(uint16_t lowest, uint16_t highest) override;
    void SyncProfiler(uint8_t* record) override;
    bool GainTablesIdle() override;
    bool GainTablesLoaded() override;

    // The sonar's percent gain; setting it marks the rescale curve changed when it differs.
    // False when the rescale lock was busy.
    bool SetRescalePercent(int percent);
    int RescalePercent() const { return m_percent; }
    // The 256 curve bytes last built (identity before the first); false when the lock was busy.
    bool CopyRescaleCurve(uint8_t* curve);
    int RescaleState();

    // What the head runs on: a second-generation head the gain model's inputs (and the
    // transmitter word and compression of its ping configuration); a profiler its applied gain
    // variables, or the requested ones while none were applied; any other head its ping
    // configuration as the client set it, which is what it is sent. False when the beam-forming
    // lock stayed busy for kLockMs (out is then all 0).
    bool InForce(CLumGainInForce& out);
    // The gain model every sonar has from its creation.
    static CLumGainModel& Of(ILumSonarPart& sonar);

    static constexpr int kTableBlocks = 4;
    static constexpr int kTablePacket = 1033;

    GainCoefficients coeffs;
    // Profiler gain variables and their two table transfers (0 A, 1 B), under the sonar's
    // beam-forming lock.
    CLumaroGainVars requested, pending, applied;
    int tableState[2] = {LumRec::kTransferIdle, LumRec::kTransferIdle}; // LumRec::TransferState
    // Wait for each acknowledgement of a coefficient piece; tests shorten it.
    std::atomic<uint32_t> coeffWaitMs{3000};
    // Off: a profiler's gain tables are left alone (tests of the beam table on its own).
    std::atomic<bool> profilerTables{true};
    // How long a gain-table block or rescale curve waits for its acknowledgement before it goes
    // again; tests shorten it.
    std::atomic<uint32_t> ackWaitMs{CLumBlockTransfer::kAckWaitMs};
    // Coefficient transfers that failed or could not compute their curves.
    std::atomic<uint32_t> failures{0};
    // Gain-table blocks and rescale curves sent again because no acknowledgement came in time.
    std::atomic<uint32_t> timedOutResends{0};
    // Gain-table and rescale-curve transfers given up because the head did not acknowledge them.
    std::atomic<uint32_t> unanswered{0};

private:
    bool Mk2() const;
    bool Profiler() const;
    void RecomputePulse();
    void TableStep(int t, const std::function<void(uint8_t*, int, int)>& send);
    // Ends both table transfers unloaded: the head keeps the tables it runs on. Beam-forming lock held.
    void GiveUpTables();
    void SendTableBlock(int t, const std::function<void(uint8_t*, int, int)>& send);
    void RescaleStep(const std::function<void(uint8_t*, int, int)>& send);
    void CoefficientStep(const std::function<void(uint8_t*, int, int)>& send, const std::atomic<bool>& stop);

    ILumSonarPart& m_sonar;
    // Rescale curve, under its own lock.
    CMutex m_rescaleMutex;
    std::atomic<int> m_percent{0};
    bool m_rescaleChanged = false;
    int m_rescaleState = LumRec::kTransferIdle, m_rescaleResends = 0; // LumRec::TransferState
    double m_rescaleSentAt = 0.0;                                     // monotonic seconds
    // The head's last rescale acknowledgement, kept without the rescale lock for the reason the
    // table transfers keep theirs (CLumBlockTransfer).
    std::atomic<int> m_rescaleAck{-1};
    std::atomic<bool> m_rescaleAckSeen{false};
    bool m_toggleSeen = false, m_toggle = false;
    uint8_t m_rescaleRec[LumGain::kRescaleSize];
    // The two table transfers' blocks and acknowledgements, under the beam-forming lock.
    CLumBlockTransfer m_tables[2];
    bool m_profToggleSeen = false, m_profToggle = false;
    // The running coefficient transfer, for the receive thread's acknowledgements.
    CMutex m_transferMutex;
    TransferCoefficients* m_transfer = nullptr;
};
