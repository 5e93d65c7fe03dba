// Names of the logger's recordings.
#include "app/ToLoggerName.h"

#include <cstdio>
#include <ctime>

namespace {
// System time counts from 1980, Unix time from 1970.
constexpr double kUnixOffset = 315532800.0;
constexpr int kProfilingMode = 1;
constexpr size_t kDayDigits = 8;
}

std::string LogFileStem(double t, bool rolling)
{
    const time_t unix = time_t(t + kUnixOffset);
    struct tm lt {};
    localtime_r(&unix, &lt);
    char buf[64];
    std::snprintf(buf, sizeof buf, rolling ? "Tidora/TempStorage/LD%04d%02d%02d_%02d%02d%02d" : "LD%04d%02d%02d/%02d%02d%02d",
                  lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    return buf;
}

std::string LogFileExt(int mode)
{
    return mode == kProfilingMode ? "_PRF.ecd" : "_IMG.ecd";
}

bool LogFileDay(const std::string& name, std::string& day)
{
    // The last "LD" that starts a folder or file name and is followed by eight digits.
    for (size_t at = name.rfind("LD"); at != std::string::npos; at = at ? name.rfind("LD", at - 1) : std::string::npos) {
        if (at > 0 && name[at - 1] != '/' && name[at - 1] != '\\')
            continue;
        if (name.size() < at + 2 + kDayDigits)
            continue;
        bool digits = true;
        for (size_t i = 0; i < kDayDigits; ++i)
            digits = digits && name[at + 2 + i] >= '0' && name[at + 2 + i] <= '9';
        if (digits) {
            day = name.substr(at + 2, kDayDigits);
            return true;
        }
    }
    return false;
}
