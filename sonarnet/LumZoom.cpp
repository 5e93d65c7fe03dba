// CLumZoom: a sonar's 28-byte acoustic-zoom configuration, its setters and the send that fits it into the ping's range.
#include "sonarnet/LumZoom.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"

#include <algorithm>
#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

CLumZoom::CLumZoom()
{
    std::memset(rec, 0, sizeof rec);
    rec[0] = LumRec::kZoomConfig;
    rec[1] = 1;
    rec[7] = 1;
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
    const uint16_t w = uint16_t(code | (flag ? 0x100 : 0));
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

namespace {
bool Profiler(int t) { return t == 3 || t == 5 || t == 6 || t == 208; }
} // namespace

void CLumZoom::Send(CLumSonar& s, bool standalone, const uint8_t* pingConfig)
{
    uint8_t p[kSize];
    uint16_t sos;
    const bool profiler = Profiler(s.headType);
    {
        CMutexLock l(s.ping.mutex);
        // The window is fitted to the range the head pings, which for a profiler is that of the gain
        // tables it holds; the client's record stays as the client set it.
        uint8_t cfg[CLumPingConfig::kSize];
        std::memcpy(cfg, pingConfig ? pingConfig : s.ping.rec, sizeof cfg);
        if (!pingConfig && profiler)
            s.gain->SyncProfiler(cfg);
        Prepare(LumBytes::U16(cfg, 22), p);
        sos = s.ping.W(PC::kSpeedOfSound);
    }
    s.Send(p, kSize, LumRec::kFlagOrdinary);
    if (!standalone)
        return;
    bool wake = profiler && s.beamForming.PromoteRequested(sos, s.gain->GainTablesIdle());
    wake = s.gain->StartTransfers() || wake;
    if (wake)
        s.WakeWorker();
}
