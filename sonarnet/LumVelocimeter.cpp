// CLumVelocimeter: a sonar's velocimeter fields of the ping configuration, the coefficient command and the client's offline configuration.
#include "sonarnet/LumVelocimeter.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumSonarPart.h"

#include <cstring>

namespace PC = LumRec::PingCfg;

using namespace LumBytes;

void CLumVelocimeter::SetMode(ILumSonarPart& s, int flag, int mode)
{
    // Any nonzero argument sets its bit, and the whole word is replaced, so a 0 clears what an
    // earlier call set.
    s.PartSetPingWord(PC::kVeloWord, uint16_t((flag ? PC::kVeloFlag : 0) | (mode ? PC::kVeloMode : 0)));
}

void CLumVelocimeter::SetGain(ILumSonarPart& s, uint16_t gain)
{
    s.PartSetPingWord(PC::kVeloGain, gain);
}

void CLumVelocimeter::SetTXLength(ILumSonarPart& s, uint16_t value)
{
    // Only the low byte is kept: 300 is stored as 44.
    s.PartSetPingByte(PC::kVeloTxLength, uint8_t(value));
}

void CLumVelocimeter::SetTXPeriod(ILumSonarPart& s, uint8_t value)
{
    s.PartSetPingByte(PC::kVeloTxPeriod, value);
}

void CLumVelocimeter::SetTXMark(ILumSonarPart& s, uint8_t value)
{
    s.PartSetPingByte(PC::kVeloTxMark, value);
}

void CLumVelocimeter::BuildCoeffs(int c1, int c2, uint8_t* out)
{
    // Clears the whole command first, since the fields below fill only part of its 152 bytes.
    std::memset(out, 0, kCoeffSize);
    out[LumRec::kType] = kCoeffType;
    out[LumRec::kOutOne] = 1;
    Put32(out, kCoeffCount, 1);
    Put32(out, kCoeffReserved, 0);
    // The second coefficient comes first: c2 at offset 16, c1 at 20.
    Put32(out, kCoeff2, uint32_t(c2));
    Put32(out, kCoeff1, uint32_t(c1));
}

// False means the mode check stopped the command; true means only that it was handed to PartSend,
// not that the head took it.
bool CLumVelocimeter::ProgramCoeffs(ILumSonarPart& s, int c1, int c2)
{
    if (s.PartMode() != LumRec::kModeProd)
        return false;
    uint8_t p[kCoeffSize];
    BuildCoeffs(c1, c2, p);
    s.PartSend(p, kCoeffSize, LumRec::kFlagOrdinary);
    return true;
}

void CLumVelocimeter::SetVelConfig(ILumSonarPart& s, int on)
{
    // 256 counts as off, its low byte being 0. Nothing leaves until SendOffline.
    velConfig = (on & 0xFF) != 0;
    s.PartSetLinkVersion(2);
}

void CLumVelocimeter::SetVGAPowerUp(ILumSonarPart& s, int on)
{
    vgaPowerUp = (on & 0xFF) != 0;
    s.PartSetLinkVersion(2);
}

void CLumVelocimeter::SendOffline(ILumSonarPart& s)
{
    uint8_t p[LumRec::kOfflineConfigSent];
    s.PartOfflineConfig(p, sizeof p);
    // Written after PartOfflineConfig has been given the buffer, so this object's choices stand;
    // both on gives 3.
    p[LumRec::kOfflineBits] = OfflineBits();
    s.PartSend(p, sizeof p, LumRec::kFlagOrdinary);
}
