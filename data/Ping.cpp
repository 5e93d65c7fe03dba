// The ping parameter block: defaults, settings keys, archive records and unit conversions.
#include "data/Ping.h"

#include <cmath>
#include <cstring>

#include "core/base/EUtil.h"
#include "core/base/OruReport.h"
#include "core/math/V3.h"
#include "core/settings/ESet.h"
#include "data/DataNum.h"
#include "data/DataReportCodes.h"
#include "platform/sys/Archive.h"

using DataNum::TruncI;

// Holds one ping's parameters, moves them through archives and settings, and converts between
// samples, metres, beams and bearings. The ping owns five per-beam tables of NumBeams entries, so
// copying, loading and bearing updates change the count through SetNumBeams, which resizes and
// clears them together. SamplePeriod, CentreBeam and BeamStep are stored results derived from
// ModFreq, SosAtXd, NumBeams and the row Rx1 names. The conversions read them as they stand, so
// writing one of those inputs directly leaves them stale until SetSOSAtXd or a record load derives
// them again.
const float CPing::MinGateLimit = 0.1f;
const float CPing::MaxGateLimit = 150.0f;
const float CPing::GateMinimumOffset = 0.2f;
// A Shading used as the index must lie in 0 to 6.
const double CPing::s_shadeDB[7] = {0.0, -15.0, -20.0, -25.0, -30.0, -35.0, -40.0};

CFtSet::CFtSet()
{
    std::memset(Int, 0, sizeof Int);
    std::memset(Block, 0, sizeof Block);
    for (double& d : Dbl)
        d = 0.0;
}

// Storing and loading walk the same order table, so the last eight bytes of the block are Dbl[1].
// Changing the table would shuffle the doubles of sets already archived.
void CFtSet::Serialize(CArchive& ar)
{
    static constexpr int order[4] = {0, 3, 2, 1};
    if (ar.IsStoring()) {
        for (int32_t v : Int)
            ar.WriteI32(v);
        ar.Write(Block, sizeof Block);
        for (int i : order)
            ar.WriteDouble(Dbl[i]);
    } else {
        for (int32_t& v : Int)
            v = ar.ReadI32();
        ar.Read(Block, sizeof Block);
        for (int i : order)
            Dbl[i] = ar.ReadDouble();
    }
}

// An inactive zoom ends after its id and flag, three bytes in all, and loading one leaves the
// remaining fields at their earlier values. StartRange, EndRange and the fields after them are not
// archived.
bool CAcousticZoom::SerializeAcousticZoom(CArchive& ar, unsigned short version)
{
    if (ar.IsStoring()) {
        ar.WriteU16(ZoomId);
        ar.WriteU8(Active ? 1 : 0);
        if (!Active)
            return false;
        ar.WriteDouble(PosX);
        ar.WriteDouble(PosY);
        ar.WriteU16(RangeCompression);
        ar.WriteU16(CompressionAux);
        ar.WriteDouble(Magnification);
        return true;
    }
    ZoomId = ar.ReadU16();
    Active = ar.ReadU8() != 0;
    if (!Active)
        return false;
    // Version 1 has two bytes where later versions hold the position, and version 0 has nothing
    // there; in both cases PosX and PosY keep what they had.
    if (version == 1) {
        ar.ReadU8();
        ar.ReadU8();
    } else if (version >= 2) {
        PosX = ar.ReadDouble();
        PosY = ar.ReadDouble();
    }
    RangeCompression = ar.ReadU16();
    CompressionAux = ar.ReadU16();
    Magnification = ar.ReadDouble();
    // Version 1 ends with a vector that is read and dropped, so that the archive stands at
    // whatever follows the zoom.
    if (version == 1) {
        CV3 unused;
        unused.Serialize(ar);
    }
    return true;
}

// Sizes the tables for the default 256 beams and the element buffer for row 0, the default of Rx1.
// The element buffer keeps that length when Rx1 changes later, so its bound is ElementCount(), not
// NElements().
CPing::CPing()
{
    // The constructor uses a fixed pitch here, not the row's.
    BeamStep = 1500.0 / (256.0 * CArrType::s_types[0].Freq * 0.003125);
    const size_t n = size_t(NumBeams);
    m_pBrg = static_cast<double*>(EUtil::Malloc(n * sizeof(double)));
    GateStartL = static_cast<int32_t*>(EUtil::Malloc(n * sizeof(int32_t)));
    GateEndL = static_cast<int32_t*>(EUtil::Malloc(n * sizeof(int32_t)));
    GateStartM = static_cast<double*>(EUtil::Malloc(n * sizeof(double)));
    GateEndM = static_cast<double*>(EUtil::Malloc(n * sizeof(double)));
    m_nElem = CArrType::s_types[Rx1].Elements;
    if (m_nElem)
        m_pElem = static_cast<double*>(EUtil::Malloc(m_nElem * sizeof(double)));
}

