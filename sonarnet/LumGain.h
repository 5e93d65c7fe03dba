// GainCoefficients: the receive-gain model of second-generation heads, its codecs, curve encoding, rescale curve and pulse code.
#pragma once

#include "sonarnet/LumRecords.h"

#include "platform/sys/Sync.h"

#include <cstdint>
#include <vector>

// One step of a gain table as the head applies it: from code 0, entry by entry, add delta
// for repeat entries.
struct GainPair {
    int32_t delta = 0;
    uint32_t repeat = 0;
};

// Converts between a gain (dB, or an analog stage gain) and the code a head register takes.
class IGainCodec {
public:
    IGainCodec(int bits, double pp, double qq) : codeBits(bits), p(pp), q(qq) {}
    virtual double Encode(double x) const = 0;
    virtual double Decode(double code) const = 0;
    virtual ~IGainCodec() = default;

    int codeBits;
    int countBits = 6;
    double p, q;
};

class FirmwareGainCodec : public IGainCodec {
public:
    FirmwareGainCodec() : IGainCodec(26, 0.0, 0.0) {}
    double Encode(double x) const override;
    double Decode(double code) const override;
};

class TgcGainCodec : public IGainCodec {
public:
    TgcGainCodec() : IGainCodec(12, 33.33, 2.048) {}
    double Encode(double x) const override;
    double Decode(double code) const override;
};

class VmagGainCodec : public IGainCodec {
public:
    VmagGainCodec() : IGainCodec(12, 1.5, 2.048) {}
    double Encode(double x) const override;
    double Decode(double code) const override;
};

namespace LumGain {

// Entries of a computed curve or profiler table at most: far more than any head needs at a real speed
// of sound and range.
constexpr int kMaxCurveEntries = 1 << 20;

constexpr int kPairs = 1024;
constexpr int kPackedSize = 4096;
constexpr int kRescaleSize = 521;
constexpr uint8_t kRescaleType = 0xCB;
// Tolerance doublings before an encoder gives up; each pass is bounded, so a curve the
// table cannot hold ends with a reported failure instead of a spinning worker.
constexpr int kMaxPasses = 40;

// Encodes n gain values with codec k into (delta, repeat) pairs ending with (0, 0), at most
// kPairs in all. False when no tolerance within kMaxPasses fits (out is then the single end pair).
bool EncodeCurve(const double* curve, int n, const IGainCodec& k, std::vector<GainPair>& out);
// Packs up to kPairs pairs into kPackedSize bytes of little-endian u32 (delta x 64 + repeat); the rest is zero.
void Pack(const std::vector<GainPair>& pairs, uint8_t* out);
// The 256-byte rescale curve and slopes of a percent gain.
void RescaleCurve(int percent, uint8_t* curve, uint8_t* slope);
// The whole rescale record (kRescaleSize bytes); header bytes 1 to 6 are the sender's.
void BuildRescaleRecord(int percent, uint8_t* rec);
// Boost in dB at percent and at 100 percent for a transmit length.
void PreviewBoost(double b1, double b2, double b3, int txLength, int percent, short* boost, short* top);
// Transmit length used by the preview from a range: lines against the image quality's lines.
int PreviewTxLength(double rangeM, double sos, double lineRate, int qualityLines);
// Profiler pulse code from the source level, range band (0-3) and gate extent in metres.
uint8_t PulseCode(int sourceLevel, int band, double gateStartM, double gateEndM);
// Range band (0-3) of an end range in metres.
int RangeBand(double metres);

// Profiler table A: analog codes as steps of w (10, 100, ... after failed passes); table B:
// linear gains with the firmware codec. Both end with (0, 0); false when no pass fits.
bool EncodeTableA(const std::vector<double>& codes, std::vector<GainPair>& out);
bool EncodeTableB(const std::vector<double>& values, std::vector<GainPair>& out);
// Packs 256 pairs of a table block (1024 bytes): deltas masked to 12 bits (table A) or 26 bits.
void PackBlock(const std::vector<GainPair>& pairs, int block, bool tableA, uint8_t* out);

} // namespace LumGain

// Gain variables of a profiler head; the sonar keeps requested, pending and applied copies.
struct CLumaroGainVars {
    int changed = 0;
    uint16_t absorption = 0, spread = 0, endRange = 0, gainWord = 0, txLength = 0;
    uint16_t filterBank = 0, rangeCompression = 0, gateStart = 0, gateEnd = 0;
    int16_t sourceLevel = 1;
    uint8_t pulseCode = 29;
    double lineRate = 0.0;
    bool tablesComputed = false;
    std::vector<GainPair> tableA, tableB;
    double sos = 1500.0;
    uint16_t sosU16 = 15000;

    // The fields a ping configuration carries, compared.
    bool SameInputs(const CLumaroGainVars& o) const;
    // Computes both tables once; false when an encoding failed (the tables then hold the end pair only).
    bool ComputeTables();
};

