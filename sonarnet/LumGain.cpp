// GainCoefficients: the receive-gain model of second-generation heads, its codecs, curve encoding, rescale curve and pulse code.
#include "sonarnet/LumGain.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace LumBytes;

// Logarithmic scale with 1024 standing for 0 dB: an x of 20 gives 10240.
double FirmwareGainCodec::Encode(double x) const
{
    return std::pow(10.0, x / 20.0) * 1024.0;
}
double FirmwareGainCodec::Decode(double c) const
{
    // Code 0 has no logarithm, so it decodes to 0.0 instead of minus infinity. Code 1024 decodes
    // to 0.0 as well, so the two cannot be told apart after decoding.
    return c == 0.0 ? 0.0 : 20.0 * std::log10(c / 1024.0);
}

// Linear scale that starts at 1.0: x = 1.0 gives code 0 and x = 1.0 + p * q gives 4095.
double TgcGainCodec::Encode(double x) const
{
    return 4095.0 * (x - 1.0) / p / q;
}
double TgcGainCodec::Decode(double c) const
{
    return p * c * q / 4095.0 + 1.0;
}

// Logarithmic like the firmware codec, but scaled by q * 1.87314 * p over 4095. Decode must use
// the same factors, or the encoder's predictions no longer match its codes.
double VmagGainCodec::Encode(double x) const
{
    return 4095.0 * std::pow(10.0, x / 20.0) / (q * 1.87314 * p);
}
double VmagGainCodec::Decode(double c) const
{
    return c == 0.0 ? 0.0 : 20.0 * std::log10(c * q * 1.87314 * p / 4095.0);
}

