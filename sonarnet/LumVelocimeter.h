// CLumVelocimeter: a sonar's velocimeter fields of the ping configuration, the coefficient command and the client's offline configuration.
#pragma once

#include <atomic>
#include <cstdint>

class CLumSonar;

class CLumVelocimeter {
public:
    static constexpr int kCoeffSize = 152;
    static constexpr uint8_t kCoeffType = 0x24;

    // Ping configuration fields (offsets 50, 58, 60, 66, 67).
    static void SetMode(CLumSonar& s, int flag, int mode);
    static void SetGain(CLumSonar& s, uint16_t gain);
    static void SetTXLength(CLumSonar& s, uint16_t value);
    static void SetTXPeriod(CLumSonar& s, uint8_t value);
    static void SetTXMark(CLumSonar& s, uint8_t value);

    // The coefficient command; sent only in software mode 3.
    static void BuildCoeffs(int c1, int c2, uint8_t* out);
    static bool ProgramCoeffs(CLumSonar& s, int c1, int c2);

    // The client's offline choices; only the low byte of on counts. Both move the head's link
    // version to 2, which the offline configuration needs.
    void SetVelConfig(CLumSonar& s, int on);
    void SetVGAPowerUp(CLumSonar& s, int on);
    uint8_t OfflineBits() const { return uint8_t((velConfig ? 1 : 0) | (vgaPowerUp ? 2 : 0)); }
    void SendOffline(CLumSonar& s);

    std::atomic<int> velConfig{0}, vgaPowerUp{0};
};
