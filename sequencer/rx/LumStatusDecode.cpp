// Decoding of a sonar head's status packet into its shared status record.
#include "sequencer/rx/LumStatusDecode.h"

#include "core/base/OruReport.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"

using LumBytes::U16;
using LumBytes::U32;
using S = CLumStatusPacket;

namespace LumStatusDecode {

namespace {

// Bit 15 marks a 10-bit word as read. The 12-bit format has no such mark, so Temp12 ignores bits
// 12 to 15.
constexpr uint16_t kPresent = 0x8000;
constexpr uint16_t kBits10 = 0x3FF, kSign10 = 0x200;
constexpr uint16_t kBits12 = 0xFFF, kSign12 = 0x800;
constexpr double kQuarter = 0.25, kSixteenth = 0.0625;
// Die sensor counts to degrees Celsius.
constexpr double kDieScale = 503.975 / 1024.0, kKelvin = 273.15;
// VDSL rate factor products to Mbit/s.
constexpr double kVdslUnit = 0.0675;
// Indexed by a two-bit field, so each of the four values needs an entry; the fourth, 3, gives a
// rate of 0.
constexpr double kEthernetRates[4] = {10.0, 100.0, 1000.0, 0.0};
constexpr uint16_t kEthernetBits = 3;

// Bits must be a mask of low ones and sign its top bit: with the sign bit set, the value drops by
// bits + 1. For 0x83FF in the 10-bit format, v is 1023 and the result 1023 - 1024 = -1; for 0x8200
// it is 512 - 1024 = -512.
int SignExtend(uint16_t word, uint16_t bits, uint16_t sign)
{
    const int v = word & bits;
    return (v & sign) ? v - (bits + 1) : v;
}

// One temperature as percent of its limit, both read by the same format.
struct TempWord {
    int index;
    int reading;
    int limit;
};

// First-generation beamformer: 10-bit readings.
constexpr TempWord kBeamformerTemps[] = {
    {T_AMP1, S::kTemps, S::kTempLimits},         {T_AMP2, S::kTemps + 2, S::kTempLimits + 2},
    {T_AMP3, S::kTemps + 4, S::kTempLimits + 4}, {T_AMP4, S::kTemps + 6, S::kTempLimits + 6},
    {T_PSU, S::kPsuTemp0, S::kTempLimits + 10},  {T_TX, S::kTxTemps, S::kTxTempLimits},
};
// Second-generation beamformer: 12-bit readings.
constexpr TempWord kBeamformer2Temps[] = {
    {T_FPGA2, S::kTemps, S::kTempLimits},
    {T_HSC, S::kTemps + 2, S::kTempLimits + 2},
    {T_TX, S::kTemps + 4, S::kTempLimits + 4},
    {T_PSU, S::kPsuTemp4, S::kTempLimits + 8},
};
// Acquisition board: 12-bit readings, the amplifier FPGA and the front ends in pairs.
constexpr TempWord kAcquisitionTemps[] = {
    {T_AMP_FPGA, S::kTemps, S::kTempLimits},
    {T_AFE_FIRST + 0, S::kTemps + 2, S::kTempLimits + 2},
    {T_AFE_FIRST + 1, S::kTemps + 4, S::kTempLimits + 4},
    {T_AFE_FIRST + 2, S::kTemps + 6, S::kTempLimits + 6},
    {T_AFE_FIRST + 3, S::kPsuTemp4, S::kTempLimits + 8},
    {T_AFE_FIRST + 4, S::kPsuTemp0, S::kTempLimits + 10},
    {T_AFE_FIRST + 5, S::kTxTemps, S::kTxTempLimits},
    {T_AFE_FIRST + 6, S::kTxTemps + 2, S::kTxTempLimits + 2},
    {T_AFE_FIRST + 7, S::kTxTemps + 4, S::kTxTempLimits + 4},
};

// The 10-bit words say whether a sensor was read; a reading that is not there has no percentage.
template <size_t N>
void TakeTemps(const uint8_t* p, const TempWord (&table)[N], double (*read)(uint16_t), bool flagged, CLumStatus& st)
{
    // Only the slots named in the table are written; the others keep what an earlier packet left.
    // The second-generation table leaves out slot 2, which the acquisition board fills with
    // T_AMP_FPGA in the same record.
    for (const TempWord& t : table) {
        const uint16_t reading = U16(p, t.reading);
        // Only the reading is checked for presence. An absent 10-bit limit comes out of Temp10 as
        // 0.0 and goes to PercentOf as a zero limit.
        const bool taken = !flagged || TempPresent(reading);
        st.Temps[t.index] =
            taken ? CLumStatus::PercentOf(read(reading), read(U16(p, t.limit))) : CLumStatus::kNoPercent;
    }
}

} // namespace

bool TempPresent(uint16_t word)
{
    return (word & kPresent) != 0;
}

// An absent sensor and a true reading of zero both give 0.0, so a caller that must tell them apart
// asks TempPresent first, as TempText and TakeTemps do.
double Temp10(uint16_t word)
{
    return TempPresent(word) ? SignExtend(word, kBits10, kSign10) * kQuarter : 0.0;
}

double Temp12(uint16_t word)
{
    // For 0xFFF0 the masked value is 4080, which becomes 4080 - 4096 = -16 and so -1.0 degree.
    return SignExtend(word, kBits12, kSign12) * kSixteenth;
}

std::string TempText(uint16_t word)
{
    return TempPresent(word) ? Oru::Format("%1.2lf", Temp10(word)) : std::string(" N/P ");
}

double DiePercent(uint16_t reading, uint16_t limit)
{
    // A zero word is no limit, not one at absolute zero.
    if (limit == 0)
        return CLumStatus::kNoPercent;
    // Both words go to degrees before the ratio is taken, because the offset makes a ratio of raw
    // counts a different figure: 650 against 700 is about 46.76 of 71.36 degrees, or 65.5 %, not
    // 92.9 %.
    return CLumStatus::PercentOf(reading * kDieScale - kKelvin, limit * kDieScale - kKelvin);
}

void LinkRates(const uint8_t* p, uint16_t linkFlags, double& first, double& second)
{
    // The VDSL flag is tested first and returns, so the Ethernet speed bits have no say on a VDSL
    // link even when they are set.
    if (linkFlags & CLumStatus::LINK_VDSL) {
        const uint8_t* a = p + S::kRateA;
        const uint8_t* b = p + S::kRateB;
        // The first rate comes from the B factors and the second from the A factors. The bytes are
        // widened to int before they are multiplied, so even four factors of 255 (130050) do not
        // overflow.
        first = (b[0] * b[1] + b[2] * b[3]) * kVdslUnit;
        second = (a[0] * a[1] + a[2] * a[3]) * kVdslUnit;
        return;
    }
    first = second = kEthernetRates[(linkFlags >> S::kEthernetSpeedShift) & kEthernetBits];
}

void TakeBeamformer(const uint8_t* p, CLumStatus& st, uint32_t now)
{
    // The format byte picks table and reader together: the same offsets hold 10-bit flagged words
    // in one format and 12-bit words in the other. Any format but kFormatBeamformer is read as
    // second generation, so the caller must keep acquisition-board packets out.
    if (p[S::kFormat] == S::kFormatBeamformer)
        TakeTemps(p, kBeamformerTemps, Temp10, true, st);
    else
        TakeTemps(p, kBeamformer2Temps, Temp12, false, st);
    st.Temps[T_DIE] = DiePercent(U16(p, S::kInternalTemp), U16(p, S::kInternalLimit));
    st.BfVersion = U16(p, S::kFirmware);
    st.SonarId = CLumNetMsg::Id(p);
    st.SetTypeWord(U16(p, S::kConditionByte));
    st.IpAddress = U32(p, S::kIpAddress);
    st.ConnectedIp = U32(p, S::kHostAddress);
    st.SubnetMask = U32(p, S::kSubnetMask);
    for (int i = 0; i < 3; ++i)
        st.Mac[i] = U16(p, S::kMac + 2 * i);
    st.StatusFlags = U32(p, S::kOperational);
    st.Warnings = U16(p, S::kCondition);
    ++st.StatusPackets;
    st.LinkFlags = U16(p, S::kLinkWord);
    st.LastStatusTick = now;
    // Reads the link flags just stored, so it has to come after that assignment; otherwise the
    // rates would follow the previous packet's link.
    LinkRates(p, st.LinkFlags, st.LinkSpeeds[0], st.LinkSpeeds[1]);
}

bool TakeAcquisition(const uint8_t* p, CLumStatus& st, uint32_t now)
{
    // The other kinds leave StatusFlags2 as it was, so it holds the value of the last packet that
    // carried it.
    if (p[S::kFormat] == S::kFormatWithBootState)
        st.StatusFlags2 = U32(p, S::kOperational);
    TakeTemps(p, kAcquisitionTemps, Temp12, false, st);
    const uint16_t version = U16(p, S::kFirmware);
    // Compared before the stored version is overwritten, or a change would never be seen.
    const bool changed = version != st.DaVersion;
    st.DaVersion = version;
    st.LastTempTick = now;
    return changed;
}

std::string StatusLine1(const uint8_t* p, int index)
{
    // The strings TempText returns live until the end of the whole call expression, so their
    // c_str() pointers stay valid while Format reads them. The supply word is in hundredths of a
    // volt: 1234 prints as 12.3V.
    return Oru::Format("%d. Ver:0x%04x ID:%3d Volts:%1.1lfV DT:%1.1lf PT:%s T1:%s T2:%s T3:%s T4:%s", index + 1,
                       unsigned(U16(p, S::kFirmware)), int(CLumNetMsg::Id(p)), U16(p, S::kSupply) / 100.0,
                       DiePercent(U16(p, S::kInternalTemp), U16(p, S::kInternalLimit)),
                       TempText(U16(p, S::kPsuTemp0)).c_str(), TempText(U16(p, S::kTemps)).c_str(),
                       TempText(U16(p, S::kTemps + 2)).c_str(), TempText(U16(p, S::kTemps + 4)).c_str(),
                       TempText(U16(p, S::kTemps + 6)).c_str());
}

std::string StatusLine2(const uint8_t* p, int index)
{
    // The fixed address is held first octet in the top byte: byte 15 is its first octet.
    const uint8_t* ip = p + S::kFixedIp;
    // Printing runs from ip[3] down to ip[0]: bytes 2, 0, 0, 127 in packet order come out as
    // 127:000:000:002.
    return Oru::Format("%d. TxT1:%s TxT2:%s TxT3:%s, Fixed IP %03d:%03d:%03d:%03d", index + 1,
                       TempText(U16(p, S::kTxTemps)).c_str(), TempText(U16(p, S::kTxTemps + 2)).c_str(),
                       TempText(U16(p, S::kTxTemps + 4)).c_str(), ip[3], ip[2], ip[1], ip[0]);
}

} // namespace LumStatusDecode
