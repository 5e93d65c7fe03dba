// Pixel and geometry operations of the sonar image: combining, point operations, normalising, phase images, placing and look-ups.
#include "data/PingGain.h"
#include "data/TgtImg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/EUtil.h"
#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/TgtCalc.h"
#include "data/DataNum.h"
#include "data/DataReportCodes.h"
#include "data/ImgKernels.h"

using DataNum::Pix16;
using DataNum::Pix8;

namespace {

// Word i of a 16-bit image and its store; swapped: the words are held with their two bytes the other way
// round from the machine's order.
inline uint16_t Word(const uint8_t* p, size_t i, bool swapped)
{
    uint16_t w;
    // The bytes are copied rather than read through a uint16_t pointer, so p may have any
    // alignment.
    std::memcpy(&w, p + 2 * i, 2);
    return ImgKernels::Word16(w, swapped);
}

inline void PutWord(uint8_t* p, size_t i, uint16_t w, bool swapped)
{
    // Exchanging the two bytes is its own inverse, so the call that decodes a word in Word also
    // encodes it here.
    w = ImgKernels::Word16(w, swapped);
    std::memcpy(p + 2 * i, &w, 2);
}

inline bool Swapped(std::endian wordOrder)
{
    return wordOrder != std::endian::native;
}

// 8-bit pixels both images hold: the shape's count, never more than either buffer.
size_t Pixels8(const CTgtImg& a, const CTgtImg& b)
{
    // An empty shape or missing buffer on either side gives a count of 0, so the callers' loops do
    // nothing. The in-place operations pass the same image twice to get its own count.
    if (!a.m_nBrgs || !a.m_nRngs || !a.m_pData || !b.m_nBrgs || !b.m_nRngs || !b.m_pData)
        return 0;
    // Only a's shape sets the count. Pixels are paired by index, so images of different widths
    // would be combined without regard to line or beam.
    size_t n = size_t(a.m_nRngs) * a.m_nBrgs;
    return std::min({n, size_t(a.m_nDataSize), size_t(b.m_nDataSize)});
}

size_t Words16(const CTgtImg& a, const CTgtImg& b)
{
    if (!a.m_nQICols || !a.m_nRngs || !a.m_pQI || !b.m_nQICols || !b.m_nRngs || !b.m_pQI)
        return 0;
    // m_nQICols counts bytes per line, two to a word: 512 columns hold 256 words.
    size_t n = size_t(a.m_nRngs) * (a.m_nQICols / 2);
    return std::min({n, size_t(a.m_nQISize) / 2, size_t(b.m_nQISize) / 2});
}

// t = f(t, n) over the words both 16-bit images hold, each read and written in their order.
template <class F> void Combine16(CTgtImg& t, const CTgtImg& n, std::endian wordOrder, F f)
{
    // f sees and returns values in the machine's order; the swap happens only at the load and the
    // store. Each result depends on its own pair of words alone, so t can be overwritten in place.
    const size_t count = Words16(t, n);
    const bool swapped = Swapped(wordOrder);
    for (size_t i = 0; i < count; ++i)
        PutWord(t.m_pQI, i, f(Word(t.m_pQI, i, swapped), Word(n.m_pQI, i, swapped)), swapped);
}

} // namespace

// The 8-bit combiners depend only on the two pixel values, so a 256 x 256 table of the exact
// per-pixel formula (indexed new << 8 | old) replaces the arithmetic of every pixel.
namespace {

template <class F> void CombineByTable(uint8_t* t, const uint8_t* n, size_t count, F f)
{
    // Building the table costs 65536 calls of f whatever the image size, so an empty image leaves
    // before it.
    if (!count)
        return;
    std::vector<uint8_t> lut(65536);
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            lut[a << 8 | b] = f(a, b);
    // The old pixel is read for the index before it is overwritten: new 2 over old 5 reads entry 2
    // * 256 + 5 = 517.
    for (size_t i = 0; i < count; ++i)
        t[i] = lut[unsigned(n[i]) << 8 | t[i]];
}

} // namespace

