// Helpers shared by the texture building and the drawing of CTgtImg: colour look-ups that stay inside the table, gains, line folding.
#pragma once

#include "core/math/V3.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CColTbl;
class CPing;
class CRgb;

namespace TexBuild {

// Pixel values up to this one are left transparent when colouring by depth.
constexpr unsigned kTransparentBelow = 8;

// floor((z - z0) * n / (z1 - z0) + 0.5), a zero span taken as 1, held inside 0 ... n - 1.
int DepthIndex(double z, double z0, double z1, int n);
// Entry i of a table that is not empty, or its last entry when i lies beyond it.
const CRgb& Entry(const CColTbl& ct, unsigned i);
// floor(10^(dB / 20) + 0.5) as an unsigned gain; 0 for values that name none.
unsigned DbToGain(double db);
// The image gain ratio num / den against the ping's reference gain; both 0 when there is none.
void ImageGainRatio(const CPing& ping, unsigned& num, unsigned& den);
// The gain word the head would have written for a line, for the ping's gain mode.
uint32_t NominalLineGain(const CPing& ping, unsigned rangeCompression, unsigned line);
// Lines of an image whose pixels its block of size bytes really holds.
unsigned HeldLines(uint32_t lines, uint32_t beams, unsigned bpp, uint32_t size);
// v * num / den, at most 255, without overflow for any gains.
unsigned Scale(unsigned v, uint64_t num, uint64_t den);

// One image folded into texture rows: red keeps each group's largest value, green the depth index.
struct FoldJob {
    const uint8_t* pixels = nullptr;
    unsigned bpp = 1;
    unsigned beams = 0;
    unsigned lines = 0;
    uint8_t* tex = nullptr;
    unsigned skip = 0;
    uint64_t num = 0, den = 0;
    // The line's stored gain word (0: none) and the nominal gain it is measured against.
    std::function<uint32_t(unsigned)> lineGain, nominal;
    int zMode = 0;
    double z0 = 0.0, z1 = 0.0;
    int nColours = 0;
    const std::vector<CV3>* nearPts = nullptr;
    const std::vector<CV3>* farPts = nullptr;
};
void Fold(const FoldJob& job);
// Replaces every building texel by its colour; an empty table leaves all of them transparent.
void Colour(uint8_t* tex, size_t texels, const CColTbl& ct, int zMode);
// The whole texture of texels built from the job: cleared, folded and coloured, as Fold and Colour
// over a zeroed texture would leave it.
void Build(const FoldJob& job, size_t texels, const CColTbl& ct);

} // namespace TexBuild

namespace TexBuild {

// Pixel i of an 8- or 16-bit image as a byte value (16-bit values saturate at 255).
inline unsigned Pixel(const uint8_t* data, size_t i, unsigned bpp)
{
    if (bpp != 2)
        return data[i];
    const unsigned v = unsigned(data[2 * i]) | unsigned(data[2 * i + 1]) << 8;
    return v > 255 ? 255u : v;
}

} // namespace TexBuild

// The fan of an image drawn with an exact polar look-up per pixel (TgtImgDraw.cpp).
namespace FanShader {

// The beams of one fan: beams first ... first + count - 1 of a bearing table, beam first + k sampling
// texture column col0 + k * step (step 1, or -1 for a mirrored picture) of a texture cols wide.
struct Beams {
    const double* brg = nullptr;
    uint32_t first = 0, count = 0;
    double col0 = 0.0, step = 1.0;
    uint32_t cols = 0;
};
// The texture coordinate s across the image, sampled at n bearings spread evenly from the lowest
// beam bearing to the highest: the bearing's fractional beam, between the two beams around it,
// turned into its column's centre. False (out left empty) for fewer than two beams, a bearing that
// is not finite, or a table that is not strictly monotonic: those fans are drawn beam by beam.
bool ColumnTable(const Beams& beams, unsigned n, std::vector<float>& out);

// Whether the bearings lie on a straight line of the beam index, within a thousandth of a beam (the
// column then follows the bearing without a table); false also wherever ColumnTable would refuse them.
bool EvenlySpaced(const Beams& beams);

// The fragment shader fans are drawn with (without its version line); null restores our own. A test
// hands in a broken one to see the fans drawn beam by beam instead.
void SetFragmentSource(const char* source);

} // namespace FanShader