namespace LumGain {} // namespace LumGain

// The gain model as the sonar uses it.
class IGainCoefficient {
public:
    virtual ~IGainCoefficient() = default;
    virtual bool ComputeCurves(double frequencyHz) = 0;
    virtual void SetFixedGain(double db) = 0;
    virtual void SetAttenuation(double db) = 0;
    virtual const uint8_t* PackedCurve(int index) const = 0;
    virtual int PackedCurveSize() const = 0;
    virtual void TakePingConfig(const uint8_t* rec) = 0;
    virtual bool StartTransferIfChanged() = 0;
    virtual void ToggleA(uint8_t value) = 0;
    virtual void MarkChanged() = 0;
    virtual void SetPercentGain(double percent) = 0;
    virtual void SetGainBoostParams(uint16_t b1, uint16_t b2, uint16_t b3) = 0;
    virtual void PreviewGainBoost(double b1, double b2, double b3, int txLength, int percent, short* boost,
                                  short* top) = 0;
    virtual void SetClamp(double clamp) = 0;
    virtual void SetState(int state) = 0;
    virtual int GetState() const = 0;
    virtual uint16_t EndRange() const = 0;
    virtual uint16_t TransmitLength() const = 0;
    virtual uint16_t SpeedOfSound10() const = 0;
    virtual uint16_t Absorption() const = 0;
    virtual uint16_t Spreading() const = 0;
    virtual uint16_t Boost1() const = 0;
    virtual uint16_t Boost2() const = 0;
    virtual uint16_t Boost3() const = 0;
    virtual uint16_t Clamp() const = 0;
};

// Every member is guarded by one lock: client setters, the receive thread (toggles, ping
// configurations) and the worker (curves, transfers) all reach the model.
class GainCoefficients : public IGainCoefficient {
public:
    static constexpr int kCurves = 3;

    GainCoefficients();

    bool ComputeCurves(double frequencyHz) override;
    void SetFixedGain(double db) override;
    void SetAttenuation(double db) override;
    const uint8_t* PackedCurve(int index) const override;
    int PackedCurveSize() const override { return LumGain::kPackedSize; }
    void TakePingConfig(const uint8_t* rec) override;
    bool StartTransferIfChanged() override;
    void ToggleA(uint8_t value) override;
    void MarkChanged() override;
    void SetPercentGain(double percent) override;
    void SetGainBoostParams(uint16_t b1, uint16_t b2, uint16_t b3) override;
    void PreviewGainBoost(double b1, double b2, double b3, int txLength, int percent, short* boost,
                          short* top) override;
    void SetClamp(double clamp) override;
    void SetState(int state) override;
    int GetState() const override;
    uint16_t EndRange() const override;
    uint16_t TransmitLength() const override;
    uint16_t SpeedOfSound10() const override;
    uint16_t Absorption() const override;
    uint16_t Spreading() const override;
    uint16_t Boost1() const override;
    uint16_t Boost2() const override;
    uint16_t Boost3() const override;
    uint16_t Clamp() const override;

    // Copies of what the worker sends, taken under the lock.
    void CopyPacked(int index, uint8_t* out) const;
    std::vector<GainPair> Pairs(int index) const;
    double FirstGainRange() const;
    double SourceLevel() const;
    bool FixedGainPending() const;
    // Whether a fixed gain was set since the last call; the worker sends it instead of computing curves.
    bool TakeFixedGain();
    bool Changed() const;

private:
    bool EncodeAll(const std::vector<double>* curves);
    void SetSinglePairs(int32_t d0, int32_t d1, int32_t d2);

    mutable CMutex m_mutex;
    double m_spreading = 20.0, m_absorption = 90.0, m_sourceLevel;
    double m_levelOffset = -200.8, m_margin = 5.0, m_firstGainRange = 0.0;
    double m_minRange = 0.2, m_maxRange = 120.0;
    double m_sos10 = 0.0, m_attenuation = 0.0;
    uint16_t m_endRange = 0, m_txLength = 0;
    int m_state = LumRec::kTransferIdle; // LumRec::TransferState
    bool m_changed = false;
    bool m_toggleSeen = false;
    uint8_t m_toggle = 0;
    bool m_fixedGain = false;
    double m_percent = 0.0;
    double m_boost1 = 6.0, m_boost2 = 12.0, m_boost3 = 30.0;
    double m_clamp = 95.0;
    double m_levelBase = 153.4, m_levelA = 24.0, m_levelB = 1.5, m_levelScale = 9.333333333333334;
    std::vector<GainPair> m_pairs[kCurves];
    uint8_t m_packed[kCurves][LumGain::kPackedSize];
    FirmwareGainCodec m_codec0;
    TgcGainCodec m_codec1;
    VmagGainCodec m_codec2;
};
