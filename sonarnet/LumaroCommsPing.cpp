// The exported C functions of ping configuration, beam tables and acoustic constants: each finds its sonar and acts on it.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cmath>

namespace PC = LumRec::PingCfg;

using namespace LumApi;

namespace {

uint16_t Word(CLumSonar* s, int off)
{
    CMutexLock l(s->ping.mutex);
    return s->ping.W(off);
}

void SetWord(CLumSonar* s, int off, uint16_t v)
{
    CMutexLock l(s->ping.mutex);
    s->ping.SetW(off, v);
}

// The gain values the head runs on, not the client's record; all 0 while the beam-forming lock is busy.
CLumGainInForce InForce(CLumSonar* s)
{
    CLumGainInForce v;
    CLumGainModel::Of(*s).InForce(v);
    return v;
}
} // namespace

// Survey-network membership: the ping assembly passes a member's pings on.
static void SetSurveyNetworkEnableOn(CLumSonar* s, uint16_t value)
{
    if (s)
        s->surveyEnable = value;
}
LUM_EXPORT void LUM_SetSurveyNetworkEnable(uint16_t value) { SetSurveyNetworkEnableOn(Cur(), value); }
LUM_EXPORT void LUMX_SetSurveyNetworkEnable(uint16_t id, uint16_t value) { SetSurveyNetworkEnableOn(ById(id), value); }

LUM_EXPORT void LUMHUB_SetSurveyNetworkEnable(uint16_t id, uint16_t value)
{
    if (CLumHub* h = HubById(id))
        h->surveyEnable = value;
}

static void SetDigitisationGatesOn(CLumSonar* s, const uint16_t* gates)
{
    if (s) {
        s->ping.SetDigitisationGates(gates);
    }
}
LUM_EXPORT void LUM_SetDigitisationGates(const uint16_t* gates) { SetDigitisationGatesOn(Cur(), gates); }
LUM_EXPORT void LUMX_SetDigitisationGates(uint16_t id, const uint16_t* gates) { SetDigitisationGatesOn(ById(id), gates); }

static void SetInhibitImageDataOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        s->ping.inhibitImageData = value;
    }
}
LUM_EXPORT void LUM_SetInhibitImageData(uint16_t value) { SetInhibitImageDataOn(Cur(), value); }
LUM_EXPORT void LUMX_SetInhibitImageData(uint16_t id, uint16_t value) { SetInhibitImageDataOn(ById(id), value); }

static void AutoPingConfigOn(CLumSonar* s, float rangeM, int percentGain, float speedOfSound)
{
    if (s) {
        s->ping.AutoPingConfig(rangeM, percentGain, speedOfSound);
    }
}
LUM_EXPORT void LUM_AutoPingConfig(float rangeM, int percentGain, float speedOfSound) { AutoPingConfigOn(Cur(), rangeM, percentGain, speedOfSound); }
LUM_EXPORT void LUMX_AutoPingConfig(uint16_t id, float rangeM, int percentGain, float speedOfSound) { AutoPingConfigOn(ById(id), rangeM, percentGain, speedOfSound); }

static void AutoPingConfig2On(CLumSonar* s, float rangeM, int softGain, float speedOfSound)
{
    if (s) {
        s->ping.AutoPingConfig2(rangeM, softGain, speedOfSound);
    }
}
LUM_EXPORT void LUM_AutoPingConfig2(float rangeM, int softGain, float speedOfSound) { AutoPingConfig2On(Cur(), rangeM, softGain, speedOfSound); }
LUM_EXPORT void LUMX_AutoPingConfig2(uint16_t id, float rangeM, int softGain, float speedOfSound) { AutoPingConfig2On(ById(id), rangeM, softGain, speedOfSound); }

static void SetLumaroOruQualityOn(CLumSonar* s, uint8_t quality)
{
    if (s) {
        if (quality <= 7)
            s->ping.quality = quality;
    }
}
LUM_EXPORT void LUM_SetLumaroOruQuality(uint8_t quality) { SetLumaroOruQualityOn(Cur(), quality); }
LUM_EXPORT void LUMX_SetLumaroOruQuality(uint16_t id, uint8_t quality) { SetLumaroOruQualityOn(ById(id), quality); }

