// The exported C functions of the gain model (boost, clamp, percent gain, rescale curve) and the acoustic zoom, and the helpers of the velocimeter and offline-configuration pairs.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

namespace PC = LumRec::PingCfg;

using namespace LumApi;

namespace {

// The gain model of a second-generation head; null for other heads.
CLumGainModel* Model(uint16_t id)
{
    CLumSonar* s = ById(id);
    // An unknown id and a head of another type give the same null, so the functions built on this
    // do nothing in both cases and cannot tell the caller which it was.
    if (!s || !CLumDevice::IsMk2Type(s->headType))
        return nullptr;
    return &CLumGainModel::Of(*s);
}

// The gain model of any sonar: boost and clamp set before the head told its type are kept, and
// go to the head with its first curves once it turns out to be of the second generation.
CLumGainModel* AnyModel(uint16_t id)
{
    CLumSonar* s = ById(id);
    return s ? &CLumGainModel::Of(*s) : nullptr;
}
} // namespace

// The values are cut to 16 bits on the way in: 70000 is stored as 4464 and -1 as 65535.
LUM_EXPORT void LUMX_SetGainBoostParams(uint16_t id, int start, int longRange, int shortRange)
{
    if (CLumGainModel* g = AnyModel(id))
        g->coeffs.SetGainBoostParams(uint16_t(start), uint16_t(longRange), uint16_t(shortRange));
}

LUM_EXPORT void LUMX_GetGainBoostParams(uint16_t id, int* start, int* longRange, int* shortRange)
{
    CLumGainModel* g = AnyModel(id);
    if (!g)
        return;
    // Boost1, Boost2 and Boost3 are the start, long-range and short-range values in the order the
    // setter takes them. Each pointer may be null on its own.
    if (start)
        *start = g->coeffs.Boost1();
    if (longRange)
        *longRange = g->coeffs.Boost2();
    if (shortRange)
        *shortRange = g->coeffs.Boost3();
}

// Works out the boost from the arguments instead of the stored parameters, but for the sonar's
// present ping settings. The transmit length is derived first, from the end range, speed of sound,
// modulation frequency and line count, and then feeds the gain preview. For an unknown id or a
// head of another type, boost and top stay unwritten.
LUM_EXPORT void LUMX_PreviewGainBoost(uint16_t id, int start, int longRange, int shortRange, float endRangeM,
                                      int percentGain, short* boost, short* top)
{
    CLumSonar* s = ById(id);
    CLumGainModel* g = Model(id);
    if (!s || !g)
        return;
    uint16_t sos10;
    int lines;
    {
        // Speed of sound and line count must belong to the same ping settings, so both are copied
        // under one lock. The block ends before the calculation, which then does not hold up other
        // users of the ping.
        CMutexLock l(s->ping.mutex);
        sos10 = s->ping.W(PC::kSpeedOfSound);
        // The mask keeps the index within 0 to 7, whatever the quality holds: 9 reads entry 1.
        lines = s->ping.linesPerQuality[s->ping.quality & 7];
    }
    const int tx = LumGain::PreviewTxLength(endRangeM, sos10, s->Acoustics().modFrequency, lines);
    g->coeffs.PreviewGainBoost(start, longRange, shortRange, tx, percentGain, boost, top);
}

LUM_EXPORT void LUMX_SetGainClamp(uint16_t id, int clamp)
{
    // AnyModel lets a clamp be set before the head type is known; Model would drop it.
    if (CLumGainModel* g = AnyModel(id))
        g->coeffs.SetClamp(clamp);
}

LUM_EXPORT void LUMX_GetGainClamp(uint16_t id, int* clamp)
{
    CLumGainModel* g = AnyModel(id);
    if (g && clamp)
        *clamp = g->coeffs.Clamp();
}

// No length is passed, so the caller's buffer must have room for the whole curve, 256 bytes going
// by the parameter's name.
LUM_EXPORT void LUMX_GetBMGRescaleCurve(uint16_t id, uint8_t* curve256)
{
    CLumGainModel* g = Model(id);
    if (g && curve256)
        g->CopyRescaleCurve(curve256);
}