// The buffers come from EUtil's allocator and must go back to it, not to delete.
CPing::~CPing()
{
    EUtil::FreeIt(m_pBrg);
    EUtil::FreeIt(GateStartL);
    EUtil::FreeIt(GateEndL);
    EUtil::FreeIt(GateStartM);
    EUtil::FreeIt(GateEndM);
    EUtil::FreeIt(m_pElem);
}

// Runs the default constructor first because assignment resizes and fills tables that must already
// exist.
CPing::CPing(const CPing& o) : CPing()
{
    *this = o;
}

// Lists the fields by hand, so a new scalar member must be added here or copies will silently keep
// their old value for it.
void CPing::CopyScalars(const CPing& o)
{
    LeadWord = o.LeadWord;
    PingID = o.PingID;
    ExtDataMode = o.ExtDataMode;
    Active = o.Active;
    HalfArr = o.HalfArr;
    StartRngL = o.StartRngL;
    EndRngL = o.EndRngL;
    StartRngM = o.StartRngM;
    EndRngM = o.EndRngM;
    ScanRate = o.ScanRate;
    TxLength = o.TxLength;
    ModFreq = o.ModFreq;
    Aux1 = o.Aux1;
    SosAtXd = o.SosAtXd;
    SosSource = o.SosSource;
    PingFlags = o.PingFlags;
    Shading = o.Shading;
    PingDelay = o.PingDelay;
    PingRateDesired = o.PingRateDesired;
    Aux2 = o.Aux2;
    Aux3 = o.Aux3;
    MainGain = o.MainGain;
    AutoGain = o.AutoGain;
    AutoXdGain = o.AutoXdGain;
    GainBlank = o.GainBlank;
    AdcInput = o.AdcInput;
    SpreadGain = o.SpreadGain;
    AbsorbGain = o.AbsorbGain;
    bfInXd = o.bfInXd;
    bfType = o.bfType;
    bfFocus = o.bfFocus;
    Aux4 = o.Aux4;
    Aux5 = o.Aux5;
    bfGain = o.bfGain;
    Aux6 = o.Aux6;
    TdbFlag = o.TdbFlag;
    Aux7 = o.Aux7;
    bfBits = o.bfBits;
    bfGenPA = o.bfGenPA;
    bfRng = o.bfRng;
    Aperture = o.Aperture;
    FocusTbl = o.FocusTbl;
    TxStart = o.TxStart;
    TxLen = o.TxLen;
    TxRadius = o.TxRadius;
    TxRng = o.TxRng;
    TxAngle = o.TxAngle;
    HasFtSet = o.HasFtSet;
    FtSet = o.FtSet;
    SamplePeriod = o.SamplePeriod;
    CentreBeam = o.CentreBeam;
    BeamStep = o.BeamStep;
    LongPulse = o.LongPulse;
    RLEEnable = o.RLEEnable;
    RLELevel = o.RLELevel;
    BaseGain = o.BaseGain;
    FocusMode = o.FocusMode;
    FilterBank = o.FilterBank;
    SamChannel = o.SamChannel;
    SamRow = o.SamRow;
    DisableOOW = o.DisableOOW;
    SWGainRamp = o.SWGainRamp;
    Trigger = o.Trigger;
    PercentGain = o.PercentGain;
    GainAssist = o.GainAssist;
    Aux8 = o.Aux8;
    Aux9 = o.Aux9;
    GainMode = o.GainMode;
    RangeCompression = o.RangeCompression;
    TxSrcLevel = o.TxSrcLevel;
    BaseMF = o.BaseMF;
    DataType = o.DataType;
    RX1_ID = o.RX1_ID;
    TX1_ID = o.TX1_ID;
    RX2_ID = o.RX2_ID;
    TX2_ID = o.TX2_ID;
    Rx1 = o.Rx1;
    Tx1 = o.Tx1;
    Rx2 = o.Rx2;
    Tx2 = o.Tx2;
    AcousticZoom = o.AcousticZoom;
}