static uint16_t GetRequestedCompressionFactorOn(CLumSonar* s)
{
    if (!s)
        return 1;
    return s->ping.compressionFactor.load();
}
LUM_EXPORT uint16_t LUM_GetRequestedCompressionFactor(void) { return GetRequestedCompressionFactorOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetRequestedCompressionFactor(uint16_t id) { return GetRequestedCompressionFactorOn(ById(id)); }

static uint16_t GetRXAddress1On(CLumSonar* s)
{
    if (!s)
        return 0;
    return Word(s, PC::kRxAddress1);
}
LUM_EXPORT uint16_t LUM_GetRXAddress1(void) { return GetRXAddress1On(Cur()); }
LUM_EXPORT uint16_t LUMX_GetRXAddress1(uint16_t id) { return GetRXAddress1On(ById(id)); }

static void SetRXAddress1On(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kRxAddress1, value);
    }
}
LUM_EXPORT void LUM_SetRXAddress1(uint16_t value) { SetRXAddress1On(Cur(), value); }
LUM_EXPORT void LUMX_SetRXAddress1(uint16_t id, uint16_t value) { SetRXAddress1On(ById(id), value); }

static uint16_t GetRXAddress2On(CLumSonar* s)
{
    if (!s)
        return 0;
    return Word(s, PC::kRxAddress2);
}
LUM_EXPORT uint16_t LUM_GetRXAddress2(void) { return GetRXAddress2On(Cur()); }
LUM_EXPORT uint16_t LUMX_GetRXAddress2(uint16_t id) { return GetRXAddress2On(ById(id)); }

static void SetRXAddress2On(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kRxAddress2, value);
    }
}
LUM_EXPORT void LUM_SetRXAddress2(uint16_t value) { SetRXAddress2On(Cur(), value); }
LUM_EXPORT void LUMX_SetRXAddress2(uint16_t id, uint16_t value) { SetRXAddress2On(ById(id), value); }

static uint16_t GetTXAddress1On(CLumSonar* s)
{
    if (!s)
        return 0;
    return Word(s, PC::kTxAddress1);
}
LUM_EXPORT uint16_t LUM_GetTXAddress1(void) { return GetTXAddress1On(Cur()); }
LUM_EXPORT uint16_t LUMX_GetTXAddress1(uint16_t id) { return GetTXAddress1On(ById(id)); }

static void SetTXAddress1On(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kTxAddress1, value);
    }
}
LUM_EXPORT void LUM_SetTXAddress1(uint16_t value) { SetTXAddress1On(Cur(), value); }
LUM_EXPORT void LUMX_SetTXAddress1(uint16_t id, uint16_t value) { SetTXAddress1On(ById(id), value); }

static uint16_t GetTXAddress2On(CLumSonar* s)
{
    if (!s)
        return 0;
    return Word(s, PC::kTxAddress2);
}
LUM_EXPORT uint16_t LUM_GetTXAddress2(void) { return GetTXAddress2On(Cur()); }
LUM_EXPORT uint16_t LUMX_GetTXAddress2(uint16_t id) { return GetTXAddress2On(ById(id)); }

static void SetTXAddress2On(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kTxAddress2, value);
    }
}
LUM_EXPORT void LUM_SetTXAddress2(uint16_t value) { SetTXAddress2On(Cur(), value); }
LUM_EXPORT void LUMX_SetTXAddress2(uint16_t id, uint16_t value) { SetTXAddress2On(ById(id), value); }

static void SetRunModeOn(CLumSonar* s, int run, int mode)
{
    if (s) {
        s->ping.SetRunMode(run, mode);
    }
}
LUM_EXPORT void LUM_SetRunMode(int run, int mode) { SetRunModeOn(Cur(), run, mode); }
LUM_EXPORT void LUMX_SetRunMode(uint16_t id, int run, int mode) { SetRunModeOn(ById(id), run, mode); }

static void GetRunModeOn(CLumSonar* s, short* run, short* mode)
{
    if (s) {
        const uint16_t w = Word(s, PC::kRunWord);
        if (run)
            *run = short((w & PC::kRunFlag) ? 1 : 0);
        if (mode)
            *mode = short(w & 3);
    }
}
LUM_EXPORT void LUM_GetRunMode(short* run, short* mode) { GetRunModeOn(Cur(), run, mode); }
LUM_EXPORT void LUMX_GetRunMode(uint16_t id, short* run, short* mode) { GetRunModeOn(ById(id), run, mode); }

static void SetRunModeBitsOn(CLumSonar* s, uint16_t keepMask, uint16_t bits)
{
    if (s) {
        s->ping.SetRunModeBits(keepMask, bits);
    }
}
LUM_EXPORT void LUM_SetRunModeBits(uint16_t keepMask, uint16_t bits) { SetRunModeBitsOn(Cur(), keepMask, bits); }
LUM_EXPORT void LUMX_SetRunModeBits(uint16_t id, uint16_t keepMask, uint16_t bits) { SetRunModeBitsOn(ById(id), keepMask, bits); }

