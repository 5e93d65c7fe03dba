// Failures whose trace must outlive the screen: the alarm console, whose log keeps them (Logs/Alarms.csv when
// alarm logging is on), and standard error, which a scripted or unattended run keeps.
#pragma once

#include "core/base/Oru.h"
#include "core/base/OruReport.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace Oru {

// Raises the alarm with the text and writes the same line, after the program's title, to standard error.
inline void Lasting(uint32_t code, int state, const std::string& text)
{
    Alarm(code, state, "%s", text.c_str());
    std::fprintf(stderr, "%s: %s\n", appTitle.c_str(), text.c_str());
}

} // namespace Oru
