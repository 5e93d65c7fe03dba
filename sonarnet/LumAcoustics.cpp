// CLumAcoustics: constants by head type and the fixed roll-compensation angle table.
#include "sonarnet/LumAcoustics.h"

#include <cmath>
#include <numbers>

namespace {
bool Is620(int t)
{
    return t == 2 || t == 3 || t == 5 || t == 6 || t == 37;
}
bool Is720(int t)
{
    return t == 0 || t == 1 || t == 4 || t == 7 || t == 30 || t == 33 || t == 38 || t == 208;
}
// Cuts across the two groups above: 37 belongs to Is620, the other three to Is720.
bool IsMk2Family(int t)
{
    return t == 30 || t == 33 || t == 37 || t == 38;
}
} // namespace

bool CLumAcoustics::Known(int type)
{
    return Is620(type) || Is720(type);
}

bool CLumAcoustics::Set(int t)
{
    // Rejected before any member is written, so a failed call keeps the previous head's constants.
    if (!Known(t))
        return false;
    headType = t;
    beams = 256;
    rxChannels = 96;
    factorL = 32;
    baseFrequency = 125000000.0;
    // The divisor decides the acoustic frequency: 125 MHz / 2.8 / 72 is about 620 kHz, and 125 MHz
    // / 2.4 / 72 about 723 kHz.
    sampleFrequency = baseFrequency / (Is620(t) ? 2.8 : 2.4);
    fourFrequency = sampleFrequency / 18.0;
    frequency = sampleFrequency / 72.0;
    modFrequency = frequency / 8.0;
    wavelength = kDesignSos / frequency;
    lengthL = wavelength * factorL / 8.0;
    elementSpacing = (t == 2 || t == 3 || t == 5 || t == 6) ? 0.0012 : 0.0011;
    aperture = (t == 208 || t == 2 || t == 3 || t == 5 || t == 6) ? 130.0 : 120.0;
    const bool mk2 = IsMk2Family(t);
    factorA1 = mk2 ? 1 : 2;
    exponentA = mk2 ? 24 : 20;
    factorA2 = 32;
    factorB1 = mk2 ? 1 : 2;
    exponentB = 25;
    factorB2 = 16;
    scaleC = mk2 ? (int64_t(1) << 24) : (t == 0 || t == 1) ? (int64_t(1) << 22) : (int64_t(1) << 23);
    scaleD = mk2 ? 0 : (int64_t(1) << 21);
    scaleE = 2 * scaleC;
    fixed2 = 2;
    reference75 = 75.0;
    codeBits = 12;
    codeMax = 4095;

    // Multiplying before dividing keeps the integers exact: 32 * 2 / 8 * 2^20 is 8 MiB, and for
    // the mk2 family 32 * 1 / 8 * 2^24 is 64 MiB.
    sizeA = int64_t(factorA2) * factorA1 / 8 * (int64_t(1) << exponentA);
    quarterA = sizeA / 4;
    sizeB = int64_t(factorB2) * factorB1 / 8 * (int64_t(1) << exponentB);
    frame = int64_t(beams) * rxChannels * 4;
    // Rounds down to whole frames: 2097152 / 98304 gives 21, or 170 for the mk2 family.
    framesPerQuarter = quarterA / frame;
    used = framesPerQuarter * frame + int64_t(rxChannels) * 4;
    // scaleD is 0 for the mk2 family, so the test avoids a division by zero. Types 0 and 1 get
    // (2^27 - 2^23) / 2^21 = 60 steps, the other non-mk2 types 56.
    steps = scaleD ? (sizeB - scaleE) / scaleD : 0;
    if (mk2) {
        sosMin = 1400.0;
        sosMax = 1588.8;
    } else {
        // 60 steps give 1400.0 to 1588.8, the same range as the mk2 family; 56 steps give 1406.4
        // to 1582.4.
        sosMin = 1496.0 - double(steps) * 0.5 * 3.2;
        sosMax = (double(steps) * 0.5 - 1.0) * 3.2 + 1496.0;
    }
    return true;
}

const float* LumRollBeamAngles()
{
    // Built once on the first call, thread-safe as a local static, so the returned pointer stays
    // valid afterwards.
    static const struct Table {
        float a[256];
        Table()
        {
            const double t65 = std::tan(65.0 * std::numbers::pi / 180.0);
            // Radians, evenly spaced in tangent rather than angle: index 0 is -65 degrees, 255 is
            // +65, and no entry is exactly zero.
            for (int i = 0; i < 256; ++i)
                a[i] = float(std::atan(t65 * (2.0 * i - 255.0) / 255.0));
        }
    } table;
    return table.a;
}
