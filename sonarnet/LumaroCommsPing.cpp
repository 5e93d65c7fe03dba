// The exported C functions of ping configuration, beam tables and acoustic constants: each finds its sonar and acts on it.
#include "sonarnet/LumaroComms.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cmath>

namespace {
CLumaroNetwork& Net() { return CLumaroNetwork::Instance(); }
CLumSonar* Cur() { return Net().GetCurrentSonar(); }
CLumSonar* ById(uint16_t id) { return Net().FindOrCreateSonar(id); }
bool Prod() { return Net().mode == 3; }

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
} // namespace

#define LUM_EXPORT extern "C" __attribute__((visibility("default")))

// Survey-network membership: the ping assembly passes a member's pings on.
LUM_EXPORT void LUM_SetSurveyNetworkEnable(uint16_t value)
{
    if (CLumSonar* s = Cur())
        s->surveyEnable = value;
}

LUM_EXPORT void LUMX_SetSurveyNetworkEnable(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id))
        s->surveyEnable = value;
}

LUM_EXPORT void LUMHUB_SetSurveyNetworkEnable(uint16_t id, uint16_t value)
{
    if (CLumHub* h = Net().FindOrCreateHub(id))
        h->surveyEnable = value;
}

LUM_EXPORT void LUM_SetDigitisationGates(const uint16_t* gates)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetDigitisationGates(gates);
    }
}

LUM_EXPORT void LUMX_SetDigitisationGates(uint16_t id, const uint16_t* gates)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetDigitisationGates(gates);
    }
}

LUM_EXPORT void LUM_SetInhibitImageData(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.inhibitImageData = value;
    }
}

LUM_EXPORT void LUMX_SetInhibitImageData(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.inhibitImageData = value;
    }
}

LUM_EXPORT void LUM_AutoPingConfig(float rangeM, int percentGain, float speedOfSound)
{
    if (CLumSonar* s = Cur()) {
        s->ping.AutoPingConfig(rangeM, percentGain, speedOfSound);
    }
}

LUM_EXPORT void LUMX_AutoPingConfig(uint16_t id, float rangeM, int percentGain, float speedOfSound)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.AutoPingConfig(rangeM, percentGain, speedOfSound);
    }
}

LUM_EXPORT void LUM_AutoPingConfig2(float rangeM, int softGain, float speedOfSound)
{
    if (CLumSonar* s = Cur()) {
        s->ping.AutoPingConfig2(rangeM, softGain, speedOfSound);
    }
}

LUM_EXPORT void LUMX_AutoPingConfig2(uint16_t id, float rangeM, int softGain, float speedOfSound)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.AutoPingConfig2(rangeM, softGain, speedOfSound);
    }
}

LUM_EXPORT void LUM_SetLumaroOruQuality(uint8_t quality)
{
    if (CLumSonar* s = Cur()) {
        if (quality <= 7)
            s->ping.quality = quality;
    }
}

LUM_EXPORT void LUMX_SetLumaroOruQuality(uint16_t id, uint8_t quality)
{
    if (CLumSonar* s = ById(id)) {
        if (quality <= 7)
            s->ping.quality = quality;
    }
}

LUM_EXPORT uint16_t LUM_GetRequestedCompressionFactor(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 1;
    return s->ping.compressionFactor.load();
}

LUM_EXPORT uint16_t LUMX_GetRequestedCompressionFactor(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 1;
    return s->ping.compressionFactor.load();
}

LUM_EXPORT uint16_t LUM_GetRXAddress1(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 8);
}

LUM_EXPORT uint16_t LUMX_GetRXAddress1(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 8);
}

LUM_EXPORT void LUM_SetRXAddress1(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 8, value);
    }
}

LUM_EXPORT void LUMX_SetRXAddress1(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 8, value);
    }
}

LUM_EXPORT uint16_t LUM_GetRXAddress2(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 12);
}

LUM_EXPORT uint16_t LUMX_GetRXAddress2(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 12);
}

LUM_EXPORT void LUM_SetRXAddress2(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 12, value);
    }
}

LUM_EXPORT void LUMX_SetRXAddress2(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 12, value);
    }
}

LUM_EXPORT uint16_t LUM_GetTXAddress1(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 10);
}

LUM_EXPORT uint16_t LUMX_GetTXAddress1(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 10);
}

