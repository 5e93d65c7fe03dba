// CLumVelocimeter: a sonar's velocimeter fields of the ping configuration, the coefficient command and the client's offline configuration.
#include "sonarnet/LumVelocimeter.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

void CLumVelocimeter::SetMode(CLumSonar& s, int flag, int mode)
{
    CMutexLock l(s.ping.mutex);
    s.ping.SetW(PC::kVeloWord, uint16_t((flag ? PC::kVeloFlag : 0) | (mode ? PC::kVeloMode : 0)));
}

void CLumVelocimeter::SetGain(CLumSonar& s, uint16_t gain)
{
    CMutexLock l(s.ping.mutex);
    s.ping.SetW(PC::kVeloGain, gain);
}

void CLumVelocimeter::SetTXLength(CLumSonar& s, uint16_t value)
{
    CMutexLock l(s.ping.mutex);
    s.ping.rec[PC::kVeloTxLength] = uint8_t(value);
}

void CLumVelocimeter::SetTXPeriod(CLumSonar& s, uint8_t value)
{
    CMutexLock l(s.ping.mutex);
    s.ping.rec[PC::kVeloTxPeriod] = value;
}

void CLumVelocimeter::SetTXMark(CLumSonar& s, uint8_t value)
{
    CMutexLock l(s.ping.mutex);
    s.ping.rec[PC::kVeloTxMark] = value;
}

void CLumVelocimeter::BuildCoeffs(int c1, int c2, uint8_t* out)
{
    std::memset(out, 0, kCoeffSize);
    out[0] = kCoeffType;
    Put32(out, 4, 0x01000000u);
    Put32(out, 8, 1);
    Put32(out, 12, 0);
    Put32(out, 16, uint32_t(c2));
    Put32(out, 20, uint32_t(c1));
}

bool CLumVelocimeter::ProgramCoeffs(CLumSonar& s, int c1, int c2)
{
    if (s.network->mode != 3)
        return false;
    uint8_t p[kCoeffSize];
    BuildCoeffs(c1, c2, p);
    s.Send(p, kCoeffSize, LumRec::kFlagOrdinary);
    return true;
}

void CLumVelocimeter::SetVelConfig(CLumSonar& s, int on)
{
    velConfig = (on & 0xFF) != 0;
    s.linkVersion = 2;
}

void CLumVelocimeter::SetVGAPowerUp(CLumSonar& s, int on)
{
    vgaPowerUp = (on & 0xFF) != 0;
    s.linkVersion = 2;
}

void CLumVelocimeter::SendOffline(CLumSonar& s)
{
    uint8_t p[9];
    std::memcpy(p, s.offlineConfig, sizeof p);
    p[8] = OfflineBits();
    s.Send(p, sizeof p, LumRec::kFlagOrdinary);
}
