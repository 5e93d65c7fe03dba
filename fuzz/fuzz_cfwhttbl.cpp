// libFuzzer target: element-angle text of the near-field weight table, read into a small table whose positions must stay on the ring.
#include "task/framework/CfWhtTbl.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CCfWhtTbl table;
    static const bool sized = table.InitTable(2, 64, 8, 9) == 1;
    if (!sized)
        std::abort();
    const int placed = table.LoadElementsText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (placed < 0 || table.Elements.size() != 64u)
        std::abort();
    // Every element read lies on the ring of the file's radius; no text may put one elsewhere.
    for (const CV3& e : table.Elements) {
        const double r = std::hypot(e.x, e.y);
        if (!std::isfinite(r) || (r != 0.0 && std::fabs(r - CCfWhtTbl::kLoadRadius) > 1e-9) || e.z != 0.0)
            std::abort();
    }
    return 0;
}
