// The inner loops of image arithmetic, run-length packing and the sharpening windows, built for x86-64-v4, x86-64-v3 and the baseline (each with intrinsics where the compiler would leave a loop scalar below -O3), picked at load.
#include "data/ImgKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

// The bodies are written once as always-inline templates and instantiated inside functions of each
// target, so both builds come from the same source. Contraction into fused multiply-adds stays off
// (ISO C++ mode and -ffp-contract=off on this file): both builds round every operation alike.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define LUMARO_IMG_V3 1
#define LUMARO_TARGET_V3 __attribute__((target("arch=x86-64-v3")))
#define LUMARO_TARGET_V4 __attribute__((target("arch=x86-64-v4")))
#else
#define LUMARO_IMG_V3 0
#endif
#define LUMARO_INLINE inline __attribute__((always_inline))

namespace ImgKernels {

namespace {

// The weighted sum's rule in double, one pixel.
LUMARO_INLINE uint8_t Acc8Pixel(unsigned n, unsigned t, double w, double w1)
{
    return uint8_t(int32_t(double(n) * w + double(t) * w1));
}

// A weight's rule as whole-number arithmetic where that gives the double rule's byte for every one of
// the 65 536 pixel pairs: in 32 bits, (n * a + t * b) >> 24, and in 16-bit lanes, Whole16's steps.
// Failing those, apart: the exact quotient in 16-bit lanes (see Apart), where the double roundings take
// no whole sum other than t below itself, and else for every pair whose sum is not such a whole number.
struct WholeWeight {
    uint32_t a = 0, b = 0;
    bool exact = false;
    uint16_t a16 = 0, b16 = 0;
    bool exact16 = false;
    // The weight p / q, k = 255 p / q rounded up, m = 2^16 / q rounded up, and bit t of drops set where
    // the rule gives t - 1 for n = t.
    uint16_t p = 0, q = 0, k = 0, m = 0;
    uint8_t drops[32] = {};
    bool apart = false;
    // Whether the rule takes some pair's whole sum other than t one below it (1201 pairs of 0.8's, 208 of
    // 0.4's and of 0.6's, none of the 32-bit loop's weights): those pairs need the double rule.
    bool crossing = false;
};

LUMARO_INLINE uint8_t Whole24(unsigned n, unsigned t, uint32_t a, uint32_t b)
{
    return uint8_t((n * a + t * b) >> 24);
}

// The sum as sixteen 16-bit lanes to a vector take it: each byte is the high half of a word whose low
// half is 2, its product by a 16-bit weight keeps its top half, and the two are added (wrapping as lanes
// do) and shifted down 8 bits. The 2s add 2 * (a + b) / 2^16, at least 2, to the products before their
// low halves are dropped, which makes up for the two truncations, so a sum that is a whole number is
// not pulled below it.
LUMARO_INLINE uint8_t Whole16(unsigned n, unsigned t, uint16_t a, uint16_t b)
{
    const uint16_t x = uint16_t(((n << 8 | 2) * uint32_t(a)) >> 16);
    const uint16_t y = uint16_t(((t << 8 | 2) * uint32_t(b)) >> 16);
    return uint8_t(uint16_t(x + y) >> 8);
}

// The sum is also t + p (n - t) / q. Where it is not a whole number it lies at least 1 / q from one,
// which the double roundings (2^-45 at most) do not cross, so the rule is t + floor(p d / q) for
// d = n - t (the proof tries every pair all the same). In a 16-bit lane (wrapping as lanes do)
// x = p d + q k is kept from going below 0 by k, floor(x / q) is the top half of x m, and the byte is
// t + that - k, packed to 0..255 with saturation as lanes are. Where n = t the sum is t, which the
// rule gives or drops one below, as the drops table says. The sums that are other whole numbers,
// those with x - q floor(x / q) = 0, are for the double rule.
LUMARO_INLINE uint16_t ApartX(unsigned n, unsigned t, const WholeWeight& r)
{
    return uint16_t((n - t) * r.p + r.q * r.k);
}

LUMARO_INLINE uint16_t ApartQuotient(uint16_t x, const WholeWeight& r)
{
    return uint16_t((uint32_t(x) * r.m) >> 16);
}

LUMARO_INLINE bool ApartWhole(unsigned n, unsigned t, const WholeWeight& r)
{
    const uint16_t x = ApartX(n, t, r);
    return n != t && uint16_t(x - ApartQuotient(x, r) * r.q) == 0;
}

LUMARO_INLINE uint8_t Apart(unsigned n, unsigned t, const WholeWeight& r)
{
    const int16_t v = int16_t(t + ApartQuotient(ApartX(n, t, r), r) - r.k);
    const unsigned drop = n == t ? (r.drops[t >> 3] >> (t & 7)) & 1 : 0;
    return uint8_t(std::clamp<int16_t>(v, 0, 255) - drop);
}

// Whether form(n, t) is the double rule's byte for every pixel pair.
template <class Form> bool IsTheRule(double w, Form form)
{
    const double w1 = 1.0 - w;
    for (unsigned n = 0; n < 256; ++n)
        for (unsigned t = 0; t < 256; ++t)
            if (form(n, t) != Acc8Pixel(n, t, w, w1))
                return false;
    return true;
}

// Apart's constants for p / q, whether any whole sum crosses, and whether Apart gives the rule on every
// other pair.
void FindApart(double w, uint32_t p, uint32_t q, WholeWeight& r)
{
    r.p = uint16_t(p);
    r.q = uint16_t(q);
    r.k = uint16_t((255 * p + q - 1) / q);
    r.m = uint16_t(((1u << 16) + q - 1) / q);
    const double w1 = 1.0 - w;
    for (unsigned t = 0; t < 256; ++t)
        if (Acc8Pixel(t, t, w, w1) != t)
            r.drops[t >> 3] |= uint8_t(1u << (t & 7));
    r.apart = IsTheRule(w, [&r, w, w1](unsigned n, unsigned t) {
        const uint8_t v = Apart(n, t, r);
        if (!ApartWhole(n, t, r) || v == Acc8Pixel(n, t, w, w1))
            return v;
        r.crossing = true;
        return Acc8Pixel(n, t, w, w1);
    });
}

// The weights offered (tenths, fifths, hundredths) are the doubles nearest fractions p / q. Where
// the double sum is never pushed below a whole number its fraction reaches, the rule is
// floor((n * p + t * (q - p)) / q), and the division becomes a multiplication by 2^24 / q rounded up.
// Whether that holds is tried on every pair rather than argued. The 16-bit weights are p and q - p
// times 2^16 / q rounded up, whose excess, with Whole16's 2s, can reach 255 q / 2^16 + 2 / 256: below
// the 1 / q by which a sum that is not whole stays under the next number for tenths and fifths, not
// for hundredths. That too is tried on every pair. A weight of 0 or 1 (q = 1) would need a 16-bit
// weight of 2^16. A weight whose double roundings do cross (0.8's, for about 1 pair in 55) fails both,
// and is tried apart. Apart serves the weights the 32-bit loop would as well, as fast as 16-bit lanes go;
// that loop is left for the few whose Apart sums leave 16 bits.
WholeWeight FindWholeWeight(double w)
{
    WholeWeight r;
    if (!(w >= 0.0 && w <= 1.0))
        return r;
    for (uint32_t q = 1; q <= 256; ++q) {
        const double p = std::nearbyint(w * q);
        if (p / q != w)
            continue;
        const uint32_t m = ((1u << 24) + q - 1) / q;
        r.a = uint32_t(p) * m;
        r.b = (q - uint32_t(p)) * m;
        r.exact = IsTheRule(w, [&r](unsigned n, unsigned t) { return Whole24(n, t, r.a, r.b); });
        if (q > 1) {
            const uint32_t m16 = ((1u << 16) + q - 1) / q;
            r.a16 = uint16_t(uint32_t(p) * m16);
            r.b16 = uint16_t((q - uint32_t(p)) * m16);
            r.exact16 = IsTheRule(w, [&r](unsigned n, unsigned t) { return Whole16(n, t, r.a16, r.b16); });
        }
        if (q > 1 && !r.exact16)
            FindApart(w, uint32_t(p), q, r);
        return r;
    }
    return r;
}

// A weight stays the same image after image, but one thread may take turns between a few (each
// task's accumulation, the detection average): it keeps the forms of the last few it was given, so
// each is tried only once rather than at every turn.
const WholeWeight& WholeWeightFor(double w)
{
    struct Kept {
        double w = std::numeric_limits<double>::quiet_NaN();
        WholeWeight whole;
    };
    constexpr size_t kKept = 4;
    thread_local Kept kept[kKept];
    thread_local size_t next = 0;
    for (Kept& k : kept)
        if (k.w == w)
            return k.whole;
    Kept& k = kept[next];
    next = (next + 1) % kKept;
    k.whole = FindWholeWeight(w);
    k.w = w;
    return k.whole;
}

// The double rule, one pixel at a time: the reference of the written-out bodies and their last pixels.
LUMARO_INLINE void Acc8Doubles(uint8_t* t, const uint8_t* n, size_t count, double w)
{
    const double w1 = 1.0 - w;
    for (size_t i = 0; i < count; ++i)
        t[i] = Acc8Pixel(n[i], t[i], w, w1);
}

// The whole-number forms, one pixel at a time: the 32-bit one vectorised by the compiler at -O3 alone, for the
// few weights no 16-bit form serves, and the 16-bit one for the last pixels of the written-out bodies.
LUMARO_INLINE void Acc8Whole24(uint8_t* t, const uint8_t* n, size_t count, uint32_t a, uint32_t b)
{
    for (size_t i = 0; i < count; ++i)
        t[i] = Whole24(n[i], t[i], a, b);
}

LUMARO_INLINE void Acc8Whole16(uint8_t* t, const uint8_t* n, size_t count, uint16_t a, uint16_t b)
{
    for (size_t i = 0; i < count; ++i)
        t[i] = Whole16(n[i], t[i], a, b);
}

// The weighted sum at 0.5, one pixel at a time.
LUMARO_INLINE void Acc8Half(uint8_t* t, const uint8_t* n, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        t[i] = uint8_t((n[i] + t[i]) >> 1);
}

// Sixteen-bit lanes hold twice the pixels of 32-bit ones and four times those of doubles, and need no
// conversions.
template <class Wide> LUMARO_INLINE void Acc8(uint8_t* t, const uint8_t* n, size_t count, double w)
{
    // A weight of 0 keeps every pixel and 1 takes the new ones: no 16-bit form serves q = 1.
    if (w == 0.0)
        return;
    if (w == 1.0) {
        std::memmove(t, n, count);
        return;
    }
    // At 0.5, the default accumulation, the double sum is exact: the rule is the mean rounded down, which
    // byte lanes average in one step.
    if (w == 0.5) {
        Wide::Acc8Half(t, n, count);
        return;
    }
    const WholeWeight& whole = WholeWeightFor(w);
    if (whole.exact16)
        Wide::Acc8Whole16(t, n, count, whole.a16, whole.b16);
    else if (whole.apart)
        Wide::Acc8Apart(t, n, count, w, whole);
    else if (whole.exact)
        Acc8Whole24(t, n, count, whole.a, whole.b);
    else
        Wide::Acc8Doubles(t, n, count, w);
}

// A stored word in the machine's order, its bytes turned round when it was stored the other way.
template <bool swapped> LUMARO_INLINE uint16_t Load16(uint16_t w)
{
    return Word16(w, swapped);
}

template <bool swapped> LUMARO_INLINE uint16_t Max16(const uint16_t* __restrict row, size_t count)
{
    uint16_t m = 0;
    for (size_t i = 0; i < count; ++i)
        m = std::max(m, Load16<swapped>(row[i]));
    return m;
}

template <bool swapped>
LUMARO_INLINE void ColMax16(uint16_t* __restrict colMax, const uint16_t* __restrict row, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        colMax[i] = std::max(colMax[i], Load16<swapped>(row[i]));
}

// Words i to count of four lines of count words from r on: m[k] = max(m[k], the words of line k), and the
// beams' maxima as ColMax16 takes them.
template <bool swapped>
LUMARO_INLINE void FourLines(const uint16_t* __restrict r, size_t i, size_t count, uint16_t* __restrict m,
                             uint16_t* __restrict beamMax)
{
    for (; i < count; ++i) {
        const uint16_t w0 = Load16<swapped>(r[i]), w1 = Load16<swapped>(r[count + i]);
        const uint16_t w2 = Load16<swapped>(r[2 * count + i]), w3 = Load16<swapped>(r[3 * count + i]);
        m[0] = std::max(m[0], w0);
        m[1] = std::max(m[1], w1);
        m[2] = std::max(m[2], w2);
        m[3] = std::max(m[3], w3);
        beamMax[i] = std::max(std::max(beamMax[i], std::max(w0, w1)), std::max(w2, w3));
    }
}

// Four lines to a sweep: the beams' maxima are read and written once for the four rather than for each
// line, which took more time than reading the words themselves. Each build gives the sweep its vectors
// (Wide::Max16, Wide::FourLines, Wide::ColMax16), so the lines before `from` and after the last four are
// the only steps in common.
template <class Wide, bool swapped>
LUMARO_INLINE void Maxima16(const uint16_t* __restrict words, size_t lines, size_t count, size_t from,
                            uint16_t* __restrict lineMax, uint16_t* __restrict beamMax)
{
    size_t l = 0;
    for (; l < lines && l < from; ++l)
        lineMax[l] = Wide::template Max16<swapped>(words + l * count, count);
    for (; l + 4 <= lines; l += 4)
        Wide::template FourLines<swapped>(words + l * count, count, lineMax + l, beamMax);
    for (; l < lines; ++l) {
        lineMax[l] = Wide::template Max16<swapped>(words + l * count, count);
        Wide::template ColMax16<swapped>(beamMax, words + l * count, count);
    }
}

template <bool swapped>
LUMARO_INLINE void Norm8Row(uint8_t* __restrict out, const uint16_t* __restrict row, const uint32_t* __restrict c,
                            uint32_t a, double gf, size_t count)
{
    for (size_t k = 0; k < count; ++k)
        out[k] = uint8_t(int32_t(double(Load16<swapped>(row[k])) * gf * 255.0 / double(int32_t(std::max(a, c[k])))));
}

template <bool swapped>
LUMARO_INLINE void Norm8(uint8_t* __restrict out, const uint16_t* __restrict words, size_t lines, size_t count,
                         const uint32_t* __restrict a, const uint32_t* __restrict c, uint32_t g)
{
    const double gf = g / 255.0;
    for (size_t l = 0; l < lines; ++l)
        Norm8Row<swapped>(out + l * count, words + l * count, c, a[l], gf, count);
}

// The rule's double division, 254 * (w - lo) / span, is never closer than 1 / span to a whole number
// it does not equal (the quotient of two integers below 2^25), so its rounding never crosses one
// and the rule's result is 1 + the exact floor of the quotient. The floor comes from a float
// estimate (off by at most one near a whole number) put right by the integer remainder, eight
// lanes at a time.
template <bool swapped>
LUMARO_INLINE void Norm16to8(uint8_t* __restrict out, const uint16_t* __restrict words, size_t count, int32_t lo,
                             int32_t span)
{
    const float scale = 254.0f / float(span);
    for (size_t i = 0; i < count; ++i) {
        const int32_t d = int32_t(Load16<swapped>(words[i])) - lo;
        const int32_t n = 254 * d;
        int32_t q = int32_t(float(d) * scale + 0.5f);
        q -= (n - q * span) < 0;
        // Masked rather than branched, so the loop vectorises: words below the floor give 0.
        out[i] = uint8_t((1 + q) & -int32_t(d >= 0));
    }
}

// m = ceil(2^32 * 254 / span), below 2^32 for spans from 255 up: floor(254 d / span) is d m shifted
// down 32 bits for every word d (see WideV4::Norm16to8).
inline uint32_t QuotientScale(int32_t span)
{
    return uint32_t(((uint64_t(254) << 32) + uint64_t(span) - 1) / uint64_t(span));
}

// Each beam's g / c[k] in single precision, for Norm8's estimate (see WideV4::Norm8).
LUMARO_INLINE std::vector<float> BeamScales(const uint32_t* c, size_t count, uint32_t g)
{
    std::vector<float> s(count);
    for (size_t k = 0; k < count; ++k)
        s[k] = float(g) / float(c[k]);
    return s;
}

#if defined(__SSE2__)
// SSE2 steps the baseline build shares.
// A vector of stored words in the machine's order.
template <bool swapped> LUMARO_INLINE __m128i Words8(const uint16_t* p)
{
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return swapped ? _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8)) : w;
}
// The larger of two unsigned words, lane by lane: SSE2 compares words as signed only.
LUMARO_INLINE __m128i MaxU16(__m128i a, __m128i b)
{
    return _mm_adds_epu16(_mm_subs_epu16(a, b), b);
}
// The largest of a vector's eight words.
LUMARO_INLINE uint16_t LargestU16(__m128i m)
{
    m = MaxU16(m, _mm_srli_si128(m, 8));
    m = MaxU16(m, _mm_srli_si128(m, 4));
    m = MaxU16(m, _mm_srli_si128(m, 2));
    return uint16_t(_mm_cvtsi128_si32(m));
}
#endif

