// Tide-file layouts and the settings' sample line: parsing to UTC times and formatting back.
#include "data/TideFile.h"

#include <cstdio>

#include "core/base/OruReport.h"
#include "core/time/Tm80.h"

namespace TideFile {

namespace {

// The tide-file layouts, tried in this order; the first that fills all its fields wins. A blank
// matches any run of blanks, none included.
struct Layout {
    const char* format;
    bool hasSeconds;
};

const Layout kLayouts[] = {
    {"%d/%d/%d,%d:%d:%d,%lf", true}, // 01/02/2020,10:00:00,1.0
    {"%d/%d/%d %d:%d:%d,%lf", true}, // 01/02/2020 10:00:00,1.0
    {"%d/%d/%d %d:%d:%d %lf", true}, // 01/02/2020 10:00:00 1.0
    {"%d/%d/%d,%d:%d,%lf", false},   // 01/02/2020,10:10,2.0
    {"%d/%d/%d %d:%d,%lf", false},   // 01/02/2020 10:10,2.0
    {"%d/%d/%d %d:%d %lf", false},   // 1/2/20 10:00 3.5
};

// The settings keep seconds and a comma: 01/02/2020 10:00:00,1.23
const Layout kSettingsLayout = {"%d/%d/%d %d:%d:%d,%lf", true};

constexpr const char* kTimeText = "%d/%m/%Y %H:%M:%S";

bool Parse(const char* line, const Layout& layout, Sample& out)
{
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    double height = 0.0;
    const int n = layout.hasSeconds
                      ? std::sscanf(line, layout.format, &day, &month, &year, &hour, &minute, &second, &height)
                      : std::sscanf(line, layout.format, &day, &month, &year, &hour, &minute, &height);
    if (n != (layout.hasSeconds ? 7 : 6))
        return false;
    CTm80 t;
    if (!t.SetTime(year, month, day, hour, minute, second, 0.0))
        return false;
    out.tm = t;
    out.height = height;
    return true;
}

} // namespace

bool ParseFileLine(const char* line, Sample& out)
{
    for (const Layout& layout : kLayouts)
        if (Parse(line, layout, out))
            return true;
    return false;
}

bool ParseSettingsLine(const char* line, Sample& out)
{
    return Parse(line, kSettingsLayout, out);
}

std::string FormatTime(double tm)
{
    CTm80 t;
    t = tm;
    return t.Format(kTimeText);
}

std::string FormatSettingsLine(const Sample& s)
{
    return Oru::Format("%s,%1.2lf", FormatTime(s.tm).c_str(), s.height);
}

} // namespace TideFile
