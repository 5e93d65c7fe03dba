// CPing: the parameter block of one ping, with its optional CFtSet block, its acoustic-zoom window and
// the names of its data-type and sample-width codes.
#pragma once

#include <cstdint>

#include "data/ArrType.h"

class CArchive;
class CESetObj;

// The optional parameter set that can follow a ping in archives.
class CFtSet {
public:
    CFtSet();
    CFtSet& operator=(const CFtSet&) = default;
    CFtSet(const CFtSet&) = default;
    // 100 bytes: the nine integers, the block, then the doubles in the order 0, 3, 2, 1.
    void Serialize(CArchive& ar);

    int32_t Int[9];
    uint8_t Block[32];
    double Dbl[4];
};

// The acoustic-zoom window of a ping.
class CAcousticZoom {
public:
    CAcousticZoom() = default;
    CAcousticZoom(const CAcousticZoom&) = default;
    CAcousticZoom& operator=(const CAcousticZoom&) = default;

    // Writes the version 2 layout; reads versions 0, 1 and 2 and up. True when the zoom is active.
    bool SerializeAcousticZoom(CArchive& ar, unsigned short version);

    uint16_t ZoomId = 0;
    bool Active = false;
    double Magnification = 1.5;
    uint16_t RangeCompression = 1;
    uint16_t CompressionAux = 0; // beams of the zoom image
    double PosX = 0.0;
    double PosY = 0.0;
    int32_t StartRange = 0;
    int32_t EndRange = 0;
    // Two hands fill the next four: the view keeps the window it asks the head for in them (minimum
    // and maximum range in metres, upper and lower bearing in degrees), and the image assembly of a
    // zoom ping puts what the head sent over the first three (the window's start and end angle in
    // degrees and its scale), leaving the lower bearing as the request had it.
    double MinRangeOrStartAngle = 0.0;
    double MaxRangeOrEndAngle = 0.0;
    int32_t StartBeam = 0;
    int32_t EndBeam = 0;
    double UpperBearingOrScale = 0.0;
    double LowerBearing = 0.0;
};

// What a ping asks its head to send (CPing::DataType). The head reports the same codes in the low
// bits of its ping heads, and settings files keep them, so they never change.
namespace PingDataType {

// Beamformed magnitudes: the image.
constexpr int16_t kImage = 0;
// Beamformed QI: raw beam data.
constexpr int16_t kRaw = 1;
// Channel QI data: one pair a receive element, which the sequencer beamforms itself.
constexpr int16_t kElements = 2;
// Channel sample data, for the A-scan scope: it makes no image rows.
constexpr int16_t kScope = 3;

} // namespace PingDataType

// The width of the beamformed samples a head returns (CPing::bfBits). Settings files keep the codes,
// so they never change.
namespace PingSampleBits {

constexpr int16_t k8Bit = 0;
constexpr int16_t k16Bit = 1;

} // namespace PingSampleBits

// Where the speed of sound of a ping came from (CPing::SosSource). Only live pings carry it: archives
// do not hold it, so a ping read from a log reads kUnknown and a view asks the task's source instead.
namespace PingSosSource {

constexpr int16_t kUnknown = -1;
// The operator's manual value, or a source that takes no live values.
constexpr int16_t kFixed = 0;
// The mean of the heads' own measurements (CSpdSnd::SetSOS).
constexpr int16_t kMeasured = 1;
// Sound-velocity records of an instrument.
constexpr int16_t kExternal = 2;

} // namespace PingSosSource

// CPing::ExtDataMode: with the head in extended data mode its line width follows DataType alone;
// any other value leaves it to the beamformer settings and the array.
namespace PingExtData {

constexpr uint8_t kByDataType = 1;

} // namespace PingExtData

class CPing {
public:
    static const float MinGateLimit;      // m
    static const float MaxGateLimit;      // m
    static const float GateMinimumOffset; // m
    static const double s_shadeDB[7];     // side-lobe levels by Shading

    // Size of the archive record without the CFtSet block.
    static constexpr unsigned kRecordSize = 69;
    static constexpr unsigned kFtSetSize = 100;
    // Largest beam count NumBeams can hold.
    static constexpr int kMaxBeams = 32767;

    CPing();
    virtual ~CPing();
    CPing(const CPing& o);
    CPing& operator=(const CPing& o);

    void Settings(CESetObj& s);
    // Loading checks what it reads: a negative beam count or a line rate of 0 or less marks the
    // archive failed (the ping keeps consistent arrays); an array row outside the table falls back
    // to row 0 with a status line.
    void Serialize(CArchive& ar);
    bool SerializeAcousticZoom(CArchive& ar);

    // Ignores counts outside 1..kMaxBeams and the current count.
    void SetNumBeams(int n);
    void SetBearingTable(const double* table, int n);
    void SetBearingTable(const float* table, int n, bool negate);
    void SetSOSAtXd(float c);

