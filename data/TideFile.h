// Tide-file and tide-settings lines: the six layouts of tide files and the settings' data line, as UTC times on our time base (seconds since 1980).
#pragma once

#include <string>

namespace TideFile {

struct Sample {
    double tm = 0.0;     // seconds since 1980 (UTC), as CTm80 holds them
    double height = 0.0; // metres
};

// The first of the six tide-file layouts that fills all its fields. False for any other line and
// for a date or time the time base refuses.
bool ParseFileLine(const char* line, Sample& out);
// A data line of the settings: "day/month/year hour:minute:second,height".
bool ParseSettingsLine(const char* line, Sample& out);
// The sample as a settings data line, heights to the centimetre.
std::string FormatSettingsLine(const Sample& s);
// A time as "dd/mm/yyyy hh:mm:ss".
std::string FormatTime(double tm);

} // namespace TideFile