static void SetPingModeOn(CLumSonar* s, uint16_t mode)
{
    if (s) {
        s->ping.SetPingMode(mode);
    }
}
LUM_EXPORT void LUM_SetPingMode(uint16_t mode) { SetPingModeOn(Cur(), mode); }
LUM_EXPORT void LUMX_SetPingMode(uint16_t id, uint16_t mode) { SetPingModeOn(ById(id), mode); }

static uint16_t GetPingModeOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return uint16_t(Word(s, PC::kRunWord) & PC::kPingModeBits);
}
LUM_EXPORT uint16_t LUM_GetPingMode(void) { return GetPingModeOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetPingMode(uint16_t id) { return GetPingModeOn(ById(id)); }

static void SetExtModeDataTypeOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtDataType(value);
    }
}
LUM_EXPORT void LUM_SetExtModeDataType(int value) { SetExtModeDataTypeOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeDataType(uint16_t id, int value) { SetExtModeDataTypeOn(ById(id), value); }

static void SetExtModeDataSizeOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtEightBit, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeDataSize(int value) { SetExtModeDataSizeOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeDataSize(uint16_t id, int value) { SetExtModeDataSizeOn(ById(id), value); }

static void SetExtModeFocusModeOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtFocusMode(value);
    }
}
LUM_EXPORT void LUM_SetExtModeFocusMode(int value) { SetExtModeFocusModeOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeFocusMode(uint16_t id, int value) { SetExtModeFocusModeOn(ById(id), value); }

static void SetExtModeEnableSnippetDataOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtSnippet, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeEnableSnippetData(int value) { SetExtModeEnableSnippetDataOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeEnableSnippetData(uint16_t id, int value) { SetExtModeEnableSnippetDataOn(ById(id), value); }

static void SetExtModeInhibitPhaseDigitisationOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtInhibitPhase, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeInhibitPhaseDigitisation(int value) { SetExtModeInhibitPhaseDigitisationOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeInhibitPhaseDigitisation(uint16_t id, int value) { SetExtModeInhibitPhaseDigitisationOn(ById(id), value); }

static void SetExtModeVelDataEnableOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtVelData, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeVelDataEnable(int value) { SetExtModeVelDataEnableOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeVelDataEnable(uint16_t id, int value) { SetExtModeVelDataEnableOn(ById(id), value); }

static void SetExtModeOutOfWaterOverrideOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtOutOfWater, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeOutOfWaterOverride(int value) { SetExtModeOutOfWaterOverrideOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeOutOfWaterOverride(uint16_t id, int value) { SetExtModeOutOfWaterOverrideOn(ById(id), value); }

static void SetExtModeScopeEnableOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtScope, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeScopeEnable(int value) { SetExtModeScopeEnableOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeScopeEnable(uint16_t id, int value) { SetExtModeScopeEnableOn(ById(id), value); }

static void SetExtModeTDBFlagOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtTDB, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeTDBFlag(int value) { SetExtModeTDBFlagOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeTDBFlag(uint16_t id, int value) { SetExtModeTDBFlagOn(ById(id), value); }

static void SetExtModeSimCQIFlagOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtSimCQI, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeSimCQIFlag(int value) { SetExtModeSimCQIFlagOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeSimCQIFlag(uint16_t id, int value) { SetExtModeSimCQIFlagOn(ById(id), value); }

static void SetExtModeSimADCFlagOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtSimADC, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeSimADCFlag(int value) { SetExtModeSimADCFlagOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeSimADCFlag(uint16_t id, int value) { SetExtModeSimADCFlagOn(ById(id), value); }

static void SetExtModeVelDataEnableOnceOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtVelDataOnce, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeVelDataEnableOnce(int value) { SetExtModeVelDataEnableOnceOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeVelDataEnableOnce(uint16_t id, int value) { SetExtModeVelDataEnableOnceOn(ById(id), value); }

static void SetExtModeInhibitChannelsOn(CLumSonar* s, int value)
{
    if (s) {
        s->ping.SetExtBits(PC::kExtInhibitChannels, value != 0);
    }
}
LUM_EXPORT void LUM_SetExtModeInhibitChannels(int value) { SetExtModeInhibitChannelsOn(Cur(), value); }
LUM_EXPORT void LUMX_SetExtModeInhibitChannels(uint16_t id, int value) { SetExtModeInhibitChannelsOn(ById(id), value); }

static void SetInhibitChannelsOn(CLumSonar* s, int count, const int* inhibit)
{
    if (s) {
        uint8_t p[CLumPingConfig::kInhibitSize];
        CLumPingConfig::BuildInhibitChannels(count, inhibit, p);
        s->Send(p, sizeof p, LumRec::kFlagOrdinary);
    }
}
LUM_EXPORT void LUM_SetInhibitChannels(int count, const int* inhibit) { SetInhibitChannelsOn(Cur(), count, inhibit); }
LUM_EXPORT void LUMX_SetInhibitChannels(uint16_t id, int count, const int* inhibit) { SetInhibitChannelsOn(ById(id), count, inhibit); }

static void SendSACPhaseFilterCoefficientsOn(CLumSonar* s, uint8_t value)
{
    if (s) {
        uint8_t p[LumRec::PhaseFilter::kSize] = {};
        p[LumRec::kType] = LumRec::kPhaseFilter;
        p[LumRec::kOutOne] = 1;
        p[LumRec::PhaseFilter::kValue] = value;
        s->Send(p, sizeof p, LumRec::kFlagOrdinary);
    }
}
LUM_EXPORT void LUM_SendSACPhaseFilterCoefficients(uint8_t value) { SendSACPhaseFilterCoefficientsOn(Cur(), value); }
LUM_EXPORT void LUMX_SendSACPhaseFilterCoefficients(uint16_t id, uint8_t value) { SendSACPhaseFilterCoefficientsOn(ById(id), value); }

static void SetStartRangeOn(CLumSonar* s, uint16_t lines)
{
    if (s) {
        SetWord(s, PC::kStartRange, lines);
    }
}
LUM_EXPORT void LUM_SetStartRange(uint16_t lines) { SetStartRangeOn(Cur(), lines); }
LUM_EXPORT void LUMX_SetStartRange(uint16_t id, uint16_t lines) { SetStartRangeOn(ById(id), lines); }

static uint16_t GetStartRangeOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return Word(s, PC::kStartRange);
}
LUM_EXPORT uint16_t LUM_GetStartRange(void) { return GetStartRangeOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetStartRange(uint16_t id) { return GetStartRangeOn(ById(id)); }

static void SetEndRangeOn(CLumSonar* s, uint16_t lines)
{
    if (s) {
        s->ping.SetEndRange(lines);
    }
}
LUM_EXPORT void LUM_SetEndRange(uint16_t lines) { SetEndRangeOn(Cur(), lines); }
LUM_EXPORT void LUMX_SetEndRange(uint16_t id, uint16_t lines) { SetEndRangeOn(ById(id), lines); }

static uint16_t GetEndRangeOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return InForce(s).endRange;
}
LUM_EXPORT uint16_t LUM_GetEndRange(void) { return GetEndRangeOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetEndRange(uint16_t id) { return GetEndRangeOn(ById(id)); }

static void SetInterPingPeriodOn(CLumSonar* s, uint32_t period)
{
    if (s) {
        CMutexLock l(s->ping.mutex);
        s->ping.SetD(PC::kInterPingPeriod, period);
    }
}
LUM_EXPORT void LUM_SetInterPingPeriod(uint32_t period) { SetInterPingPeriodOn(Cur(), period); }
LUM_EXPORT void LUMX_SetInterPingPeriod(uint16_t id, uint32_t period) { SetInterPingPeriodOn(ById(id), period); }

static uint32_t GetInterPingPeriodOn(CLumSonar* s)
{
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.D(PC::kInterPingPeriod);
}
LUM_EXPORT uint32_t LUM_GetInterPingPeriod(void) { return GetInterPingPeriodOn(Cur()); }
LUM_EXPORT uint32_t LUMX_GetInterPingPeriod(uint16_t id) { return GetInterPingPeriodOn(ById(id)); }

static uint16_t AutoTXLengthOn(CLumSonar* s, float rangeM)
{
    if (!s)
        return 0;
    return s->ping.AutoTXLength(rangeM);
}
LUM_EXPORT uint16_t LUM_AutoTXLength(float rangeM) { return AutoTXLengthOn(Cur(), rangeM); }
LUM_EXPORT uint16_t LUMX_AutoTXLength(uint16_t id, float rangeM) { return AutoTXLengthOn(ById(id), rangeM); }

static void SetTXLengthOn(CLumSonar* s, uint16_t length)
{
    if (s) {
        s->ping.SetTXLength(length);
    }
}
LUM_EXPORT void LUM_SetTXLength(uint16_t length) { SetTXLengthOn(Cur(), length); }
LUM_EXPORT void LUMX_SetTXLength(uint16_t id, uint16_t length) { SetTXLengthOn(ById(id), length); }

static uint16_t GetTXLengthOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return InForce(s).txLength;
}
LUM_EXPORT uint16_t LUM_GetTXLength(void) { return GetTXLengthOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetTXLength(uint16_t id) { return GetTXLengthOn(ById(id)); }

static void SetTXSourceLevelOn(CLumSonar* s, int level)
{
    if (s) {
        s->gain->OnTXSourceLevel(level);
    }
}
LUM_EXPORT void LUM_SetTXSourceLevel(int level) { SetTXSourceLevelOn(Cur(), level); }
LUM_EXPORT void LUMX_SetTXSourceLevel(uint16_t id, int level) { SetTXSourceLevelOn(ById(id), level); }

static int GetTXSourceLevelOn(CLumSonar* s)
{
    if (!s)
        return 1;
    return s->gain->TXSourceLevel();
}
LUM_EXPORT int LUM_GetTXSourceLevel(void) { return GetTXSourceLevelOn(Cur()); }
LUM_EXPORT int LUMX_GetTXSourceLevel(uint16_t id) { return GetTXSourceLevelOn(ById(id)); }

static void SetTXAngleOn(CLumSonar* s, int hundredthsOfDegree)
{
    if (s) {
        SetWord(s, PC::kTxAngle, uint16_t(hundredthsOfDegree));
    }
}
LUM_EXPORT void LUM_SetTXAngle(int hundredthsOfDegree) { SetTXAngleOn(Cur(), hundredthsOfDegree); }
LUM_EXPORT void LUMX_SetTXAngle(uint16_t id, int hundredthsOfDegree) { SetTXAngleOn(ById(id), hundredthsOfDegree); }

static void SetFilterBankOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kFilterBank, uint16_t(value & (PC::kFilterBankKept | PC::kFilterBankBits)));
    }
}
LUM_EXPORT void LUM_SetFilterBank(uint16_t value) { SetFilterBankOn(Cur(), value); }
LUM_EXPORT void LUMX_SetFilterBank(uint16_t id, uint16_t value) { SetFilterBankOn(ById(id), value); }

static void SetShadeBankOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kShadeBank, uint16_t(value & 7));
    }
}
LUM_EXPORT void LUM_SetShadeBank(uint16_t value) { SetShadeBankOn(Cur(), value); }
LUM_EXPORT void LUMX_SetShadeBank(uint16_t id, uint16_t value) { SetShadeBankOn(ById(id), value); }

static void SetSpeedOfSoundOn(CLumSonar* s, uint16_t decimetresPerSecond)
{
    if (s) {
        s->ping.SetSpeedOfSound(decimetresPerSecond);
    }
}
LUM_EXPORT void LUM_SetSpeedOfSound(uint16_t decimetresPerSecond) { SetSpeedOfSoundOn(Cur(), decimetresPerSecond); }
LUM_EXPORT void LUMX_SetSpeedOfSound(uint16_t id, uint16_t decimetresPerSecond) { SetSpeedOfSoundOn(ById(id), decimetresPerSecond); }

static void GetSpeedOfSoundOn(CLumSonar* s, short* current, short* minimum, short* maximum)
{
    if (s) {
        short lo = 0, hi = 0;
        s->ping.SosLimits(lo, hi);
        if (current)
            *current = short(InForce(s).sos10);
        if (minimum)
            *minimum = lo;
        if (maximum)
            *maximum = hi;
    }
}
LUM_EXPORT void LUM_GetSpeedOfSound(short* current, short* minimum, short* maximum) { GetSpeedOfSoundOn(Cur(), current, minimum, maximum); }
LUM_EXPORT void LUMX_GetSpeedOfSound(uint16_t id, short* current, short* minimum, short* maximum) { GetSpeedOfSoundOn(ById(id), current, minimum, maximum); }

static void SetRangeCompressionOn(CLumSonar* s, int code, int flag)
{
    if (s) {
        s->ping.SetRangeCompression(code, flag);
    }
}
LUM_EXPORT void LUM_SetRangeCompression(int code, int flag) { SetRangeCompressionOn(Cur(), code, flag); }
LUM_EXPORT void LUMX_SetRangeCompression(uint16_t id, int code, int flag) { SetRangeCompressionOn(ById(id), code, flag); }

static void GetRangeCompressionOn(CLumSonar* s, short* code, short* flag)
{
    if (s) {
        const uint16_t w = InForce(s).rangeCompression;
        if (code)
            *code = short(w & PC::kCompressionCodeBits);
        if (flag)
            *flag = short((w & PC::kCompressionFlag) != 0);
    }
}
LUM_EXPORT void LUM_GetRangeCompression(short* code, short* flag) { GetRangeCompressionOn(Cur(), code, flag); }
LUM_EXPORT void LUMX_GetRangeCompression(uint16_t id, short* code, short* flag) { GetRangeCompressionOn(ById(id), code, flag); }

static void SetRLEThresholdOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kRleThreshold, uint16_t(value & 0xFF));
    }
}
LUM_EXPORT void LUM_SetRLEThreshold(uint16_t value) { SetRLEThresholdOn(Cur(), value); }
LUM_EXPORT void LUMX_SetRLEThreshold(uint16_t id, uint16_t value) { SetRLEThresholdOn(ById(id), value); }

static void SetChannelSampleOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kChannelSample, uint16_t(value & 0xFF));
    }
}
LUM_EXPORT void LUM_SetChannelSample(uint16_t value) { SetChannelSampleOn(Cur(), value); }
LUM_EXPORT void LUMX_SetChannelSample(uint16_t id, uint16_t value) { SetChannelSampleOn(ById(id), value); }