// Blends the new image into this one as new * w + old * (1 - w). With w = 0.25, old 100 and new
// 200 give 50 + 75 = 125. The pixels are counted after Set, so the count fits the buffers as Set
// leaves them.
void CTgtImg::AccImg(CTgtImg& img, double w)
{
    Set(img);
    const size_t n = Pixels8(*this, img);
    if (!n)
        return;
    // While no result can leave the 32-bit range the vectorised loop converts exactly as Pix8 does.
    if (std::isfinite(w) && 255.0 * (std::fabs(w) + std::fabs(1.0 - w)) < 2147483000.0) {
        // The bound tested above is the largest magnitude the blend can reach: 255 for a weight in
        // 0..1, and 255 * (3 + 2) = 1275 for w = 3.
        ImgKernels::Active().acc8(m_pData, img.m_pData, n, w);
        return;
    }
    // Reached only with a weight that is not finite or is too large for the vectorised loop.
    for (size_t i = 0; i < n; ++i)
        m_pData[i] = Pix8(img.m_pData[i] * w + m_pData[i] * (1.0 - w));
}

// Persistence: the old pixel fades by w and the brighter of it and the new pixel stays. With w =
// 0.5 an old 100 becomes 50 under a new 30, but 80 under a new 80.
void CTgtImg::PstImg(CTgtImg& img, double w)
{
    Set(img);
    CombineByTable(m_pData, img.m_pData, Pixels8(*this, img),
                   [w](unsigned n, unsigned t) { return Pix8(std::max(t * w, double(n))); });
}

void CTgtImg::SubImg(CTgtImg& img, double w)
{
    Set(img);
    CombineByTable(m_pData, img.m_pData, Pixels8(*this, img), [w](unsigned n, unsigned t) {
        // With w = 0.5, old 100 less new 60 gives 70, while new 250 gives -25 and so 0. Negatives
        // are cut here, before Pix8 converts.
        const double v = t - n * w;
        return v < 0.0 ? uint8_t(0) : Pix8(v);
    });
}

// The 16-bit combiners do not call Set as the 8-bit ones do; if either image has no 16-bit words,
// this one stays unchanged.
void CTgtImg::AccImg16(CTgtImg& img, double w, std::endian wordOrder)
{
    Combine16(*this, img, wordOrder, [w](uint16_t t, uint16_t n) { return Pix16(n * w + t * (1.0 - w)); });
}

void CTgtImg::PstImg16(CTgtImg& img, double w, std::endian wordOrder)
{
    Combine16(*this, img, wordOrder, [w](uint16_t t, uint16_t n) { return Pix16(std::max(t * w, double(n))); });
}

void CTgtImg::SubImg16(CTgtImg& img, double w, std::endian wordOrder)
{
    Combine16(*this, img, wordOrder, [w](uint16_t t, uint16_t n) {
        const double v = t - n * w;
        return v < 0.0 ? uint16_t(0) : Pix16(v);
    });
}

// Lifts the dark pixels while 0 and 255 stay fixed: 64 goes to about 127.7.
void CTgtImg::RootImg()
{
    const size_t n = Pixels8(*this, *this);
    for (size_t i = 0; i < n; ++i)
        m_pData[i] = Pix8(std::sqrt(m_pData[i] / 255.0) * 255.0);
}

// The opposite curve to RootImg: it darkens the middle values, 128 going to about 64.25, and keeps
// 0 and 255.
void CTgtImg::SqrImg()
{
    const size_t n = Pixels8(*this, *this);
    for (size_t i = 0; i < n; ++i) {
        const double f = m_pData[i] / 255.0;
        m_pData[i] = Pix8(f * f * 255.0);
    }
}

void CTgtImg::Scale(double s)
{
    const size_t n = Pixels8(*this, *this);
    for (size_t i = 0; i < n; ++i)
        m_pData[i] = Pix8(std::min(m_pData[i] * s, 255.0));
}