LUM_EXPORT void LUM_SetTXAddress1(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 10, value);
    }
}

LUM_EXPORT void LUMX_SetTXAddress1(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 10, value);
    }
}

LUM_EXPORT uint16_t LUM_GetTXAddress2(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 14);
}

LUM_EXPORT uint16_t LUMX_GetTXAddress2(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 14);
}

LUM_EXPORT void LUM_SetTXAddress2(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 14, value);
    }
}

LUM_EXPORT void LUMX_SetTXAddress2(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 14, value);
    }
}

LUM_EXPORT void LUM_SetRunMode(int run, int mode)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetRunMode(run, mode);
    }
}

LUM_EXPORT void LUMX_SetRunMode(uint16_t id, int run, int mode)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetRunMode(run, mode);
    }
}

LUM_EXPORT void LUM_GetRunMode(short* run, short* mode)
{
    if (CLumSonar* s = Cur()) {
        const uint16_t w = Word(s, 16);
        if (run)
            *run = short(w >> 15);
        if (mode)
            *mode = short(w & 3);
    }
}

LUM_EXPORT void LUMX_GetRunMode(uint16_t id, short* run, short* mode)
{
    if (CLumSonar* s = ById(id)) {
        const uint16_t w = Word(s, 16);
        if (run)
            *run = short(w >> 15);
        if (mode)
            *mode = short(w & 3);
    }
}

LUM_EXPORT void LUM_SetRunModeBits(uint16_t keepMask, uint16_t bits)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetRunModeBits(keepMask, bits);
    }
}

LUM_EXPORT void LUMX_SetRunModeBits(uint16_t id, uint16_t keepMask, uint16_t bits)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetRunModeBits(keepMask, bits);
    }
}

LUM_EXPORT void LUM_SetPingMode(uint16_t mode)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetPingMode(mode);
    }
}

LUM_EXPORT void LUMX_SetPingMode(uint16_t id, uint16_t mode)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetPingMode(mode);
    }
}

LUM_EXPORT uint16_t LUM_GetPingMode(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return uint16_t(Word(s, 16) & 3);
}

LUM_EXPORT uint16_t LUMX_GetPingMode(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return uint16_t(Word(s, 16) & 3);
}

LUM_EXPORT void LUM_SetExtModeDataType(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtDataType(value);
    }
}

LUM_EXPORT void LUMX_SetExtModeDataType(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtDataType(value);
    }
}

LUM_EXPORT void LUM_SetExtModeDataSize(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x0004, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeDataSize(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x0004, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeFocusMode(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtFocusMode(value);
    }
}

LUM_EXPORT void LUMX_SetExtModeFocusMode(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtFocusMode(value);
    }
}

LUM_EXPORT void LUM_SetExtModeEnableSnippetData(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x0020, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeEnableSnippetData(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x0020, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeInhibitPhaseDigitisation(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x0080, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeInhibitPhaseDigitisation(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x0080, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeVelDataEnable(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x0100, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeVelDataEnable(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x0100, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeOutOfWaterOverride(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x0200, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeOutOfWaterOverride(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x0200, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeScopeEnable(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x1000, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeScopeEnable(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x1000, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeTDBFlag(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x2000, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeTDBFlag(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x2000, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeSimCQIFlag(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x4000, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeSimCQIFlag(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x4000, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeSimADCFlag(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x8000, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeSimADCFlag(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x8000, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeVelDataEnableOnce(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x0400, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeVelDataEnableOnce(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x0400, value != 0);
    }
}

LUM_EXPORT void LUM_SetExtModeInhibitChannels(int value)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetExtBits(0x4800, value != 0);
    }
}

LUM_EXPORT void LUMX_SetExtModeInhibitChannels(uint16_t id, int value)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetExtBits(0x4800, value != 0);
    }
}

LUM_EXPORT void LUM_SetInhibitChannels(int count, const int* inhibit)
{
    if (CLumSonar* s = Cur()) {
        uint8_t p[CLumPingConfig::kInhibitSize];
        CLumPingConfig::BuildInhibitChannels(count, inhibit, p);
        s->Send(p, sizeof p, LumRec::kFlagOrdinary);
    }
}

LUM_EXPORT void LUMX_SetInhibitChannels(uint16_t id, int count, const int* inhibit)
{
    if (CLumSonar* s = ById(id)) {
        uint8_t p[CLumPingConfig::kInhibitSize];
        CLumPingConfig::BuildInhibitChannels(count, inhibit, p);
        s->Send(p, sizeof p, LumRec::kFlagOrdinary);
    }
}

LUM_EXPORT void LUM_SendSACPhaseFilterCoefficients(uint8_t value)
{
    if (CLumSonar* s = Cur()) {
        uint8_t p[10] = {0x3F, 0, 0, 0, 0, 0, 0, 1, value, 0};
        s->Send(p, sizeof p, LumRec::kFlagOrdinary);
    }
}

LUM_EXPORT void LUMX_SendSACPhaseFilterCoefficients(uint16_t id, uint8_t value)
{
    if (CLumSonar* s = ById(id)) {
        uint8_t p[10] = {0x3F, 0, 0, 0, 0, 0, 0, 1, value, 0};
        s->Send(p, sizeof p, LumRec::kFlagOrdinary);
    }
}

LUM_EXPORT void LUM_SetStartRange(uint16_t lines)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 20, lines);
    }
}

LUM_EXPORT void LUMX_SetStartRange(uint16_t id, uint16_t lines)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 20, lines);
    }
}

LUM_EXPORT uint16_t LUM_GetStartRange(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 20);
}

LUM_EXPORT uint16_t LUMX_GetStartRange(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 20);
}

LUM_EXPORT void LUM_SetEndRange(uint16_t lines)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetEndRange(lines);
    }
}

LUM_EXPORT void LUMX_SetEndRange(uint16_t id, uint16_t lines)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetEndRange(lines);
    }
}

