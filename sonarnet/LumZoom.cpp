// CLumZoom: a sonar's 28-byte acoustic-zoom configuration, its setters and the send that fits it into the ping's range.
#include "sonarnet/LumZoom.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonarPart.h"

#include <algorithm>
#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

CLumZoom::CLumZoom()
{
    std::memset(rec, 0, sizeof rec);
    rec[LumRec::kType] = LumRec::kZoomConfig;
    rec[LumRec::kLinkVersion] = 1;
    rec[LumRec::kOutOne] = 1;
    Put16(rec, kEndRange, 33);
    Put16(rec, kEndBeam, 255);
    Put16(rec, kMagnification, 1);
}

uint16_t CLumZoom::W(int off)
{
    CMutexLock l(mutex);
    return U16(rec, off);
}

void CLumZoom::SetW(int off, uint16_t v)
{
    CMutexLock l(mutex);
    Put16(rec, off, v);
}

uint16_t CLumZoom::SetRangeCompression(int factor, int flag)
{
    const uint16_t code = factor == 2 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : factor == 16 ? 4 : 0;
    const uint16_t w = uint16_t(code | (flag ? PC::kCompressionFlag : 0));
    SetW(kCompression, w);
    return w;
}

void CLumZoom::Prepare(uint16_t pingEnd, uint8_t* out)
{
    CMutexLock l(mutex);
    const uint16_t end = std::min(U16(rec, kEndRange), pingEnd);
    const uint16_t start = std::min(U16(rec, kStartRange), end);
    Put16(rec, kStartRange, start);
    if (start == end)
        Put16(rec, kActive, 0);
    std::memcpy(out, rec, kSize);
    Put16(out, kEndRange, end);
}

void CLumZoom::Send(ILumSonarPart& s, bool standalone, const uint8_t* pingConfig)
{
    // The window is fitted to the range the head pings, which for a profiler is that of the gain
    // tables it holds; the client's record stays as the client set it.
    uint8_t cfg[PC::kSize];
    const uint16_t sos = s.PartPingInForce(cfg);
    uint8_t p[kSize];
    Prepare(LumBytes::U16(pingConfig ? pingConfig : cfg, PC::kEndRange), p);
    s.PartSend(p, kSize, LumRec::kFlagOrdinary);
    if (standalone)
        s.PartAfterZoomSend(sos);
}
