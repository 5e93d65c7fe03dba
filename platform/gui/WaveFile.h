// PCM WAVE file images (8 or 16 bits, 1 or 2 channels), as the interface's sounds are stored.
#pragma once

#include <cstdint>
#include <vector>

namespace Gui {

struct Wave {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<uint8_t> samples; // interleaved, little-endian
};

// Decodes a PCM WAVE file image; false (and wave untouched) when it is not one or is damaged.
bool ParseWave(const std::vector<uint8_t>& file, Wave& wave);

} // namespace Gui