namespace LumGain {

namespace {
// Integer part of a code; values no register can hold are kept finite so the checks see them.
int64_t Trunc(double x)
{
    // Casting a double that int64_t cannot hold is undefined, so the value is limited first and
    // NaN becomes 0. The cast drops the fraction towards zero: -0.9 gives 0.
    constexpr double kLimit = 1099511627776.0; // 2^40
    if (std::isnan(x))
        return 0;
    return int64_t(std::clamp(x, -kLimit, kLimit));
}

// A packed pair has six bits for its repeat count, so a run is cut into parts of at most 63: 130
// points become 63, 63 and 4. A repeat of 0 writes nothing.
void WriteSplit(std::vector<GainPair>& out, int64_t delta, int64_t repeat)
{
    while (repeat > 0) {
        const int64_t part = std::min<int64_t>(repeat, 63);
        out.push_back({int32_t(delta), uint32_t(part)});
        repeat -= part;
    }
}
// The walk both curve encoders share. A point either goes on with the current step (the decoded
// prediction holds) or ends its run and takes the next step; runs longer than a pair holds are
// split. A pass whose steps do not fit, or that meets a step no register can hold, tries again
// with twice the tolerance. The encoders differ only in when a prediction holds, which step a miss
// takes, and which steps are refused.
template <class Holds, class NextStep, class Refused>
bool EncodeSteps(const double* c, size_t n, const IGainCodec& k, std::vector<GainPair>& out, Holds holds,
                 NextStep nextStep, Refused refused)
{
    // The tolerance is in decoded units, not codes. It doubles with each failed pass, which lets
    // runs last longer and so needs fewer pairs.
    double tol = 1.0 / 32.0;
    for (int pass = 0; pass < kMaxPasses; ++pass, tol *= 2.0) {
        out.clear();
        if (n == 0) {
            out.push_back({0, 0});
            return true;
        }
        bool ok = true;
        // The first code is also the first step, as if the sum started from zero. A flat 0 dB
        // curve in EncodeTableB thus gives {1024, 1} and the closing {0, 0}.
        int64_t h = Trunc(k.Encode(c[0]));
        int64_t v = h, r = 1;
        for (size_t j = 1; j < n && ok; ++j) {
            const int64_t predicted = v + h;
            if (holds(j, predicted, tol)) {
                ++r;
            } else {
                // The new step is measured from the running sum v, not from the previous point, so
                // rounding errors do not add up along the curve.
                const int64_t d = nextStep(j, v, predicted);
                // The prediction can miss the tolerance although no better step exists; the run
                // then simply goes on.
                if (d == h) {
                    ++r;
                } else if (refused(h, r)) {
                    // The check is on the step whose run is ending, together with its length. The
                    // new step d gets its turn when its own run ends.
                    ok = false;
                } else {
                    WriteSplit(out, h, r);
                    // At most kPairs - 1 pairs may be written, which keeps one place for the
                    // closing zero pair.
                    if (out.size() > size_t(kPairs - 1))
                        ok = false;
                    h = d;
                    r = 1;
                }
            }
            // After a miss h is already the new step, so v lands on the code chosen for this
            // point.
            v += h;
        }
        if (ok) {
            out.push_back({0, 0});
            return true;
        }
    }
    // When every pass has failed, callers get a list with just the closing pair, not the remains
    // of the last attempt.
    out.assign(1, GainPair{0, 0});
    return false;
}
} // namespace

bool EncodeCurve(const double* c, int n, const IGainCodec& k, std::vector<GainPair>& out)
{
    // For codeBits = 12, top is 4095 and a step of 2047 or more, in either direction, is refused.
    const int64_t top = (int64_t(1) << k.codeBits) - 1;
    const int64_t widest = (int64_t(1) << (k.codeBits - 1)) - 1;
    const auto holds = [&](size_t j, int64_t predicted, double tol) {
        // A prediction must be close enough and also lie within the register; a close one beyond
        // top still ends the run.
        return std::fabs(c[j] - k.Decode(double(predicted))) <= tol && std::llabs(predicted) <= top;
    };
    const auto nextStep = [&](size_t j, int64_t v, int64_t predicted) {
        int64_t d = Trunc(k.Encode(c[j])) - v;
        // A rising curve never steps down, and a step never runs past the register.
        if (d < 0 && c[j] > c[j - 1])
            d = 0;
        // Once the prediction reaches the top, the step is what remains up to it: with top 4095
        // and v at 4000 it is 95.
        if (std::llabs(predicted) >= top)
            d = top - v;
        return d;
    };
    const auto refused = [&](int64_t step, int64_t) { return std::llabs(step) >= widest; };
    // A null pointer or a count of zero or less is treated as an empty curve, which succeeds with
    // the closing pair alone.
    return EncodeSteps(c, c && n > 0 ? size_t(n) : 0, k, out, holds, nextStep, refused);
}

// Each pair becomes one 32-bit word with the repeat in the low 6 bits and the delta in the 26
// above: {1024, 1} gives 65537. A negative delta wraps to two's complement, so {-1, 1} gives
// 0xFFFFFFC1. Pairs beyond kPairs are dropped and unused words stay zero. out must hold
// kPackedSize bytes.
void Pack(const std::vector<GainPair>& pairs, uint8_t* out)
{
    std::memset(out, 0, kPackedSize);
    const size_t n = std::min(pairs.size(), size_t(kPairs));
    for (size_t i = 0; i < n; ++i)
        Put32(out, int(i * 4), uint32_t(pairs[i].delta) * 64u + (pairs[i].repeat & 0x3Fu));
}

void RescaleCurve(int percent, uint8_t* curve, uint8_t* slope)
{
    // Zero needs its own branch: c would be 1 and the formula below would divide zero by zero. The
    // result is the identity curve.
    if (percent == 0) {
        for (int i = 0; i < 256; ++i)
            curve[i] = uint8_t(i);
    } else {
        const double p = percent;
        const double c = std::pow(10.0, -p / 10.0);
        for (int i = 0; i < 256; ++i) {
            // The curve rises from 0 at i = 0 to 255 at i = 255, where the power equals c. Adding
            // 0.5 before floor rounds to nearest: percent 10 gives 194 at i = 128.
            const double v = std::floor((1.0 - std::pow(10.0, i * (-p / 2550.0))) * 255.0 / (1.0 - c) + 0.5);
            curve[i] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
    // Each slope is the difference to the next entry; the last entry has no next one and gets 0.
    // Both arrays need 256 bytes.
    for (int i = 0; i < 255; ++i)
        slope[i] = uint8_t(curve[i + 1] - curve[i]);
    slope[255] = 0;
}

// The whole record is cleared first, so fields not set here go out as zero. rec must hold
// kRescaleSize bytes.
void BuildRescaleRecord(int percent, uint8_t* rec)
{
    std::memset(rec, 0, kRescaleSize);
    rec[LumRec::kType] = kRescaleType;
    rec[LumRec::kOutOne] = 1;
    rec[LumRec::Transfer::kSelector] = uint8_t(percent);
    RescaleCurve(percent, rec + LumRec::Transfer::kData, rec + LumRec::Transfer::kRescaleSlopes);
}

// From length 16 up the top boost is b2; below that it slides towards b3 and reaches it at length
// 4. With b1 = 10, b2 = 20, b3 = 32, length 10 and 50 percent, top is 26 and boost is 18. Either
// output pointer may be null. ComputeCurves uses the same slide unrounded, so change both
// together.
void PreviewBoost(double b1, double b2, double b3, int txLength, int percent, short* boost, short* top)
{
    double g = b2;
    if (txLength < 16)
        g = b2 + (b3 - b2) * (16 - txLength) / 12.0;
    if (boost)
        *boost = short(std::lround(b1 + (g - b1) * percent / 100.0));
    if (top)
        *top = short(std::lround(g));
}

// One line covers half the distance sound travels in a line period, because the echo goes out and
// back. At 30 m, sos10 = 15000 and a line rate of 75000, a line is 0.01 m, so 3000 lines are
// needed; with 4000 quality lines the length is 12. Results stay within 4 to 16, and unusable
// input gives 16.
int PreviewTxLength(double rangeM, double sos10, double lineRate, int qualityLines)
{
    if (sos10 <= 0.0 || lineRate <= 0.0 || qualityLines <= 0)
        return 16;
    const long lines = std::lround(rangeM / (sos10 / 10.0 * 0.5 / lineRate));
    if (lines >= qualityLines)
        return 16;
    return std::max(4, int(lines * 16 / qualityLines));
}

uint8_t PulseCode(int s, int band, double gateStartM, double gateEndM)
{
    if (s > 0) {
        // One row per band: the end and start limits for code 29, then those for code 11. Passing
        // either limit of a pair is enough. In band 0 with the start at 2 m, an end of 50 gives
        // 29, 40 gives 11 and 30 gives 7.
        static const double kLimits[4][4] = {
            {48.5, 5.5, 38.0, 4.0}, {60.5, 7.0, 47.5, 5.0}, {74.5, 10.0, 59.5, 7.0}, {90.0, 13.0, 73.0, 10.0}};
        const double* l = kLimits[std::clamp(band, 0, 3)];
        if (gateEndM > l[0] || gateStartM > l[1])
            return 29;
        if (gateEndM > l[2] || gateStartM > l[3])
            return 11;
        return 7;
    }
    // Without a positive s only -6 and -12 have codes of their own; any other value, 0 included,
    // gets 29.
    switch (s) {
    case -6: return 11;
    case -12: return 7;
    default: return 29;
    }
}

// The edges equal the first column of the table in PulseCode for its first three bands, so keep
// them in step. A value on an edge belongs to the higher band: 48.5 gives 1.
int RangeBand(double x)
{
    return x < 48.5 ? 0 : x < 60.5 ? 1 : x < 74.5 ? 2 : 3;
}

// Works like EncodeSteps, but on raw codes and with steps rounded down to multiples of w. A failed
// pass retries with w ten times larger. The codes 1024, 1024, 1024, 1030 give {1024, 1}, {0, 2},
// {0, 0}.
bool EncodeTableA(const std::vector<double>& a, std::vector<GainPair>& out)
{
    const size_t n = a.size();
    int64_t w = 1;
    // Steps of 10^6 and more leave nothing to encode; the passes end well before.
    for (int pass = 0; pass < 7; ++pass, w *= 10) {
        out.clear();
        if (n < 2) {
            out.push_back({0, 0});
            return true;
        }
        // g is the length of the open run, j its step and i the running sum, which starts at 1024.
        int64_t g = 1, j = (1024 / w) * w, i = 1024;
        bool stepped = false, fail = false, failAtEnd = false;
        for (size_t p = 0; p + 1 < n && !fail; ++p) {
            // The step is chosen in one of three ways: if the sum lags the curve by more than 10
            // it catches up with the current point; right after a step change it aims at the next
            // point; otherwise it follows the local slope.
            const double x = a[p], y = a[p + 1];
            int64_t m;
            if (x - double(i) > 10.0)
                m = int64_t(std::floor((x - double(i)) / double(w))) * w;
            else if (stepped)
                m = int64_t(std::floor((y - double(i)) / double(w))) * w;
            else
                m = int64_t(std::floor((y - x) / double(w))) * w;
            i += m;
            if (m == j) {
                ++g;
                stepped = false;
                continue;
            }
            stepped = true;
            // The unsigned cast makes a negative step huge, so this one test refuses both falling
            // steps and those too wide for the 12 bits PackBlock keeps.
            if (uint64_t(j) >= 4096) {
                fail = true;
            } else if (g < 64) {
                out.push_back({int32_t(j), uint32_t(g)});
                // A full list fails the pass because the closing pair would have no room.
                fail = out.size() >= size_t(kPairs);
            } else {
                WriteSplit(out, j, g);
                failAtEnd = failAtEnd || out.size() >= size_t(kPairs);
            }
            j = m;
            g = 1;
        }
        if (!fail && !failAtEnd) {
            out.push_back({0, 0});
            return true;
        }
    }
    out.assign(1, GainPair{0, 0});
    return false;
}

// Steps are held at zero or above, so a falling residual gives a flat run. A step must stay below
// 2^26, the width PackBlock keeps, and one of 2^25 or more is refused when its run reaches 64
// points.
bool EncodeTableB(const std::vector<double>& c, std::vector<GainPair>& out)
{
    const FirmwareGainCodec k;
    constexpr int64_t kTop = int64_t(1) << 26, kHalf = int64_t(1) << 25;
    const auto holds = [&](size_t j, int64_t predicted, double tol) {
        return std::fabs(c[j] - k.Decode(double(predicted))) <= tol;
    };
    const auto nextStep = [&](size_t j, int64_t v, int64_t) { return std::max<int64_t>(0, Trunc(k.Encode(c[j])) - v); };
    const auto refused = [](int64_t step, int64_t run) {
        return step >= kTop || step < 0 || (step >= kHalf && run >= 64);
    };
    return EncodeSteps(c.data(), c.size(), k, out, holds, nextStep, refused);
}

// Writes 256 pairs, 1024 bytes, starting at pair block * 256. Places past the end of the list
// become zero words, so the last block needs no padding by the caller. The mask stops a delta from
// running past its field: 12 bits for table A, 26 for table B.
void PackBlock(const std::vector<GainPair>& pairs, int block, bool tableA, uint8_t* out)
{
    const uint32_t mask = tableA ? 0xFFFu : 0x3FFFFFFu;
    for (int i = 0; i < 256; ++i) {
        const size_t idx = size_t(block) * 256 + size_t(i);
        const GainPair p = idx < pairs.size() ? pairs[idx] : GainPair{};
        Put32(out, i * 4, (uint32_t(p.delta) & mask) * 64u + (p.repeat & 0x3Fu));
    }
}

} // namespace LumGain

// The tables and tablesComputed are left out, so a set already computed matches a new one with the
// same inputs.
bool CLumaroGainVars::SameInputs(const CLumaroGainVars& o) const
{
    return absorption == o.absorption && spread == o.spread && endRange == o.endRange && gainWord == o.gainWord &&
           txLength == o.txLength && filterBank == o.filterBank && rangeCompression == o.rangeCompression &&
           sosU16 == o.sosU16 && pulseCode == o.pulseCode;
}

bool CLumaroGainVars::ComputeTables()
{
    if (tablesComputed)
        return true;
    tablesComputed = true;
    // With no absorption, spreading or transmit length the gain is constant: table A holds the low
    // 12 bits of gainWord and table B holds 1024, which is 0 dB in its codec.
    if (absorption == 0 && spread == 0 && txLength == 0) {
        tableA = {GainPair{int32_t(gainWord & 0xFFF), 1}, GainPair{0, 0}};
        tableB = {GainPair{1024, 1}, GainPair{0, 0}};
        return true;
    }
    // Range covered by one table entry, halved for the way out and back. The negated comparison
    // below also catches NaN, and isfinite catches a zero line rate.
    const double m = sos * 0.5 / lineRate;
    if (!(m > 0.0) || !std::isfinite(m)) {
        tableA.assign(1, GainPair{0, 0});
        tableB.assign(1, GainPair{0, 0});
        return false;
    }
    static const double kBand[4] = {-9.1611, -3.7595, 1.6842, 7.4563};
    const double k = kBand[(gainWord >> 14) & 3];
    // Of the codes PulseCode returns, 7 and 11 select 215.97486 and 29 selects 222.0, where the
    // term 222.0 - u disappears from the residual.
    const double u = pulseCode <= 4 ? 205.4084 : pulseCode <= 6 ? 210.0959 : pulseCode <= 11 ? 215.97486 : 222.0;
    // A speed of sound far below any water's (km/s given as m/s, say) would ask for millions of
    // entries; such a configuration loads nothing instead.
    if (120.0 / m > double(LumGain::kMaxCurveEntries)) {
        tableA.assign(1, GainPair{0, 0});
        tableB.assign(1, GainPair{0, 0});
        return false;
    }
    // Entries before first lie nearer than 1 m, where the logarithm would be negative, and take
    // constant values. n reaches out to 120 m: m = 0.5 gives 2 and 240.
    const size_t first = size_t(std::ceil(1.0 / m));
    const size_t n = size_t(std::ceil(120.0 / m));
    std::vector<double> codes(n), residual(n);
    for (size_t j = 0; j < n; ++j) {
        if (j < first) {
            codes[j] = 1024.0;
            residual[j] = 222.0 - u - (k + 1024.0 * 0.0178);
            continue;
        }
        const double r = double(j) * m, l = std::log10(r);
        // Two-way loss: spreading by the logarithm of the range plus absorption, which is scaled
        // per 1000 m, both doubled.
        const double c = (l * spread + absorption * r / 1000.0) * 2.0;
        const double w = 20.0 * std::log10(1.25) - (u - (l * spread + r * 70.0 / 1000.0) * 2.0) + 198.885;
        // Table A works in steps of 0.0178 above k, limited to 1024 through 3500. With k = 1.6842
        // and a smaller value of 40 the code is about 2152.6. What it does not supply goes into
        // the residual for table B.
        const double d = std::clamp((std::min(c, w) - k) / 0.0178, 1024.0, 3500.0);
        codes[j] = d;
        residual[j] = c - (k + d * 0.0178) + 222.0 - u;
    }
    // Both results are taken before they are combined, so table B is encoded even when table A
    // fails.
    const bool okA = LumGain::EncodeTableA(codes, tableA);
    const bool okB = LumGain::EncodeTableB(residual, tableB);
    return okA && okB;
}

GainCoefficients::GainCoefficients()
{
    m_sourceLevel = 20.0 * std::log10(224.0) + 153.4;
    for (auto& p : m_pairs)
        p.assign(1, GainPair{0, 0});
    std::memset(m_packed, 0, sizeof m_packed);
}

bool GainCoefficients::EncodeAll(const std::vector<double>* curves)
{
    const IGainCodec* codecs[kCurves] = {&m_codec0, &m_codec1, &m_codec2};
    bool ok = true;
    for (int i = 0; i < kCurves; ++i) {
        // EncodeCurve stands before ok, so a failed curve does not stop the later ones from being
        // encoded and packed. The failed one is packed as zeros.
        ok = LumGain::EncodeCurve(curves[i].data(), int(curves[i].size()), *codecs[i], m_pairs[i]) && ok;
        LumGain::Pack(m_pairs[i], m_packed[i]);
    }
    return ok;
}

bool GainCoefficients::ComputeCurves(double f)
{
    CMutexLock l(m_mutex);
    // Distance between curve points: m_sos10 = 15000 with f = 75000 gives 0.08. A step that is
    // zero, negative or not finite, or one that needs too many points, returns before any member
    // is changed.
    const double a = (m_sos10 / 10.0) / f * 32.0 * 0.25 * 0.5;
    if (!(a > 0.0) || !std::isfinite(a) || !(m_maxRange / a <= double(LumGain::kMaxCurveEntries)))
        return false;
    const int first = int(std::ceil(m_minRange / a));
    const int n = std::max(1, int(std::ceil(m_maxRange / a)));

    const double top = 20.0 * std::log10(m_levelA * m_levelScale) + m_levelBase;
    const double bottom = 20.0 * std::log10(m_levelB * m_levelScale) + m_levelBase;
    // std::clamp needs its bounds in order, so m_levelB must not be above m_levelA.
    m_sourceLevel = std::clamp(top - m_attenuation, bottom, top);

    double g = m_boost2;
    if (m_txLength < 16)
        g += (m_boost3 - g) * (16 - m_txLength) / 12.0;
    const double m = m_boost1 + (g - m_boost1) * m_percent / 100.0;

    std::vector<double> curves[kCurves];
    for (auto& c : curves)
        c.assign(size_t(n), 0.0);
    m_firstGainRange = 0.0;
    bool firstSeen = false;
    // When the minimum range lies beyond the maximum, the last point is still computed, so the
    // fill below has a value to copy.
    const int from = std::min(first, n - 1);
    for (int j = from; j < n; ++j) {
        // Point 0 uses the range of point 1, since the logarithm of zero is not finite.
        const double r = a * std::max(j, 1);
        const double lg = std::log10(r);
        const double v = std::min((lg * m_spreading + m_absorption * r / 1000.0) * 2.0 + m_margin -
                                      (m_sourceLevel + m_levelOffset) + m,
                                  m_clamp);
        const double e = 20.0 * std::log10(1.25) - (m_sourceLevel - (lg * m_spreading + r * 90.0 / 1000.0) * 2.0) -
                         m_levelOffset + m_margin;
        const double w = std::min(m + e, v);
        // The gain is shared out in order: after a fixed 17.3, s1 takes up to 47.7, s2 up to
        // 15.299, and dg gets what is left of v. For v = w = 85 they are 47.7, 15.299 and 4.701.
        // dg also picks up the difference when w is held below v.
        const double s1 = std::clamp(w - 17.3, 1.0, 47.7);
        const double s2 = std::clamp(w - 17.3 - s1, -4.6, 15.299);
        const double dg = std::max(v - (s1 + 17.3 + s2), -40.0);
        if (!firstSeen && dg > 1.0) {
            firstSeen = true;
            m_firstGainRange = r;
        }
        curves[0][size_t(j)] = dg;
        curves[1][size_t(j)] = s1;
        curves[2][size_t(j)] = s2;
    }
    // Points before the first computed one repeat its value; left at zero they would make the
    // encoder spend pairs on a jump.
    for (auto& c : curves)
        std::fill(c.begin(), c.begin() + from, c[size_t(from)]);
    m_fixedGain = false;
    return EncodeAll(curves);
}

// Takes no lock itself, so the caller must hold m_mutex.
void GainCoefficients::SetSinglePairs(int32_t d0, int32_t d1, int32_t d2)
{
    const int32_t d[kCurves] = {d0, d1, d2};
    for (int i = 0; i < kCurves; ++i) {
        m_pairs[i] = {GainPair{d[i], 1}, GainPair{0, 0}};
        LumGain::Pack(m_pairs[i], m_packed[i]);
    }
}

void GainCoefficients::SetFixedGain(double db)
{
    CMutexLock l(m_mutex);
    // The same split as in ComputeCurves without the 17.3 offset: 50 gives 47.7 and 2.3, while 0
    // gives 1.0 and -1.0.
    const double s1 = std::clamp(db, 1.0, 47.7);
    const double s2 = std::clamp(db - s1, -4.6, 15.299);
    SetSinglePairs(1024, int32_t(std::lround(m_codec1.Encode(s1))), int32_t(m_codec2.Encode(s2)));
    m_fixedGain = true;
    m_changed = true;
}

void GainCoefficients::SetAttenuation(double db)
{
    CMutexLock l(m_mutex);
    if (db != m_attenuation) {
        m_attenuation = db;
        m_changed = true;
    }
}

// The pointer leads to the member array itself, so its bytes change with the next encoding.
// CopyPacked gives a copy made under the lock. An index out of range gives null here and leaves
// the buffer untouched there.
const uint8_t* GainCoefficients::PackedCurve(int index) const
{
    return index >= 0 && index < kCurves ? m_packed[index] : nullptr;
}

void GainCoefficients::CopyPacked(int index, uint8_t* out) const
{
    CMutexLock l(m_mutex);
    if (index >= 0 && index < kCurves)
        std::memcpy(out, m_packed[index], LumGain::kPackedSize);
}

std::vector<GainPair> GainCoefficients::Pairs(int index) const
{
    CMutexLock l(m_mutex);
    return index >= 0 && index < kCurves ? m_pairs[index] : std::vector<GainPair>{};
}

void GainCoefficients::TakePingConfig(const uint8_t* rec)
{
    // The transmitter word holds the attenuation and the override above its low byte, the length.
    namespace PC = LumRec::PingCfg;
    const uint16_t sos = U16(rec, PC::kSpeedOfSound), end = U16(rec, PC::kEndRange),
                   tx = U16(rec, PC::kTxWord) & PC::kTxLengthBits;
    CMutexLock l(m_mutex);
    // A record without a speed of sound or end range is ignored whole, and the previous values
    // stay.
    if (sos == 0 || end == 0)
        return;
    if (sos != m_sos10 || end != m_endRange || tx != m_txLength) {
        m_sos10 = sos;
        m_endRange = end;
        m_txLength = tx;
        m_changed = true;
    }
}

// Turns a pending change into one transfer request: the flag is cleared as the state moves on, so
// a second call returns false until something changes again.
bool GainCoefficients::StartTransferIfChanged()
{
    CMutexLock l(m_mutex);
    // While curves are on their way the change waits: the end of that transfer would overwrite a
    // new request, and the change would be lost. It starts with the first configuration after.
    if (!m_changed || m_state == LumRec::kTransferSending)
        return false;
    m_changed = false;
    m_state = LumRec::kTransferToSend;
    return true;
}

void GainCoefficients::ToggleA(uint8_t value)
{
    CMutexLock l(m_mutex);
    // The first value is just remembered, as there is nothing to compare it with. After that a
    // different value returns loaded curves to idle; other states are left alone.
    if (!m_toggleSeen) {
        m_toggleSeen = true;
        m_toggle = value;
        return;
    }
    if (value != m_toggle) {
        m_toggle = value;
        if (m_state == LumRec::kTransferLoaded)
            m_state = LumRec::kTransferIdle;
    }
}

void GainCoefficients::MarkChanged()
{
    CMutexLock l(m_mutex);
    m_changed = true;
}

void GainCoefficients::SetPercentGain(double percent)
{
    CMutexLock l(m_mutex);
    if (percent != m_percent) {
        m_percent = percent;
        m_changed = true;
    }
}

void GainCoefficients::SetGainBoostParams(uint16_t b1, uint16_t b2, uint16_t b3)
{
    CMutexLock l(m_mutex);
    if (b1 != m_boost1 || b2 != m_boost2 || b3 != m_boost3) {
        m_boost1 = b1;
        m_boost2 = b2;
        m_boost3 = b3;
        m_changed = true;
    }
}

void GainCoefficients::PreviewGainBoost(double b1, double b2, double b3, int txLength, int percent, short* boost,
                                        short* top)
{
    LumGain::PreviewBoost(b1, b2, b3, txLength, percent, boost, top);
}

void GainCoefficients::SetClamp(double clamp)
{
    CMutexLock l(m_mutex);
    if (clamp != m_clamp) {
        m_clamp = clamp;
        m_changed = true;
    }
}

void GainCoefficients::SetState(int state)
{
    CMutexLock l(m_mutex);
    // Loaded is kept against any state passed in here. ToggleA and StartTransferIfChanged write
    // the member directly and can leave it.
    if (m_state != LumRec::kTransferLoaded)
        m_state = state;
}

int GainCoefficients::GetState() const
{
    CMutexLock l(m_mutex);
    return m_state;
}

namespace {
// Limits before the cast, which is undefined outside the range, and then drops the fraction: 70000
// gives 65535, -3 gives 0 and 12.9 gives 12.
uint16_t ToU16(double v)
{
    return uint16_t(std::clamp(v, 0.0, 65535.0));
}
} // namespace

uint16_t GainCoefficients::EndRange() const
{
    CMutexLock l(m_mutex);
    return m_endRange;
}
uint16_t GainCoefficients::TransmitLength() const
{
    CMutexLock l(m_mutex);
    return m_txLength;
}
uint16_t GainCoefficients::SpeedOfSound10() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_sos10);
}
uint16_t GainCoefficients::Absorption() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_absorption);
}
uint16_t GainCoefficients::Spreading() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_spreading);
}
uint16_t GainCoefficients::Boost1() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_boost1);
}
uint16_t GainCoefficients::Boost2() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_boost2);
}
uint16_t GainCoefficients::Boost3() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_boost3);
}
uint16_t GainCoefficients::Clamp() const
{
    CMutexLock l(m_mutex);
    return ToU16(m_clamp);
}
// After ComputeCurves this is the first range where curve 0 needs more than 1 dB, or 0.0 if no
// point does.
double GainCoefficients::FirstGainRange() const
{
    CMutexLock l(m_mutex);
    return m_firstGainRange;
}
// A new attenuation shows up here after the next ComputeCurves, not at once.
double GainCoefficients::SourceLevel() const
{
    CMutexLock l(m_mutex);
    return m_sourceLevel;
}
bool GainCoefficients::FixedGainPending() const
{
    CMutexLock l(m_mutex);
    return m_fixedGain;
}
// Reading and clearing under one lock lets a single caller pick up each request; FixedGainPending
// looks without clearing.
bool GainCoefficients::TakeFixedGain()
{
    CMutexLock l(m_mutex);
    const bool f = m_fixedGain;
    m_fixedGain = false;
    return f;
}

bool GainCoefficients::Changed() const
{
    CMutexLock l(m_mutex);
    return m_changed;
}