// The baseline build: SSE2, which every x86-64 processor has, written out so that no optimisation level
// leaves a loop scalar (GCC vectorises the plain loops only at -O3); elsewhere the plain loops.
struct WidePlain {
    // The double rule two pixels to a vector; the last pixels take the plain loop.
    static LUMARO_INLINE void Acc8Doubles(uint8_t* t, const uint8_t* n, size_t count, double w)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128d vw = _mm_set1_pd(w), vw1 = _mm_set1_pd(1.0 - w);
        const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi32(0xFF);
        for (; i + 16 <= count; i += 16) {
            const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
            const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            __m128i sums[4];
            for (int h = 0; h < 2; ++h) {
                const __m128i n16 = h ? _mm_unpackhi_epi8(vn, zero) : _mm_unpacklo_epi8(vn, zero);
                const __m128i t16 = h ? _mm_unpackhi_epi8(vt, zero) : _mm_unpacklo_epi8(vt, zero);
                for (int q = 0; q < 2; ++q) {
                    const __m128i n32 = q ? _mm_unpackhi_epi16(n16, zero) : _mm_unpacklo_epi16(n16, zero);
                    const __m128i t32 = q ? _mm_unpackhi_epi16(t16, zero) : _mm_unpacklo_epi16(t16, zero);
                    const __m128d s0 =
                        _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(n32), vw), _mm_mul_pd(_mm_cvtepi32_pd(t32), vw1));
                    const __m128d s1 = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(n32, 8)), vw),
                                                  _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(t32, 8)), vw1));
                    // Each sum truncated to 32 bits as the rule's conversion does, and kept to its low byte.
                    sums[2 * h + q] =
                        _mm_and_si128(_mm_unpacklo_epi64(_mm_cvttpd_epi32(s0), _mm_cvttpd_epi32(s1)), low);
                }
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i),
                             _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3])));
        }
#endif
        ImgKernels::Acc8Doubles(t + i, n + i, count - i, w);
    }
    // The mean rounded down: the byte average rounds up, one less where the sum is odd.
    static LUMARO_INLINE void Acc8Half(uint8_t* t, const uint8_t* n, size_t count)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i one = _mm_set1_epi8(1);
        for (; i + 16 <= count; i += 16) {
            const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
            const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i),
                             _mm_sub_epi8(_mm_avg_epu8(vn, vt), _mm_and_si128(_mm_xor_si128(vn, vt), one)));
        }
#endif
        ImgKernels::Acc8Half(t + i, n + i, count - i);
    }
    // Whole16's steps sixteen pixels at a time, as WideV3's.
    static LUMARO_INLINE void Acc8Whole16(uint8_t* t, const uint8_t* n, size_t count, uint16_t a, uint16_t b)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i va = _mm_set1_epi16(short(a)), vb = _mm_set1_epi16(short(b)), two = _mm_set1_epi8(2);
        for (; i + 16 <= count; i += 16) {
            const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
            const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(two, vn), va),
                                             _mm_mulhi_epu16(_mm_unpacklo_epi8(two, vt), vb));
            const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(two, vn), va),
                                             _mm_mulhi_epu16(_mm_unpackhi_epi8(two, vt), vb));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i),
                             _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
        }
#endif
        ImgKernels::Acc8Whole16(t + i, n + i, count - i, a, b);
    }
    // Apart's steps sixteen pixels at a time, as WideV3's, where no pixel equals its old value when the
    // weight drops some below it (SSE2 has no byte shuffle to look the drops up with); other groups, and
    // the last pixels, take the double rule. A weight whose whole sums cross takes it throughout: on
    // changing pings most groups hold such a sum.
    static LUMARO_INLINE void Acc8Apart(uint8_t* t, const uint8_t* n, size_t count, double w, const WholeWeight& r)
    {
        size_t i = 0;
#if defined(__SSE2__)
        if (r.crossing) {
            Acc8Doubles(t, n, count, w);
            return;
        }
        const bool anyDrop = std::any_of(r.drops, r.drops + 32, [](uint8_t b) { return b != 0; });
        const __m128i p = _mm_set1_epi16(short(r.p));
        const __m128i qk = _mm_set1_epi16(short(r.q * r.k)), k = _mm_set1_epi16(short(r.k));
        const __m128i m = _mm_set1_epi16(short(r.m)), zero = _mm_setzero_si128();
        for (; i + 16 <= count; i += 16) {
            const __m128i vn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
            const __m128i vt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
            if (anyDrop && _mm_movemask_epi8(_mm_cmpeq_epi8(vn, vt))) {
                Acc8Doubles(t + i, n + i, 16, w);
                continue;
            }
            const __m128i lo = Apart8(_mm_unpacklo_epi8(vn, zero), _mm_unpacklo_epi8(vt, zero), p, qk, k, m);
            const __m128i hi = Apart8(_mm_unpackhi_epi8(vn, zero), _mm_unpackhi_epi8(vt, zero), p, qk, k, m);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_packus_epi16(lo, hi));
        }
#endif
        Acc8Doubles(t + i, n + i, count - i, w);
    }
#if defined(__SSE2__)
    // Eight pixels' Apart bytes in 16-bit lanes.
    static LUMARO_INLINE __m128i Apart8(__m128i n, __m128i t, __m128i p, __m128i qk, __m128i k, __m128i m)
    {
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(n, t), p), qk);
        const __m128i f = _mm_mulhi_epu16(x, m);
        return _mm_sub_epi16(_mm_add_epi16(t, f), k);
    }
