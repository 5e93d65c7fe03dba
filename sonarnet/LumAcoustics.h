// CLumAcoustics: the acoustic constants of a head type (frequencies, aperture, beams, speed-of-sound limits).
#pragma once

#include <cstdint>

class CLumAcoustics {
public:
    // The speed of sound (m/s) that wavelengths and focus zones are worked out for, whatever the water's.
    static constexpr double kDesignSos = 1500.0;

    CLumAcoustics() { Set(0); }

    // Loads the constants of a head type; false (and nothing changed) for a type without any.
    bool Set(int type);
    static bool Known(int type);

    int headType = -1;
    int beams = 256;
    int rxChannels = 96;
    int factorL = 32;
    double baseFrequency = 125000000.0;
    double sampleFrequency = 0.0;
    double fourFrequency = 0.0;
    double frequency = 0.0;
    // Range lines per second.
    double modFrequency = 0.0;
    double wavelength = 0.0;
    double lengthL = 0.0;
    double elementSpacing = 0.0011;
    double aperture = 120.0;
    int factorA1 = 2, exponentA = 20, factorA2 = 32;
    int factorB1 = 2, exponentB = 25, factorB2 = 16;
    int64_t scaleC = 0, scaleD = 0, scaleE = 0;
    int fixed2 = 2;
    double sosMin = 1400.0, sosMax = 1588.8;
    double reference75 = 75.0;
    int codeBits = 12;
    int codeMax = 4095;
    // Derived sizes the beamformer modifiers use.
    int64_t sizeA = 0, quarterA = 0, sizeB = 0, frame = 0, framesPerQuarter = 0, used = 0, steps = 0;
};

// The fixed angles (radians) that roll compensation maps sector handles with: 256 beams from
// -65 to +65 degrees on equal tangent steps.
const float* LumRollBeamAngles();
