// CCfWhtTbl: sizing, element positions (computed or read from a text file) and focusing weights.
#include "task/framework/CfWhtTbl.h"

#include <cmath>

#include "core/math/ML.h"
#include "data/Ping.h"
#include "platform/sys/Locale.h"
#include "platform/sys/TextFile.h"

namespace {

// Modulo that stays in 0..n-1 for negative values too (n > 0).
int Wrap(int64_t v, int n)
{
    // In C++ the remainder takes the sign of the dividend: -3 % 8 is -3, and adding n turns it
    // into 5.
    const int64_t r = v % n;
    return int(r < 0 ? r + n : r);
}

// One "%d,%lf" line as scanf reads it: blanks before each number, a comma right after the index,
// anything after the angle ignored. False when either number is missing.
bool ParseElementLine(const std::string& line, long& index, double& degrees)
{
    const char* p = line.c_str();
    char* end = nullptr;
    index = Sys::StrToL(p, &end, 10);
    // No digits leaves end at p. The character at end must be the comma itself, so a blank before
    // it ("12 ,30") rejects the line too.
    if (end == p || *end != ',')
        return false;
    p = end + 1;
    degrees = Sys::StrToD(p, &end);
    return end != p;
}

} // namespace

int CCfWhtTbl::InitTable(int ranges, int elements, int beams, int taps)
{
    // The old table is dropped before the counts are checked, so a refused call leaves zero
    // counts. CalcWeights then returns 0 and LoadElementsText skips every index.
    Ranges.clear();
    Offsets.clear();
    Elements.clear();
    NRanges = NElements = NBeams = NTaps = 0;
    if (ranges < 0 || elements < 0 || beams < 0 || taps < 0 || elements > kMaxElements)
        return 0;
    // Every beam starts at an element, so beams need elements to start at.
    if (beams > 0 && elements == 0)
        return 0;
    // Beams x taps first: both are below 2^31, so neither product can overflow.
    const int64_t perZone = int64_t(beams) * taps;
    // The first test caps perZone at 2^22, so the product with ranges stays within 64 bits. 10
    // ranges of 256 beams and 64 taps make 163840 weights and pass.
    if (perZone > kMaxWeights || ranges * perZone > kMaxWeights)
        return 0;

    NRanges = ranges;
    NElements = elements;
    NBeams = beams;
    NTaps = taps;
    Ranges.resize(size_t(ranges));
    for (CCfRngTbl& zone : Ranges) {
        zone.Beams.resize(size_t(beams));
        for (CCfBfTbl& beam : zone.Beams)
            beam.SetSize(taps);
    }
    Offsets.resize(size_t(beams));
    for (int i = 0; i < beams; ++i) {
        CCfOffTbl& off = Offsets[size_t(i)];
        off.SetSize(taps);
        // FirstElement reads NElements, NBeams and NTaps, so the members must be set before this
        // loop. With 8 elements, 8 beams and 4 taps, beam 0 starts at element 6 and its offsets
        // are 12, 14, 0, 2.
        const int first = FirstElement(i);
        for (int j = 0; j < taps; ++j)
            off.Offsets[size_t(j)] = uint16_t(2 * Wrap(int64_t(first) + j, elements));
    }
    Elements.resize(size_t(elements));
    return 1;
}

int CCfWhtTbl::FirstElement(int beam) const
{
    if (NElements <= 0 || NBeams <= 0)
        return 0;
    // Scales the beam number to an element, then steps back half the taps so that they straddle
    // it. With 16 elements, 8 beams and 4 taps, beam 3 maps to element 6 and starts at 4.
    const int64_t centre = int64_t(std::trunc(double(beam) / NBeams * NElements));
    return Wrap(centre + NElements - NTaps / 2, NElements);
}

void CCfWhtTbl::CalcElements(double radius)
{
    for (int i = 0; i < NElements; ++i) {
        const double a = i * ML::pi2 / NElements;
        Elements[size_t(i)] = CV3(radius * std::cos(a), radius * std::sin(a), 0.0);
    }
}

int CCfWhtTbl::LoadElements(const std::string& file)
{
    std::string bytes;
    if (!Sys::ReadFileBytes(file, bytes))
        return 0;
    return LoadElementsText(bytes);
}

int CCfWhtTbl::LoadElementsText(std::string_view text)
{
    int placed = 0;
    for (const std::string& line : Sys::SplitLines(text)) {
        long index = 0;
        double degrees = 0.0;
        if (!ParseElementLine(line, index, degrees))
            continue;
        if (index < 0 || index >= NElements || !std::isfinite(degrees))
            continue;
        const double a = degrees * ML::d2r;
        // Only x and y are written: z, and elements the text does not name, keep their earlier
        // values. When an index is repeated the last line wins, yet each one counts in the result.
        CV3& e = Elements[size_t(index)];
        e.x = kLoadRadius * std::cos(a);
        e.y = kLoadRadius * std::sin(a);
        ++placed;
    }
    return placed;
}

int CCfWhtTbl::CalcWeights(double radiusOffset, double rangeStep, double soundSpeed, const CPing* ping)
{
    if (!ping || NBeams <= 0 || NElements <= 0 || !(soundSpeed > 0.0))
        return 0;
    const double freq = ping->GetRx1()->Freq;
    const double gain = ping->bfGain / 100.0;
    for (int r = 0; r < NRanges; ++r) {
        // The last zone ignores rangeStep: three zones with a step of 2 focus at 2, 4 and 10000.
        const double focus = (r == NRanges - 1) ? 10000.0 : (r + 1) * rangeStep;
        for (int k = 0; k < NBeams; ++k) {
            const double a = k * ML::pi2 / NBeams;
            const CV3 point((focus + radiusOffset) * std::cos(a), (focus + radiusOffset) * std::sin(a), 0.0);
            const int first = FirstElement(k);
            std::vector<BEAM_COMPLEX>& taps = Ranges[size_t(r)].Beams[size_t(k)].Weights;
            for (int j = 0; j < NTaps; ++j) {
                // The element is picked exactly as InitTable picks the offsets, so weight j
                // belongs to the sample at offset j. Change both together.
                const CV3 d = point - Elements[size_t(Wrap(int64_t(first) + j, NElements))];
                // The path difference over the sound speed is a delay, and the frequency turns it
                // into radians. 0.0075 m at 1500 m/s is 5 microseconds, half a cycle at 100 kHz,
                // so the weight becomes -gain.
                const double phase = (focus - d.Length()) / soundSpeed * ML::pi2 * freq;
                taps[size_t(j)] = BEAM_COMPLEX{gain * std::cos(phase), gain * std::sin(phase)};
            }
        }
    }
    return 1;
}
