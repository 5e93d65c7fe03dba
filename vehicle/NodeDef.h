// Window-free readers and writers of node texts: definition lines, option strings and key numbers.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The persistent fields of a node as its definition line carries them.
struct CNodeDefFields {
    std::string name;
    std::string key;
    std::string parentKey; // "NULL" for a node without parent
    double dStbd = 0.0, dFwd = 0.0, dDepth = 0.0;
    double dHead = 0.0, dPitch = 0.0, dRoll = 0.0;
    int showModel = 1;
    std::string modelFile; // "None" when the node has no model
    int showMarker = 1;
    float markerSize = 3.0f;
    unsigned markerColour = 0x000000FF;
    int showLabel = 0;
    int trailEnabled = 0;
    float trailPointSize = 3.0f;
    unsigned trailPointColour = 0x0000FF00;
};

namespace NodeDef {

// Longest text field of a definition line; a longer one refuses the line.
constexpr size_t kMaxField = 1023;
// Longest key or value of an option string; a longer piece is skipped.
constexpr size_t kMaxOption = 2047;

// Reads the 18 comma-separated fields (numbers in the "C" locale); false, with out unchanged, unless
// all 18 convert. A trailing CR is not part of the line.
bool Parse(const std::string& line, CNodeDefFields& out);
std::string Format(const CNodeDefFields& f);

// The trimmed key and value pairs of "Key=Value, Key=Value"; pieces without '=' or with an empty side
// are skipped; a value keeps any further '=' characters.
std::vector<std::pair<std::string, std::string>> SplitOptions(const std::string& options);

// sscanf in the "C" locale over the text without a trailing CR; the number of fields converted.
int ScanC(const std::string& text, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));

// Longest field of a quoted node-definition line of a vehicle.
constexpr size_t kMaxQuoted = 4095;
// Splits "type","definition","custom" (a trailing CR dropped); false unless three non-empty fields of
// at most kMaxQuoted characters stand there and nothing follows the last quote.
bool SplitQuoted(const std::string& line, std::string& type, std::string& def, std::string& custom);
std::string JoinQuoted(const std::string& type, const std::string& def, const std::string& custom);

// The number NN of a key of the form "NN-Text"; -1 for any other key.
int KeyNumber(const std::string& key);

} // namespace NodeDef