#endif
    template <bool swapped> static LUMARO_INLINE uint16_t Max16(const uint16_t* row, size_t count)
    {
        size_t i = 0;
        uint16_t top = 0;
#if defined(__SSE2__)
        __m128i m0 = _mm_setzero_si128(), m1 = m0, m2 = m0, m3 = m0;
        for (; i + 32 <= count; i += 32) {
            m0 = MaxU16(m0, Words8<swapped>(row + i));
            m1 = MaxU16(m1, Words8<swapped>(row + i + 8));
            m2 = MaxU16(m2, Words8<swapped>(row + i + 16));
            m3 = MaxU16(m3, Words8<swapped>(row + i + 24));
        }
        for (; i + 8 <= count; i += 8)
            m0 = MaxU16(m0, Words8<swapped>(row + i));
        top = LargestU16(MaxU16(MaxU16(m0, m1), MaxU16(m2, m3)));
#endif
        return std::max(top, ImgKernels::Max16<swapped>(row + i, count - i));
    }
    template <bool swapped>
    static LUMARO_INLINE void FourLines(const uint16_t* r, size_t count, uint16_t* lineMax, uint16_t* beamMax)
    {
        size_t i = 0;
        uint16_t m[4] = {};
#if defined(__SSE2__)
        __m128i m0 = _mm_setzero_si128(), m1 = m0, m2 = m0, m3 = m0;
        for (; i + 8 <= count; i += 8) {
            const __m128i w0 = Words8<swapped>(r + i), w1 = Words8<swapped>(r + count + i);
            const __m128i w2 = Words8<swapped>(r + 2 * count + i), w3 = Words8<swapped>(r + 3 * count + i);
            m0 = MaxU16(m0, w0);
            m1 = MaxU16(m1, w1);
            m2 = MaxU16(m2, w2);
            m3 = MaxU16(m3, w3);
            __m128i* beams = reinterpret_cast<__m128i*>(beamMax + i);
            _mm_storeu_si128(beams, MaxU16(MaxU16(_mm_loadu_si128(beams), MaxU16(w0, w1)), MaxU16(w2, w3)));
        }
        m[0] = LargestU16(m0);
        m[1] = LargestU16(m1);
        m[2] = LargestU16(m2);
        m[3] = LargestU16(m3);
#endif
        ImgKernels::FourLines<swapped>(r, i, count, m, beamMax);
        std::copy(m, m + 4, lineMax);
    }
    template <bool swapped> static LUMARO_INLINE void ColMax16(uint16_t* beamMax, const uint16_t* row, size_t count)
    {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= count; i += 8) {
            __m128i* beams = reinterpret_cast<__m128i*>(beamMax + i);
            _mm_storeu_si128(beams, MaxU16(_mm_loadu_si128(beams), Words8<swapped>(row + i)));
        }
#endif
        ImgKernels::ColMax16<swapped>(beamMax + i, row + i, count - i);
    }
    // Norm16to8 as WideV3's, eight 16-bit lanes to a vector, for a floor of 0 or more and a span of 255 or
    // more; other floors and spans take the plain loop. SSE2 has no unsigned word compare: u >= v exactly
    // where the saturated difference v - u is 0.
    template <bool swapped>
    static LUMARO_INLINE void Norm16to8(uint8_t* out, const uint16_t* words, size_t count, int32_t lo, int32_t span)
    {
        size_t i = 0;
#if defined(__SSE2__)
        if (lo >= 0 && span >= 255) {
            const uint32_t mq = QuotientScale(span);
            const __m128i floor = _mm_set1_epi16(short(lo)), zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
            const __m128i mHi = _mm_set1_epi16(short(mq >> 16)), mLo = _mm_set1_epi16(short(mq & 0xFFFF));
            for (; i + 16 <= count; i += 16) {
                __m128i r[2];
                for (int h = 0; h < 2; ++h) {
                    const __m128i w = Words8<swapped>(words + i + 8 * h);
                    const __m128i above = _mm_cmpeq_epi16(_mm_subs_epu16(floor, w), zero);
                    const __m128i d = _mm_subs_epu16(w, floor);
                    const __m128i high = _mm_mulhi_epu16(d, mHi), low = _mm_mullo_epi16(d, mHi);
                    const __m128i sum = _mm_add_epi16(low, _mm_mulhi_epu16(d, mLo));
                    // -1 without a carry and 0 with one, so 2 more is 1 + the carry.
                    const __m128i noCarry = _mm_cmpeq_epi16(_mm_subs_epu16(low, sum), zero);
                    r[h] = _mm_and_si128(above, _mm_add_epi16(_mm_add_epi16(high, two), noCarry));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r[0], r[1]));
            }
        }
#endif
        ImgKernels::Norm16to8<swapped>(out + i, words + i, count - i, lo, span);
    }
    // Norm8 on WideV3's estimate and test, eight pixels to a vector: SSE2 packs 32-bit lanes with signed
    // saturation only, so k - 1 goes in less 2^15 and comes out with its top bit turned, which is the
    // unsigned saturation WideV3 packs with.
    template <bool swapped>
    static LUMARO_INLINE void Norm8(uint8_t* out, const uint16_t* words, size_t lines, size_t count, const uint32_t* a,
                                    const uint32_t* c, uint32_t g)
    {
#if defined(__SSE2__)
        const double gf = g / 255.0;
        const std::vector<float> beamScale = BeamScales(c, count, g);
        const __m128i zero = _mm_setzero_si128(), turn = _mm_set1_epi16(short(0x8000)), full = _mm_set1_epi8(-1);
        for (size_t l = 0; l < lines; ++l) {
            const uint16_t* row = words + l * count;
            uint8_t* o = out + l * count;
            const __m128 lineScale = _mm_set1_ps(float(g) / float(a[l]));
            size_t i = 0;
            for (; i + 16 <= count; i += 16) {
                __m128i k[2];
                for (int h = 0; h < 2; ++h) {
                    const __m128i w = Words8<swapped>(row + i + 8 * h);
                    const float* s = beamScale.data() + i + 8 * h;
                    k[h] = _mm_xor_si128(_mm_packs_epi32(Estimates4(_mm_unpacklo_epi16(w, zero), s, lineScale),
                                                         Estimates4(_mm_unpackhi_epi16(w, zero), s + 4, lineScale)),
                                         turn);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i),
                                 _mm_packus_epi16(_mm_srli_epi16(k[0], 8), _mm_srli_epi16(k[1], 8)));
                // Bit 2j set where lane j's low byte is 255.
                const uint32_t near = (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(k[0], full))) |
                                       uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(k[1], full))) << 16) &
                                      0x55555555u;
                for (uint32_t b = near; b; b &= b - 1) {
                    const size_t j = i + size_t(__builtin_ctz(b)) / 2;
                    ImgKernels::Norm8Row<swapped>(o + j, row + j, c + j, a[l], gf, 1);
                }
            }
            ImgKernels::Norm8Row<swapped>(o + i, row + i, c + i, a[l], gf, count - i);
        }
#else
        ImgKernels::Norm8<swapped>(out, words, lines, count, a, c, g);
#endif
    }
#if defined(__SSE2__)
    // Four pixels' estimates to the nearest 256th, less one, less 2^15: round(256 q) - 1 - 2^15.
    static LUMARO_INLINE __m128i Estimates4(__m128i w, const float* beamScale, __m128 lineScale)
    {
        const __m128 q = _mm_mul_ps(_mm_cvtepi32_ps(w), _mm_min_ps(lineScale, _mm_loadu_ps(beamScale)));
        // 0x47000000 is 2^15 as a float's bits.
        return _mm_sub_epi32(_mm_castps_si128(_mm_add_ps(q, _mm_set1_ps(32768.0f))),
                             _mm_set1_epi32(0x47000000 + 1 + 32768));
    }
#endif
};

