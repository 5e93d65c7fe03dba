// SimSettings: every setting of the simulator, both an option ("--beams 64") and, unless it only makes
// sense at start, a command ("beams 64"); values out of range are refused, never clamped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Simulator;

namespace SimSettings {
// One setting: an option "--name value" and, unless it only makes sense at start, a command
// "name value". apply refuses a value it cannot take.
struct Setting {
    const char* name;
    const char* values; // what it takes, for the usage text and refusals
    const char* help;
    bool startOnly;
    std::function<bool(const std::string&)> apply;
};
using Table = std::vector<Setting>;

// The settings of this simulator's parts, in the order the usage text lists them.
Table Make(Simulator& sim);

const Setting* Find(const Table& settings, const std::string& name);

// Applies the options of the command line. The exit code when the program ends there: 0 after the
// usage text "--help" asked for, 2 after an option it refused (told on stderr).
std::optional<int> ApplyOptions(int argc, char** argv, const Table& settings);

// Parses the whole of text as an integer (0x prefixes allowed) within lo..hi.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out);
} // namespace SimSettings
