// The helpers of the ping-configuration, beam-table, acoustic-constant and gain pairs, and the exported functions of those kinds that are not pairs.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cmath>

namespace PC = LumRec::PingCfg;

using namespace LumApi;

namespace {

// Carries out the per-sonar half of the ping, beam, acoustic and gain calls on a sonar already
// looked up. Plain 16-bit settings go through Word and SetWord, which hold the ping mutex for one
// access; settings with rules of their own are left to methods of s.ping, s.gain or s.beamForming.
// Some getters read the ping record, while others read the values in force through InForce, so
// these need not return what was last set. Beam changes also wake the sonar's worker when the
// beam-forming object reports true.
uint16_t Word(CLumSonar& s, int off)
{
    CMutexLock l(s.ping.mutex);
    return s.ping.W(off);
}

// The lock covers this one store. A Word followed by a SetWord is not one atomic step, so a change
// that depends on the old bits needs a single lock around both.
void SetWord(CLumSonar& s, int off, uint16_t v)
{
    CMutexLock l(s.ping.mutex);
    s.ping.SetW(off, v);
}

// The gain values the head runs on, not the client's record; all 0 while the beam-forming lock is busy.
CLumGainInForce InForce(CLumSonar& s)
{
    CLumGainInForce v;
    CLumGainModel::Of(s).InForce(v);
    return v;
}
} // namespace

// Survey-network membership: the ping assembly passes a member's pings on.
void LumApi::SetSurveyNetworkEnableOn(CLumSonar& s, uint16_t value)
{
    s.surveyEnable = value;
}

LUM_EXPORT void LUMHUB_SetSurveyNetworkEnable(uint16_t id, uint16_t value)
{
    // Without a hub the value is dropped silently; the caller gets no result to tell it so.
    if (CLumHub* h = HubById(id))
        h->surveyEnable = value;
}

void LumApi::SetDigitisationGatesOn(CLumSonar& s, const uint16_t* gates)
{
    s.ping.SetDigitisationGates(gates);
}

void LumApi::SetInhibitImageDataOn(CLumSonar& s, uint16_t value)
{
    s.ping.inhibitImageData = value;
}

void LumApi::AutoPingConfigOn(CLumSonar& s, float rangeM, int percentGain, float speedOfSound)
{
    s.ping.AutoPingConfig(rangeM, percentGain, speedOfSound);
}

void LumApi::AutoPingConfig2On(CLumSonar& s, float rangeM, int softGain, float speedOfSound)
{
    s.ping.AutoPingConfig2(rangeM, softGain, speedOfSound);
}

void LumApi::SetLumaroOruQualityOn(CLumSonar& s, uint8_t quality)
{
    // A value above 7 is ignored and the former quality stays, unlike the masked setters below,
    // where an oversized value wraps: 8 changes nothing here.
    if (quality <= 7)
        s.ping.quality = quality;
}

uint16_t LumApi::GetRequestedCompressionFactorOn(CLumSonar& s)
{
    // An atomic load, so the ping mutex is not needed; this is the requested factor and not a word
    // of the record.
    return s.ping.compressionFactor.load();
}

uint16_t LumApi::GetRXAddress1On(CLumSonar& s)
{
    return Word(s, PC::kRxAddress1);
}

void LumApi::SetRXAddress1On(CLumSonar& s, uint16_t value)
{
    SetWord(s, PC::kRxAddress1, value);
}

uint16_t LumApi::GetRXAddress2On(CLumSonar& s)
{
    return Word(s, PC::kRxAddress2);
}

void LumApi::SetRXAddress2On(CLumSonar& s, uint16_t value)
{
    SetWord(s, PC::kRxAddress2, value);
}

uint16_t LumApi::GetTXAddress1On(CLumSonar& s)
{
    return Word(s, PC::kTxAddress1);
}

void LumApi::SetTXAddress1On(CLumSonar& s, uint16_t value)
{
    SetWord(s, PC::kTxAddress1, value);
}

uint16_t LumApi::GetTXAddress2On(CLumSonar& s)
{
    return Word(s, PC::kTxAddress2);
}

void LumApi::SetTXAddress2On(CLumSonar& s, uint16_t value)
{
    SetWord(s, PC::kTxAddress2, value);
}

void LumApi::SetRunModeOn(CLumSonar& s, int run, int mode)
{
    s.ping.SetRunMode(run, mode);
}

void LumApi::GetRunModeOn(CLumSonar& s, short* run, short* mode)
{
    // One read serves both outputs, so run and mode belong to the same moment. Either pointer may
    // be null.
    const uint16_t w = Word(s, PC::kRunWord);
    if (run)
        *run = short((w & PC::kRunFlag) ? 1 : 0);
    if (mode)
        *mode = short(w & 3);
}