#if LUMARO_IMG_V3
// The loops above written out for AVX-512, where the compiler's own vectorising of them spends most
// of its instructions moving lanes about.
struct WideV4 {
    // The double rule eight pixels to a vector with the same three roundings (each product, then the
    // sum), for weights from 0 to 1, whose sums are never negative. Left to the compiler, the loop
    // widens bytes to doubles and narrows them back through 16- and 32-bit steps; here bytes become
    // 64-bit lanes in one step, and the truncation is an addition of 2^52 rounded toward zero, which
    // leaves the whole part in the low bits, so one permutation and one narrowing give sixteen bytes.
    // The last pixels take the plain loop.
    static inline LUMARO_TARGET_V4 __m512i WholeParts(const uint8_t* n, const uint8_t* t, __m512d w, __m512d w1)
    {
        const __m512d a =
            _mm512_cvtepi64_pd(_mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(n))));
        const __m512d b =
            _mm512_cvtepi64_pd(_mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t))));
        const __m512d sum = _mm512_add_pd(_mm512_mul_pd(a, w), _mm512_mul_pd(b, w1));
        return _mm512_castpd_si512(
            _mm512_add_round_pd(sum, _mm512_set1_pd(4503599627370496.0), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }
    static inline LUMARO_TARGET_V4 void Acc8Doubles(uint8_t* t, const uint8_t* n, size_t count, double w)
    {
        if (!(w >= 0.0 && w <= 1.0)) {
            ImgKernels::Acc8Doubles(t, n, count, w);
            return;
        }
        const __m512d vw = _mm512_set1_pd(w), vw1 = _mm512_set1_pd(1.0 - w);
        const __m512i lowHalves = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m512i lo = WholeParts(n + i, t + i, vw, vw1), hi = WholeParts(n + i + 8, t + i + 8, vw, vw1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i),
                             _mm512_cvtepi32_epi8(_mm512_permutex2var_epi32(lo, lowHalves, hi)));
        }
        ImgKernels::Acc8Doubles(t + i, n + i, count - i, w);
    }
    // The mean rounded down, as WidePlain's.
    static inline LUMARO_TARGET_V4 void Acc8Half(uint8_t* t, const uint8_t* n, size_t count)
    {
        const __m512i one = _mm512_set1_epi8(1);
        size_t i = 0;
        for (; i + 64 <= count; i += 64) {
            const __m512i vn = _mm512_loadu_si512(n + i), vt = _mm512_loadu_si512(t + i);
            _mm512_storeu_si512(
                t + i, _mm512_sub_epi8(_mm512_avg_epu8(vn, vt), _mm512_and_si512(_mm512_xor_si512(vn, vt), one)));
        }
        ImgKernels::Acc8Half(t + i, n + i, count - i);
    }
    // Whole16's steps 64 pixels at a time, as WideV3's: left to the compiler, the loop is vectorised only
    // at -O3.
    static inline LUMARO_TARGET_V4 void Acc8Whole16(uint8_t* t, const uint8_t* n, size_t count, uint16_t a, uint16_t b)
    {
        const __m512i va = _mm512_set1_epi16(short(a)), vb = _mm512_set1_epi16(short(b));
        const __m512i two = _mm512_set1_epi8(2);
        size_t i = 0;
        for (; i + 64 <= count; i += 64) {
            const __m512i vn = _mm512_loadu_si512(n + i), vt = _mm512_loadu_si512(t + i);
            const __m512i lo = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpacklo_epi8(two, vn), va),
                                                _mm512_mulhi_epu16(_mm512_unpacklo_epi8(two, vt), vb));
            const __m512i hi = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_unpackhi_epi8(two, vn), va),
                                                _mm512_mulhi_epu16(_mm512_unpackhi_epi8(two, vt), vb));
            _mm512_storeu_si512(t + i, _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8)));
        }
        ImgKernels::Acc8Whole16(t + i, n + i, count - i, a, b);
    }
    // A stored vector of words in the machine's order.
    template <bool swapped> static inline LUMARO_TARGET_V4 __m512i LoadWords(const uint16_t* words)
    {
        const __m512i w = _mm512_loadu_si512(words);
        return swapped ? _mm512_shuffle_epi8(w, _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001)) : w;
    }
    // The largest of a vector's 32 words.
    static inline LUMARO_TARGET_V4 uint16_t Largest(__m512i m)
    {
        const __m256i h = _mm256_max_epu16(_mm512_castsi512_si256(m), _mm512_extracti64x4_epi64(m, 1));
        __m128i v = _mm_max_epu16(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
        v = _mm_max_epu16(v, _mm_srli_si128(v, 8));
        v = _mm_max_epu16(v, _mm_srli_si128(v, 4));
        v = _mm_max_epu16(v, _mm_srli_si128(v, 2));
        return uint16_t(_mm_cvtsi128_si32(v));
    }
    template <bool swapped> static inline LUMARO_TARGET_V4 uint16_t Max16(const uint16_t* row, size_t count)
    {
        __m512i m0 = _mm512_setzero_si512(), m1 = m0;
        size_t i = 0;
        for (; i + 64 <= count; i += 64) {
            m0 = _mm512_max_epu16(m0, LoadWords<swapped>(row + i));
            m1 = _mm512_max_epu16(m1, LoadWords<swapped>(row + i + 32));
        }
        for (; i + 32 <= count; i += 32)
            m0 = _mm512_max_epu16(m0, LoadWords<swapped>(row + i));
        return std::max(Largest(_mm512_max_epu16(m0, m1)), ImgKernels::Max16<swapped>(row + i, count - i));
    }
    template <bool swapped>
    static inline LUMARO_TARGET_V4 void FourLines(const uint16_t* r, size_t count, uint16_t* lineMax, uint16_t* beamMax)
    {
        __m512i m0 = _mm512_setzero_si512(), m1 = m0, m2 = m0, m3 = m0;
        size_t i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m512i w0 = LoadWords<swapped>(r + i), w1 = LoadWords<swapped>(r + count + i);
            const __m512i w2 = LoadWords<swapped>(r + 2 * count + i), w3 = LoadWords<swapped>(r + 3 * count + i);
            m0 = _mm512_max_epu16(m0, w0);
            m1 = _mm512_max_epu16(m1, w1);
            m2 = _mm512_max_epu16(m2, w2);
            m3 = _mm512_max_epu16(m3, w3);
            const __m512i beams = _mm512_max_epu16(_mm512_max_epu16(w0, w1), _mm512_max_epu16(w2, w3));
            _mm512_storeu_si512(beamMax + i, _mm512_max_epu16(_mm512_loadu_si512(beamMax + i), beams));
        }
        uint16_t m[4] = {Largest(m0), Largest(m1), Largest(m2), Largest(m3)};
        ImgKernels::FourLines<swapped>(r, i, count, m, beamMax);
        std::copy(m, m + 4, lineMax);
    }
    template <bool swapped>
    static inline LUMARO_TARGET_V4 void ColMax16(uint16_t* beamMax, const uint16_t* row, size_t count)
    {
        size_t i = 0;
        for (; i + 32 <= count; i += 32)
            _mm512_storeu_si512(beamMax + i,
                                _mm512_max_epu16(_mm512_loadu_si512(beamMax + i), LoadWords<swapped>(row + i)));
        ImgKernels::ColMax16<swapped>(beamMax + i, row + i, count - i);
    }
    // Apart's steps 64 pixels at a time, as WideV3's, with a mask for the drops of unchanged pixels. The
    // last pixels take the double rule, and so does a weight whose whole sums cross, throughout: on
    // changing pings most groups hold such a sum, and the double rule takes half AVX2's time here.
    static inline LUMARO_TARGET_V4 void Acc8Apart(uint8_t* t, const uint8_t* n, size_t count, double w,
                                                  const WholeWeight& r)
    {
        if (r.crossing) {
            Acc8Doubles(t, n, count, w);
            return;
        }
        const __m512i p = _mm512_set1_epi16(short(r.p));
        const __m512i qk = _mm512_set1_epi16(short(r.q * r.k)), k = _mm512_set1_epi16(short(r.k));
        const __m512i m = _mm512_set1_epi16(short(r.m)), zero = _mm512_setzero_si512(), one = _mm512_set1_epi8(1);
        const __m512i dropsLo = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.drops)));
        const __m512i dropsHi = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.drops + 16)));
        const __m512i bitOf =
            _mm512_broadcast_i32x4(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0));
        const bool anyDrop = std::any_of(r.drops, r.drops + 32, [](uint8_t b) { return b != 0; });
        size_t i = 0;
        for (; i + 64 <= count; i += 64) {
            const __m512i vn = _mm512_loadu_si512(n + i), vt = _mm512_loadu_si512(t + i);
            const __m512i lo = Apart16(_mm512_unpacklo_epi8(vn, zero), _mm512_unpacklo_epi8(vt, zero), p, qk, k, m);
            const __m512i hi = Apart16(_mm512_unpackhi_epi8(vn, zero), _mm512_unpackhi_epi8(vt, zero), p, qk, k, m);
            __m512i bytes = _mm512_packus_epi16(lo, hi);
            if (anyDrop) {
                // Byte t >> 3 of the drops by two sixteen-entry shuffles, and its bit t & 7 by a third.
                const __m512i at = _mm512_and_si512(_mm512_srli_epi16(vt, 3), _mm512_set1_epi8(0x1F));
                const __m512i group =
                    _mm512_mask_blend_epi8(_mm512_cmpgt_epu8_mask(at, _mm512_set1_epi8(15)),
                                           _mm512_shuffle_epi8(dropsLo, at), _mm512_shuffle_epi8(dropsHi, at));
                const __m512i bit = _mm512_shuffle_epi8(bitOf, _mm512_and_si512(vt, _mm512_set1_epi8(7)));
                const __mmask64 drop = _mm512_cmpeq_epi8_mask(vn, vt) & _mm512_test_epi8_mask(group, bit);
                bytes = _mm512_mask_sub_epi8(bytes, drop, bytes, one);
            }
            _mm512_storeu_si512(t + i, bytes);
        }
        Acc8Doubles(t + i, n + i, count - i, w);
    }
    // 32 pixels' Apart bytes in 16-bit lanes before the drops.
    static inline LUMARO_TARGET_V4 __m512i Apart16(__m512i n, __m512i t, __m512i p, __m512i qk, __m512i k, __m512i m)
    {
        const __m512i x = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(n, t), p), qk);
        const __m512i f = _mm512_mulhi_epu16(x, m);
        return _mm512_sub_epi16(_mm512_add_epi16(t, f), k);
    }
    // Norm16to8 for a floor of 0 or more and a span of 255 or more (a head's images), 32 words at a time
    // in 16-bit lanes. The quotient floor(254 d / span) is d times m = ceil(2^32 * 254 / span), which is
    // below 2^32, shifted down 32 bits: m exceeds 2^32 * 254 / span by less than 1, so d m / 2^32
    // exceeds the quotient by less than d / 2^32, which is less than 1 / span, while the quotient's
    // fraction is a whole number of spanths below 1: the floor is the same. The product's top half
    // is mulhi(d, m_hi) plus the carry out of mullo(d, m_hi) + mulhi(d, m_lo), whose own low half
    // cannot carry that far. Other floors and spans take the 32-bit steps below.
    template <bool swapped>
    static inline LUMARO_TARGET_V4 void Norm16to8(uint8_t* out, const uint16_t* words, size_t count, int32_t lo,
                                                  int32_t span)
    {
        size_t i = 0;
        if (lo >= 0 && span >= 255) {
            const __m512i turn = _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
            const uint32_t m = QuotientScale(span);
            const __m512i floor = _mm512_set1_epi16(short(lo)), one = _mm512_set1_epi16(1);
            const __m512i mHi = _mm512_set1_epi16(short(m >> 16)), mLo = _mm512_set1_epi16(short(m & 0xFFFF));
            for (; i + 32 <= count; i += 32) {
                __m512i w = _mm512_loadu_si512(words + i);
                if (swapped)
                    w = _mm512_shuffle_epi8(w, turn);
                const __mmask32 above = _mm512_cmpge_epu16_mask(w, floor);
                const __m512i d = _mm512_subs_epu16(w, floor);
                const __m512i high = _mm512_mulhi_epu16(d, mHi), low = _mm512_mullo_epi16(d, mHi);
                const __m512i sum = _mm512_add_epi16(low, _mm512_mulhi_epu16(d, mLo));
                const __m512i q = _mm512_mask_add_epi16(high, _mm512_cmplt_epu16_mask(sum, low), high, one);
                // Words below the floor give 0.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                    _mm512_cvtepi16_epi8(_mm512_maskz_add_epi16(above, q, one)));
            }
        }
        Norm16to8Wide<swapped>(out + i, words + i, count - i, lo, span);
    }
    // Norm16to8's steps sixteen words at a time. Left to the compiler, its loop narrows its lanes to bytes
    // by shuffling before it masks and adds, which takes twice the instructions of the arithmetic; here
    // each step is one instruction on sixteen 32-bit lanes and the bytes are narrowed once, at the store.
    // Rounding the estimate to nearest gives the same floor or floor + 1 that adding a half and
    // truncating does, and the remainder puts it right alike. The last words take that loop.
    template <bool swapped>
    static inline LUMARO_TARGET_V4 void Norm16to8Wide(uint8_t* out, const uint16_t* words, size_t count, int32_t lo,
                                                      int32_t span)
    {
        const __m256i turn = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7,
                                              6, 9, 8, 11, 10, 13, 12, 15, 14);
        const __m512 scale = _mm512_set1_ps(254.0f / float(span));
        const __m512i vlo = _mm512_set1_epi32(lo), vspan = _mm512_set1_epi32(span);
        const __m512i v254 = _mm512_set1_epi32(254), one = _mm512_set1_epi32(1), zero = _mm512_setzero_si512();
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
            if (swapped)
                w = _mm256_shuffle_epi8(w, turn);
            const __m512i d = _mm512_sub_epi32(_mm512_cvtepu16_epi32(w), vlo);
            __m512i q = _mm512_cvt_roundps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(d), scale),
                                                 _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            const __mmask16 over = _mm512_cmpgt_epi32_mask(_mm512_mullo_epi32(q, vspan), _mm512_mullo_epi32(d, v254));
            q = _mm512_mask_sub_epi32(q, over, q, one);
            // Words below the floor give 0.
            q = _mm512_maskz_add_epi32(_mm512_cmpge_epi32_mask(d, zero), q, one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm512_cvtepi32_epi8(q));
        }
        ImgKernels::Norm16to8<swapped>(out + i, words + i, count - i, lo, span);
    }
    // Norm8 sixteen pixels at a time in single precision, where the double division of the rule would
    // take most of the time. With x = w * g and m = max(a, c), the quotient x / m lies below 256, and the
    // rule's double steps, off by a few parts in 2^53, give its floor wherever it is not whole: it then
    // lies at least 1 / m, far more than that, from every whole number. The estimate w * (g / m) in floats, g / m
    // taken once a line and once a beam (the smaller of the two is that of the larger maximum, as both
    // roundings keep order), carries three roundings of at most 2^-24 each, so lies within 2^-14 of
    // x / m. Where it lies more than 2^-12 from every whole number from 1 up, its whole part is the
    // floor and so the rule's result; below 1 - 2^-12 both are 0. A whole quotient, whose rule may
    // truncate to one below, always lies nearer; the sixteen pixels with any such one take the rule.
    template <bool swapped>
    static inline LUMARO_TARGET_V4 void Norm8(uint8_t* out, const uint16_t* words, size_t lines, size_t count,
                                              const uint32_t* a, const uint32_t* c, uint32_t g)
    {
        const __m256i turn = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7,
                                              6, 9, 8, 11, 10, 13, 12, 15, 14);
        const double gf = g / 255.0;
        const std::vector<float> beamScale = BeamScales(c, count, g);
        const __m512 edge = _mm512_set1_ps(1.0f / 4096.0f), farEdge = _mm512_set1_ps(1.0f - 1.0f / 4096.0f);
        const __m512 one = _mm512_set1_ps(1.0f);
        for (size_t l = 0; l < lines; ++l) {
            const uint16_t* row = words + l * count;
            uint8_t* o = out + l * count;
            const __m512 lineScale = _mm512_set1_ps(float(g) / float(a[l]));
            size_t i = 0;
            for (; i + 16 <= count; i += 16) {
                __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
                if (swapped)
                    stored = _mm256_shuffle_epi8(stored, turn);
                const __m512 w = _mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(stored));
                const __m512 q = _mm512_mul_ps(w, _mm512_min_ps(lineScale, _mm512_loadu_ps(beamScale.data() + i)));
                const __m512 frac = _mm512_reduce_ps(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
                const __mmask16 nearWhole =
                    _mm512_cmp_ps_mask(frac, farEdge, _CMP_GT_OQ) |
                    _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(q, one, _CMP_GE_OQ), frac, edge, _CMP_LT_OQ);
                if (nearWhole)
                    Norm8Row<swapped>(o + i, row + i, c + i, a[l], gf, 16);
                else
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(q)));
            }
            Norm8Row<swapped>(o + i, row + i, c + i, a[l], gf, count - i);
        }
    }
};

