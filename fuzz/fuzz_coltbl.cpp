// libFuzzer target: ".clt" colour-table text in every layout, read into a table.
#include "core/base/OruReport.h"
#include "core/display/ColTbl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Oru::SetReportHook([](const Oru::Report&) {});
        return true;
    }();
    (void)quiet;
    CColTbl t;
    const int ok = t.LoadText("/fuzz/input.clt", std::string(reinterpret_cast<const char*>(data), size));
    if (t.Size() > CColTbl::kMaxEntries || (!ok && t.Size() != 256))
        std::abort();
    t.GenGrey();
    return 0;
}