CPing& CPing::operator=(const CPing& o)
{
    // Copying a ping onto itself would hand memcpy overlapping buffers.
    if (this == &o)
        return *this;
    // AzVersion, NumBeams and the element buffer stay this ping's own.
    CopyScalars(o);
    // The scalars are already in place here, which matters because SetNumBeams derives BeamStep
    // from SosAtXd and Rx1. Afterwards both pings have the same count, so n bounds the source and
    // the destination alike. A source count of 0 or less leaves this ping's tables and count
    // alone.
    if (o.NumBeams > 0) {
        SetNumBeams(o.NumBeams);
        const size_t n = size_t(NumBeams);
        if (o.m_pBrg)
            std::memcpy(m_pBrg, o.m_pBrg, n * sizeof(double));
        else
            std::memset(m_pBrg, 0, n * sizeof(double));
        std::memcpy(GateStartL, o.GateStartL, n * sizeof(int32_t));
        std::memcpy(GateEndL, o.GateEndL, n * sizeof(int32_t));
        std::memcpy(GateStartM, o.GateStartM, n * sizeof(double));
        std::memcpy(GateEndM, o.GateEndM, n * sizeof(double));
    }
    return *this;
}

// One list serves loading and saving, so the sequence of items is part of the file format,
// repeated keys included.
void CPing::Settings(CESetObj& s)
{
    s.Item("PingID", PingID);
    s.Item("Active", Active);
    s.Item("HalfArr", HalfArr);
    s.Item("StartRngL", StartRngL);
    s.Item("EndRngL", EndRngL);
    s.Item("StartRngM", StartRngM);
    s.Item("EndRngM", EndRngM);
    s.Item("ScanRate", ScanRate);
    s.Item("TxLength", TxLength);
    s.Item("ModFreq", ModFreq);
    s.Item("Shading", Shading);
    s.Item("PingDelay", PingDelay);
    s.Item("PingRateDesired", PingRateDesired);
    s.Item("PingFlags", PingFlags);
    s.Item("MainGain", MainGain);
    s.Item("AutoGain", AutoGain);
    s.Item("AutoXdGain", AutoXdGain);
    s.Item("GainBlank", GainBlank);
    // Written twice by earlier versions of the program; read back in the same order.
    s.Item("AutoXdGain", AutoXdGain);
    s.Item("AdcInput", AdcInput);
    s.Item("SpreadGain", SpreadGain);
    s.Item("AbsorbGain", AbsorbGain);
    s.Item("bfInXd", bfInXd);
    s.Item("bfType", bfType);
    s.Item("bfFocus", bfFocus);
    s.Item("bfGain", bfGain);
    s.Item("bfBits", bfBits);
    s.Item("bfGenPA", bfGenPA);
    s.Item("bfRng", bfRng);
    s.Item("Aperture", Aperture);
    s.Item("DataType", DataType);
    // The second "bfRng" carries AdcInput: existing settings files hold it that way.
    s.Item("bfRng", AdcInput);
    s.Item("FocusTbl", FocusTbl);
    s.Item("TxStart", TxStart);
    s.Item("TxLen", TxLen);
    s.Item("TxRadius", TxRadius);
    s.Item("TxRng", TxRng);
    s.Item("RX1_ID", RX1_ID);
    s.Item("RX2_ID", RX2_ID);
    s.Item("TX1_ID", TX1_ID);
    s.Item("TX2_ID", TX2_ID);
    s.Item("RLEEnable", RLEEnable);
    s.Item("RLELevel", RLELevel);
    s.Item("BaseGain", BaseGain);
    s.Item("FocusMode", FocusMode);
    s.Item("FilterBank", FilterBank);
    s.Item("SamChannel", SamChannel);
    s.Item("SamRow", SamRow);
    s.Item("DisableOOW", DisableOOW);
    s.Item("SWGainRamp", SWGainRamp);
    s.Item("Trigger", Trigger);
    s.Item("PercentGain", PercentGain);
    s.Item("GainAssist", GainAssist);
    s.Item("TxSrcLevel", TxSrcLevel);
    s.Item("BaseMF", BaseMF);
    // The count passes through a local so that NumBeams never changes without its tables;
    // SetNumBeams resizes them or ignores a count out of range.
    short n = NumBeams;
    s.Item("NumBeams", n);
    if (s.IsLoading())
        SetNumBeams(n);
}