static void SetStartBeamOn(CLumSonar* s, uint16_t beam)
{
    if (s) {
        s->ping.startBeam = beam;
    }
}
LUM_EXPORT void LUM_SetStartBeam(uint16_t beam) { SetStartBeamOn(Cur(), beam); }
LUM_EXPORT void LUMX_SetStartBeam(uint16_t id, uint16_t beam) { SetStartBeamOn(ById(id), beam); }

static void SetEndBeamOn(CLumSonar* s, uint16_t beam)
{
    if (s) {
        s->ping.endBeam = beam;
    }
}
LUM_EXPORT void LUM_SetEndBeam(uint16_t beam) { SetEndBeamOn(Cur(), beam); }
LUM_EXPORT void LUMX_SetEndBeam(uint16_t id, uint16_t beam) { SetEndBeamOn(ById(id), beam); }

static void SetPingToDefaultsOn(CLumSonar* s)
{
    if (s) {
        s->ping.SetDefaults();
    }
}
LUM_EXPORT void LUM_SetPingToDefaults(void) { SetPingToDefaultsOn(Cur()); }
LUM_EXPORT void LUMX_SetPingToDefaults(uint16_t id) { SetPingToDefaultsOn(ById(id)); }

static void SetPowerManagementOn(CLumSonar* s, uint8_t value)
{
    if (s) {
        CMutexLock l(s->ping.mutex);
        s->ping.rec[PC::kPowerManagement] = value;
    }
}
LUM_EXPORT void LUM_SetPowerManagement(uint8_t value) { SetPowerManagementOn(Cur(), value); }
LUM_EXPORT void LUMX_SetPowerManagement(uint16_t id, uint8_t value) { SetPowerManagementOn(ById(id), value); }