LUM_EXPORT uint16_t LUM_GetEndRange(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 22);
}

LUM_EXPORT uint16_t LUMX_GetEndRange(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 22);
}

LUM_EXPORT void LUM_SetInterPingPeriod(uint32_t period)
{
    if (CLumSonar* s = Cur()) {
        CMutexLock l(s->ping.mutex);
        s->ping.SetD(24, period);
    }
}

LUM_EXPORT void LUMX_SetInterPingPeriod(uint16_t id, uint32_t period)
{
    if (CLumSonar* s = ById(id)) {
        CMutexLock l(s->ping.mutex);
        s->ping.SetD(24, period);
    }
}

LUM_EXPORT uint32_t LUM_GetInterPingPeriod(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.D(24);
}

LUM_EXPORT uint32_t LUMX_GetInterPingPeriod(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.D(24);
}

LUM_EXPORT uint16_t LUM_AutoTXLength(float rangeM)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return s->ping.AutoTXLength(rangeM);
}

LUM_EXPORT uint16_t LUMX_AutoTXLength(uint16_t id, float rangeM)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return s->ping.AutoTXLength(rangeM);
}

LUM_EXPORT void LUM_SetTXLength(uint16_t length)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetTXLength(length);
    }
}

LUM_EXPORT void LUMX_SetTXLength(uint16_t id, uint16_t length)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetTXLength(length);
    }
}

LUM_EXPORT uint16_t LUM_GetTXLength(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    const uint16_t w = Word(s, 28);
    return CLumDevice::IsMk2Type(s->headType) ? w : uint16_t(w & 0xFF);
}

LUM_EXPORT uint16_t LUMX_GetTXLength(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    const uint16_t w = Word(s, 28);
    return CLumDevice::IsMk2Type(s->headType) ? w : uint16_t(w & 0xFF);
}

LUM_EXPORT void LUM_SetTXSourceLevel(int level)
{
    if (CLumSonar* s = Cur()) {
        s->gain->OnTXSourceLevel(level);
    }
}

LUM_EXPORT void LUMX_SetTXSourceLevel(uint16_t id, int level)
{
    if (CLumSonar* s = ById(id)) {
        s->gain->OnTXSourceLevel(level);
    }
}

LUM_EXPORT int LUM_GetTXSourceLevel(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 1;
    return s->gain->TXSourceLevel();
}

LUM_EXPORT int LUMX_GetTXSourceLevel(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 1;
    return s->gain->TXSourceLevel();
}

LUM_EXPORT void LUM_SetTXAngle(int hundredthsOfDegree)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 30, uint16_t(hundredthsOfDegree));
    }
}

LUM_EXPORT void LUMX_SetTXAngle(uint16_t id, int hundredthsOfDegree)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 30, uint16_t(hundredthsOfDegree));
    }
}