    double GetImgRLM(int n) const;
    double GetTgtRLM(int n) const;
    int GetImgRL(double r) const;
    double GetTime(unsigned n) const;
    int GetRngL(double t) const;
    double GetBrg(unsigned n) const;
    int GetBrgL(double b) const;

    unsigned NElements() const;
    unsigned TransferWidth() const;
    // Scan-rate divisor of the ScanRate code (the field of the same name holds the code).
    unsigned GetScanRate() const;
    // Blanking length in samples of the GainBlank field (metres).
    unsigned GetGainBlank() const;
    unsigned TVG() const;
    uint8_t ExtModeFlags() const;
    int Valid() const { return Active && RX1_ID && TX1_ID ? 1 : 0; }
    void GetTxData(double t, double& a, double& b) const;

    // The rows of the array table that Rx1, Tx1, Rx2 and Tx2 name.
    const CArrType* GetRx1() const { return Row(Rx1); }
    const CArrType* GetTx1() const { return Row(Tx1); }
    const CArrType* GetRx2() const { return Row(Rx2); }
    const CArrType* GetTx2() const { return Row(Tx2); }

    double* Bearings() const { return m_pBrg; }
    double* Elements() const { return m_pElem; }
    unsigned ElementCount() const { return m_nElem; }

    uint16_t LeadWord = 0;
    uint8_t PingID = 1;
    uint8_t ExtDataMode = PingExtData::kByDataType;
    int32_t Active = 1;
    int32_t HalfArr = 0;
    int32_t StartRngL = 0, EndRngL = 400;
    float StartRngM = 0.0f, EndRngM = 12.0f;
    uint8_t ScanRate = 0;
    uint8_t TxLength = 4;
    int32_t ModFreq = 40000;
    uint16_t Aux1 = 0;
    float SosAtXd = 1500.0f;
    int16_t SosSource = PingSosSource::kUnknown; // not archived
    int16_t PingFlags = 0;
    int16_t NumBeams = 256;
    int16_t Shading = 0;
    float PingDelay = 20.0f;
    double PingRateDesired = 5.0;
    uint16_t Aux2 = 0;
    double Aux3 = 30000.0;
    int16_t MainGain = 2024;
    int32_t AutoGain = 0;
    int32_t AutoXdGain = 0;
    int16_t GainBlank = 0;
    int16_t AdcInput = 0;
    int16_t SpreadGain = 5;
    int16_t AbsorbGain = 50;
    int32_t bfInXd = 0;
    int32_t bfType = 0;
    int32_t bfFocus = 2;
    int32_t Aux4 = 2;
    int32_t Aux5 = 0;
    int16_t bfGain = 0;
    int32_t Aux6 = 0;
    int32_t TdbFlag = 1;
    int32_t Aux7 = 0;
    int16_t bfBits = PingSampleBits::k16Bit;
    int32_t bfGenPA = 0;
    float bfRng = 0.0f;
    float Aperture = 120.0f;
    int16_t FocusTbl = 31;
    int16_t TxStart = 0, TxLen = 64;
    float TxRadius = 0.0f, TxRng = 0.0f;
    float TxAngle = 0.0f;
    int32_t HasFtSet = 0;
    CFtSet FtSet;
    double SamplePeriod = 1.0 / 40000.0;
    double CentreBeam = 128.0;
    double BeamStep = 0.0;
    int32_t LongPulse = 0;
    int32_t RLEEnable = 0;
    uint16_t RLELevel = 0;
    uint16_t BaseGain = 0;
    uint16_t FocusMode = 0;
    uint16_t FilterBank = 0;
    uint16_t SamChannel = 0, SamRow = 0;
    int32_t DisableOOW = 0;
    uint16_t SWGainRamp = 0;
    uint16_t Trigger = 0;
    uint16_t AzVersion = 2;
    int16_t PercentGain = 10;
    int32_t GainAssist = 1;
    int16_t Aux8 = -1;
    int16_t Aux9 = -1;
    uint16_t GainMode = 0;
    uint16_t RangeCompression = 1;
    int16_t TxSrcLevel = 0;
    int32_t BaseMF = 40000;
    int16_t DataType = PingDataType::kImage;
    int16_t RX1_ID = 0, TX1_ID = 0, RX2_ID = 0, TX2_ID = 0;
    uint8_t Rx1 = 0, Tx1 = 0, Rx2 = 0, Tx2 = 0;
    CAcousticZoom AcousticZoom;

    // Per-beam tables, NumBeams entries each.
    double* m_pBrg = nullptr;
    int32_t* GateStartL = nullptr;
    int32_t* GateEndL = nullptr;
    double* GateStartM = nullptr;
    double* GateEndM = nullptr;

private:
    // Every index is checked where it is read from outside; this keeps a stray one harmless.
    static const CArrType* Row(uint8_t i) { return &CArrType::s_types[CArrType::ValidRow(i) ? i : 0]; }
    void CopyScalars(const CPing& o);

    double* m_pElem = nullptr; // element buffer, one double per element of the first receive array
    unsigned m_nElem = 0;
};