LUM_EXPORT void LUMX_SetPercentGain(uint16_t id, int percent)
{
    // Unlike boost and clamp, a percentage needs a head already known to be of the second
    // generation; one set earlier is dropped and must be set again.
    CLumGainModel* g = Model(id);
    if (!g)
        return;
    // The percentage lives in two places, the coefficients and the rescale curve, and both must
    // change together. LUMX_GetPercentGain reads only the second, so updating one alone would let
    // the reported value and the coefficients drift apart.
    g->coeffs.SetPercentGain(percent);
    g->SetRescalePercent(percent);
}

LUM_EXPORT void LUMX_GetPercentGain(uint16_t id, int* percent)
{
    CLumGainModel* g = Model(id);
    if (g && percent)
        *percent = g->RescalePercent();
}

// Acoustic zoom; the second argument (a zoom index) is taken and not used.
namespace {
// Stores one word of the zoom settings, chosen by its offset, without calling Send. Set all the
// words wanted first, then call LUMX_SendLumaroAcousticZoomConfig.
void ZoomSet(uint16_t id, int off, uint16_t v)
{
    if (CLumSonar* s = ById(id))
        s->zoom.SetW(off, v);
}
void ZoomGet(uint16_t id, int off, uint16_t* v)
{
    CLumSonar* s = ById(id);
    // For an unknown id or a null pointer nothing is written, so the caller's variable keeps its
    // earlier value.
    if (s && v)
        *v = s->zoom.W(off);
}
} // namespace

LUM_EXPORT void LUMX_SendLumaroAcousticZoomConfig(uint16_t id, int /*index*/)
{
    if (CLumSonar* s = ById(id))
        s->zoom.Send(*s, true);
}
LUM_EXPORT void LUMX_SetAcousticZoomActive(uint16_t id, int /*index*/, int value)
{
    // Only the low byte is kept: 256 stores 0 and so means off, while 257 stores 1.
    ZoomSet(id, CLumZoom::kActive, uint16_t(value & 0xFF));
}
LUM_EXPORT void LUMX_GetAcousticZoomActive(uint16_t id, int /*index*/, uint8_t* active)
{
    CLumSonar* s = ById(id);
    // The answer is brought down to 1 or 0 and need not equal the number given to the setter.
    if (s && active)
        *active = s->zoom.Active() ? 1 : 0;
}
// Start and end are separate words set by separate calls, for ranges and beams alike. Between two
// calls the zoom holds one new limit and one old one, so send only after both are set.
LUM_EXPORT void LUMX_SetAcousticZoomStartRange(uint16_t id, int /*index*/, uint16_t value)
{
    ZoomSet(id, CLumZoom::kStartRange, value);
}
LUM_EXPORT void LUMX_GetAcousticZoomStartRange(uint16_t id, int /*index*/, uint16_t* value)
{
    ZoomGet(id, CLumZoom::kStartRange, value);
}
LUM_EXPORT void LUMX_SetAcousticZoomEndRange(uint16_t id, int /*index*/, uint16_t value)
{
    ZoomSet(id, CLumZoom::kEndRange, value);
}
LUM_EXPORT void LUMX_GetAcousticZoomEndRange(uint16_t id, int /*index*/, uint16_t* value)
{
    ZoomGet(id, CLumZoom::kEndRange, value);
}
LUM_EXPORT void LUMX_SetAcousticZoomStartBeam(uint16_t id, int /*index*/, uint16_t value)
{
    ZoomSet(id, CLumZoom::kStartBeam, value);
}
LUM_EXPORT void LUMX_GetAcousticZoomStartBeam(uint16_t id, int /*index*/, uint16_t* value)
{
    ZoomGet(id, CLumZoom::kStartBeam, value);
}
LUM_EXPORT void LUMX_SetAcousticZoomEndBeam(uint16_t id, int /*index*/, uint16_t value)
{
    ZoomSet(id, CLumZoom::kEndBeam, value);
}
LUM_EXPORT void LUMX_GetAcousticZoomEndBeam(uint16_t id, int /*index*/, uint16_t* value)
{
    ZoomGet(id, CLumZoom::kEndBeam, value);
}
LUM_EXPORT void LUMX_SetAcousticZoomMagnification(uint16_t id, int /*index*/, uint16_t value)
{
    ZoomSet(id, CLumZoom::kMagnification, value);
}
LUM_EXPORT void LUMX_GetAcousticZoomMagnification(uint16_t id, int /*index*/, uint16_t* value)
{
    ZoomGet(id, CLumZoom::kMagnification, value);
}
LUM_EXPORT void LUMX_SetAcousticZoomRangeCompression(uint16_t id, int /*index*/, int factor, int flag)
{
    // The getter below asks the ping instead of the zoom, so it is no way to read back a factor
    // set here.
    if (CLumSonar* s = ById(id))
        s->zoom.SetRangeCompression(factor, flag);
}
LUM_EXPORT void LUMX_GetAcousticZoomRangeCompression(uint16_t id, int /*index*/, short* code, short* flag)
{
    // The zoom reports the range compression the head runs on, the ping's.
    LUMX_GetRangeCompression(id, code, flag);
}
LUM_EXPORT void LUMX_SetAcousticZoomRLEThreshold(uint16_t id, int /*index*/, uint16_t value)
{
    // The threshold is held to one byte: 300 is stored as 44.
    ZoomSet(id, CLumZoom::kRLEThreshold, uint16_t(value & 0xFF));
}
LUM_EXPORT void LUMX_SetAcousticZoomXYPos(uint16_t id, int /*index*/, uint16_t x, uint16_t y)
{
    if (CLumSonar* s = ById(id)) {
        // Both coordinates change under one lock, and the getter takes the same one, so it cannot
        // return a new x with an old y. Two ZoomSet calls would not give that.
        CMutexLock l(s->zoom.mutex);
        s->zoom.SetW(CLumZoom::kX, x);
        s->zoom.SetW(CLumZoom::kY, y);
    }
}
LUM_EXPORT void LUMX_GetAcousticZoomXYPos(uint16_t id, int /*index*/, uint16_t* x, uint16_t* y)
{
    CLumSonar* s = ById(id);
    if (!s)
        return;
    // Held until the function returns, so that both reads see the same position. Either pointer
    // may be null to ask for one coordinate.
    CMutexLock l(s->zoom.mutex);
    if (x)
        *x = s->zoom.W(CLumZoom::kX);
    if (y)
        *y = s->zoom.W(CLumZoom::kY);
}