LUM_EXPORT void LUM_SetFilterBank(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 44, uint16_t(value & 0x8007));
    }
}

LUM_EXPORT void LUMX_SetFilterBank(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 44, uint16_t(value & 0x8007));
    }
}

LUM_EXPORT void LUM_SetShadeBank(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 46, uint16_t(value & 7));
    }
}

LUM_EXPORT void LUMX_SetShadeBank(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 46, uint16_t(value & 7));
    }
}

LUM_EXPORT void LUM_SetSpeedOfSound(uint16_t decimetresPerSecond)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetSpeedOfSound(decimetresPerSecond);
    }
}

LUM_EXPORT void LUMX_SetSpeedOfSound(uint16_t id, uint16_t decimetresPerSecond)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetSpeedOfSound(decimetresPerSecond);
    }
}

LUM_EXPORT void LUM_GetSpeedOfSound(short* current, short* minimum, short* maximum)
{
    if (CLumSonar* s = Cur()) {
        short lo = 0, hi = 0;
        s->ping.SosLimits(lo, hi);
        if (current)
            *current = short(Word(s, 48));
        if (minimum)
            *minimum = lo;
        if (maximum)
            *maximum = hi;
    }
}

LUM_EXPORT void LUMX_GetSpeedOfSound(uint16_t id, short* current, short* minimum, short* maximum)
{
    if (CLumSonar* s = ById(id)) {
        short lo = 0, hi = 0;
        s->ping.SosLimits(lo, hi);
        if (current)
            *current = short(Word(s, 48));
        if (minimum)
            *minimum = lo;
        if (maximum)
            *maximum = hi;
    }
}

LUM_EXPORT void LUM_SetRangeCompression(int code, int flag)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetRangeCompression(code, flag);
    }
}

LUM_EXPORT void LUMX_SetRangeCompression(uint16_t id, int code, int flag)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetRangeCompression(code, flag);
    }
}

LUM_EXPORT void LUM_GetRangeCompression(short* code, short* flag)
{
    if (CLumSonar* s = Cur()) {
        const uint16_t w = Word(s, 52);
        if (code)
            *code = short(w & 0xF);
        if (flag)
            *flag = short((w >> 8) & 1);
    }
}

LUM_EXPORT void LUMX_GetRangeCompression(uint16_t id, short* code, short* flag)
{
    if (CLumSonar* s = ById(id)) {
        const uint16_t w = Word(s, 52);
        if (code)
            *code = short(w & 0xF);
        if (flag)
            *flag = short((w >> 8) & 1);
    }
}

LUM_EXPORT void LUM_SetRLEThreshold(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 54, uint16_t(value & 0xFF));
    }
}

LUM_EXPORT void LUMX_SetRLEThreshold(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 54, uint16_t(value & 0xFF));
    }
}

LUM_EXPORT void LUM_SetChannelSample(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 56, uint16_t(value & 0xFF));
    }
}

LUM_EXPORT void LUMX_SetChannelSample(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 56, uint16_t(value & 0xFF));
    }
}

LUM_EXPORT void LUM_SetStartBeam(uint16_t beam)
{
    if (CLumSonar* s = Cur()) {
        s->ping.startBeam = beam;
    }
}

LUM_EXPORT void LUMX_SetStartBeam(uint16_t id, uint16_t beam)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.startBeam = beam;
    }
}

LUM_EXPORT void LUM_SetEndBeam(uint16_t beam)
{
    if (CLumSonar* s = Cur()) {
        s->ping.endBeam = beam;
    }
}

LUM_EXPORT void LUMX_SetEndBeam(uint16_t id, uint16_t beam)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.endBeam = beam;
    }
}

LUM_EXPORT void LUM_SetPingToDefaults(void)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetDefaults();
    }
}

LUM_EXPORT void LUMX_SetPingToDefaults(uint16_t id)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetDefaults();
    }
}

LUM_EXPORT void LUM_SetPowerManagement(uint8_t value)
{
    if (CLumSonar* s = Cur()) {
        CMutexLock l(s->ping.mutex);
        s->ping.rec[64] = value;
    }
}

LUM_EXPORT void LUMX_SetPowerManagement(uint16_t id, uint8_t value)
{
    if (CLumSonar* s = ById(id)) {
        CMutexLock l(s->ping.mutex);
        s->ping.rec[64] = value;
    }
}

