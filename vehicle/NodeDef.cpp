// Node definition lines and option strings, parsed in the "C" locale with every field length checked.
#include "vehicle/NodeDef.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/sys/Locale.h"

namespace NodeDef {

// Converts node texts in both directions without touching a node. Parse and Format share one order
// of 18 fields, and SplitQuoted and JoinQuoted handle the outer line that carries such a
// definition between a type and a custom text. The readers that fill caller variables collect into
// locals first and hand over after the last check, except ScanC, which writes straight into its
// arguments like sscanf. Numbers are read under a "C" locale scope, so a decimal comma in the
// user's locale cannot split a value.
bool Parse(const std::string& lineIn, CNodeDefFields& out)
{
    std::string line = lineIn;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The buffers cover the widest field; a field that fills one cannot be followed by its comma.
    constexpr size_t kBuf = kMaxField + 1;
    // The size is 1024, the width 1023 in the format below plus the terminator. Changing kMaxField
    // means changing those widths too.
    auto name = std::make_unique<char[]>(kBuf), key = std::make_unique<char[]>(kBuf),
         parent = std::make_unique<char[]>(kBuf), model = std::make_unique<char[]>(kBuf);
    CNodeDefFields f;
    Sys::CCLocaleScope cLocale;
    // A %[^,] conversion needs at least one character, so an empty text field stops the scan and
    // the line is refused.
    int n = std::sscanf(line.c_str(),
                        "%1023[^,],%1023[^,],%1023[^,],%lf,%lf,%lf,%lf,%lf,%lf,%d,%1023[^,],%d,%f,0x%x,%d,%d,%f,0x%x",
                        name.get(), key.get(), parent.get(), &f.dStbd, &f.dFwd, &f.dDepth, &f.dHead, &f.dPitch,
                        &f.dRoll, &f.showModel, model.get(), &f.showMarker, &f.markerSize, &f.markerColour,
                        &f.showLabel, &f.trailEnabled, &f.trailPointSize, &f.trailPointColour);
    if (n != 18)
        return false;
    f.name = name.get();
    f.key = key.get();
    f.parentKey = parent.get();
    f.modelFile = model.get();
    out = std::move(f);
    return true;
}

std::string Format(const CNodeDefFields& f)
{
    // Must keep the field order of Parse. An empty model file is written as "None", since Parse
    // takes no empty field. Distances and angles keep four decimals: 1.23456 becomes 1.2346.
    return Sys::FormatC("%s,%s,%s,%.4lf,%.4lf,%.4lf,%.4lf,%.4lf,%.4lf,%d,%s,%d,%lg,0x%x,%d,%d,%lg,0x%x", f.name.c_str(),
                        f.key.c_str(), f.parentKey.c_str(), f.dStbd, f.dFwd, f.dDepth, f.dHead, f.dPitch, f.dRoll,
                        f.showModel, f.modelFile.empty() ? "None" : f.modelFile.c_str(), f.showMarker,
                        double(f.markerSize), f.markerColour, f.showLabel, f.trailEnabled, double(f.trailPointSize),
                        f.trailPointColour);
}

std::vector<std::pair<std::string, std::string>> SplitOptions(const std::string& options)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= options.size()) {
        size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        std::string_view piece(options.data() + start, end - start);
        // The first '=' divides the piece: "Name=A=B, dFwd=2" gives Name with "A=B" and dFwd with
        // "2". Lengths are tested before trimming, so blanks count towards the limit.
        size_t eq = piece.find('=');
        if (eq != std::string_view::npos && eq <= kMaxOption && piece.size() - eq - 1 <= kMaxOption) {
            std::string_view k = Sys::Trim(piece.substr(0, eq)), v = Sys::Trim(piece.substr(eq + 1));
            if (!k.empty() && !v.empty())
                pairs.emplace_back(std::string(k), std::string(v));
        }
        start = end + 1;
    }
    return pairs;
}

int ScanC(const std::string& textIn, const char* fmt, ...)
{
    std::string text = textIn;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    Sys::CCLocaleScope cLocale;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsscanf(text.c_str(), fmt, ap);
    va_end(ap);
    // Empty text gives EOF, a negative number, so callers should compare with the exact count they
    // expect.
    return n;
}

bool SplitQuoted(const std::string& lineIn, std::string& type, std::string& def, std::string& custom)
{
    std::string_view line(lineIn);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string* out[3] = {&type, &def, &custom};
    std::string fields[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // At the end of the line substr gives an empty view, so a missing comma or quote fails
            // the comparison without reading past the end.
            if (line.substr(at, 1) != ",")
                return false;
            ++at;
        }
        if (line.substr(at, 1) != "\"")
            return false;
        size_t end = line.find('"', at + 1);
        // Commas inside the quotes belong to the field, which is how a whole definition line fits
        // into one.
        if (end == std::string_view::npos || end == at + 1 || end - at - 1 > kMaxQuoted)
            return false;
        fields[i] = std::string(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    if (at != line.size())
        return false;
    for (int i = 0; i < 3; ++i)
        *out[i] = std::move(fields[i]);
    return true;
}

// Nothing is escaped: SplitQuoted reads the line back only if the parts are non-empty, within
// kMaxQuoted and free of quotes.
std::string JoinQuoted(const std::string& type, const std::string& def, const std::string& custom)
{
    return "\"" + type + "\",\"" + def + "\",\"" + custom + "\"";
}

int KeyNumber(const std::string& key)
{
    size_t i = 0;
    long n = 0;
    // Nine digits at most keep the value within an int. "12-MRU" gives 12; with ten digits the
    // next character is no '-', so the result is -1.
    while (i < key.size() && key[i] >= '0' && key[i] <= '9' && i < 9)
        n = n * 10 + (key[i++] - '0');
    if (i == 0 || i >= key.size() || key[i] != '-')
        return -1;
    return int(n);
}

} // namespace NodeDef