// The same loops written out for AVX2. Left to the compiler, Norm8 keeps the rule's double division
// for every pixel, Norm16to8 works in 32-bit lanes throughout and the weighted sum's double loop took
// longer than the baseline build's; these take WideV4's ways, with exact stand-ins for the
// instructions AVX2 lacks.
struct WideV3 {
    // The weighted sum's double rule eight pixels to a vector, in two halves of four doubles. A byte set
    // into the low bits of 2^52's pattern is the double 2^52 + the byte, so integer steps and one exact
    // subtraction take the place of the slower conversions to double; each sum is truncated to 32 bits as
    // the rule's conversion does and kept to its low byte, so any weight the caller passes gives the
    // rule's bytes. The last pixels take the plain loop.
    static inline LUMARO_TARGET_V3 void Acc8Doubles(uint8_t* t, const uint8_t* n, size_t count, double w)
    {
        const __m256d vw = _mm256_set1_pd(w), vw1 = _mm256_set1_pd(1.0 - w);
        size_t i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m256i r0 = WeightedSums(n + i, t + i, vw, vw1), r1 = WeightedSums(n + i + 8, t + i + 8, vw, vw1);
            const __m256i r2 = WeightedSums(n + i + 16, t + i + 16, vw, vw1);
            const __m256i r3 = WeightedSums(n + i + 24, t + i + 24, vw, vw1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i), Narrow32(r0, r1, r2, r3));
        }
        ImgKernels::Acc8Doubles(t + i, n + i, count - i, w);
    }
    // Eight pixels' sums in 32-bit lanes, each the low byte of its truncation.
    static inline LUMARO_TARGET_V3 __m256i WeightedSums(const uint8_t* n, const uint8_t* t, __m256d w, __m256d w1)
    {
        const __m256d lo = _mm256_add_pd(_mm256_mul_pd(Doubles4(n), w), _mm256_mul_pd(Doubles4(t), w1));
        const __m256d hi = _mm256_add_pd(_mm256_mul_pd(Doubles4(n + 4), w), _mm256_mul_pd(Doubles4(t + 4), w1));
        return _mm256_and_si256(_mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo)),
                                _mm256_set1_epi32(0xFF));
    }
    // Four bytes as doubles.
    static inline LUMARO_TARGET_V3 __m256d Doubles4(const uint8_t* p)
    {
        int32_t four;
        std::memcpy(&four, p, sizeof four);
        const __m256d big = _mm256_set1_pd(4503599627370496.0);
        const __m256i bits = _mm256_or_si256(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(four)), _mm256_castpd_si256(big));
        return _mm256_sub_pd(_mm256_castsi256_pd(bits), big);
    }
    // The mean rounded down, as WidePlain's.
    static inline LUMARO_TARGET_V3 void Acc8Half(uint8_t* t, const uint8_t* n, size_t count)
    {
        const __m256i one = _mm256_set1_epi8(1);
        size_t i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
            const __m256i vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(t + i),
                _mm256_sub_epi8(_mm256_avg_epu8(vn, vt), _mm256_and_si256(_mm256_xor_si256(vn, vt), one)));
        }
        ImgKernels::Acc8Half(t + i, n + i, count - i);
    }
    // The 16-bit form 32 pixels at a time. Left to the compiler, the loop widens each byte with a
    // zero-extension, a shift and an OR, and narrows it back with a mask and a permutation, which took
    // twice as long; here unpacking a byte above a byte of 2 makes Whole16's word in one step, and
    // unpacking and packing both work within 128-bit halves, so the bytes come back in order. The last
    // pixels take the plain loop.
    static inline LUMARO_TARGET_V3 void Acc8Whole16(uint8_t* t, const uint8_t* n, size_t count, uint16_t a, uint16_t b)
    {
        const __m256i va = _mm256_set1_epi16(short(a)), vb = _mm256_set1_epi16(short(b));
        const __m256i two = _mm256_set1_epi8(2);
        size_t i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
            const __m256i vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
            const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(two, vn), va),
                                                _mm256_mulhi_epu16(_mm256_unpacklo_epi8(two, vt), vb));
            const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(two, vn), va),
                                                _mm256_mulhi_epu16(_mm256_unpackhi_epi8(two, vt), vb));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i),
                                _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
        }
        ImgKernels::Acc8Whole16(t + i, n + i, count - i, a, b);
    }
    // Apart's steps in runs of 64 groups of 32 pixels. A weight whose whole sums cross takes the double
    // rule in the groups that hold one; where many pixels change by multiples of q from image to image,
    // many groups do, and the mispredicted branches to it cost more than the groups without one save:
    // after a run where more than a quarter of the groups held one, the next sixteen runs take the double
    // rule without trying. (Looking the crossing pairs up one by one in a table of the 65 536 took twice
    // as long again on changing pings: a fifth of their pixels have whole sums. So did Apart's bytes for
    // every group put right from a bitmap of the crossing pairs, by gathers of eight or whole sum by whole
    // sum from the group's mask: 1.7 to 1.9 times this body's time.)
    static inline LUMARO_TARGET_V3 void Acc8Apart(uint8_t* t, const uint8_t* n, size_t count, double w,
                                                  const WholeWeight& r)
    {
        constexpr size_t kRun = 64 * 32;
        size_t i = 0;
        while (count - i >= kRun) {
            const size_t wholes = Acc8ApartRun(t + i, n + i, kRun, w, r);
            i += kRun;
            if (wholes > 16) {
                const size_t doubles = std::min(16 * kRun, count - i);
                Acc8Doubles(t + i, n + i, doubles, w);
                i += doubles;
            }
        }
        Acc8ApartRun(t + i, n + i, count - i, w, r);
    }
    // Apart's steps 32 pixels at a time; for a weight whose whole sums cross, a group holding a whole sum
    // other than t takes the double rule, and so do the last pixels. The number of groups that held one.
    static inline LUMARO_TARGET_V3 size_t Acc8ApartRun(uint8_t* t, const uint8_t* n, size_t count, double w,
                                                       const WholeWeight& r)
    {
        const __m256i p = _mm256_set1_epi16(short(r.p)), q = _mm256_set1_epi16(short(r.q));
        const __m256i qk = _mm256_set1_epi16(short(r.q * r.k)), k = _mm256_set1_epi16(short(r.k));
        const __m256i m = _mm256_set1_epi16(short(r.m)), zero = _mm256_setzero_si256();
        const __m256i dropsLo = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.drops)));
        const __m256i dropsHi =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.drops + 16)));
        const bool anyDrop = std::any_of(r.drops, r.drops + 32, [](uint8_t b) { return b != 0; });
        size_t i = 0, wholes = 0;
        for (; i + 32 <= count; i += 32) {
            const __m256i vn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
            const __m256i vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
            __m256i whole = zero;
            const __m256i lo =
                Apart16(_mm256_unpacklo_epi8(vn, zero), _mm256_unpacklo_epi8(vt, zero), p, q, qk, k, m, whole);
            const __m256i hi =
                Apart16(_mm256_unpackhi_epi8(vn, zero), _mm256_unpackhi_epi8(vt, zero), p, q, qk, k, m, whole);
            if (r.crossing && !_mm256_testz_si256(whole, whole)) {
                Acc8Doubles(t + i, n + i, 32, w);
                ++wholes;
                continue;
            }
            __m256i bytes = _mm256_packus_epi16(lo, hi);
            if (anyDrop)
                bytes = _mm256_add_epi8(bytes, SameDrops(vn, vt, dropsLo, dropsHi));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i), bytes);
        }
        ImgKernels::Acc8Doubles(t + i, n + i, count - i, w);
        return wholes;
    }
    // Sixteen pixels' Apart bytes in 16-bit lanes before the drops; whole gains the lanes whose sum is a
    // whole number other than t.
    static inline LUMARO_TARGET_V3 __m256i Apart16(__m256i n, __m256i t, __m256i p, __m256i q, __m256i qk, __m256i k,
                                                   __m256i m, __m256i& whole)
    {
        const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(n, t), p), qk);
        const __m256i f = _mm256_mulhi_epu16(x, m);
        const __m256i rem = _mm256_sub_epi16(x, _mm256_mullo_epi16(f, q));
        whole = _mm256_or_si256(
            whole, _mm256_andnot_si256(_mm256_cmpeq_epi16(n, t), _mm256_cmpeq_epi16(rem, _mm256_setzero_si256())));
        return _mm256_sub_epi16(_mm256_add_epi16(t, f), k);
    }
    // -1 in the bytes where n = t and the rule drops one below t, else 0: byte t >> 3 of the drops by two
    // sixteen-entry shuffles, and its bit t & 7 by a third.
    static inline LUMARO_TARGET_V3 __m256i SameDrops(__m256i n, __m256i t, __m256i dropsLo, __m256i dropsHi)
    {
        const __m256i at = _mm256_and_si256(_mm256_srli_epi16(t, 3), _mm256_set1_epi8(0x1F));
        const __m256i group = _mm256_blendv_epi8(_mm256_shuffle_epi8(dropsLo, at), _mm256_shuffle_epi8(dropsHi, at),
                                                 _mm256_cmpgt_epi8(at, _mm256_set1_epi8(15)));
        const __m256i bit = _mm256_shuffle_epi8(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0),
                                                _mm256_and_si256(t, _mm256_set1_epi8(7)));
        return _mm256_and_si256(_mm256_cmpeq_epi8(n, t), _mm256_cmpeq_epi8(_mm256_and_si256(group, bit), bit));
    }
    // Norm16to8 as WideV4's, sixteen 16-bit lanes to a vector, for a floor of 0 or more and a span of
    // 255 or more; other floors and spans take the 32-bit steps below.
    template <bool swapped>
    static inline LUMARO_TARGET_V3 void Norm16to8(uint8_t* out, const uint16_t* words, size_t count, int32_t lo,
                                                  int32_t span)
    {
        size_t i = 0;
        if (lo >= 0 && span >= 255) {
            const uint32_t m = QuotientScale(span);
            const __m256i floor = _mm256_set1_epi16(short(lo));
            const __m256i mHi = _mm256_set1_epi16(short(m >> 16)), mLo = _mm256_set1_epi16(short(m & 0xFFFF));
            for (; i + 32 <= count; i += 32) {
                const __m256i r0 = Results16<swapped>(words + i, floor, mHi, mLo);
                const __m256i r1 = Results16<swapped>(words + i + 16, floor, mHi, mLo);
                // Packing works within 128-bit halves, which leaves the 8-byte quarters in the order 0, 2, 1, 3.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                    _mm256_permute4x64_epi64(_mm256_packus_epi16(r0, r1), 0xD8));
            }
        }
        Norm16to8Wide<swapped>(out + i, words + i, count - i, lo, span);
    }
    // A stored vector of words in the machine's order.
    template <bool swapped> static inline LUMARO_TARGET_V3 __m256i LoadWords(const uint16_t* words)
    {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
        if (!swapped)
            return w;
        return _mm256_shuffle_epi8(w, _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2,
                                                       5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
    }
    // The largest of a vector's sixteen words.
    static inline LUMARO_TARGET_V3 uint16_t Largest(__m256i m)
    {
        __m128i v = _mm_max_epu16(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
        v = _mm_max_epu16(v, _mm_srli_si128(v, 8));
        v = _mm_max_epu16(v, _mm_srli_si128(v, 4));
        v = _mm_max_epu16(v, _mm_srli_si128(v, 2));
        return uint16_t(_mm_cvtsi128_si32(v));
    }
    // The maxima written out: the compiler vectorises their loops only at -O3.
    template <bool swapped> static inline LUMARO_TARGET_V3 uint16_t Max16(const uint16_t* row, size_t count)
    {
        __m256i m0 = _mm256_setzero_si256(), m1 = m0, m2 = m0, m3 = m0;
        size_t i = 0;
        for (; i + 64 <= count; i += 64) {
            m0 = _mm256_max_epu16(m0, LoadWords<swapped>(row + i));
            m1 = _mm256_max_epu16(m1, LoadWords<swapped>(row + i + 16));
            m2 = _mm256_max_epu16(m2, LoadWords<swapped>(row + i + 32));
            m3 = _mm256_max_epu16(m3, LoadWords<swapped>(row + i + 48));
        }
        for (; i + 16 <= count; i += 16)
            m0 = _mm256_max_epu16(m0, LoadWords<swapped>(row + i));
        const __m256i m = _mm256_max_epu16(_mm256_max_epu16(m0, m1), _mm256_max_epu16(m2, m3));
        return std::max(Largest(m), ImgKernels::Max16<swapped>(row + i, count - i));
    }
    template <bool swapped>
    static inline LUMARO_TARGET_V3 void FourLines(const uint16_t* r, size_t count, uint16_t* lineMax, uint16_t* beamMax)
    {
        __m256i m0 = _mm256_setzero_si256(), m1 = m0, m2 = m0, m3 = m0;
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i w0 = LoadWords<swapped>(r + i), w1 = LoadWords<swapped>(r + count + i);
            const __m256i w2 = LoadWords<swapped>(r + 2 * count + i), w3 = LoadWords<swapped>(r + 3 * count + i);
            m0 = _mm256_max_epu16(m0, w0);
            m1 = _mm256_max_epu16(m1, w1);
            m2 = _mm256_max_epu16(m2, w2);
            m3 = _mm256_max_epu16(m3, w3);
            __m256i* beams = reinterpret_cast<__m256i*>(beamMax + i);
            _mm256_storeu_si256(beams,
                                _mm256_max_epu16(_mm256_loadu_si256(beams),
                                                 _mm256_max_epu16(_mm256_max_epu16(w0, w1), _mm256_max_epu16(w2, w3))));
        }
        uint16_t m[4] = {Largest(m0), Largest(m1), Largest(m2), Largest(m3)};
        ImgKernels::FourLines<swapped>(r, i, count, m, beamMax);
        std::copy(m, m + 4, lineMax);
    }
    template <bool swapped>
    static inline LUMARO_TARGET_V3 void ColMax16(uint16_t* beamMax, const uint16_t* row, size_t count)
    {
        size_t i = 0;
        for (; i + 16 <= count; i += 16) {
            __m256i* beams = reinterpret_cast<__m256i*>(beamMax + i);
            _mm256_storeu_si256(beams, _mm256_max_epu16(_mm256_loadu_si256(beams), LoadWords<swapped>(row + i)));
        }
        ImgKernels::ColMax16<swapped>(beamMax + i, row + i, count - i);
    }
    // Sixteen words' results in 16-bit lanes: 1 + the top half of d m, or 0 below the floor. AVX2 has no
    // unsigned 16-bit compare; u >= v exactly where max(u, v) == u, which finds the words at or above the
    // floor, and the sum of the partial products carried exactly where it came out below the low half it
    // was added to.
    template <bool swapped>
    static inline LUMARO_TARGET_V3 __m256i Results16(const uint16_t* words, __m256i floor, __m256i mHi, __m256i mLo)
    {
        const __m256i w = LoadWords<swapped>(words);
        const __m256i above = _mm256_cmpeq_epi16(_mm256_max_epu16(w, floor), w);
        const __m256i d = _mm256_subs_epu16(w, floor);
        const __m256i high = _mm256_mulhi_epu16(d, mHi), low = _mm256_mullo_epi16(d, mHi);
        const __m256i sum = _mm256_add_epi16(low, _mm256_mulhi_epu16(d, mLo));
        // -1 without a carry and 0 with one, so 2 more is 1 + the carry.
        const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(sum, low), sum);
        return _mm256_and_si256(above, _mm256_add_epi16(_mm256_add_epi16(high, _mm256_set1_epi16(2)), noCarry));
    }
    // Norm16to8's steps in eight 32-bit lanes to a vector, each the plain loop's own operation (its
    // estimate with a half added and truncated, put right by the remainder), so the results are the
    // same; the compiler's vectorising of that loop narrows its lanes by shuffling before it masks and
    // adds. The last words take that loop.
    template <bool swapped>
    static inline LUMARO_TARGET_V3 void Norm16to8Wide(uint8_t* out, const uint16_t* words, size_t count, int32_t lo,
                                                      int32_t span)
    {
        const __m256 scale = _mm256_set1_ps(254.0f / float(span));
        const __m256i vlo = _mm256_set1_epi32(lo), vspan = _mm256_set1_epi32(span);
        size_t i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m256i w0 = LoadWords<swapped>(words + i), w1 = LoadWords<swapped>(words + i + 16);
            const __m256i r0 = Results32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(w0)), vlo, scale, vspan);
            const __m256i r1 = Results32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(w0, 1)), vlo, scale, vspan);
            const __m256i r2 = Results32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(w1)), vlo, scale, vspan);
            const __m256i r3 = Results32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(w1, 1)), vlo, scale, vspan);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Narrow32(r0, r1, r2, r3));
        }
        ImgKernels::Norm16to8<swapped>(out + i, words + i, count - i, lo, span);
    }
    static inline LUMARO_TARGET_V3 __m256i Results32(__m256i w, __m256i lo, __m256 scale, __m256i span)
    {
        const __m256i d = _mm256_sub_epi32(w, lo);
        __m256i q =
            _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(d), scale), _mm256_set1_ps(0.5f)));
        // One less where the remainder 254 d - q span is negative.
        q = _mm256_add_epi32(
            q, _mm256_cmpgt_epi32(_mm256_mullo_epi32(q, span), _mm256_mullo_epi32(d, _mm256_set1_epi32(254))));
        // 1 + q, or 0 below the floor.
        return _mm256_and_si256(_mm256_cmpgt_epi32(d, _mm256_set1_epi32(-1)),
                                _mm256_sub_epi32(q, _mm256_set1_epi32(-1)));
    }
    // Four vectors of 32-bit lanes, each from 0 to 255, as 32 bytes in their order.
    static inline LUMARO_TARGET_V3 __m256i Narrow32(__m256i r0, __m256i r1, __m256i r2, __m256i r3)
    {
        return Narrow16(_mm256_packs_epi32(r0, r1), _mm256_packs_epi32(r2, r3));
    }
    // Two vectors of 16-bit lanes, each from 0 to 255, packed from 32-bit ones in pairs (so holding values
    // 0-3 and 8-11 in the low half and 4-7 and 12-15 in the high one), as 32 bytes in their order. Packing
    // again works within 128-bit halves, which leaves the 4-byte groups in the order 0, 4, 1, 5, 2, 6, 3, 7.
    static inline LUMARO_TARGET_V3 __m256i Narrow16(__m256i lo, __m256i hi)
    {
        return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(lo, hi), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    }
    // Norm8 on WideV4's estimate q, eight pixels to a vector, with another test of nearness to a whole
    // number, since AVX2 has no instruction for the fraction. q + 2^15 rounded to a float holds q to the
    // nearest 256th: its bits less those of 2^15 are k = round(256 q). Packed into a 16-bit lane as k - 1
    // with unsigned saturation (0 for k = 0, 65535 from k = 65536 up), a k whose fraction f in 256ths is
    // not 0 leaves its whole part n in the high byte and f - 1 in the low one. q then lies at least 2^-9
    // from every whole number, and x / m, within 2^-14 of q (which is below 256 here), strictly between
    // n and n + 1: n is its floor and the rule's result. For k = 0, x / m lies below 1 and the result is
    // the lane's 0. The lanes whose low byte is 255 are the rest: k a whole number of 256ths (where x / m
    // may be whole, as a whole one always is) or saturated. Those pixels, rare on a head's images, take
    // the rule one by one once the vector's bytes are stored. So an addition, a subtraction and half a
    // packing give both the result and the test, where the fraction and its edges would take seven steps.
    template <bool swapped>
    static inline LUMARO_TARGET_V3 void Norm8(uint8_t* out, const uint16_t* words, size_t lines, size_t count,
                                              const uint32_t* a, const uint32_t* c, uint32_t g)
    {
        if (!count)
            return;
        const double gf = g / 255.0;
        const std::vector<float> beamScale = BeamScales(c, count, g);
        const auto [least, most] = std::minmax_element(beamScale.begin(), beamScale.end());
        for (size_t l = 0; l < lines; ++l) {
            const uint16_t* row = words + l * count;
            uint8_t* o = out + l * count;
            const float lineScale = float(g) / float(a[l]);
            // On a line whose maximum lies at or below every beam's (most lines of a head's images, whose
            // beams' maxima come from the seabed) the beams' scales are the smaller, and on one whose
            // maximum lies at or above them the line's: no minimum to take.
            if (lineScale >= *most)
                Norm8Line<Scale::kBeam, swapped>(o, row, beamScale.data(), lineScale, c, a[l], gf, count);
            else if (lineScale <= *least)
                Norm8Line<Scale::kLine, swapped>(o, row, beamScale.data(), lineScale, c, a[l], gf, count);
            else
                Norm8Line<Scale::kBoth, swapped>(o, row, beamScale.data(), lineScale, c, a[l], gf, count);
        }
    }
    // Which scale a line's pixels take: the smaller of the beam's and the line's, or always the one.
    enum class Scale { kBoth, kBeam, kLine };
    template <Scale scale, bool swapped>
    static inline LUMARO_TARGET_V3 void Norm8Line(uint8_t* o, const uint16_t* row, const float* beamScale,
                                                  float lineScale, const uint32_t* c, uint32_t a, double gf,
                                                  size_t count)
    {
        const __m256 ls = _mm256_set1_ps(lineScale);
        size_t i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m256i k0 = _mm256_packus_epi32(Estimates<scale, swapped>(row + i, beamScale + i, ls),
                                                   Estimates<scale, swapped>(row + i + 8, beamScale + i + 8, ls));
            const __m256i k1 = _mm256_packus_epi32(Estimates<scale, swapped>(row + i + 16, beamScale + i + 16, ls),
                                                   Estimates<scale, swapped>(row + i + 24, beamScale + i + 24, ls));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i),
                                Narrow16(_mm256_srli_epi16(k0, 8), _mm256_srli_epi16(k1, 8)));
            // Bit 2j set where lane j's low byte is 255, bit 2j + 1 where its high byte is.
            const uint64_t full = FullBytes(k0) | FullBytes(k1) << 32;
            for (uint64_t near = full & 0x5555555555555555ull; near; near &= near - 1) {
                // Lane j of a vector holds the pixel 4 (j / 8) + 8 (j / 4 % 2) + j % 4 of its sixteen.
                const size_t b = size_t(__builtin_ctzll(near)), j = b % 32 / 2;
                const size_t k = i + 16 * (b / 32) + 4 * (j / 8) + 8 * (j / 4 % 2) + j % 4;
                Norm8Row<swapped>(o + k, row + k, c + k, a, gf, 1);
            }
        }
        Norm8Row<swapped>(o + i, row + i, c + i, a, gf, count - i);
    }
    // Eight pixels' estimates to the nearest 256th, less one, round(256 q) - 1, in 32-bit lanes.
    template <Scale scale, bool swapped>
    static inline LUMARO_TARGET_V3 __m256i Estimates(const uint16_t* row, const float* beamScale, __m256 lineScale)
    {
        __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        if (swapped)
            stored = _mm_shuffle_epi8(stored, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
        const __m256 w = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(stored));
        __m256 s = lineScale;
        if constexpr (scale == Scale::kBeam)
            s = _mm256_loadu_ps(beamScale);
        else if constexpr (scale == Scale::kBoth)
            s = _mm256_min_ps(lineScale, _mm256_loadu_ps(beamScale));
        // 0x47000000 is 2^15 as a float's bits.
        return _mm256_sub_epi32(_mm256_castps_si256(_mm256_add_ps(_mm256_mul_ps(w, s), _mm256_set1_ps(32768.0f))),
                                _mm256_set1_epi32(0x47000000 + 1));
    }
    // Bit k set where byte k of v is 255.
    static inline LUMARO_TARGET_V3 uint64_t FullBytes(__m256i v)
    {
        return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(-1))));
    }
};
#endif