LUM_EXPORT uint8_t LUM_GetPowerManagement(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.rec[64];
}

LUM_EXPORT uint8_t LUMX_GetPowerManagement(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.rec[64];
}

LUM_EXPORT void LUM_SendLumaroPingConfig(void)
{
    if (CLumSonar* s = Cur()) {
        s->ping.Send();
    }
}

LUM_EXPORT void LUMX_SendLumaroPingConfig(uint16_t id)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.Send();
    }
}

LUM_EXPORT void LUM_SetBeamSpacing(int mode, float startDeg, float endDeg)
{
    if (CLumSonar* s = Cur()) {
        if (s->beamForming.SetBeamSpacing(mode, startDeg, endDeg, s->Acoustics().aperture))
            s->WakeWorker();
    }
}

LUM_EXPORT void LUMX_SetBeamSpacing(uint16_t id, int mode, float startDeg, float endDeg)
{
    if (CLumSonar* s = ById(id)) {
        if (s->beamForming.SetBeamSpacing(mode, startDeg, endDeg, s->Acoustics().aperture))
            s->WakeWorker();
    }
}

LUM_EXPORT void LUM_GetBeamSpacing(short* mode, float* startDeg, float* endDeg)
{
    if (CLumSonar* s = Cur()) {
        int16_t m = 0;
        s->beamForming.GetBeamSpacing(&m, startDeg, endDeg);
        if (mode)
            *mode = m;
    }
}

LUM_EXPORT void LUMX_GetBeamSpacing(uint16_t id, short* mode, float* startDeg, float* endDeg)
{
    if (CLumSonar* s = ById(id)) {
        int16_t m = 0;
        s->beamForming.GetBeamSpacing(&m, startDeg, endDeg);
        if (mode)
            *mode = m;
    }
}

LUM_EXPORT int LUM_GetLumaroFrequency(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().frequency));
}

LUM_EXPORT int LUMX_GetLumaroFrequency(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().frequency));
}

LUM_EXPORT int LUM_GetLumaroModFrequency(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().modFrequency));
}

LUM_EXPORT int LUMX_GetLumaroModFrequency(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().modFrequency));
}

LUM_EXPORT int LUM_GetLumaroAperture(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().aperture));
}

LUM_EXPORT int LUMX_GetLumaroAperture(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return int(std::lround(s->Acoustics().aperture));
}

LUM_EXPORT uint16_t LUM_GetLumaroBeams(float* bearings)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return uint16_t(s->beamForming.GetLumaroBeams(bearings));
}

LUM_EXPORT uint16_t LUMX_GetLumaroBeams(uint16_t id, float* bearings)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return uint16_t(s->beamForming.GetLumaroBeams(bearings));
}

LUM_EXPORT void LUM_SetLumaroBeams(int count)
{
    if (CLumSonar* s = Cur()) {
        if (s->beamForming.SetLumaroBeams(count))
            s->WakeWorker();
    }
}

LUM_EXPORT void LUMX_SetLumaroBeams(uint16_t id, int count)
{
    if (CLumSonar* s = ById(id)) {
        if (s->beamForming.SetLumaroBeams(count))
            s->WakeWorker();
    }
}

LUM_EXPORT int LUM_GetRxNumChans(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return s->Acoustics().rxChannels;
}

LUM_EXPORT int LUMX_GetRxNumChans(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return s->Acoustics().rxChannels;
}

LUM_EXPORT float LUM_GetRxIES(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0.0f;
    return float(s->Acoustics().elementSpacing);
}

LUM_EXPORT float LUMX_GetRxIES(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0.0f;
    return float(s->Acoustics().elementSpacing);
}

LUM_EXPORT void LUM_SetMainGain(int range, int code)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetMainGain(range, code);
    }
}

LUM_EXPORT void LUMX_SetMainGain(uint16_t id, int range, int code)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetMainGain(range, code);
    }
}

LUM_EXPORT void LUM_GetMainGain(short* range, short* code)
{
    if (CLumSonar* s = Cur()) {
        const uint16_t w = Word(s, 32);
        if (range)
            *range = short(w >> 14);
        if (code)
            *code = short(w & 0xFFF);
    }
}

LUM_EXPORT void LUMX_GetMainGain(uint16_t id, short* range, short* code)
{
    if (CLumSonar* s = ById(id)) {
        const uint16_t w = Word(s, 32);
        if (range)
            *range = short(w >> 14);
        if (code)
            *code = short(w & 0xFFF);
    }
}

