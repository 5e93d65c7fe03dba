// PCM WAVE decoding: every chunk length is checked against the file before it is used.
#include "platform/gui/WaveFile.h"

#include <cstring>

namespace Gui {

namespace {

// Decodes a WAVE image held in memory by walking its chunks once from byte 12, after the RIFF and
// WAVE marks. ParseWave reads numbers through Le32 and Le16, which join bytes by hand and so work
// at odd addresses and on machines of either byte order. Fields gather in a local Wave that is
// moved out only at the end.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool ParseWave(const std::vector<uint8_t>& file, Wave& wave)
{
    const size_t size = file.size();
    if (size < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    Wave w;
    bool haveFormat = false, haveData = false;
    size_t pos = 12;
    while (pos + 8 <= size && !haveData) {
        const uint8_t* chunk = file.data() + pos;
        const uint32_t len = Le32(chunk + 4);
        if (len > size - pos - 8)
            return false; // a chunk longer than what is left of the file
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len < 16 || Le16(body) != 1)
                return false; // PCM only
            w.channels = Le16(body + 2);
            w.rate = int(Le32(body + 4));
            w.bits = Le16(body + 14);
            if (w.channels < 1 || w.channels > 2 || (w.bits != 8 && w.bits != 16) || w.rate < 1000 || w.rate > 192000)
                return false;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            w.samples.assign(body, body + len);
            haveData = true;
        }
        // Chunks are padded to an even length, and the pad byte is not counted in len: a chunk of
        // 5 bytes moves pos by 8 + 5 + 1 = 14.
        pos += 8 + size_t(len) + (len & 1);
    }
    if (!haveData)
        return false;
    wave = std::move(w);
    return true;
}

} // namespace Gui