// HasFtSet is not part of the 69-byte record, so whoever loads must set it beforehand to match
// what was stored; otherwise the 100-byte block is left unread or bytes of something else are
// taken for it. TX2_ID is not stored either and keeps its value on loading.
void CPing::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteU16(LeadWord);
        ar.WriteU8(PingID);
        ar.WriteI32(HalfArr);
        ar.WriteU8(TxLength);
        ar.WriteU8(ScanRate);
        ar.WriteFloat(SosAtXd);
        ar.WriteI16(Shading);
        ar.WriteI16(MainGain);
        ar.WriteI16(GainBlank);
        ar.WriteI16(AdcInput);
        ar.WriteI16(SpreadGain);
        ar.WriteI16(AbsorbGain);
        ar.WriteI32(bfFocus);
        ar.WriteI16(bfGain);
        ar.WriteFloat(Aperture);
        ar.WriteI16(TxStart);
        ar.WriteI16(TxLen);
        ar.WriteFloat(TxRadius);
        ar.WriteFloat(TxRng);
        ar.WriteI32(ModFreq);
        ar.WriteI16(NumBeams);
        ar.WriteFloat(SosAtXd);
        ar.WriteI16(RX1_ID);
        ar.WriteI16(RX2_ID);
        ar.WriteI16(TX1_ID);
        ar.WriteI16(PingFlags);
        ar.WriteU8(Rx1);
        ar.WriteU8(Rx2);
        ar.WriteU8(Tx1);
        ar.WriteU8(Tx2);
        if (HasFtSet)
            FtSet.Serialize(ar);
        return;
    }

    ar.ReadU16(); // the lead word means nothing to a reader
    PingID = ar.ReadU8();
    HalfArr = ar.ReadI32();
    TxLength = ar.ReadU8();
    ScanRate = ar.ReadU8();
    ar.ReadFloat(); // the second copy below is the one kept
    Shading = ar.ReadI16();
    MainGain = ar.ReadI16();
    GainBlank = ar.ReadI16();
    AdcInput = ar.ReadI16();
    SpreadGain = ar.ReadI16();
    AbsorbGain = ar.ReadI16();
    bfFocus = ar.ReadI32();
    bfGain = ar.ReadI16();
    Aperture = ar.ReadFloat();
    TxStart = ar.ReadI16();
    TxLen = ar.ReadI16();
    TxRadius = ar.ReadFloat();
    TxRng = ar.ReadFloat();
    // The line rate, beam count and array rows wait in locals until they are checked, so a short
    // or refused record leaves ModFreq, NumBeams and the tables as they were. The fields read
    // straight into members may already have changed.
    const int32_t modFreq = ar.ReadI32();
    const int16_t beams = ar.ReadI16();
    SosAtXd = ar.ReadFloat();
    // The record does not say where its speed came from.
    SosSource = PingSosSource::kUnknown;
    RX1_ID = ar.ReadI16();
    RX2_ID = ar.ReadI16();
    TX1_ID = ar.ReadI16();
    PingFlags = ar.ReadI16();
    uint8_t rows[4];
    for (uint8_t& r : rows)
        r = ar.ReadU8();
    if (ar.Failed())
        return;
    if (beams < 0 || modFreq <= 0) {
        // No real head sends these; keeping them would divide by zero or size arrays negatively.
        ar.SetError();
        return;
    }
    // Same order as the four bytes are stored: both receive rows, then both transmit rows.
    uint8_t* fields[4] = {&Rx1, &Rx2, &Tx1, &Tx2};
    for (int i = 0; i < 4; ++i) {
        if (CArrType::ValidRow(rows[i])) {
            *fields[i] = rows[i];
        } else {
            Oru::Status(DataStatus::kBadArrayRow, 1, "Ping record names array %u, which does not exist: array 0 used",
                        unsigned(rows[i]));
            *fields[i] = 0;
        }
    }
    ModFreq = modFreq;
    // Must follow the rows and the speed, which SetNumBeams uses. A count of 0 passes the check
    // above but is ignored here, so the present count stays.
    SetNumBeams(beams);
    const CArrType& rx = *GetRx1();
    // Derived again even though SetNumBeams does part of it, because that returns early when the
    // count is unchanged while the speed, rate or row may be new. A rate of 40000 gives a
    // SamplePeriod of 25 microseconds.
    SamplePeriod = 1.0 / ModFreq;
    CentreBeam = 0.5 * NumBeams;
    BaseMF = ModFreq;
    BeamStep = SosAtXd / (double(NumBeams) * rx.Freq * rx.Pitch);
    if (HasFtSet)
        FtSet.Serialize(ar);
}