void LumApi::SetRunModeBitsOn(CLumSonar& s, uint16_t keepMask, uint16_t bits)
{
    s.ping.SetRunModeBits(keepMask, bits);
}

void LumApi::SetPingModeOn(CLumSonar& s, uint16_t mode)
{
    s.ping.SetPingMode(mode);
}

uint16_t LumApi::GetPingModeOn(CLumSonar& s)
{
    // Same word as GetRunModeOn reads; the mask strips the run flag and whatever else shares it.
    return uint16_t(Word(s, PC::kRunWord) & PC::kPingModeBits);
}

void LumApi::SetExtModeDataTypeOn(CLumSonar& s, int value)
{
    s.ping.SetExtDataType(value);
}

void LumApi::SetExtModeDataSizeOn(CLumSonar& s, int value)
{
    // The comparison makes a flag of the int, so 2 or -1 switches the bit on just as 1 does. The
    // other SetExtBits callers follow the same rule.
    s.ping.SetExtBits(PC::kExtEightBit, value != 0);
}

void LumApi::SetExtModeFocusModeOn(CLumSonar& s, int value)
{
    s.ping.SetExtFocusMode(value);
}

void LumApi::SetExtModeEnableSnippetDataOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtSnippet, value != 0);
}

void LumApi::SetExtModeInhibitPhaseDigitisationOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtInhibitPhase, value != 0);
}

void LumApi::SetExtModeVelDataEnableOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtVelData, value != 0);
}

void LumApi::SetExtModeOutOfWaterOverrideOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtOutOfWater, value != 0);
}

void LumApi::SetExtModeScopeEnableOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtScope, value != 0);
}

void LumApi::SetExtModeTDBFlagOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtTDB, value != 0);
}

void LumApi::SetExtModeSimCQIFlagOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtSimCQI, value != 0);
}

void LumApi::SetExtModeSimADCFlagOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtSimADC, value != 0);
}

void LumApi::SetExtModeVelDataEnableOnceOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtVelDataOnce, value != 0);
}

void LumApi::SetExtModeInhibitChannelsOn(CLumSonar& s, int value)
{
    s.ping.SetExtBits(PC::kExtInhibitChannels, value != 0);
}