// Run-length packing. The format: pixels below the threshold become runs, a 0 followed by a
// length (up to 255) or a single 1 for a lone pixel; every other byte stands for itself; the
// 2, 2 end mark closes the data.

// The first index from i on whose byte is below thr (want true) or at or above it (want false), or
// n. Sixteen bytes are compared at a time, so the packer copies and skips whole spans.
template <bool want> LUMARO_INLINE size_t FindSpanEnd(const uint8_t* p, size_t i, size_t n, uint8_t thr)
{
#if defined(__SSE2__)
    if (thr > 0) {
        const __m128i top = _mm_set1_epi8(char(thr - 1));
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // v <= thr - 1 exactly where min(v, thr - 1) == v.
            unsigned below = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
            const unsigned hit = want ? below : ~below & 0xFFFFu;
            if (hit)
                return i + unsigned(__builtin_ctz(hit));
        }
    }
#endif
    for (; i < n; ++i)
        if ((p[i] < thr) == want)
            return i;
    return n;
}

// Bit k set where p[k] is below thr (at least 2), for the 64 bytes at p: one compare into a mask
// register with AVX-512, two 32-byte compares with AVX2, four 16-byte ones in the baseline. The
// wider ones carry their target themselves and are plain inline rather than always-inline, since the
// packing body that calls them is compiled for the baseline before it is inlined into each build; they
// take and give only pointers and integers, so no vector crosses between targets.
struct BelowBase {
    static LUMARO_INLINE uint64_t Bits64(const uint8_t* p, uint8_t thr)
    {
        uint64_t bits = 0;
#if defined(__SSE2__)
        const __m128i top = _mm_set1_epi8(char(thr - 1));
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            // v <= thr - 1 exactly where min(v, thr - 1) == v.
            bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)))) << (16 * k);
        }