// False means either that the archive failed while the header was read or that the zoom is
// inactive; a caller that must tell them apart has to ask the archive.
bool CPing::SerializeAcousticZoom(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteU16(AzVersion);
        ar.WriteU16(0);
        ar.WriteI32(LongPulse);
    } else {
        AzVersion = ar.ReadU16();
        // Skips the word that storing writes as 0.
        ar.ReadU16();
        LongPulse = ar.ReadI32();
        if (ar.Failed())
            return false;
    }
    return AcousticZoom.SerializeAcousticZoom(ar, AzVersion);
}

// A change of count discards all bearings and gates, since the tables are zeroed after resizing,
// and pointers taken earlier from Bearings() may dangle. CentreBeam becomes half the count, 64 for
// 128 beams, and BeamStep the sine of the angle between neighbouring beams near the centre.
void CPing::SetNumBeams(int n)
{
    if (n <= 0 || n > kMaxBeams || n == NumBeams)
        return;
    NumBeams = int16_t(n);
    const size_t c = size_t(n);
    m_pBrg = static_cast<double*>(EUtil::Realloc(m_pBrg, c * sizeof(double)));
    GateStartL = static_cast<int32_t*>(EUtil::Realloc(GateStartL, c * sizeof(int32_t)));
    GateEndL = static_cast<int32_t*>(EUtil::Realloc(GateEndL, c * sizeof(int32_t)));
    GateStartM = static_cast<double*>(EUtil::Realloc(GateStartM, c * sizeof(double)));
    GateEndM = static_cast<double*>(EUtil::Realloc(GateEndM, c * sizeof(double)));
    std::memset(m_pBrg, 0, c * sizeof(double));
    std::memset(GateStartL, 0, c * sizeof(int32_t));
    std::memset(GateEndL, 0, c * sizeof(int32_t));
    std::memset(GateStartM, 0, c * sizeof(double));
    std::memset(GateEndM, 0, c * sizeof(double));
    const CArrType& rx = *GetRx1();
    CentreBeam = 0.5 * n;
    BeamStep = SosAtXd / (double(n) * rx.Freq * rx.Pitch);
}

// A null table leaves every bearing 0. The table must not be this ping's own Bearings(), which may
// be moved and is cleared before the copy. With 256 beams set and n = 40000, the count stays 256
// and the first 256 entries are taken.
void CPing::SetBearingTable(const double* table, int n)
{
    SetNumBeams(n);
    const size_t c = size_t(NumBeams);
    // A count the block cannot hold copies only what fits.
    const size_t take = n > 0 && size_t(n) < c ? size_t(n) : c;
    std::memset(m_pBrg, 0, c * sizeof(double));
    if (table)
        std::memcpy(m_pBrg, table, take * sizeof(double));
}

// As the double version, widening each entry and, with negate, flipping its sign for tables that
// count bearings the other way.
void CPing::SetBearingTable(const float* table, int n, bool negate)
{
    SetNumBeams(n);
    const size_t c = size_t(NumBeams);
    const size_t take = n > 0 && size_t(n) < c ? size_t(n) : c;
    std::memset(m_pBrg, 0, c * sizeof(double));
    if (!table)
        return;
    for (size_t i = 0; i < take; ++i)
        m_pBrg[i] = negate ? -double(table[i]) : double(table[i]);
}

// Puts CentreBeam one below the value SetNumBeams gives, 127 instead of 128 for 256 beams, so
// whichever of the two acted last decides the bearings.
void CPing::SetSOSAtXd(float c)
{
    const CArrType& rx = *GetRx1();
    SamplePeriod = 1.0 / ModFreq;
    CentreBeam = 0.5 * NumBeams - 1.0;
    BeamStep = c / (double(NumBeams) * rx.Freq * rx.Pitch);
    SosAtXd = c;
}