// Velocimeter and offline configuration.
void LumApi::SetVelocimeterModeOn(CLumSonar& s, int flag, int mode)
{
    CLumVelocimeter::SetMode(s, flag, mode);
}
void LumApi::SetVelocimeterGainOn(CLumSonar& s, uint16_t gain)
{
    CLumVelocimeter::SetGain(s, gain);
}
void LumApi::SetVelocimeterTXLengthOn(CLumSonar& s, uint16_t value)
{
    CLumVelocimeter::SetTXLength(s, value);
}
// Period and mark are single bytes, where gain and length are 16 bits wide; a caller's 300 would
// arrive as 44.
void LumApi::SetVelocimeterTXPeriodOn(CLumSonar& s, uint8_t value)
{
    CLumVelocimeter::SetTXPeriod(s, value);
}
void LumApi::SetVelocimeterTXMarkOn(CLumSonar& s, uint8_t value)
{
    CLumVelocimeter::SetTXMark(s, value);
}
void LumApi::ProgramVelocimeterCoeffsOn(CLumSonar& s, int c1, int c2)
{
    CLumVelocimeter::ProgramCoeffs(s, c1, c2);
}
void LumApi::SetOfflineConfigVelConfigOn(CLumSonar& s, int on)
{
    // The offline calls work on the velocimeter object this sonar owns and also hand it the sonar,
    // while the calls above pass only the sonar to functions of the class.
    s.velocimeter.SetVelConfig(s, on);
}
void LumApi::SetOfflineConfigVGAPowerUpOn(CLumSonar& s, int on)
{
    s.velocimeter.SetVGAPowerUp(s, on);
}
void LumApi::SendLumaroOfflineConfigOn(CLumSonar& s)
{
    s.velocimeter.SendOffline(s);
}