static uint8_t GetPowerManagementOn(CLumSonar* s)
{
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.rec[PC::kPowerManagement];
}
LUM_EXPORT uint8_t LUM_GetPowerManagement(void) { return GetPowerManagementOn(Cur()); }
LUM_EXPORT uint8_t LUMX_GetPowerManagement(uint16_t id) { return GetPowerManagementOn(ById(id)); }

static void SendLumaroPingConfigOn(CLumSonar* s)
{
    if (s) {
        s->ping.Send();
    }
}
LUM_EXPORT void LUM_SendLumaroPingConfig(void) { SendLumaroPingConfigOn(Cur()); }
LUM_EXPORT void LUMX_SendLumaroPingConfig(uint16_t id) { SendLumaroPingConfigOn(ById(id)); }

static void SetBeamSpacingOn(CLumSonar* s, int mode, float startDeg, float endDeg)
{
    if (s) {
        if (s->beamForming.SetBeamSpacing(mode, startDeg, endDeg, s->Acoustics().aperture))
            s->WakeWorker();
    }
}
LUM_EXPORT void LUM_SetBeamSpacing(int mode, float startDeg, float endDeg) { SetBeamSpacingOn(Cur(), mode, startDeg, endDeg); }
LUM_EXPORT void LUMX_SetBeamSpacing(uint16_t id, int mode, float startDeg, float endDeg) { SetBeamSpacingOn(ById(id), mode, startDeg, endDeg); }

