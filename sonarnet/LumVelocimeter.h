// CLumVelocimeter: a sonar's velocimeter fields of the ping configuration, the coefficient command and the client's offline configuration.
#pragma once

#include <atomic>
#include <cstdint>

class ILumSonarPart;

class CLumVelocimeter {
public:
    static constexpr int kCoeffSize = 152;
    static constexpr uint8_t kCoeffType = 0x24;
    // Fields of the coefficient command after its outgoing header (u32 each).
    static constexpr int kCoeffCount = 8, kCoeffReserved = 12, kCoeff2 = 16, kCoeff1 = 20;

    // Velocimeter fields of the ping configuration.
    static void SetMode(ILumSonarPart& s, int flag, int mode);
    static void SetGain(ILumSonarPart& s, uint16_t gain);
    static void SetTXLength(ILumSonarPart& s, uint16_t value);
    static void SetTXPeriod(ILumSonarPart& s, uint8_t value);
    static void SetTXMark(ILumSonarPart& s, uint8_t value);

    // The coefficient command; sent only in software mode 3.
    static void BuildCoeffs(int c1, int c2, uint8_t* out);
    static bool ProgramCoeffs(ILumSonarPart& s, int c1, int c2);

    // The client's offline choices; only the low byte of on counts. Both move the head's link
    // version to 2, which the offline configuration needs.
    void SetVelConfig(ILumSonarPart& s, int on);
    void SetVGAPowerUp(ILumSonarPart& s, int on);
    uint8_t OfflineBits() const { return uint8_t((velConfig ? 1 : 0) | (vgaPowerUp ? 2 : 0)); }
    void SendOffline(ILumSonarPart& s);

    std::atomic<int> velConfig{0}, vgaPowerUp{0};
};