// Makes the 8-bit picture from the 16-bit words, dividing each gained word by the larger of its
// line's and its beam's maximum. Maxima are held as word * gain / 255 and start at 255, so dim
// lines are not stretched. At gain 255, a line peaking at 1000 shows a word of 500 as 127.5 before
// conversion, while a line peaking at 200 keeps its 200.
void CTgtImg::Normalise8(int useBeamMax, std::endian wordOrder)
{
    if (!m_nRngs || !m_nQICols || !m_pQI)
        return;
    const uint32_t lines = m_nRngs;
    const uint32_t words = m_nQICols / 2;
    if (!words || size_t(lines) * words * 2 > m_nQISize)
        return;
    // A negative gain becomes a very large unsigned value here and so takes the wrapping path
    // below.
    const uint32_t g = uint32_t(int32_t(Ping()->bfGain));
    Alloc(lines, words);
    if (!m_pData || m_nDataSize < size_t(lines) * words)
        return;
    std::vector<uint32_t> a(lines, 255), b(lines, 255), c(words, 255);
    const uint16_t* qi = reinterpret_cast<const uint16_t*>(m_pQI);
    const bool swapped = Swapped(wordOrder);
    const ImgKernels::Table& k = ImgKernels::Active();
    // Up to this gain no product of a word and the gain wraps in 32 bits, so the largest word of a
    // line or beam gives its largest (w * g) / 255.
    const bool noWrap = g <= 65537;
    // Beam maxima leave out the first 50 lines, so an image of 50 lines or fewer has none to
    // gather and uses line maxima alone.
    const bool beamMax = useBeamMax && lines > 50;
    // The beams' largest words are gathered in the same pass as the lines' own, rather than in a second
    // pass over the image.
    std::vector<uint16_t> lineMax(noWrap ? lines : 0), colMax(noWrap && beamMax ? words : 0, 0);
    // Without beam maxima the start line is passed as lines, past the last one, because colMax is
    // then empty and must not be written.
    if (noWrap)
        k.maxima16(qi, lines, words, beamMax ? 50 : lines, lineMax.data(), colMax.data(), swapped);
    for (uint32_t l = 0; l < lines; ++l) {
        uint32_t m = a[l];
        if (noWrap) {
            // At the limiting gain the product is 65535 * 65537 = 4294967295, the largest 32-bit
            // value, so it still fits.
            m = std::max(m, (lineMax[l] * g) / 255);
        } else {
            // Once products wrap, the largest word need not give the largest product, so every
            // word's product is compared.
            for (uint32_t i = 0; i < words; ++i)
                m = std::max(m, (Word(m_pQI, size_t(l) * words + i, swapped) * g) / 255);
        }
        a[l] = b[l] = m;
    }
    if (Ping()->TdbFlag) {
        // Widening reads the unwidened maxima, so one bright line lowers its neighbours only.
        for (uint32_t l = 0; l < lines; ++l) {
            if (l >= 3)
                a[l] = std::max(a[l], b[l - 3]);
            if (l + 3 < lines)
                a[l] = std::max(a[l], b[l + 3]);
        }
    }
    if (beamMax) {
        if (noWrap) {
            for (uint32_t i = 0; i < words; ++i)
                c[i] = std::max(c[i], (colMax[i] * g) / 255);
        } else {
            for (uint32_t l = 50; l < lines; ++l)
                for (uint32_t i = 0; i < words; ++i)
                    c[i] = std::max(c[i], (Word(m_pQI, size_t(l) * words + i, swapped) * g) / 255);
        }
    }
    // Without wrapping every maximum covers its pixels and the result lies in 0..255; with it a pixel
    // may exceed its maximum and keeps the low bits of a larger value.
    if (noWrap) {
        k.norm8(m_pData, qi, lines, words, a.data(), c.data(), g, swapped);
        return;
    }
    const double gf = g / 255.0;
    for (uint32_t l = 0; l < lines; ++l) {
        uint8_t* out = m_pData + size_t(l) * words;
        for (uint32_t i = 0; i < words; ++i)
            out[i] = Pix8(Word(m_pQI, size_t(l) * words + i, swapped) * gf * 255.0 / std::max(a[l], c[i]));
    }
}

