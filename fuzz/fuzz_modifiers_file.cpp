// libFuzzer target: modifiers files (address, size and one line per byte for up to 100 tables) read from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sonarnet/LumModifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (!f)
        return 0;
    std::vector<CLumaroModifierTable> tables;
    const int rc = CLumaroModifiers::ParseFile(f, tables);
    std::fclose(f);
    if (rc == CLumaroModifiers::kFileOk) {
        // What was read is what the bounds allow, and each table holds the bytes its size names.
        if (tables.empty() || tables.size() > size_t(CLumaroModifiers::kMaxTables))
            __builtin_trap();
        for (const CLumaroModifierTable& t : tables)
            if (t.size <= 0 || t.size > CLumaroModifiers::kMaxFileTableSize || t.data.size() != size_t(t.size))
                __builtin_trap();
    } else if (rc != CLumaroModifiers::kFileFormat) {
        __builtin_trap();
    }
    return 0;
}
