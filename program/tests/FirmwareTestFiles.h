// Firmware image files as the tests write them: a key of the tests' own, scrambled headers and whole images.
#pragma once

#include "sonarnet/LumFirmware.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace FirmwareTest {

using Bytes = std::vector<uint8_t>;

// Printable, and different at every one of the nine header places.
inline CLumFirmware::Key Key()
{
    CLumFirmware::Key k{};
    for (int i = 0; i < CLumFirmware::kKeySize; ++i)
        k[size_t(i)] = uint8_t('#' + (i * 11) % 88);
    return k;
}

// Writes the key file into folder, which the test makes the machine settings folder.
inline void WriteKey(const std::string& folder)
{
    const CLumFirmware::Key k = Key();
    std::ofstream(folder + "firmware.key", std::ios::binary) << std::string(k.begin(), k.end()) << "\n";
}

// The nine header bytes in the clear.
inline Bytes Header(uint8_t product, uint16_t version, uint8_t kind)
{
    return {0x47, product, uint8_t(version >> 8), uint8_t(version), kind, 0, 0, 0, 0};
}

// The header, then a bitstream: its 13-byte preamble, four records, the length field and data.
inline Bytes Image(uint8_t product, uint16_t version, uint8_t kind, const Bytes& data)
{
    Bytes f = Header(product, version, kind);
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
inline Bytes Scramble(Bytes f)
{
    const CLumFirmware::Key k = Key();
    for (size_t i = 0; i < f.size(); ++i)
        f[i] ^= k[i % k.size()];
    return f;
}

inline std::string WriteFile(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

} // namespace FirmwareTest
