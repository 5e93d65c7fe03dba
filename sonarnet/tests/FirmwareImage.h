// Firmware image bytes as the firmware tests build them: a bitstream after whatever header the test puts before it, its scrambling by a key, and the files of images and keys.
#pragma once

#include "sonarnet/LumFirmware.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace FirmwareImage {

using Bytes = std::vector<uint8_t>;

// Appends a bitstream to f: its 13-byte preamble, four records (design, part, date, time), the 'e'
// length field and the data.
inline Bytes Bitstream(Bytes f, const Bytes& data)
{
    f.insert(f.end(), 13, 0x0F);
    const char* records[] = {"top;UserID=0", "xc7a100t", "2026/12/12", "12:00:00"};
    for (int i = 0; i < 4; ++i) {
        const size_t n = std::strlen(records[i]) + 1;
        f.push_back(uint8_t('a' + i));
        f.push_back(uint8_t(n >> 8));
        f.push_back(uint8_t(n));
        f.insert(f.end(), records[i], records[i] + n);
    }
    f.push_back('e');
    const uint32_t n = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8)
        f.push_back(uint8_t(n >> s));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Every byte combined with the key byte of its place, as the files are shipped.
inline Bytes Scramble(Bytes f, const CLumFirmware::Key& k)
{
    for (size_t i = 0; i < f.size(); ++i)
        f[i] ^= k[i % k.size()];
    return f;
}

// Writes the key file into folder, the machine settings folder of the test.
inline void WriteKey(const std::string& folder, const CLumFirmware::Key& k)
{
    std::ofstream(folder + "firmware.key", std::ios::binary) << std::string(k.begin(), k.end()) << "\n";
}

inline std::string WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

// A repeatable test payload of n bytes, different for each seed.
inline Bytes Pattern(size_t n, uint8_t seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 13 + (i >> 8));
    return b;
}

// A byte with its bit order reversed, as a head's flash stores image bytes.
inline uint8_t Rev(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i))
            r |= uint8_t(0x80 >> i);
    return r;
}

// What a head's flash holds of image data: each byte bit-reversed.
inline Bytes Flashed(const Bytes& data)
{
    Bytes out(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        out[i] = Rev(data[i]);
    return out;
}

} // namespace FirmwareImage
