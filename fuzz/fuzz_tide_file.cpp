// libFuzzer target: tide-file lines in every layout and the settings' sample lines, parsed and written back.
#include "core/base/OruReport.h"
#include "data/TideFile.h"

#include <cmath>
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
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        TideFile::Sample s;
        if (TideFile::ParseFileLine(line.c_str(), s) && std::isfinite(s.height) && std::fabs(s.height) < 1e12) {
            // What the settings keep must read back as the same time.
            TideFile::Sample back;
            if (!TideFile::ParseSettingsLine(TideFile::FormatSettingsLine(s).c_str(), back) || back.tm != s.tm)
                std::abort();
        }
        TideFile::Sample t;
        (void)TideFile::ParseSettingsLine(line.c_str(), t);
        start = end + 1;
    }
    return 0;
}