static void GetBeamSpacingOn(CLumSonar* s, short* mode, float* startDeg, float* endDeg)
{
    if (s) {
        int16_t m = 0;
        s->beamForming.GetBeamSpacing(&m, startDeg, endDeg);
        if (mode)
            *mode = m;
    }
}
LUM_EXPORT void LUM_GetBeamSpacing(short* mode, float* startDeg, float* endDeg) { GetBeamSpacingOn(Cur(), mode, startDeg, endDeg); }
LUM_EXPORT void LUMX_GetBeamSpacing(uint16_t id, short* mode, float* startDeg, float* endDeg) { GetBeamSpacingOn(ById(id), mode, startDeg, endDeg); }

static int GetLumaroFrequencyOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().frequency));
}
LUM_EXPORT int LUM_GetLumaroFrequency(void) { return GetLumaroFrequencyOn(Cur()); }
LUM_EXPORT int LUMX_GetLumaroFrequency(uint16_t id) { return GetLumaroFrequencyOn(ById(id)); }

static int GetLumaroModFrequencyOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().modFrequency));
}
LUM_EXPORT int LUM_GetLumaroModFrequency(void) { return GetLumaroModFrequencyOn(Cur()); }
LUM_EXPORT int LUMX_GetLumaroModFrequency(uint16_t id) { return GetLumaroModFrequencyOn(ById(id)); }

