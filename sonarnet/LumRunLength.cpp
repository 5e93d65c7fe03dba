// Run-length expansion of 8-bit ping lines: the codes of a whole line found 64 bytes at a time, then every span copied or filled whole.
#include "sonarnet/LumImageAssembly.h"

#include "platform/sys/CpuClones.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A coded line is plain samples broken by codes: 0 and a count byte (that many zeros), or 1 (one
// zero). Decoding it a byte at a time costs a mispredicted branch per code, since where a code
// lies is random. Instead the codes of the line are found with vector compares first, the count
// bytes told from codes by the parity of the zero sequences before them, and the positions kept
// in one list. Decoding then walks that list with the same few stores per code, whatever the
// data: the 32 bytes from the end of the previous code, then 16 zeros, each store overwriting the
// previous one's excess. Only a span longer than 32 or a run longer than 16 takes a branch.

namespace {

// One coded byte a step: the decoding for input longer than any datagram and for builds without
// SSE2.
[[maybe_unused]] int ExpandStepwise(const uint8_t* in, int n, uint8_t* out, int beams)
{
    int i = 0, k = 0;
    while (k < beams && i < n) {
        const uint8_t v = in[i];
        if (v > 1) {
            out[k++] = v;
            ++i;
        } else if (v == 1) {
            out[k++] = 0;
            ++i;
        } else {
            if (i + 1 >= n)
                break;
            const int run = std::min<int>(in[i + 1], beams - k);
            std::memset(out + k, 0, size_t(run));
            k += run;
            i += 2;
        }
    }
    return k;
}

#if defined(__SSE2__)

// Longest input the list-driven decoding takes: a whole datagram.
constexpr int kMaxCoded = 2048;
// Plain bytes one span copy moves without a branch; a longer span is one exact copy.
constexpr int kSpanCopy = 32;
// Entries written per 64 input bytes before a branch asks whether more are set.
constexpr int kFlatEntries = 8;

struct ChunkMasks {
    uint64_t zero;  // bytes equal to 0
    uint64_t coded; // bytes equal to 0 or 1
};

[[gnu::always_inline]] inline ChunkMasks Scan64(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    ChunkMasks m{0, 0};
    for (int j = 0; j < 4; ++j) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
        const uint32_t z = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)));
        const uint32_t c = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, one), x)));
        m.zero |= uint64_t(z) << (16 * j);
        m.coded |= uint64_t(c) << (16 * j);
    }
    return m;
}

// The count bytes among 64: each byte that follows a zero code. In a sequence of zeros the first
// is a code, the second its count, the third a code again, so the parity of each zero's place in
// its sequence decides; the subtraction carries that parity along every sequence at once.
// carry is 1 when the first byte is the count of a zero that ended the previous 64, and is left
// so for the next.
uint64_t CountBytes(uint64_t zero, uint64_t& carry)
{
    constexpr uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;
    const uint64_t potential = zero & ~carry;
    const uint64_t codesAndCounted = (((potential << 1) | kOddBits) - potential) ^ kOddBits;
    const uint64_t counts = codesAndCounted ^ (zero | carry);
    carry = (codesAndCounted & zero) >> 63;
    return counts;
}

// Baseline x86-64 has no population count instruction, and a library call per 64 bytes costs
// more than these few operations.
inline int PopCount(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((v * 0x0101010101010101ull) >> 56);
}

[[gnu::noinline]] void CopyLong(uint8_t* to, const uint8_t* from, ptrdiff_t n)
{
    std::memcpy(to, from, size_t(n));
}
[[gnu::noinline]] void FillLong(uint8_t* to, ptrdiff_t n)
{
    std::memset(to, 0, size_t(n));
}