#else
        for (int k = 0; k < 64; ++k)
            bits |= uint64_t(p[k] < thr) << k;
#endif
        return bits;
    }
};

#if LUMARO_IMG_V3
struct BelowV3 {
    static inline LUMARO_TARGET_V3 uint64_t Bits64(const uint8_t* p, uint8_t thr)
    {
        const __m256i top = _mm256_set1_epi8(char(thr - 1));
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint32_t a = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(lo, top), lo)));
        const uint32_t b = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(hi, top), hi)));
        return uint64_t(a) | uint64_t(b) << 32;
    }
};

struct BelowV4 {
    static inline LUMARO_TARGET_V4 uint64_t Bits64(const uint8_t* p, uint8_t thr)
    {
        return _mm512_cmplt_epu8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8(char(thr)));
    }
};
#endif

// Copies a literal span of len bytes in whole 32-byte pieces (at least one), so up to 31 bytes
// beyond the span are read and written too; the next piece of output overwrites them.
LUMARO_INLINE void CopySpan(uint8_t* __restrict d, const uint8_t* __restrict s, size_t len)
{
    size_t k = 0;
    do {
        std::memcpy(d + k, s + k, 32);
        k += 32;
    } while (k < len);
}

// A threshold below 2 would make copied 0 and 1 pixels read back as runs, and output that does
// not shrink would lose its last two bytes to the end mark: both give 0, and the image is then
// stored unpacked.
template <class Below> LUMARO_INLINE unsigned Pack(const uint8_t* src, unsigned size, uint8_t* dst, uint8_t thr)
{
    if (size < 2 || thr < 2)
        return 0;
    const unsigned limit = size - 2;
    unsigned o = 0;
    unsigned run = 0;
    // A last run piece of 255 directly before a pixel of 255 would make the reader take that
    // pixel as part of the run: it is split 254 + 1 instead.
    auto flush = [&](bool before255) -> bool {
        while (run > 0) {
            if (run == 1) {
                if (o + 1 > limit)
                    return false;
                dst[o++] = 1;
                run = 0;
                break;
            }
            unsigned c = run < 255 ? run : 255;
            if (c == 255 && run == 255 && before255)
                c = 254;
            if (o + 2 > limit)
                return false;
            dst[o++] = 0;
            dst[o++] = uint8_t(c);
            run -= c;
        }
        return true;
    };

    // Blocks of 64 pixels: one compare gives the block's mask of low pixels, and its edges (where a
    // pixel differs from the one before) end the spans in turn, literal and run alternately, so a
    // span's end costs a bit scan rather than a compare and a branch that guesses its length.
    // No piece of output is longer than the pixels it stands for, so the output position never
    // passes the pixel position, and the fixed 32-byte pieces of a literal copy stay inside the
    // buffer wherever the pixels they were read from do: blocks stop 32 bytes short of the end.
    // Output only grows, so whether it outgrew the limit is asked once a block; the answer is the
    // one a check at every piece would give.
    size_t spanStart = 0;
    bool literal = true; // an empty literal span opens the image
    uint64_t lastBelow = 0;
    for (size_t b = 0; b + 64 + 32 <= size; b += 64) {
        const uint64_t below = Below::Bits64(src + b, thr);
        uint64_t edges = below ^ (below << 1 | lastBelow);
        lastBelow = below >> 63;
        // A literal span and the run after it a turn: which kind the block opens in is asked once, not at
        // every edge.
        while (edges) {
            if (literal) {
                const size_t end = b + size_t(__builtin_ctzll(edges));
                CopySpan(dst + o, src + spanStart, end - spanStart);
                o += unsigned(end - spanStart);
                spanStart = end;
                edges &= edges - 1;
                if (!edges) {
                    literal = false;
                    break;
                }
            }
            const size_t end = b + size_t(__builtin_ctzll(edges));
            const size_t len = end - spanStart;
            if (len < 255) [[likely]] {
                // A lone low pixel is a 1, a longer run 0 and its length; written alike, kept as long as needed.
                dst[o] = uint8_t(len == 1);
                dst[o + 1] = uint8_t(len);
                o += 1 + unsigned(len > 1);
            } else {
                run = unsigned(len);
                if (!flush(src[end] == 255))
                    return 0;
            }
            spanStart = end;
            edges &= edges - 1;
            literal = true;
        }
        if (o > limit)
            return 0;
    }

    // The last pixels from the open span on: alternate spans, the ones at or above the threshold
    // copied whole, the ones below counted.
    size_t i = spanStart;
    while (i < size) {
        const size_t j = FindSpanEnd<true>(src, i, size, thr);
        if (j > i) {
            if (!flush(src[i] == 255) || o + (j - i) > limit)
                return 0;
            std::memcpy(dst + o, src + i, j - i);
            o += unsigned(j - i);
        }
        if (j == size)
            break;
        i = FindSpanEnd<false>(src, j, size, thr);
        run += unsigned(i - j);
    }
    if (!flush(false))
        return 0;
    dst[o++] = 2;
    dst[o++] = 2;
    return o;
}

// Packed bytes move in 32-byte chunks, as one 32-byte vector in the x86-64-v3 build and as two
// 16-byte ones in the baseline (which would otherwise compare a 32-byte vector byte by byte).
// Values of these types stay inside the functions below, never passed or returned, so the two
// builds share no calling convention for them.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
constexpr size_t kChunk = 32;

// Copies len packed literals (at least one chunk, so up to 31 bytes beyond len are written too).
// A 1 among them is a run of one zero.
template <class Vec> LUMARO_INLINE void CopyLiterals(uint8_t* d, const uint8_t* s, size_t len)
{
    size_t k = 0;
    do {
        for (size_t h = 0; h < kChunk; h += sizeof(Vec)) {
            Vec v;
            std::memcpy(&v, s + k + h, sizeof v);
            v &= ~Vec(v == 1);
            std::memcpy(d + k + h, &v, sizeof v);
        }
        k += kChunk;
    } while (k < len);
}

// Writes len zeros (at least one chunk).
template <class Vec> LUMARO_INLINE void FillZeros(uint8_t* d, size_t len)
{
    const Vec zero = {};
    size_t k = 0;
    do {
        for (size_t h = 0; h < kChunk; h += sizeof(Vec))
            std::memcpy(d + k + h, &zero, sizeof zero);
        k += kChunk;
    } while (k < len);
}

