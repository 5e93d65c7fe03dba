// libFuzzer target: any bytes as the interface's sound files; what decodes is a PCM format the player
// can take, with samples that came from inside the file.
#include "platform/gui/WaveFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    Gui::Wave wave;
    if (!Gui::ParseWave(file, wave))
        return 0;
    if (wave.channels < 1 || wave.channels > 2 || (wave.bits != 8 && wave.bits != 16) || wave.rate < 1000 ||
        wave.rate > 192000 || wave.samples.size() > size)
        __builtin_trap();
    return 0;
}
