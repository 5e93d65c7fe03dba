// The inner loops of image arithmetic, run-length packing and the sharpening windows, built for x86-64-v4, x86-64-v3 and the baseline, chosen once by the processor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ImgKernels {
// A stored 16-bit word in the machine's order; swapped: it was stored with its two bytes the other way round.
constexpr uint16_t Word16(uint16_t w, bool swapped)
{
    return swapped ? uint16_t(w << 8 | w >> 8) : w;
}

// One build of every loop. Each gives exactly the result of the per-pixel rule it stands for (the
// same double operations in the same order, no fused multiply-adds), so the builds agree bit for bit.
struct Table {
    const char* name;
    // t = trunc(n * w + t * (1 - w)) for weights whose results stay within +-2^31 (the caller checks),
    // keeping the low 8 bits.
    void (*acc8)(uint8_t* t, const uint8_t* n, size_t count, double w);
    // The largest word of a row; swapped: every word is stored with its two bytes the other way round
    // from the machine's order (a head's big-endian samples on this machine), and read so.
    uint16_t (*max16)(const uint16_t* row, size_t count, bool swapped);
    // Lines of count words each: lineMax[l] = the largest word of line l, and beamMax[k] = max(beamMax[k], the
    // words of beam k on the lines from `from` on). Words are read as max16 reads them; the maxima are in
    // the machine's order.
    void (*maxima16)(const uint16_t* words, size_t lines, size_t count, size_t from, uint16_t* lineMax,
                     uint16_t* beamMax, bool swapped);
    // Lines of count words each: out[l * count + k] = trunc(w * (g / 255) * 255 / max(a[l], c[k])) with w the
    // word there, in double, for maxima from 1 up and results known to lie in 0..255. Words are read as
    // max16 reads them.
    void (*norm8)(uint8_t* out, const uint16_t* words, size_t lines, size_t count, const uint32_t* a, const uint32_t* c,
                  uint32_t g, bool swapped);
    // out[k] = 0 below lo, else 1 + floor(254 * (w - lo) / span) with span = hi - lo > 0 and every word at
    // most hi: the exact quotient of the rule, as its double division gives it. Words are read as max16
    // reads them.
    void (*norm16to8)(uint8_t* out, const uint16_t* words, size_t count, int32_t lo, int32_t span, bool swapped);
    // Run-length packing of size bytes into dst (room for size bytes); the rules and the refusals
    // (result 0) are those of CTgtImg::Pack.
    unsigned (*pack)(const uint8_t* src, unsigned size, uint8_t* dst, uint8_t thr);
    // Unpacking of n packed bytes into exactly size bytes of dst, as CTgtImg::Unpack.
    void (*unpack)(uint8_t* dst, unsigned size, const uint8_t* src, unsigned n);
    // The sharpening windows of n beams lying wholly inside a row: beam i's window holds samples
    // x[i] .. x[i + 2 * half - 1] against pattern taps p[0] .. p[2 * half - 1]; m[i] is its largest sample
    // (0 at least), s[i] the sum of m[i] * p[k] and d[i] that of sqrt(|m[i] * p[k] - x[i + k]|), both
    // summed over k in order.
    void (*windowSums)(const double* x, const double* p, int half, size_t n, double* m, double* s, double* d);
    // The first sharpening stage's bytes from those sums: out[i] is left alone when m[i] <= offset or s[i]
    // is 0, else it is sqrt(m[i]) * min(max(s[i] - d[i], 0), s[i]) / s[i] truncated to 0..255ths (0 for
    // nothing, 255 from 1 up).
    void (*windowBytes)(const double* m, const double* s, const double* d, size_t n, double offset, uint8_t* out);
};

// The build this processor runs, or the one this thread was given by a BuildOverride.
const Table& Active();
// Every build this processor can run, the one it picks first; for tests and benchmarks.
int Builds(const Table* out[], int max);

// For tests and benchmarks: while one lives, the image operations this thread runs take the build given,
// so each build can be tried and timed through the operations themselves.
class BuildOverride {
public:
    explicit BuildOverride(const Table& build);
    ~BuildOverride();
    BuildOverride(const BuildOverride&) = delete;
    BuildOverride& operator=(const BuildOverride&) = delete;

private:
    const Table* m_previous;
};
// Unpacking without the block loop, one literal span or run at a time: the reference that every
// build's unpacking must match.
void UnpackPlain(uint8_t* dst, unsigned size, const uint8_t* src, unsigned n);

} // namespace ImgKernels