// Normalises the 16-bit words in place, in the manner of Normalise8 but with maxima that start at
// 65535, beams counted by m_nBrgs and widening by one line. At gain 2, a line peaking at 50000 has
// maximum 100000, so 25000 becomes 32767.5 before conversion; a line peaking at 30000 stays under
// 65535 and simply doubles.
void CTgtImg::Normalise16(int useBeamMax, std::endian wordOrder)
{
    if (!m_nRngs || !m_nQICols || !m_pQI)
        return;
    const uint32_t lines = m_nRngs;
    const uint32_t words = m_nBrgs;
    if (!words || size_t(lines) * words * 2 > m_nQISize)
        return;
    // A 16-bit word times a 32-bit gain stays below 2^48, so 64-bit products cannot wrap and one
    // path serves every gain.
    const uint64_t g = uint64_t(uint32_t(int32_t(Ping()->bfGain)));
    const bool swapped = Swapped(wordOrder);
    // The words are brought into the machine's order once, so the passes below read them without
    // swapping.
    std::vector<uint16_t> src(size_t(lines) * words);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = Word(m_pQI, i, swapped);
    std::vector<uint64_t> a(lines, 65535), b(lines, 65535), c(words, 65535);
    for (uint32_t l = 0; l < lines; ++l) {
        uint64_t m = a[l];
        for (uint32_t k = 0; k < words; ++k)
            m = std::max(m, src[size_t(l) * words + k] * g);
        a[l] = b[l] = m;
    }
    if (Ping()->TdbFlag) {
        for (uint32_t l = 0; l < lines; ++l) {
            if (l >= 1)
                a[l] = std::max(a[l], b[l - 1]);
            if (l + 1 < lines)
                a[l] = std::max(a[l], b[l + 1]);
        }
    }
    if (useBeamMax)
        for (uint32_t l = 50; l < lines; ++l)
            for (uint32_t k = 0; k < words; ++k)
                c[k] = std::max(c[k], src[size_t(l) * words + k] * g);
    for (uint32_t l = 0; l < lines; ++l)
        for (uint32_t k = 0; k < words; ++k) {
            // The divisor is at least 65535, so it is never zero, and at least this word's own
            // product, so the result does not exceed 65535.
            const double v = double(src[size_t(l) * words + k]) * double(g) * 65535.0 / double(std::max(a[l], c[k]));
            PutWord(m_pQI, size_t(l) * words + k, Pix16(v), swapped);
        }
}

// i counts words, not bytes; the caller must keep bytes 2 * i and 2 * i + 1 inside the store.
uint16_t CTgtImg::Word16(const uint8_t* words, size_t i, std::endian wordOrder)
{
    return Word(words, i, Swapped(wordOrder));
}

namespace {

// The words of an image's 16-bit lines, no more than its buffer holds.
size_t LineWords(const CTgtImg& img)
{
    return std::min(size_t(img.m_nRngs) * (img.m_nQICols / 2), size_t(img.m_nQISize) / 2);
}

// The span of words Norm16to8 spreads over an image's 8-bit picture: its floor (words below it become 0)
// and the image's largest word.
struct Span8 {
    // Signed, because a negative gain gives a negative floor, which lies below every word.
    int32_t lo;
    uint32_t hi;
};

Span8 Span8Of(const CTgtImg& img, bool swapped)
{
    const uint16_t* qi = reinterpret_cast<const uint16_t*>(img.m_pQI);
    // The gain itself serves as the floor, capped at 255: a gain of 300 gives a floor of 255.
    return {std::min<int32_t>(img.Ping()->bfGain, 255), ImgKernels::Active().max16(qi, LineWords(img), swapped)};
}

} // namespace

bool CTgtImg::Norm16to8(double, std::endian wordOrder)
{
    if (!m_nRngs || !m_nQISize || !m_nQICols || !m_pQI)
        return false;
    const uint32_t lines = m_nRngs;
    const uint32_t words = m_nQICols / 2;
    const size_t count = LineWords(*this);
    const uint16_t* qi = reinterpret_cast<const uint16_t*>(m_pQI);
    const ImgKernels::Table& k = ImgKernels::Active();
    const bool swapped = Swapped(wordOrder);
    const auto [lo, hi] = Span8Of(*this, swapped);
    Alloc(lines, words);
    if (!m_pData)
        return false;
    const size_t n = std::min(count, size_t(m_nDataSize));
    // Compared as signed, since a negative floor would turn into a huge unsigned number. The
    // largest word is at most 65535, so its cast loses nothing.
    if (int32_t(hi) > lo) {
        k.norm16to8(m_pData, qi, n, lo, int32_t(hi) - lo, swapped);
    } else {
        // No span: words at or above the floor (there can only be words equal to it) become 1.
        for (size_t i = 0; i < n; ++i)
            m_pData[i] = int32_t(Word(m_pQI, i, swapped)) < lo ? 0 : 1;
    }
    Oru::Status(DataStatus::kNorm16to8, 0, "MinI:%u MaxI:%u", uint32_t(lo), hi);
    return true;
}