// Half the speed accounts for the way out and back: 400 samples at 1500 m/s and 40000 Hz are 750 *
// 400 / 40000 = 7.5 m.
double CPing::GetImgRLM(int n) const
{
    return SosAtXd * 0.5 * n / ModFreq;
}
// Same rule on BaseMF, for ranges counted at the base rate; the two agree after a record load,
// which sets both rates equal.
double CPing::GetTgtRLM(int n) const
{
    return SosAtXd * 0.5 * n / BaseMF;
}
// Inverse of GetImgRLM, rounded up so that the samples reach at least r: 7.5 m gives 400 again
// under the same settings.
int CPing::GetImgRL(double r) const
{
    return TruncI(std::ceil(ModFreq * r / (SosAtXd * 0.5)));
}
// n counts thousandths of a sample, whereas GetRngL returns whole samples: at 40000 Hz, 40000
// gives 1 ms, and GetRngL turns 1 ms back into 40.
double CPing::GetTime(unsigned n) const
{
    return (n / 1000.0) * SamplePeriod;
}
int CPing::GetRngL(double t) const
{
    return TruncI(t / SamplePeriod + 0.5);
}
// n counts thousandths of a beam and the result is in radians. Beams are evenly spaced in sine,
// hence the asin; with CentreBeam 128, n = 128000 gives 0. A product beyond 1 either way gives
// NaN.
double CPing::GetBrg(unsigned n) const
{
    return std::asin((n / 1000.0 - CentreBeam) * BeamStep);
}
// Returns a whole beam, not thousandths; the added 0.5 selects the nearest one.
int CPing::GetBrgL(double b) const
{
    return TruncI(std::sin(b) / BeamStep + CentreBeam + 0.5);
}

unsigned CPing::NElements() const
{
    const unsigned e = GetRx1()->Elements;
    return HalfArr ? e >> 1 : e;
}

// Bytes in one line. By data type, 256 beams take 512 for an image and 1024 for raw QI pairs,
// while the other types take 1024 whatever the beam count.
unsigned CPing::TransferWidth() const
{
    const unsigned beams = unsigned(uint16_t(NumBeams));
    if (ExtDataMode == PingExtData::kByDataType) {
        if (DataType == PingDataType::kImage)
            return beams * 2;
        if (DataType == PingDataType::kRaw)
            return beams * 4;
        return 1024;
    }
    if (bfInXd)
        return bfBits == PingSampleBits::k16Bit ? beams * 2 : beams;
    // Two bytes per element in use: half an array of e elements needs e, the full one 2 * e.
    const unsigned e = GetRx1()->Elements;
    return HalfArr ? e : 2 * e;
}

// Codes 0 to 4 give 8, 16, 32, 64 and 128; higher codes fall back to 16.
unsigned CPing::GetScanRate() const
{
    return ScanRate >= 5 ? 16u : 1u << (ScanRate + 3);
}

// Two-way travel time over GainBlank metres, multiplied by the bandwidth. The speed is a fixed
// 1500 m/s, not SosAtXd: 3 m is 4 ms, or 200 samples at a bandwidth of 50000.
unsigned CPing::GetGainBlank() const
{
    return unsigned(TruncI(2.0 * GetRx1()->Bandwidth * (GainBlank / 1500.0)));
}

// Packs absorption above the low seven bits, which hold spreading. The defaults 50 and 5 at a Freq
// of 400000 give 32 and 5, so 32 * 128 + 5 = 4101. SpreadGain must stay at 109 or below, or its
// part carries into the absorption.
unsigned CPing::TVG() const
{
    uint32_t a = uint32_t(int64_t(AbsorbGain) * 261600) / GetRx1()->Freq;
    // Keeps absorption within nine bits, so the packed value fits in sixteen.
    if (a > 511)
        a = 511;
    const uint32_t s = uint32_t(TruncI(SpreadGain * 1.17));
    return a * 128 + s;
}

// Head beamforming with focus 2 and 16-bit samples gives 0x01 | 0x1C = 0x1D; focus 3 with 8-bit
// samples gives 0x81 | 0x1C | 0x40 = 0xDD. Other bfFocus values add no focus bits.
uint8_t CPing::ExtModeFlags() const
{
    uint8_t f = 0;
    if (bfInXd) {
        if (bfFocus == 2)
            f = 0x01;
        else if (bfFocus == 1)
            f = 0x02;
        else if (bfFocus == 3)
            f = 0x81;
        f |= 0x1C;
    }
    if (AutoXdGain)
        f |= 0x20;
    // Without head beamforming, 0x40 is left out only when the full array is used and its row has
    // this IdBit; half an array always sets it.
    const bool fullArrayWithBit = HalfArr == 0 && (GetRx1()->IdBit & 0x1000);
    if ((bfInXd && bfBits == PingSampleBits::k8Bit) || (!bfInXd && !fullArrayWithBit))
        f |= 0x40;
    return f;
}

void CPing::GetTxData(double, double& a, double& b) const
{
    a = 0.0;
    b = 0.0;
}
