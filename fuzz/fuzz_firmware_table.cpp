// libFuzzer target: firmware file headers, as the product's firmware table reads them, from arbitrary bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "program/firmware/FirmwareFiles.h"

// The input is cut into headers of one to nine bytes (the first byte of each piece gives its
// length), each parsed and offered to one table; the whole input is also tried as a file name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FirmwareTable::Key key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t('!' + (i * 7) % 90);
    FirmwareTable table;
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(1 + data[at] % FirmwareHeader::kSize, size - at - 1);
        ++at;
        FirmwareHeader h;
        if (FirmwareTable::ParseHeader(data + at, n, key, h) != (h.kind == 2 || h.kind == 4))
            __builtin_trap();
        table.Take(h, std::to_string(at));
        at += n;
    }
    // A product has an entry only with a file, never of version 0, and a kind only with its path.
    for (unsigned p = 0; p < 256; ++p) {
        const FirmwareEntry* e = table.Find(uint8_t(p));
        if (!e)
            continue;
        if (e->version2 == 0 && e->version4 == 0)
            __builtin_trap();
        if ((e->version2 != 0) != (e->kind2 == 2 && !e->path2.empty()) ||
            (e->version4 != 0) != (e->kind4 == 4 && !e->path4.empty()))
            __builtin_trap();
    }
    (void)FirmwareTable::IsImageName(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