// Draws this image less w times img as an 8-bit picture, then subtracts the words themselves. Both
// images are shaded over the span of scale, so the difference is taken in pixel steps of one
// common picture.
void CTgtImg::SubImg16to8(CTgtImg& img, double w, const CTgtImg& scale, std::endian wordOrder)
{
    const size_t count = Words16(*this, img);
    if (!count || !scale.m_nRngs || !scale.m_nQICols || !scale.m_pQI)
        return;
    const bool swapped = Swapped(wordOrder);
    const auto span = Span8Of(scale, swapped);
    const int32_t lo = span.lo;
    const int32_t hi = int32_t(span.hi);
    // A word's place in Norm16to8's picture, before its rounding.
    const double k = hi > lo ? 254.0 / double(hi - lo) : 0.0;
    // With floor 20 and largest word 1036, k is 254 / 1016 = 0.25: word 19 gives 0, 20 gives 1,
    // 420 gives 101 and 1036 gives 255.
    auto shade = [lo, k](uint16_t x) { return int32_t(x) < lo ? 0.0 : 1.0 + k * (int32_t(x) - lo); };
    Alloc(m_nRngs, m_nQICols / 2);
    // Leaving here also skips the subtraction of the words, so picture and words are either both
    // updated or both not.
    if (!m_pData)
        return;
    // A word above the scale's largest (an echo persisted from an earlier ping) makes a full pixel.
    const size_t n = std::min(count, size_t(m_nDataSize));
    for (size_t i = 0; i < n; ++i) {
        // On that same span with w = 0.5, words 420 and 220 shade to 101 and 51, giving 75.5,
        // which is stored as 75.
        const double v = shade(Word(m_pQI, i, swapped)) - w * shade(Word(img.m_pQI, i, swapped));
        m_pData[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    // This must come last: it overwrites the words that the loop above shades.
    SubImg16(img, w, wordOrder);
}

namespace {

// Brings an atan2 result into 0..2 pi. One added turn is enough, as atan2 never goes below -pi:
// -pi / 2 becomes 3 pi / 2.
double WrapPhase(double p)
{
    if (p < 0.0)
        p += ML::pi2;
    else if (p > ML::pi2)
        p -= ML::pi2;
    return p;
}

} // namespace

void CTgtImg::GenPA8()
{
    const unsigned e = Ping()->GetRx1()->Elements;
    AllocPA(m_nRngs, e);
    if (!m_pPhase || !m_pQI)
        return;
    const double g = Ping()->bfGain;
    // Each sample takes two signed bytes, and the count is held to what both the phase buffers and
    // the store allow.
    const size_t samples = std::min(size_t(m_nPASize), size_t(m_nQISize) / 2);
    for (size_t i = 0; i < samples; ++i) {
        const double a = int8_t(m_pQI[2 * i]) / 255.0;
        const double b = int8_t(m_pQI[2 * i + 1]) / 255.0;
        const double ph = WrapPhase(std::atan2(a, b));
        // The gained amplitude is capped at 1, which 255.99 turns into just under 256, so full
        // scale stays within a byte.
        const double m = std::min(1.0, g * std::sqrt(a * a + b * b));
        m_pAmp[i] = Pix8(m * 255.99);
        m_pPhase[i] = Pix8(ph * 255.99 / ML::pi);
    }
}

void CTgtImg::GenPA16()
{
    const unsigned e = Ping()->GetRx1()->Elements;
    AllocPA(m_nRngs, e);
    if (!m_pPhase || !m_pQI)
        return;
    const double g = Ping()->bfGain;
    const size_t samples = std::min(size_t(m_nPASize), size_t(m_nQISize) / 4);
    for (size_t i = 0; i < samples; ++i) {
        // Each sample is two 16-bit words, of which only bytes 1 and 3 are used; in little-endian
        // words these are the high bytes.
        const double a = int8_t(m_pQI[4 * i + 1]) / 255.0;
        const double b = int8_t(m_pQI[4 * i + 3]) / 255.0;
        const double ph = WrapPhase(std::atan2(a, b));
        const double m = std::min(1.0, g * std::sqrt(a * a + b * b));
        m_pAmp[i] = Pix8(m * 255.99);
        // A full turn spans 0..255, so a phase of pi gives 127.5 before conversion.
        m_pPhase[i] = Pix8(ph * 255.0 / ML::pi2);
    }
}

// Places the near and far end of each beam and the direction between them. Slots count from
// m_nStartBrg, and beams beyond the shortest of the three arrays are dropped.
void CTgtImg::SetupExtents(CMat& rx, CMat& tx)
{
    if (m_nearPts.empty() || m_farPts.empty() || m_beamDirs.empty())
        return;
    m_tgtRec.m_pose = rx;
    const CPing& ping = *Ping();
    const double c = m_tgtRec.m_sos;
    const double T = ping.SamplePeriod;
    const double tau = m_tgtRec.m_txAngle * ML::d2r;
    const double rN = m_nStartRng * T * 0.5 * c;
    const double rF = m_nEndRng * T * 0.5 * c;
    const size_t slots = std::min({m_nearPts.size(), m_farPts.size(), m_beamDirs.size()});
    const bool circular = ping.GetRx1()->IdBit == 64;
    for (uint32_t b = m_nStartBrg; b < m_nEndBrg; ++b) {
        const size_t i = b - m_nStartBrg;
        if (i >= slots)
            break;
        CV3 nearPt, farPt;
        if (circular) {
            // The angle follows the absolute beam number, so a partial sector keeps its place on
            // the ring: beam 64 of 256 is a quarter turn.
            const double th = ML::pi2 * b / m_nBrgs;
            // The ring's receivers sit this far out from its axis.
            auto R = [&](double r) { return std::cos(tau) * r + 0.0954844435875365; };
            nearPt = rx.LocalToGlobal(CV3(R(rN) * std::cos(th), R(rN) * std::sin(th), rN * std::sin(tau)));
            farPt = rx.LocalToGlobal(CV3(R(rF) * std::cos(th), R(rF) * std::sin(th), rF * std::sin(tau)));
        } else {
            const double brg = i < size_t(ping.NumBeams > 0 ? ping.NumBeams : 0) ? ping.m_pBrg[i] : 0.0;
            if (m_nStartRng == 0)
                nearPt = rx.Org();
            else
                TgtCalc::RT(&rx, rN, ML::pi_2 - brg, &tx, ML::pi_2 - tau, nearPt);
            TgtCalc::RT(&rx, rF, ML::pi_2 - brg, &tx, ML::pi_2 - tau, farPt);
        }
        m_nearPts[i] = nearPt;
        m_farPts[i] = farPt;
        CV3 d = farPt - nearPt;
        d.Normalise();
        m_beamDirs[i] = d;
    }
}

// Finds the line and beam nearest to a range and bearing. The outputs are written only on success,
// so callers must test the result before using them.
bool CTgtImg::GetRngBrg(double range, double brg, int& line, int& beam) const
{
    const CPing& ping = *Ping();
    const float k = float(ping.SosAtXd * 0.5 / ping.ModFreq);
    // Written as a negated comparison so that a NaN line spacing is refused along with zero and
    // negative ones.
    if (!(k > 0.0f) || !ping.m_pBrg || ping.NumBeams <= 0)
        return false;
    const int l = DataNum::TruncI(std::floor(range / k + 0.5));
    // Indices past the table never take part in the search.
    const int lo0 = int(std::min<uint32_t>(m_nStartBrg, uint32_t(ping.NumBeams)));
    const int hi0 = int(std::min<uint32_t>(m_nEndBrg, uint32_t(ping.NumBeams))) - 1;
    if (hi0 < lo0)
        return false;
    const double* t = ping.m_pBrg;
    // The bearing table may run either way; its end values tell which, and the halving below
    // relies on it being sorted.
    const bool ascending = t[hi0] >= t[lo0];
    int lo = lo0, hi = hi0;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if ((t[mid] <= brg) == ascending)
            lo = mid;
        else
            hi = mid;
    }
    int b;
    // The search leaves two neighbouring entries and the nearer wins; a tie goes to the larger
    // bearing. A bearing outside the table ends at its edge entry, so it yields the edge beam
    // rather than a failure.
    const double dl = std::fabs(t[lo] - brg), dh = std::fabs(t[hi] - brg);
    if (dl < dh)
        b = lo;
    else if (dh < dl)
        b = hi;
    else
        b = t[lo] > t[hi] ? lo : hi;
    if (l < 0 || uint32_t(l) < m_nStartRng || uint32_t(l) >= m_nEndRng)
        return false;
    if (uint32_t(b) < m_nStartBrg || uint32_t(b) >= m_nEndBrg)
        return false;
    line = l;
    beam = b;
    return true;
}

// Gives the strongest level, in dB from -84 to 12, in a square of half pixels each way around the
// point. Without a picture, outside the dB gain mode or off the image it returns 0.0, which is
// also a possible level.
double CTgtImg::GetIntensityDB(int line, int beam, int half) const
{
    if (!m_pData || Ping()->GainMode != PingGain::kDb)
        return 0.0;
    if (line < 0 || beam < 0 || uint32_t(line) < m_nStartRng || uint32_t(line) >= m_nEndRng ||
        uint32_t(beam) < m_nStartBrg || uint32_t(beam) >= m_nEndBrg)
        return 0.0;
    // The sums are made in 64 bits so that a large half cannot overflow, then cut to the image's
    // own lines and beams.
    const int64_t l0 = std::max<int64_t>(m_nStartRng, int64_t(line) - half);
    const int64_t l1 = std::min<int64_t>(int64_t(m_nEndRng) - 1, int64_t(line) + half);
    const int64_t b0 = std::max<int64_t>(m_nStartBrg, int64_t(beam) - half);
    const int64_t b1 = std::min<int64_t>(int64_t(m_nEndBrg) - 1, int64_t(beam) + half);
    double best = -84.0;
    for (int64_t l = l0; l <= l1; ++l) {
        const uint64_t first = uint64_t(l) * m_nBrgs;
        if (first >= m_nDataSize)
            continue;
        double g = 1.0;
        // Each line has a four-byte record whose first two bytes hold its gain. A missing or zero
        // gain counts as 1, which also keeps the division below from dividing by zero.
        if (m_pLX && uint64_t(l) * 4 + 2 <= m_nLXSize) {
            uint16_t w;
            std::memcpy(&w, m_pLX + l * 4, 2);
            if (w)
                g = w;
        }
        for (int64_t b = b0; b <= b1; ++b) {
            const uint64_t at = first + uint64_t(b);
            if (at >= m_nDataSize)
                break;
            const uint8_t p = m_pData[at];
            // Pixel 64 at gain 1 is 0 dB, 128 is about 6 dB, and 64 at gain 10 is -20 dB. A zero
            // pixel has no logarithm and takes the floor directly.
            const double db = p == 0 ? -84.0 : std::clamp(20.0 * std::log10(p / g / 64.0), -84.0, 12.0);
            best = std::max(best, db);
        }
    }
    return best;
}

void CTgtImg::UpdateTargetsWithRollCompensationData()
{
    int k = 0;
    // m_rollTgt1 and m_rollTgt2 are positions in this list, so they hold only while its order is
    // unchanged. Every target gets the roll value; those at neither position keep the mark they
    // had.
    for (COruPtr* n = m_tgtRec.head; n; n = n->next, ++k) {
        CTgt* t = static_cast<CTgt*>(n->data);
        t->m_value = m_roll;
        if (k == m_rollTgt1)
            t->m_mark = 1;
        else if (k == m_rollTgt2)
            t->m_mark = 2;
    }
}
