// libFuzzer target: firmware image files (file header, bitstream header records, data, sync-word patch) read from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sonarnet/LumFirmware.h"

// The first byte picks the region kind and scrambling; the rest is the file. The regions are
// small so that the size checks are reached with short inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    LumFlashRegion region;
    region.start = 0x20000;
    region.size = 0x100u << (sel & 7);
    region.headerRecords = (sel & 8) == 0;
    region.patch = (sel & 16) != 0;
    region.firstRegionWord = region.patch ? 0x5F0000 : 0;
    CLumFirmware::Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t('A' + i % 26);
    std::vector<uint8_t> file(data + 1, data + size), out;
    uint32_t blocks = 0;
    const int rc = CLumFirmware::ParseImage(file, (sel & 32) != 0, region, (sel & 64) ? nullptr : &key, out, blocks);
    if (rc == 0 && (out.size() > region.size || blocks != (out.size() + 1023) / 1024))
        __builtin_trap();
    return 0;
}