void LumApi::SetInhibitChannelsOn(CLumSonar& s, int count, const int* inhibit)
{
    // Built in a local buffer and sent at once: the ping record is not touched, so no ping lock is
    // taken and nothing is kept here to read back.
    uint8_t p[CLumPingConfig::kInhibitSize];
    CLumPingConfig::BuildInhibitChannels(count, inhibit, p);
    s.Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void LumApi::SendSACPhaseFilterCoefficientsOn(CLumSonar& s, uint8_t value)
{
    // Zeroed first, so the bytes not assigned below go out as 0 and not as stack contents.
    uint8_t p[LumRec::PhaseFilter::kSize] = {};
    p[LumRec::kType] = LumRec::kPhaseFilter;
    p[LumRec::kOutOne] = 1;
    p[LumRec::PhaseFilter::kValue] = value;
    s.Send(p, sizeof p, LumRec::kFlagOrdinary);
}

void LumApi::SetStartRangeOn(CLumSonar& s, uint16_t lines)
{
    SetWord(s, PC::kStartRange, lines);
}

uint16_t LumApi::GetStartRangeOn(CLumSonar& s)
{
    return Word(s, PC::kStartRange);
}

void LumApi::SetEndRangeOn(CLumSonar& s, uint16_t lines)
{
    s.ping.SetEndRange(lines);
}

uint16_t LumApi::GetEndRangeOn(CLumSonar& s)
{
    // Taken from the values in force and not from the record SetEndRangeOn works on, so 0 can also
    // mean that the beam-forming lock was busy.
    return InForce(s).endRange;
}

void LumApi::SetInterPingPeriodOn(CLumSonar& s, uint32_t period)
{
    // A 32-bit value, so the 16-bit SetWord helper does not fit; the lock is taken here and held
    // across the whole store.
    CMutexLock l(s.ping.mutex);
    s.ping.SetD(PC::kInterPingPeriod, period);
}

uint32_t LumApi::GetInterPingPeriodOn(CLumSonar& s)
{
    CMutexLock l(s.ping.mutex);
    return s.ping.D(PC::kInterPingPeriod);
}

uint16_t LumApi::AutoTXLengthOn(CLumSonar& s, float rangeM)
{
    return s.ping.AutoTXLength(rangeM);
}

void LumApi::SetTXLengthOn(CLumSonar& s, uint16_t length)
{
    s.ping.SetTXLength(length);
}

uint16_t LumApi::GetTXLengthOn(CLumSonar& s)
{
    return InForce(s).txLength;
}

void LumApi::SetTXSourceLevelOn(CLumSonar& s, int level)
{
    // The source level belongs to the gain model, and its getter asks the same model, not the ping
    // record or InForce.
    s.gain->OnTXSourceLevel(level);
}

int LumApi::GetTXSourceLevelOn(CLumSonar& s)
{
    return s.gain->TXSourceLevel();
}

void LumApi::SetTXAngleOn(CLumSonar& s, int hundredthsOfDegree)
{
    // The cast keeps the low 16 bits, so a negative angle is stored in two's complement: -1500
    // becomes 64036. Nothing here limits the range.
    SetWord(s, PC::kTxAngle, uint16_t(hundredthsOfDegree));
}

void LumApi::SetFilterBankOn(CLumSonar& s, uint16_t value)
{
    // The whole word is replaced: bits under either mask come from value, none from the old word,
    // and bits outside both masks are cleared.
    SetWord(s, PC::kFilterBank, uint16_t(value & (PC::kFilterBankKept | PC::kFilterBankBits)));
}

void LumApi::SetShadeBankOn(CLumSonar& s, uint16_t value)
{
    // Only three bits pass, so 9 is stored as 1.
    SetWord(s, PC::kShadeBank, uint16_t(value & 7));
}

void LumApi::SetSpeedOfSoundOn(CLumSonar& s, uint16_t decimetresPerSecond)
{
    s.ping.SetSpeedOfSound(decimetresPerSecond);
}

void LumApi::GetSpeedOfSoundOn(CLumSonar& s, short* current, short* minimum, short* maximum)
{
    short lo = 0, hi = 0;
    s.ping.SosLimits(lo, hi);
    if (current)
        *current = short(InForce(s).sos10);
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
}

void LumApi::SetRangeCompressionOn(CLumSonar& s, int code, int flag)
{
    s.ping.SetRangeCompression(code, flag);
}

void LumApi::GetRangeCompressionOn(CLumSonar& s, short* code, short* flag)
{
    // One snapshot feeds both outputs, so the code and the flag cannot come from two different
    // settings.
    const uint16_t w = InForce(s).rangeCompression;
    if (code)
        *code = short(w & PC::kCompressionCodeBits);
    // Compared with 0 so that the client gets 1 or 0, not the flag's bit value.
    if (flag)
        *flag = short((w & PC::kCompressionFlag) != 0);
}

void LumApi::SetRLEThresholdOn(CLumSonar& s, uint16_t value)
{
    // Keeps the low byte, so 300 is stored as 44.
    SetWord(s, PC::kRleThreshold, uint16_t(value & 0xFF));
}

void LumApi::SetChannelSampleOn(CLumSonar& s, uint16_t value)
{
    SetWord(s, PC::kChannelSample, uint16_t(value & 0xFF));
}

void LumApi::SetStartBeamOn(CLumSonar& s, uint16_t beam)
{
    // Held in a member beside the record and set without the ping mutex.
    s.ping.startBeam = beam;
}

void LumApi::SetEndBeamOn(CLumSonar& s, uint16_t beam)
{
    s.ping.endBeam = beam;
}

void LumApi::SetPingToDefaultsOn(CLumSonar& s)
{
    s.ping.SetDefaults();
}

void LumApi::SetPowerManagementOn(CLumSonar& s, uint8_t value)
{
    CMutexLock l(s.ping.mutex);
    // A single byte of the record, indexed directly because SetWord would write 16 bits; the lock
    // must therefore be taken here.
    s.ping.rec[PC::kPowerManagement] = value;
}

uint8_t LumApi::GetPowerManagementOn(CLumSonar& s)
{
    CMutexLock l(s.ping.mutex);
    return s.ping.rec[PC::kPowerManagement];
}

void LumApi::SendLumaroPingConfigOn(CLumSonar& s)
{
    s.ping.Send();
}

void LumApi::SetBeamSpacingOn(CLumSonar& s, int mode, float startDeg, float endDeg)
{
    // The aperture is needed along with the angles, so it is fetched from the acoustics at each
    // call. The worker is woken only on a true result, and after the new spacing has been handed
    // over.
    if (s.beamForming.SetBeamSpacing(mode, startDeg, endDeg, s.Acoustics().aperture))
        s.WakeWorker();
}

void LumApi::GetBeamSpacingOn(CLumSonar& s, short* mode, float* startDeg, float* endDeg)
{
    // The local lets the caller pass a null mode; the two angle pointers go through unchecked.
    int16_t m = 0;
    s.beamForming.GetBeamSpacing(&m, startDeg, endDeg);
    if (mode)
        *mode = m;
}

int LumApi::GetLumaroFrequencyOn(CLumSonar& s)
{
    // Rounds to the nearest whole number, where a plain cast would cut 399.9 down to 399.
    return int(std::lround(s.Acoustics().frequency));
}

int LumApi::GetLumaroModFrequencyOn(CLumSonar& s)
{
    return int(std::lround(s.Acoustics().modFrequency));
}

int LumApi::GetLumaroApertureOn(CLumSonar& s)
{
    return int(std::lround(s.Acoustics().aperture));
}

uint16_t LumApi::GetLumaroBeamsOn(CLumSonar& s, float* bearings)
{
    return uint16_t(s.beamForming.GetLumaroBeams(bearings));
}

void LumApi::SetLumaroBeamsOn(CLumSonar& s, int count)
{
    if (s.beamForming.SetLumaroBeams(count))
        s.WakeWorker();
}

int LumApi::GetRxNumChansOn(CLumSonar& s)
{
    return s.Acoustics().rxChannels;
}

float LumApi::GetRxIESOn(CLumSonar& s)
{
    return float(s.Acoustics().elementSpacing);
}

void LumApi::SetMainGainOn(CLumSonar& s, int range, int code)
{
    s.ping.SetMainGain(range, code);
}

void LumApi::GetMainGainOn(CLumSonar& s, short* range, short* code)
{
    const uint16_t w = Word(s, PC::kMainGain);
    // The range is everything above the shift, with no further mask; the code is in the low bits
    // of the same word.
    if (range)
        *range = short(w >> PC::kGainRangeShift);
    if (code)
        *code = short(w & PC::kGainCodeBits);
}

void LumApi::SetMainGainPerCentOn(CLumSonar& s, int percent)
{
    // 100 percent is 665 units. Multiplying first matters in integer arithmetic, since percent /
    // 100 would be 0 for anything below 100: 50 gives 33250 / 100 = 332.
    s.ping.SetMainGainUnits(percent * 665 / 100);
}

int LumApi::GetMainGainPerCentOn(CLumSonar& s)
{
    CMutexLock l(s.ping.mutex);
    // Division truncates here too, so a set and get may differ by one: 50 percent is stored as 332
    // units and reads back as 33200 / 665 = 49. The getter is called under the lock, while
    // SetMainGainUnits is called without it.
    return s.ping.GetMainGainUnits() * 100 / 665;
}

void LumApi::SetMainGainUnitsOn(CLumSonar& s, int units)
{
    s.ping.SetMainGainUnits(units);
}

int LumApi::GetMainGainUnitsOn(CLumSonar& s)
{
    CMutexLock l(s.ping.mutex);
    return s.ping.GetMainGainUnits();
}

void LumApi::SetAbsorbGainOn(CLumSonar& s, uint16_t value)
{
    // Twelve bits are kept: 4095 passes unchanged, 5000 becomes 904.
    SetWord(s, PC::kAbsorbGain, uint16_t(value & 0xFFF));
}

uint16_t LumApi::GetAbsorbGainOn(CLumSonar& s)
{
    return InForce(s).absorption;
}

void LumApi::SetSoftGainOn(CLumSonar& s, uint32_t value)
{
    CMutexLock l(s.ping.mutex);
    s.ping.SetD(PC::kSoftGain, value);
}

uint32_t LumApi::GetSoftGainOn(CLumSonar& s)
{
    CMutexLock l(s.ping.mutex);
    return s.ping.D(PC::kSoftGain);
}

void LumApi::SetSpreadGainOn(CLumSonar& s, uint16_t value)
{
    // Ten bits are kept, so 1030 becomes 6.
    SetWord(s, PC::kSpreadGain, uint16_t(value & 0x3FF));
}

uint16_t LumApi::GetSpreadGainOn(CLumSonar& s)
{
    return InForce(s).spread;
}

void LumApi::SetAutoGainOn(CLumSonar& s, int on, int value)
{
    // Bit 3 is the on switch and bits 0 to 2 the value; the mask keeps a large value from setting
    // the switch. On with 5 gives 13, off with 9 gives 1.
    SetWord(s, PC::kAutoGain, uint16_t((on ? 8 : 0) | (value & 7)));
}

void LumApi::SetSoftwareGainRampOn(CLumSonar& s, uint8_t value)
{
    CMutexLock l(s.ping.mutex);
    s.ping.rec[PC::kSoftwareGainRamp] = value;
}

uint8_t LumApi::GetSoftwareGainRampOn(CLumSonar& s)
{
    CMutexLock l(s.ping.mutex);
    return s.ping.rec[PC::kSoftwareGainRamp];
}

LUM_EXPORT void LUMX_SetMultiBeamTransmitOverride(uint16_t id, int on)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetMultiBeamTransmitOverride(on != 0);
    }
}

LUM_EXPORT int LUMX_GetMultiBeamTransmitOverride(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    // The && binds before the ?:, so the answer is 1 only if Prod() holds and the bit is set;
    // otherwise it is 0, and without Prod() the record is not even read.
    return Prod() && (Word(*s, PC::kTxWord) & PC::kTxMultibeamOverride) ? 1 : 0;
}
