// CCfWhtTbl: near-field beamforming weights of a circular receive array (range zones x beams x taps), its element offsets and positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/math/V3.h"

class CPing;

// One complex weight: real part, then imaginary part.
struct BEAM_COMPLEX {
    double re = 0.0;
    double im = 0.0;
};

// The taps of one beam in one range zone.
class CCfBfTbl {
public:
    virtual ~CCfBfTbl() = default;
    // Reallocates to n weights, all zero (0 frees).
    void SetSize(int n) { Weights.assign(n > 0 ? size_t(n) : 0, BEAM_COMPLEX{}); }

    std::vector<BEAM_COMPLEX> Weights;
};

// The element offsets of one beam's taps (twice the element index: the word offset of the element's sample pair).
class CCfOffTbl {
public:
    virtual ~CCfOffTbl() = default;
    void SetSize(int n) { Offsets.assign(n > 0 ? size_t(n) : 0, 0); }

    std::vector<uint16_t> Offsets;
};

// One range zone: one weight array per beam.
class CCfRngTbl {
public:
    virtual ~CCfRngTbl() = default;

    std::vector<CCfBfTbl> Beams;
};

// Nothing in the program calls these yet; they are part of the library's interface for the
// near-field beamformer. Counts are checked, so a table is either whole or empty.
class CCfWhtTbl {
public:
    // The element offsets are 16-bit words holding twice the element index.
    static constexpr int kMaxElements = 32767;
    // Largest table InitTable builds (ranges x beams x taps weights, 16 bytes each: 64 MiB).
    static constexpr int64_t kMaxWeights = int64_t(1) << 22;
    // The radius of the array whose element angles LoadElements reads, metres.
    static constexpr double kLoadRadius = 0.1028;

    CCfWhtTbl() = default;
    virtual ~CCfWhtTbl() = default;

    // Sizes every array for the counts and fills in each beam's element offsets. 1 when done; 0
    // (table emptied) for a negative count, a beam without elements, more than kMaxElements
    // elements or more than kMaxWeights weights.
    int InitTable(int ranges, int elements, int beams, int taps);
    // Places the elements evenly round a circle of that radius, element 0 on the x axis.
    void CalcElements(double radius);
    // Reads element angles from a text file of "index,degrees" lines (see LoadElementsText).
    // 0 when the file cannot be read, else the number of elements placed.
    int LoadElements(const std::string& file);
    // Lines "%d,%lf": element index and angle in degrees; the element goes on the circle of
    // kLoadRadius. Lines that do not parse, indexes outside the table and angles that are not
    // finite are skipped. Returns the number of elements placed.
    int LoadElementsText(std::string_view text);
    // Weights focusing each beam at the centre of each range zone (the last zone at 10000 m),
    // for the frequency of the ping's first receive array and the gain of its bfGain. 0 (nothing
    // changed) without a table or ping, or for a sound speed that is not positive.
    int CalcWeights(double radiusOffset, double rangeStep, double soundSpeed, const CPing* ping);

    // The element of beam k's first tap.
    int FirstElement(int beam) const;

    int NRanges = 0;
    int NElements = 0;
    int NBeams = 0;
    int NTaps = 0;
    std::vector<CCfRngTbl> Ranges;
    std::vector<CCfOffTbl> Offsets; // one per beam
    std::vector<CV3> Elements;      // element positions, metres
};