LUM_EXPORT void LUM_SetMainGainPerCent(int percent)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetMainGainUnits(percent * 665 / 100);
    }
}

LUM_EXPORT void LUMX_SetMainGainPerCent(uint16_t id, int percent)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetMainGainUnits(percent * 665 / 100);
    }
}

LUM_EXPORT int LUM_GetMainGainPerCent(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.GetMainGainUnits() * 100 / 665;
}

LUM_EXPORT int LUMX_GetMainGainPerCent(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.GetMainGainUnits() * 100 / 665;
}

LUM_EXPORT void LUM_SetMainGainUnits(int units)
{
    if (CLumSonar* s = Cur()) {
        s->ping.SetMainGainUnits(units);
    }
}

LUM_EXPORT void LUMX_SetMainGainUnits(uint16_t id, int units)
{
    if (CLumSonar* s = ById(id)) {
        s->ping.SetMainGainUnits(units);
    }
}

LUM_EXPORT int LUM_GetMainGainUnits(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.GetMainGainUnits();
}

LUM_EXPORT int LUMX_GetMainGainUnits(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.GetMainGainUnits();
}

LUM_EXPORT void LUM_SetAbsorbGain(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 34, uint16_t(value & 0xFFF));
    }
}

LUM_EXPORT void LUMX_SetAbsorbGain(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 34, uint16_t(value & 0xFFF));
    }
}

LUM_EXPORT uint16_t LUM_GetAbsorbGain(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 34);
}

LUM_EXPORT uint16_t LUMX_GetAbsorbGain(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 34);
}

LUM_EXPORT void LUM_SetSoftGain(uint32_t value)
{
    if (CLumSonar* s = Cur()) {
        CMutexLock l(s->ping.mutex);
        s->ping.SetD(36, value);
    }
}

LUM_EXPORT void LUMX_SetSoftGain(uint16_t id, uint32_t value)
{
    if (CLumSonar* s = ById(id)) {
        CMutexLock l(s->ping.mutex);
        s->ping.SetD(36, value);
    }
}

LUM_EXPORT uint32_t LUM_GetSoftGain(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.D(36);
}

LUM_EXPORT uint32_t LUMX_GetSoftGain(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.D(36);
}

LUM_EXPORT void LUM_SetSpreadGain(uint16_t value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 40, uint16_t(value & 0x3FF));
    }
}

LUM_EXPORT void LUMX_SetSpreadGain(uint16_t id, uint16_t value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 40, uint16_t(value & 0x3FF));
    }
}

LUM_EXPORT uint16_t LUM_GetSpreadGain(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    return Word(s, 40);
}

LUM_EXPORT uint16_t LUMX_GetSpreadGain(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    return Word(s, 40);
}

LUM_EXPORT void LUM_SetAutoGain(int on, int value)
{
    if (CLumSonar* s = Cur()) {
        SetWord(s, 42, uint16_t((on ? 8 : 0) | (value & 7)));
    }
}

LUM_EXPORT void LUMX_SetAutoGain(uint16_t id, int on, int value)
{
    if (CLumSonar* s = ById(id)) {
        SetWord(s, 42, uint16_t((on ? 8 : 0) | (value & 7)));
    }
}

LUM_EXPORT void LUM_SetSoftwareGainRamp(uint8_t value)
{
    if (CLumSonar* s = Cur()) {
        CMutexLock l(s->ping.mutex);
        s->ping.rec[65] = value;
    }
}

LUM_EXPORT void LUMX_SetSoftwareGainRamp(uint16_t id, uint8_t value)
{
    if (CLumSonar* s = ById(id)) {
        CMutexLock l(s->ping.mutex);
        s->ping.rec[65] = value;
    }
}

LUM_EXPORT uint8_t LUM_GetSoftwareGainRamp(void)
{
    CLumSonar* s = Cur();
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.rec[65];
}

LUM_EXPORT uint8_t LUMX_GetSoftwareGainRamp(uint16_t id)
{
    CLumSonar* s = ById(id);
    if (!s)
        return 0;
    CMutexLock l(s->ping.mutex);
    return s->ping.rec[65];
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
    return Prod() && (Word(s, 28) & 0x1000) ? 1 : 0;
}