// Bit k set where p[k] is 0, for the 64 bytes at p.
LUMARO_INLINE uint64_t ZeroBits64(const uint8_t* p)
{
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k)
        bits |= uint64_t(p[k] == 0) << k;
#endif
    return bits;
}

// Of a block's zero bytes, the ones that open a run; the others are the lengths of runs opened
// just before them. In each stretch of zeros the 1st, 3rd, 5th... open runs, counted from the
// stretch's start, which moves one byte on when the block's first byte is the length of a run
// opened at the end of the block before (lengthFirst, 0 or 1; set for the next block on return).
LUMARO_INLINE uint64_t RunOpeners(uint64_t zeros, uint64_t& lengthFirst)
{
    constexpr uint64_t kEven = 0x5555555555555555ull;
    const uint64_t z = zeros & ~lengthFirst;
    const uint64_t starts = z & ~(z << 1);
    // Adding a stretch's start bit clears the whole stretch by carrying through it.
    const uint64_t evenStretches = z & ~(z + (starts & kEven));
    const uint64_t openers = (evenStretches & kEven) | (z & ~evenStretches & ~kEven);
    lengthFirst = openers >> 63;
    return openers;
}

// Unpacking a block of 64 packed bytes at a time: the run openers of the block are found at once,
// and each run with the literals before it is written in whole chunks, so the only chain
// from one run to the next is the output position. Stops early where a run or its literals would
// come within a chunk of the image's end. Returns the packed bytes consumed; o is the output
// position reached.
template <class Vec>
LUMARO_INLINE size_t UnpackBlocks(uint8_t* __restrict dst, size_t size, const uint8_t* __restrict src, size_t n,
                                  size_t& o)
{
    // Reads reach a chunk past a block's last run opener (literal copies) and two bytes past it
    // (the length and the byte after a 255 length).
    constexpr size_t kBlock = 64, kReadAhead = kChunk;
    size_t p = 0;
    uint64_t lengthFirst = 0;
    for (size_t i = 0; i + kBlock + kReadAhead <= n; i += kBlock) {
        for (uint64_t openers = RunOpeners(ZeroBits64(src + i), lengthFirst); openers; openers &= openers - 1) {
            const size_t at = i + size_t(__builtin_ctzll(openers));
            const size_t literals = at - p;
            const size_t c = src[at + 1];
            if (o + literals + c + kChunk > size)
                return p;
            CopyLiterals<Vec>(dst + o, src + p, literals);
            o += literals;
            FillZeros<Vec>(dst + o, c);
            o += c;
            // A 255 after a run of 255 belongs to the run (both are 255 exactly when their AND is).
            p = at + 2 + size_t((c & src[at + 2]) == 255);
        }
    }
    return p;
}

// Unpacks from packed byte i and output byte o on, one literal span or run at a time, and clears
// what the data leave undescribed.
LUMARO_INLINE void UnpackSpans(uint8_t* __restrict dst, size_t size, const uint8_t* __restrict src, size_t n, size_t i,
                               size_t o)
{
    while (i < n && o < size) {
        const size_t j = FindSpanEnd<true>(src, i, n, 2);
        const size_t span = std::min(j - i, size - o);
        std::memcpy(dst + o, src + i, span);
        o += span;
        i += span;
        if (i == n || o == size)
            break;
        const uint8_t b = src[i++];
        if (b == 0 && i < n) {
            size_t c = src[i++];
            if (c == 255 && i < n && src[i] == 255)
                ++i;
            c = std::min(c, size - o);
            std::memset(dst + o, 0, c);
            o += c;
        } else {
            // A single zero, or a 0 that ends the data, which stands for itself.
            dst[o++] = 0;
        }
    }
    // Data that describe fewer pixels than the image holds (a damaged record) leave the rest black
    // rather than whatever the recycled record held before.
    if (o < size)
        std::memset(dst + o, 0, size - o);
}

// Whole blocks first, then the last ones span by span.
template <class Vec>
LUMARO_INLINE void Unpack(uint8_t* __restrict dst, unsigned size, const uint8_t* __restrict src, unsigned n)
{
    size_t o = 0;
    const size_t i = UnpackBlocks<Vec>(dst, size, src, n, o);
    UnpackSpans(dst, size, src, n, i, o);
}

// A tap at a time across the row keeps each beam's sums in the order of one beam at a time, while
// each tap's square roots run over contiguous beams.
LUMARO_INLINE void WindowSums(const double* __restrict x, const double* __restrict p, int half, size_t n,
                              double* __restrict m, double* __restrict s, double* __restrict d)
{
    std::fill(m, m + n, 0.0);
    for (int k = 0; k < 2 * half; ++k)
        for (size_t i = 0; i < n; ++i)
            m[i] = std::max(m[i], x[i + size_t(k)]);
    std::fill(s, s + n, 0.0);
    std::fill(d, d + n, 0.0);
    for (int k = 0; k < 2 * half; ++k) {
        const double pk = p[k];
        for (size_t i = 0; i < n; ++i) {
            const double mp = m[i] * pk;
            s[i] += mp;
            d[i] += std::sqrt(std::fabs(mp - x[i + size_t(k)]));
        }
    }
}

// Every beam's byte is worked out and kept only where the stage writes one, so the loop has no branch.
LUMARO_INLINE void WindowBytes(const double* __restrict m, const double* __restrict s, const double* __restrict d,
                               size_t n, double offset, uint8_t* __restrict out)
{
    for (size_t i = 0; i < n; ++i) {
        const double v = std::min(std::max(s[i] - d[i], 0.0), s[i]);
        double y = std::sqrt(m[i]) * v / s[i];
        y = y > 0.0 ? y : 0.0; // also what a zero s gives
        y = y > 1.0 ? 1.0 : y;
        const uint8_t b = uint8_t(int32_t(y * 255.0));
        out[i] = !(m[i] <= offset) && s[i] != 0.0 ? b : out[i];
    }
}

// One build: every kernel instantiated for a target (empty for the baseline) with the unpacking block
// width that target moves in one store.
#define LUMARO_IMG_BUILD(Suffix, Target, Block, Below, Wide, Name)                                                     \
    Target void Acc8##Suffix(uint8_t* t, const uint8_t* n, size_t count, double w)                                     \
    {                                                                                                                  \
        Acc8<Wide>(t, n, count, w);                                                                                    \
    }                                                                                                                  \
    Target uint16_t Max16##Suffix(const uint16_t* row, size_t count, bool swapped)                                     \
    {                                                                                                                  \
        return swapped ? Wide::template Max16<true>(row, count) : Wide::template Max16<false>(row, count);             \
    }                                                                                                                  \
    Target void Maxima16##Suffix(const uint16_t* words, size_t lines, size_t count, size_t from, uint16_t* lineMax,    \
                                 uint16_t* beamMax, bool swapped)                                                      \
    {                                                                                                                  \
        if (swapped)                                                                                                   \
            Maxima16<Wide, true>(words, lines, count, from, lineMax, beamMax);                                         \
        else                                                                                                           \
            Maxima16<Wide, false>(words, lines, count, from, lineMax, beamMax);                                        \
    }                                                                                                                  \
    Target void Norm8##Suffix(uint8_t* out, const uint16_t* words, size_t lines, size_t count, const uint32_t* a,      \
                              const uint32_t* c, uint32_t g, bool swapped)                                             \
    {                                                                                                                  \
        if (swapped)                                                                                                   \
            Wide::template Norm8<true>(out, words, lines, count, a, c, g);                                             \
        else                                                                                                           \
            Wide::template Norm8<false>(out, words, lines, count, a, c, g);                                            \
    }                                                                                                                  \
    Target void Norm16to8##Suffix(uint8_t* out, const uint16_t* words, size_t count, int32_t lo, int32_t span,         \
                                  bool swapped)                                                                        \
    {                                                                                                                  \
        if (swapped)                                                                                                   \
            Wide::template Norm16to8<true>(out, words, count, lo, span);                                               \
        else                                                                                                           \
            Wide::template Norm16to8<false>(out, words, count, lo, span);                                              \
    }                                                                                                                  \
    Target unsigned Pack##Suffix(const uint8_t* src, unsigned size, uint8_t* dst, uint8_t thr)                         \
    {                                                                                                                  \
        return Pack<Below>(src, size, dst, thr);                                                                       \
    }                                                                                                                  \
    Target void Unpack##Suffix(uint8_t* dst, unsigned size, const uint8_t* src, unsigned n)                            \
    {                                                                                                                  \
        Unpack<Block>(dst, size, src, n);                                                                              \
    }                                                                                                                  \
    Target void WindowSums##Suffix(const double* x, const double* p, int half, size_t n, double* m, double* s,         \
                                   double* d)                                                                          \
    {                                                                                                                  \
        WindowSums(x, p, half, n, m, s, d);                                                                            \
    }                                                                                                                  \
    Target void WindowBytes##Suffix(const double* m, const double* s, const double* d, size_t n, double offset,        \
                                    uint8_t* out)                                                                      \
    {                                                                                                                  \
        WindowBytes(m, s, d, n, offset, out);                                                                          \
    }                                                                                                                  \
    const Table k##Suffix = {                                                                                          \
        Name,         Acc8##Suffix,   Max16##Suffix,      Maxima16##Suffix,   Norm8##Suffix, Norm16to8##Suffix,        \
        Pack##Suffix, Unpack##Suffix, WindowSums##Suffix, WindowBytes##Suffix};

LUMARO_IMG_BUILD(Base, , Bytes16, BelowBase, WidePlain, "default")

#if LUMARO_IMG_V3
LUMARO_IMG_BUILD(V3, LUMARO_TARGET_V3, Bytes32, BelowV3, WideV3, "x86-64-v3")
// AVX-512 narrows doubles to bytes in one instruction each way, which halves the weighted sum's time.
// GCC 12 takes the conversions' pass-through operands, undefined on purpose and never read under a full
// mask, for uninitialised values once they are inlined here in an optimised build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
LUMARO_IMG_BUILD(V4, LUMARO_TARGET_V4, Bytes32, BelowV4, WideV4, "x86-64-v4")
#pragma GCC diagnostic pop

bool HasV3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
}

bool HasV4()
{
    return HasV3() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
}
#endif

} // namespace

namespace {

thread_local const Table* t_override = nullptr;

// The widest build the processor runs.
const Table& Chosen()
{
#if LUMARO_IMG_V3
    static const Table& chosen = HasV4() ? kV4 : HasV3() ? kV3 : kBase;
    return chosen;
#else
    return kBase;
#endif
}

} // namespace

const Table& Active()
{
    return t_override ? *t_override : Chosen();
}

BuildOverride::BuildOverride(const Table& build) : m_previous(t_override)
{
    t_override = &build;
}

BuildOverride::~BuildOverride()
{
    t_override = m_previous;
}

void UnpackPlain(uint8_t* dst, unsigned size, const uint8_t* src, unsigned n)
{
    UnpackSpans(dst, size, src, n, 0, 0);
}

int Builds(const Table* out[], int max)
{
    int n = 0;
    if (n < max)
        out[n++] = &Chosen();
#if LUMARO_IMG_V3
    // The others this processor runs, widest first.
    const Table* const others[] = {HasV4() ? &kV4 : nullptr, HasV3() ? &kV3 : nullptr, &kBase};
    for (const Table* t : others)
        if (t && t != &Chosen() && n < max)
            out[n++] = t;
#endif
    return n;
}

} // namespace ImgKernels
