// The image arithmetic's inner loops: one body each, compiled for x86-64-v3 and the baseline, picked at load.
#include "data/ImgKernels.h"

#include <algorithm>

// The bodies are written once as always-inline templates and instantiated inside functions of each
// target, so both builds come from the same source. Contraction into fused multiply-adds stays off
// (ISO C++ mode and -ffp-contract=off on this file): both builds round every operation alike.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LUMARO_IMG_V3 1
#define LUMARO_TARGET_V3 __attribute__((target("arch=x86-64-v3")))
#else
#define LUMARO_IMG_V3 0
#endif
#define LUMARO_INLINE inline __attribute__((always_inline))

namespace ImgKernels {

namespace {

LUMARO_INLINE void Acc8(uint8_t* t, const uint8_t* n, size_t count, double w)
{
    const double w1 = 1.0 - w;
    for (size_t i = 0; i < count; ++i)
        t[i] = uint8_t(int32_t(double(n[i]) * w + double(t[i]) * w1));
}

LUMARO_INLINE uint16_t Max16(const uint16_t* __restrict row, size_t count)
{
    uint16_t m = 0;
    for (size_t i = 0; i < count; ++i)
        m = std::max(m, row[i]);
    return m;
}

LUMARO_INLINE void ColMax16(uint16_t* __restrict colMax, const uint16_t* __restrict row, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        colMax[i] = std::max(colMax[i], row[i]);
}

LUMARO_INLINE void Norm8Row(uint8_t* __restrict out, const uint16_t* __restrict row, const uint32_t* __restrict c,
                            uint32_t a, double gf, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        out[k] = uint8_t(int32_t(double(row[k]) * gf * 255.0 / double(int32_t(std::max(a, c[k])))));
}

// The rule's double division, 254 * (w - lo) / span, is never closer than 1 / span to a whole number
// it does not equal (the quotient of two integers below 2^25), so its rounding never crosses one
// and the rule's result is 1 + the exact floor of the quotient. The floor comes from a float
// estimate (off by at most one near a whole number) put right by the integer remainder, eight
// lanes at a time.
LUMARO_INLINE void Norm16to8(uint8_t* __restrict out, const uint16_t* __restrict words, size_t count, int32_t lo,
                             int32_t span)
{
    const float scale = 254.0f / float(span);
    for (size_t i = 0; i < count; ++i) {
        const int32_t d = int32_t(words[i]) - lo;
        const int32_t n = 254 * d;
        int32_t q = int32_t(float(d) * scale + 0.5f);
        q -= (n - q * span) < 0;
        // Masked rather than branched, so the loop vectorises: words below the floor give 0.
        out[i] = uint8_t((1 + q) & -int32_t(d >= 0));
    }
}

// The baseline build.
void Acc8Base(uint8_t* t, const uint8_t* n, size_t count, double w) { Acc8(t, n, count, w); }
uint16_t Max16Base(const uint16_t* row, size_t count) { return Max16(row, count); }
void ColMax16Base(uint16_t* colMax, const uint16_t* row, size_t count) { ColMax16(colMax, row, count); }
void Norm8RowBase(uint8_t* out, const uint16_t* row, const uint32_t* c, uint32_t a, double gf, size_t count)
{
    Norm8Row(out, row, c, a, gf, count);
}
void Norm16to8Base(uint8_t* out, const uint16_t* words, size_t count, int32_t lo, int32_t span)
{
    Norm16to8(out, words, count, lo, span);
}

const Table kBase = {"default", Acc8Base, Max16Base, ColMax16Base, Norm8RowBase, Norm16to8Base};

#if LUMARO_IMG_V3
LUMARO_TARGET_V3 void Acc8V3(uint8_t* t, const uint8_t* n, size_t count, double w) { Acc8(t, n, count, w); }
LUMARO_TARGET_V3 uint16_t Max16V3(const uint16_t* row, size_t count) { return Max16(row, count); }
LUMARO_TARGET_V3 void ColMax16V3(uint16_t* colMax, const uint16_t* row, size_t count) { ColMax16(colMax, row, count); }
LUMARO_TARGET_V3 void Norm8RowV3(uint8_t* out, const uint16_t* row, const uint32_t* c, uint32_t a, double gf,
                                 size_t count)
{
    Norm8Row(out, row, c, a, gf, count);
}
LUMARO_TARGET_V3 void Norm16to8V3(uint8_t* out, const uint16_t* words, size_t count, int32_t lo, int32_t span)
{
    Norm16to8(out, words, count, lo, span);
}

const Table kV3 = {"x86-64-v3", Acc8V3, Max16V3, ColMax16V3, Norm8RowV3, Norm16to8V3};

bool HasV3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
}
#endif

} // namespace

const Table& Active()
{
#if LUMARO_IMG_V3
    static const Table& chosen = HasV3() ? kV3 : kBase;
    return chosen;
#else
    return kBase;
#endif
}

int Builds(const Table* out[], int max)
{
    int n = 0;
    if (n < max)
        out[n++] = &Active();
#if LUMARO_IMG_V3
    if (n < max && &Active() != &kBase)
        out[n++] = &kBase;
#endif
    return n;
}

} // namespace ImgKernels