static int GetLumaroApertureOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().aperture));
}
LUM_EXPORT int LUM_GetLumaroAperture(void) { return GetLumaroApertureOn(Cur()); }
LUM_EXPORT int LUMX_GetLumaroAperture(uint16_t id) { return GetLumaroApertureOn(ById(id)); }

static uint16_t GetLumaroBeamsOn(CLumSonar* s, float* bearings)
{
    if (!s)
        return 0;
    return uint16_t(s->beamForming.GetLumaroBeams(bearings));
}
LUM_EXPORT uint16_t LUM_GetLumaroBeams(float* bearings) { return GetLumaroBeamsOn(Cur(), bearings); }
LUM_EXPORT uint16_t LUMX_GetLumaroBeams(uint16_t id, float* bearings) { return GetLumaroBeamsOn(ById(id), bearings); }

static void SetLumaroBeamsOn(CLumSonar* s, int count)
{
    if (s) {
        if (s->beamForming.SetLumaroBeams(count))
            s->WakeWorker();
    }
}
LUM_EXPORT void LUM_SetLumaroBeams(int count) { SetLumaroBeamsOn(Cur(), count); }
LUM_EXPORT void LUMX_SetLumaroBeams(uint16_t id, int count) { SetLumaroBeamsOn(ById(id), count); }

static int GetRxNumChansOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return s->Acoustics().rxChannels;
}
LUM_EXPORT int LUM_GetRxNumChans(void) { return GetRxNumChansOn(Cur()); }
LUM_EXPORT int LUMX_GetRxNumChans(uint16_t id) { return GetRxNumChansOn(ById(id)); }

static float GetRxIESOn(CLumSonar* s)
{
    if (!s)
        return 0.0f;
    return float(s->Acoustics().elementSpacing);
}
LUM_EXPORT float LUM_GetRxIES(void) { return GetRxIESOn(Cur()); }
LUM_EXPORT float LUMX_GetRxIES(uint16_t id) { return GetRxIESOn(ById(id)); }

static void SetMainGainOn(CLumSonar* s, int range, int code)
{
    if (s) {
        s->ping.SetMainGain(range, code);
    }
}
LUM_EXPORT void LUM_SetMainGain(int range, int code) { SetMainGainOn(Cur(), range, code); }
LUM_EXPORT void LUMX_SetMainGain(uint16_t id, int range, int code) { SetMainGainOn(ById(id), range, code); }

static void GetMainGainOn(CLumSonar* s, short* range, short* code)
{
    if (s) {
        const uint16_t w = Word(s, PC::kMainGain);
        if (range)
            *range = short(w >> PC::kGainRangeShift);
        if (code)
            *code = short(w & PC::kGainCodeBits);
    }
}
LUM_EXPORT void LUM_GetMainGain(short* range, short* code) { GetMainGainOn(Cur(), range, code); }
LUM_EXPORT void LUMX_GetMainGain(uint16_t id, short* range, short* code) { GetMainGainOn(ById(id), range, code); }

static void SetMainGainPerCentOn(CLumSonar* s, int percent)
{
    if (s) {
        s->ping.SetMainGainUnits(percent * 665 / 100);
    }
}
LUM_EXPORT void LUM_SetMainGainPerCent(int percent) { SetMainGainPerCentOn(Cur(), percent); }
LUM_EXPORT void LUMX_SetMainGainPerCent(uint16_t id, int percent) { SetMainGainPerCentOn(ById(id), percent); }

static int GetMainGainPerCentOn(CLumSonar* s)
{
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.GetMainGainUnits() * 100 / 665;
}
LUM_EXPORT int LUM_GetMainGainPerCent(void) { return GetMainGainPerCentOn(Cur()); }
LUM_EXPORT int LUMX_GetMainGainPerCent(uint16_t id) { return GetMainGainPerCentOn(ById(id)); }