inline void Store16(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load16(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The positions of the codes among the n bytes of in, in order, and whether the last byte is a
// zero code without its count. entries holds n + kFlatEntries.
[[gnu::always_inline]] inline int FindCodes(const uint8_t* in, int n, uint16_t* entries, bool& truncated)
{
    int count = 0;
    uint64_t carry = 0;
    truncated = false;
    for (int c = 0; c < n; c += 64) {
        const int left = n - c;
        ChunkMasks m;
        uint64_t valid = ~0ull;
        if (left >= 64) {
            m = Scan64(in + c);
        } else if (n >= 64) {
            // The last 64 bytes of the input, shifted down to the ones not yet seen.
            m = Scan64(in + n - 64);
            m.zero >>= 64 - left;
            m.coded >>= 64 - left;
            valid = (1ull << left) - 1;
        } else {
            alignas(16) uint8_t pad[64] = {};
            std::memcpy(pad, in + c, size_t(left));
            m = Scan64(pad);
            valid = (1ull << left) - 1;
        }
        const uint64_t counts = CountBytes(m.zero & valid, carry);
        if (left < 64)
            truncated = (counts >> left) & 1;
        else if (left == 64)
            truncated = carry != 0;
        uint64_t bits = m.coded & valid & ~counts;
        const int set = PopCount(bits);
        uint16_t* e = entries + count;
        for (int j = 0; j < kFlatEntries; ++j) {
            e[j] = uint16_t(c + __builtin_ctzll(bits | (1ull << 63)));
            bits &= bits - 1;
        }
        for (int j = kFlatEntries; j < set; ++j) {
            e[j] = uint16_t(c + __builtin_ctzll(bits));
            bits &= bits - 1;
        }
        count += set;
    }
    return count;
}

#endif

} // namespace

// Built twice: with AVX2 and the bit instructions of x86-64-v3 finding the codes takes fewer steps.
LUMARO_CPU_CLONES int CLumImageAssembly::ExpandRunLength(const uint8_t* in, int n, uint8_t* out, int beams)
{
    static_assert(kRunSlack >= 16, "a short run is stored as one whole 16-byte write");
    if (beams <= 0 || n <= 0)
        return 0;
#if defined(__SSE2__)
    if (n > kMaxCoded)
        return ExpandStepwise(in, n, out, beams);

    uint16_t entries[kMaxCoded + kFlatEntries];
    bool truncated = false;
    const int codes = FindCodes(in, n, entries, truncated);

    // Each code: the plain span before it, then its zeros. A short span is one 32-byte copy and
    // a short run one 16-byte store, each running past its end into bytes the next span or run
    // overwrites; only a long span, a long run or the end of the input or output is exact.
    const __m128i zeros = _mm_setzero_si128();
    int shift = 0; // output position less input position, between codes
    int from = 0;  // input position of the span before the next code
    int j = 0;
    // Away from both ends every store fits and every read is inside the input, so a code costs
    // a handful of operations and one predictable branch; the last codes of a line take the
    // careful loop below, which starts where this one stopped. The rare long span or run is a
    // call, so that the copy it inlines does not push the loop's state out of registers.
    {
        ptrdiff_t src = 0; // from and from + shift, kept wide so no step widens them
        ptrdiff_t dst = 0;
        // A code this far from the end of the input leaves room for its count and for a whole
        // span copy before it; the entry after the last code lies beyond, which ends the loop.
        const ptrdiff_t lastCode = ptrdiff_t(n) - kSpanCopy - 2;
        const ptrdiff_t dstEnd = ptrdiff_t(beams) - kSpanCopy;
        entries[codes] = uint16_t(n);
        for (;; ++j) {
            const ptrdiff_t q = entries[j];
            if (q > lastCode || dst > dstEnd)
                break;
            const ptrdiff_t span = q - src;
            Store16(out + dst, Load16(in + src));
            Store16(out + dst + 16, Load16(in + src + 16));
            if (span > kSpanCopy) [[unlikely]] {
                if (dst + span > beams)
                    break;
                CopyLong(out + dst, in + src, span);
            }
            // A code is 0 or 1: a 1 runs 1 and is 1 wide, a 0 runs its count and is 2 wide.
            const int one = in[q];
            const int run = (in[q + 1] & (one - 1)) | one;
            const ptrdiff_t at = dst + span;
            Store16(out + at, zeros);
            if (run > 16) [[unlikely]]
                FillLong(out + at, std::min<ptrdiff_t>(run, beams - at));
            dst = at + run;
            src = q + 2 - one;
        }
        from = int(src);
        shift = int(dst - src);
    }
    for (; j < codes; ++j) {
        const int q = entries[j];
        const int span = q - from;
        const int to = from + shift;
        if (span <= kSpanCopy && from + kSpanCopy <= n && to + kSpanCopy <= beams + kRunSlack) {
            Store16(out + to, Load16(in + from));
            Store16(out + to + 16, Load16(in + from + 16));
        } else if (to < beams) {
            std::memcpy(out + to, in + from, size_t(std::min(span, beams - to)));
        }
        const int at = q + shift;
        if (at >= beams)
            return beams;
        // Arithmetic, not a choice: a branch on the kind of code would mispredict as often as
        // the byte-wise decoding did. A 1 runs 1 and is 1 wide, a 0 runs its count and is 2
        // wide. The count is read unconditionally; a zero without one reads itself, so runs
        // nothing. shift takes the run uncut, so the only chain from code to code is one add;
        // the beam count cuts the stores and the answer instead.
        const int isRun = in[q] == 0;
        const int next = in[std::min(q + 1, n - 1)];
        const int run = (next & -isRun) | (1 - isRun);
        Store16(out + at, zeros);
        if (run > 16)
            std::memset(out + at, 0, size_t(std::min(run, beams - at)));
        shift += run - 1 - isRun;
        from = q + 1 + isRun;
    }
    const int to = from + shift;
    if (from < n && to < beams)
        std::memcpy(out + to, in + from, size_t(std::min(n - from, beams - to)));
    // A zero without its count ends the line and adds nothing; it was taken as two bytes.
    return std::min(n + shift + (truncated ? 1 : 0), beams);
#else
    return ExpandStepwise(in, n, out, beams);
#endif
}
