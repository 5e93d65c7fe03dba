// Firmware image files as the tests write them: a key of the tests' own, scrambled headers and whole images.
#pragma once

#include "sonarnet/LumFirmware.h"
#include "sonarnet/tests/FirmwareImage.h"

#include <cstdint>
#include <string>
#include <utility>

namespace FirmwareTest {

using FirmwareImage::Bytes;
using FirmwareImage::WriteFile;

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
    FirmwareImage::WriteKey(folder, Key());
}

// The nine header bytes in the clear.
inline Bytes Header(uint8_t product, uint16_t version, uint8_t kind)
{
    return {0x47, product, uint8_t(version >> 8), uint8_t(version), kind, 0, 0, 0, 0};
}

// The header, then a bitstream of the data.
inline Bytes Image(uint8_t product, uint16_t version, uint8_t kind, const Bytes& data)
{
    return FirmwareImage::Bitstream(Header(product, version, kind), data);
}

// Scrambled with the tests' own key, as the files are shipped.
inline Bytes Scramble(Bytes f)
{
    return FirmwareImage::Scramble(std::move(f), Key());
}

} // namespace FirmwareTest