static void SetMainGainUnitsOn(CLumSonar* s, int units)
{
    if (s) {
        s->ping.SetMainGainUnits(units);
    }
}
LUM_EXPORT void LUM_SetMainGainUnits(int units) { SetMainGainUnitsOn(Cur(), units); }
LUM_EXPORT void LUMX_SetMainGainUnits(uint16_t id, int units) { SetMainGainUnitsOn(ById(id), units); }

static int GetMainGainUnitsOn(CLumSonar* s)
{
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.GetMainGainUnits();
}
LUM_EXPORT int LUM_GetMainGainUnits(void) { return GetMainGainUnitsOn(Cur()); }
LUM_EXPORT int LUMX_GetMainGainUnits(uint16_t id) { return GetMainGainUnitsOn(ById(id)); }

static void SetAbsorbGainOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kAbsorbGain, uint16_t(value & 0xFFF));
    }
}
LUM_EXPORT void LUM_SetAbsorbGain(uint16_t value) { SetAbsorbGainOn(Cur(), value); }
LUM_EXPORT void LUMX_SetAbsorbGain(uint16_t id, uint16_t value) { SetAbsorbGainOn(ById(id), value); }

static uint16_t GetAbsorbGainOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return InForce(s).absorption;
}
LUM_EXPORT uint16_t LUM_GetAbsorbGain(void) { return GetAbsorbGainOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetAbsorbGain(uint16_t id) { return GetAbsorbGainOn(ById(id)); }

static void SetSoftGainOn(CLumSonar* s, uint32_t value)
{
    if (s) {
        CMutexLock l(s->ping.mutex);
        s->ping.SetD(PC::kSoftGain, value);
    }
}
LUM_EXPORT void LUM_SetSoftGain(uint32_t value) { SetSoftGainOn(Cur(), value); }
LUM_EXPORT void LUMX_SetSoftGain(uint16_t id, uint32_t value) { SetSoftGainOn(ById(id), value); }

static uint32_t GetSoftGainOn(CLumSonar* s)
{
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.D(PC::kSoftGain);
}
LUM_EXPORT uint32_t LUM_GetSoftGain(void) { return GetSoftGainOn(Cur()); }
LUM_EXPORT uint32_t LUMX_GetSoftGain(uint16_t id) { return GetSoftGainOn(ById(id)); }

static void SetSpreadGainOn(CLumSonar* s, uint16_t value)
{
    if (s) {
        SetWord(s, PC::kSpreadGain, uint16_t(value & 0x3FF));
    }
}
LUM_EXPORT void LUM_SetSpreadGain(uint16_t value) { SetSpreadGainOn(Cur(), value); }
LUM_EXPORT void LUMX_SetSpreadGain(uint16_t id, uint16_t value) { SetSpreadGainOn(ById(id), value); }

static uint16_t GetSpreadGainOn(CLumSonar* s)
{
    if (!s)
        return 0;
    return InForce(s).spread;
}
LUM_EXPORT uint16_t LUM_GetSpreadGain(void) { return GetSpreadGainOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetSpreadGain(uint16_t id) { return GetSpreadGainOn(ById(id)); }

static void SetAutoGainOn(CLumSonar* s, int on, int value)
{
    if (s) {
        SetWord(s, PC::kAutoGain, uint16_t((on ? 8 : 0) | (value & 7)));
    }
}
LUM_EXPORT void LUM_SetAutoGain(int on, int value) { SetAutoGainOn(Cur(), on, value); }
LUM_EXPORT void LUMX_SetAutoGain(uint16_t id, int on, int value) { SetAutoGainOn(ById(id), on, value); }

static void SetSoftwareGainRampOn(CLumSonar* s, uint8_t value)
{
    if (s) {
        CMutexLock l(s->ping.mutex);
        s->ping.rec[PC::kSoftwareGainRamp] = value;
    }
}
LUM_EXPORT void LUM_SetSoftwareGainRamp(uint8_t value) { SetSoftwareGainRampOn(Cur(), value); }
LUM_EXPORT void LUMX_SetSoftwareGainRamp(uint16_t id, uint8_t value) { SetSoftwareGainRampOn(ById(id), value); }

static uint8_t GetSoftwareGainRampOn(CLumSonar* s)
{
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.rec[PC::kSoftwareGainRamp];
}
LUM_EXPORT uint8_t LUM_GetSoftwareGainRamp(void) { return GetSoftwareGainRampOn(Cur()); }
LUM_EXPORT uint8_t LUMX_GetSoftwareGainRamp(uint16_t id) { return GetSoftwareGainRampOn(ById(id)); }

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
    return Prod() && (Word(s, PC::kTxWord) & PC::kTxMultibeamOverride) ? 1 : 0;
}
