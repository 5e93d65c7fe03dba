// Names of the logger's recordings.
#include "app/record/ToLoggerName.h"

#include <cstdio>
#include <ctime>
#include <tuple>

#include "core/base/OruMode.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Paths.h"

namespace {
constexpr size_t kDayDigits = 8;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

std::string RecordingsFolder(const std::string& dataFolder)
{
    return Sys::WithSlash(dataFolder) + "DataA";
}

std::string LogFileStem(double t, bool rolling)
{
    const time_t unix = time_t(t + Sys::kUnixTo1980);
    std::tm lt{};
    Sys::LocalParts(unix, lt);
    char buf[64];
    std::snprintf(buf, sizeof buf,
                  rolling ? "Tidora/TempStorage/LD%04d%02d%02d_%02d%02d%02d" : "LD%04d%02d%02d/%02d%02d%02d",
                  lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    return buf;
}

std::string LogFileExt(OruMode mode)
{
    return mode == OruMode::kProfiling ? "_PRF.ecd" : "_IMG.ecd";
}

bool LogFileDay(const std::string& name, std::string& day)
{
    // The last "LD" that starts a folder or file name and is followed by eight digits.
    for (size_t at = name.rfind("LD"); at != std::string::npos;
         at = at ? name.rfind("LD", at - 1) : std::string::npos) {
        if (at > 0 && name[at - 1] != '/' && name[at - 1] != '\\')
            continue;
        if (name.size() < at + 2 + kDayDigits)
            continue;
        bool digits = true;
        for (size_t i = 0; i < kDayDigits; ++i)
            digits = digits && IsDigit(name[at + 2 + i]);
        if (digits) {
            day = name.substr(at + 2, kDayDigits);
            return true;
        }
    }
    return false;
}

namespace {

// A recording's path as the name it was numbered from and its number (0 when it has none):
// "LD20240305/142233_12_IMG.ecd" is "LD20240305/142233_IMG.ecd" and 12. Only a logger's name is
// numbered, a stem ending in the six digits of its time, so "LD20240305_142233_IMG.ecd" keeps its time.
struct NumberedName {
    std::string base;
    unsigned long number = 0;
};

NumberedName SplitNumber(const std::string& path)
{
    constexpr size_t kMaxDigits = 9, kTimeDigits = 6;
    for (OruMode mode : {OruMode::kImaging, OruMode::kProfiling}) {
        const std::string ext = LogFileExt(mode);
        if (path.size() <= ext.size() || path.compare(path.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        const size_t end = path.size() - ext.size();
        size_t first = end;
        while (first > 0 && end - first <= kMaxDigits && IsDigit(path[first - 1]))
            --first;
        const size_t digits = end - first;
        if (digits == 0 || digits > kMaxDigits || first < kTimeDigits + 2 || path[first - 1] != '_')
            break;
        const size_t stemEnd = first - 1;
        for (size_t i = stemEnd - kTimeDigits; i < stemEnd; ++i)
            if (!IsDigit(path[i]))
                return {path, 0};
        const char before = path[stemEnd - kTimeDigits - 1];
        if (before != '/' && before != '_' && before != '\\')
            break;
        return {path.substr(0, stemEnd) + ext, std::stoul(path.substr(first, digits))};
    }
    return {path, 0};
}

} // namespace

bool LogFileBefore(const std::string& a, const std::string& b)
{
    const NumberedName x = SplitNumber(a), y = SplitNumber(b);
    return std::tie(x.base, x.number, a) < std::tie(y.base, y.number, b);
}
