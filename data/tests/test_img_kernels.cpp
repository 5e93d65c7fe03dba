// The vectorised image arithmetic against plain per-pixel loops of its rules, for every build this processor runs.
#include "data/DataNum.h"
#include "data/ImgKernels.h"
#include "data/TgtImg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

using DataNum::Pix8;

std::vector<const ImgKernels::Table*> AllBuilds()
{
    const ImgKernels::Table* t[4];
    const int n = ImgKernels::Builds(t, 4);
    return std::vector<const ImgKernels::Table*>(t, t + n);
}

std::vector<uint8_t> Bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// Words over the whole range, with runs of the extremes that maxima and spans hinge on.
std::vector<uint16_t> Words(size_t n, unsigned seed, uint16_t top = 65535)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned r = rng();
        v[i] = r % 17 == 0 ? top : r % 13 == 0 ? 0 : uint16_t(r % (unsigned(top) + 1));
    }
    return v;
}

// The words with their two bytes turned round: a head's samples as they are stored on this machine.
std::vector<uint16_t> Turned(std::vector<uint16_t> w)
{
    for (uint16_t& v : w)
        v = uint16_t(v << 8 | v >> 8);
    return w;
}

// A weight for each of the weighted sum's loops: keeping or taking the pixels (0, 1), the mean (0.5),
// 16-bit lanes (0.1, 0.2), the exact quotient in 16-bit lanes with unchanged pixels dropped (0.3), with
// whole sums crossing (0.8) and with neither (0.08), and doubles (1.7, -0.2), on pixels that differ from
// one to the next, with a tail after the last whole vector.
const double kWeights[] = {0.0, 1.0, 0.5, 0.1, 0.2, 0.3, 0.8, 0.08, 1.7, -0.2};
// Gains as the ping holds them (16-bit signed): a negative one is above 2^16 once widened.
const int16_t kGains[] = {0, 1, 255, 1000, 32767, -1, -200};

// The accumulation, averaging and detection weights the panels offer and their defaults, dyadic
// weights, and neighbours of the offered ones that no whole-number rule fits.
const double kWeightsOffered[] = {0.8,
                                  0.6,
                                  0.5,
                                  0.4,
                                  0.2,
                                  0.1,
                                  0.01,
                                  0.0,
                                  1.0,
                                  0.25,
                                  0.75,
                                  0.05,
                                  0.15,
                                  0.3,
                                  0.12,
                                  0.199,
                                  0.1 + 1e-17,
                                  std::nextafter(0.1, 1.0),
                                  std::nextafter(0.5, 0.0),
                                  1.0 / 3.0};

// Every build's weighted sum of n onto t0 against the rule, pixel by pixel, for each weight.
template <size_t count>
void ExpectAccumulateIsTheRule(const std::vector<uint8_t>& n, const std::vector<uint8_t>& t0,
                               const double (&weights)[count])
{
    for (const ImgKernels::Table* k : AllBuilds())
        for (double w : weights) {
            std::vector<uint8_t> t = t0;
            k->acc8(t.data(), n.data(), t.size(), w);
            for (size_t i = 0; i < t.size(); ++i)
                ASSERT_EQ(t[i], Pix8(n[i] * w + t0[i] * (1.0 - w)))
                    << k->name << " w " << w << " at " << i << " n " << int(n[i]) << " t " << int(t0[i]);
        }
}

TEST(ImgKernels, AccumulateMatchesTheRuleInEveryBuild)
{
    ExpectAccumulateIsTheRule(Bytes(4099, 1), Bytes(4099, 2), kWeights);
}

// One thread taking turns between more weights than it keeps forms for, some again after others:
// each turn gives its own weight's rule.
const double kWeightsInTurn[] = {0.5, 0.8, 0.5, 0.8, 0.1, 0.3, 0.01, 0.2, 0.5, 0.3, 0.8, 1.7, 0.1};

TEST(ImgKernels, AccumulateInTurnsBetweenWeightsMatchesTheRule)
{
    ExpectAccumulateIsTheRule(Bytes(4099, 7), Bytes(4099, 8), kWeightsInTurn);
}

TEST(ImgKernels, AccumulateMatchesTheRuleOnEveryPixelPairForTheWeightsOffered)
{
    std::vector<uint8_t> n0(65536 + 13), t0(65536 + 13);
    for (size_t i = 0; i < n0.size(); ++i) {
        n0[i] = uint8_t(i >> 8);
        t0[i] = uint8_t(i);
    }
    ExpectAccumulateIsTheRule(n0, t0, kWeightsOffered);
}

TEST(ImgKernels, AccumulateMatchesTheRuleOnAStillImage)
{
    // An image accumulated onto itself, a few pixels changed: the sum is then mostly the pixel itself,
    // which the double rule gives or drops one below.
    std::vector<uint8_t> n = Bytes(8195, 5);
    const std::vector<uint8_t> t0 = n, changes = Bytes(n.size(), 6);
    for (size_t i = 0; i < n.size(); i += 1 + changes[i] % 97)
        n[i] = changes[i];
    ExpectAccumulateIsTheRule(n, t0, kWeightsOffered);
}

TEST(ImgKernels, AccImgMatchesTheRuleForAnyWeight)
{
    for (double w : {0.0, 1.0, 0.3, 0.8, 0.08, 1.7, -0.2, 1e12, -3e9}) {
        CTgtImg acc, img;
        acc.Alloc(37, 61);
        img.Alloc(37, 61);
        const std::vector<uint8_t> t0 = Bytes(37 * 61, 3), n = Bytes(37 * 61, 4);
        std::memcpy(acc.m_pData, t0.data(), t0.size());
        std::memcpy(img.m_pData, n.data(), n.size());
        acc.AccImg(img, w);
        for (size_t i = 0; i < t0.size(); ++i)
            ASSERT_EQ(acc.m_pData[i], Pix8(n[i] * w + t0[i] * (1.0 - w))) << "w " << w << " at " << i;
    }
}

// The normalisation rule pixel by pixel, as plainly as it reads.
std::vector<uint8_t> Normalise8Ref(const std::vector<uint16_t>& w, uint32_t lines, uint32_t beams, uint32_t g, bool tdb,
                                   bool useBeamMax)
{
    std::vector<uint32_t> a(lines, 255), b(lines, 255), c(beams, 255);
    for (uint32_t l = 0; l < lines; ++l)
        for (uint32_t k = 0; k < beams; ++k) {
            const uint32_t v = (w[l * beams + k] * g) / 255;
            a[l] = b[l] = std::max(a[l], v);
        }
    if (tdb)
        for (uint32_t l = 0; l < lines; ++l) {
            if (l >= 3)
                a[l] = std::max(a[l], b[l - 3]);
            if (l + 3 < lines)
                a[l] = std::max(a[l], b[l + 3]);
        }
    if (useBeamMax)
        for (uint32_t l = 50; l < lines; ++l)
            for (uint32_t k = 0; k < beams; ++k)
                c[k] = std::max(c[k], (w[l * beams + k] * g) / 255);
    std::vector<uint8_t> out(w.size());
    for (uint32_t l = 0; l < lines; ++l)
        for (uint32_t k = 0; k < beams; ++k)
            out[l * beams + k] = Pix8(w[l * beams + k] * (g / 255.0) * 255.0 / std::max(a[l], c[k]));
    return out;
}

void LoadWords(CTgtImg& img, const std::vector<uint16_t>& w, uint32_t lines, uint32_t beams, int16_t gain)
{
    img.Ping()->bfGain = gain;
    img.AllocQI(lines, beams * 2);
    std::memcpy(img.m_pQI, w.data(), w.size() * 2);
}

TEST(ImgKernels, Normalise8MatchesTheRuleInEveryBuild)
{
    const uint32_t lines = 120, beams = 67;
    for (const ImgKernels::Table* k : AllBuilds()) {
        ImgKernels::BuildOverride use(*k);
        for (int16_t gain : kGains)
            for (uint16_t top : {uint16_t(65535), uint16_t(300)})
                for (int tdb : {0, 1})
                    for (int beamMax : {0, 1}) {
                        const std::vector<uint16_t> w = Words(size_t(lines) * beams, 5 + gain, top);
                        CTgtImg img;
                        LoadWords(img, w, lines, beams, gain);
                        img.Ping()->TdbFlag = tdb;
                        img.Normalise8(beamMax);
                        const std::vector<uint8_t> want =
                            Normalise8Ref(w, lines, beams, uint32_t(int32_t(gain)), tdb, beamMax);
                        ASSERT_EQ(std::vector<uint8_t>(img.m_pData, img.m_pData + want.size()), want)
                            << k->name << " gain " << gain << " top " << top << " tdb " << tdb << " beam max "
                            << beamMax;
                    }
    }
}

TEST(ImgKernels, NormaliseLinesMatchTheRuleInEveryBuild)
{
    // Lines whose own maximum decides every pixel, lines where the beams' maxima decide some or all,
    // and widths with words after the last whole vector.
    std::mt19937 rng(10);
    for (size_t beams : {size_t(1027), size_t(15), size_t(16), size_t(33)})
        for (uint32_t g : {1u, 255u, 510u, 1000u, 32767u, 65537u}) {
            const size_t lines = 9;
            const std::vector<uint16_t> w = Words(lines * beams, 9 + unsigned(beams));
            std::vector<uint32_t> a(lines, 255), c(beams);
            uint32_t top = 255;
            for (size_t l = 0; l < lines; ++l) {
                for (size_t i = 0; i < beams; ++i)
                    a[l] = std::max(a[l], (w[l * beams + i] * g) / 255);
                top = std::max(top, a[l]);
            }
            for (uint32_t& v : c)
                v = 255 + rng() % (top + 1);
            for (size_t l = 0; l < lines; l += 3)
                a[l] = a[l] / 2 + 255;
            a[1] += 7;
            for (const ImgKernels::Table* k : AllBuilds())
                for (bool swapped : {false, true}) {
                    std::vector<uint8_t> out(w.size());
                    k->norm8(out.data(), (swapped ? Turned(w) : w).data(), lines, beams, a.data(), c.data(), g,
                             swapped);
                    for (size_t l = 0; l < lines; ++l)
                        for (size_t i = 0; i < beams; ++i) {
                            const uint32_t m = std::max(a[l], c[i]);
                            const uint16_t v = w[l * beams + i];
                            if ((v * g) / 255 > m)
                                continue; // only pixels their maximum covers
                            ASSERT_EQ(out[l * beams + i], Pix8(v * (g / 255.0) * 255.0 / m))
                                << k->name << " " << beams << " beams, g " << g << " line " << l << " beam " << i
                                << " turned " << swapped;
                        }
                }
        }
}

// Every word against, for each gain, the divisors that decide the quotient's edges: the word's own maximum
// (quotients up to 255), the next ones up, and those that make its quotient whole or a hair off whole,
// from the beam's maxima and from the line's.
TEST(ImgKernels, NormaliseRowsMatchTheRuleOnEveryWord)
{
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint16_t(i);
    std::mt19937 rng(11);
    for (uint32_t g : {1u, 7u, 100u, 254u, 255u, 256u, 510u, 1000u, 32767u, 65535u, 65536u, 65537u}) {
        const double gf = g / 255.0;
        auto rule = [&](uint16_t w, uint32_t m) { return Pix8(w * gf * 255.0 / m); };
        auto own = [&](uint16_t w) { return std::max(255u, (w * g) / 255); };
        std::vector<std::vector<uint32_t>> columns;
        for (uint32_t up : {0u, 1u, 2u, 255u}) {
            std::vector<uint32_t> c(all.size());
            for (size_t w = 0; w < all.size(); ++w)
                c[w] = own(uint16_t(w)) + up;
            columns.push_back(c);
        }
        // A divisor that splits the word's x into a whole quotient q, and its neighbours, up to the largest
        // maximum the gain can make.
        const uint32_t top = own(65535);
        for (int64_t near : {-1, 0, 1}) {
            std::vector<uint32_t> c(all.size());
            for (size_t w = 0; w < all.size(); ++w) {
                const double x = w * gf * 255.0;
                const uint32_t q = 1 + rng() % 255;
                const int64_t m = std::min<int64_t>(top, int64_t(x / q) + near);
                c[w] = std::max<uint32_t>(own(uint16_t(w)), uint32_t(std::max<int64_t>(1, m)));
            }
            columns.push_back(c);
        }
        for (const ImgKernels::Table* k : AllBuilds()) {
            const uint32_t low = 255;
            for (const std::vector<uint32_t>& c : columns) {
                std::vector<uint8_t> out(all.size());
                k->norm8(out.data(), all.data(), 1, all.size(), &low, c.data(), g, false);
                for (size_t w = 0; w < all.size(); ++w)
                    ASSERT_EQ(out[w], rule(uint16_t(w), c[w])) << k->name << " g " << g << " w " << w << " m " << c[w];
            }
            // The line's maximum deciding every pixel, one line each: the row's largest product and a few
            // above it.
            const std::vector<uint32_t> lineMax = {top, top + 1, top + 254, top * 2 + 1, 16777215u};
            std::vector<uint16_t> words;
            for (size_t l = 0; l < lineMax.size(); ++l)
                words.insert(words.end(), all.begin(), all.end());
            const std::vector<uint32_t> beamMax(all.size(), low);
            std::vector<uint8_t> out(words.size());
            k->norm8(out.data(), words.data(), lineMax.size(), all.size(), lineMax.data(), beamMax.data(), g, false);
            for (size_t l = 0; l < lineMax.size(); ++l)
                for (size_t w = 0; w < all.size(); ++w)
                    ASSERT_EQ(out[l * all.size() + w], rule(uint16_t(w), lineMax[l]))
                        << k->name << " g " << g << " w " << w << " line " << lineMax[l];
        }
    }
}

// Every maximum m from 1 to 65535 against every gain g from 1 to 255, with a word that makes the quotient
// w g / m whole and the words either side of it, whose quotients lie g / m off whole: where the estimate
// must give way to the rule, and beside it, where it must still give the rule's floor. A word w = j m'
// with m' = m / gcd(m, g) gives the whole quotient j g'; j is drawn so that quotients run up to 255.
TEST(ImgKernels, NormaliseRowsMatchTheRuleAtAndBesideWholeQuotients)
{
    const size_t count = 65535;
    std::vector<uint32_t> c(count);
    for (size_t k = 0; k < count; ++k)
        c[k] = uint32_t(k + 1);
    const std::vector<uint32_t> lineMax(3, 1);
    std::mt19937 rng(12);
    for (uint32_t g = 1; g <= 255; ++g) {
        // Three lines: the whole quotients, the words one below and the words one above.
        std::vector<uint16_t> words(3 * count);
        for (size_t k = 0; k < count; ++k) {
            const uint32_t m = c[k], d = std::gcd(m, g), mp = m / d, gp = g / d;
            const uint32_t j = 1 + rng() % std::min(255 / gp, 65535 / mp);
            const uint32_t whole = j * mp;
            // Neighbours past the top word or quotients past 255 keep the whole one.
            auto fits = [&](uint32_t w) { return w <= 65535 && uint64_t(w) * g < 256ull * m; };
            words[k] = uint16_t(whole);
            words[count + k] = uint16_t(whole - 1);
            words[2 * count + k] = uint16_t(fits(whole + 1) ? whole + 1 : whole);
        }
        const double gf = g / 255.0;
        for (const ImgKernels::Table* k : AllBuilds()) {
            std::vector<uint8_t> out(words.size());
            k->norm8(out.data(), words.data(), 3, count, lineMax.data(), c.data(), g, false);
            for (size_t l = 0; l < 3; ++l)
                for (size_t i = 0; i < count; ++i) {
                    const uint16_t w = words[l * count + i];
                    ASSERT_EQ(out[l * count + i], Pix8(w * gf * 255.0 / c[i]))
                        << k->name << " g " << g << " m " << c[i] << " w " << w;
                }
        }
    }
}

std::vector<uint8_t> Norm16to8Ref(const std::vector<uint16_t>& w, int16_t gain)
{
    const int32_t lo = std::min<int32_t>(gain, 255);
    uint32_t hi = 0;
    for (uint16_t v : w)
        hi = std::max<uint32_t>(hi, v);
    std::vector<uint8_t> out(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        if (int64_t(w[i]) < lo)
            out[i] = 0;
        else if (int64_t(hi) == lo)
            out[i] = 1;
        else
            out[i] = Pix8(1.0 + 254.0 * (double(w[i]) - lo) / (double(hi) - lo));
    }
    return out;
}

TEST(ImgKernels, Norm16to8MatchesTheRuleInEitherByteOrder)
{
    // Odd widths leave words after the last whole vector; the words hold 0 and the top among them.
    const struct {
        uint32_t lines, beams;
    } shapes[] = {{90, 73}, {1, 1}, {5, 33}};
    constexpr std::endian kOther = std::endian::native == std::endian::little ? std::endian::big : std::endian::little;
    for (const auto& shape : shapes)
        for (int16_t gain : kGains)
            for (uint16_t top : {uint16_t(65535), uint16_t(4097), uint16_t(255), uint16_t(1), uint16_t(0)}) {
                const std::vector<uint16_t> w = Words(size_t(shape.lines) * shape.beams, 20 + top, top);
                const std::vector<uint8_t> want = Norm16to8Ref(w, gain);
                for (std::endian order : {std::endian::native, kOther}) {
                    const std::vector<uint16_t> stored = order == std::endian::native ? w : Turned(w);
                    CTgtImg img;
                    LoadWords(img, stored, shape.lines, shape.beams, gain);
                    img.Norm16to8(0, order);
                    ASSERT_EQ(std::vector<uint8_t>(img.m_pData, img.m_pData + want.size()), want)
                        << shape.beams << " beams, gain " << gain << " top " << top << " turned "
                        << (order != std::endian::native);
                    // The 16-bit words stay as they were stored.
                    ASSERT_EQ(std::memcmp(img.m_pQI, stored.data(), stored.size() * 2), 0);
                }
            }
}

TEST(ImgKernels, Norm16to8EveryWordAndSpanInEveryBuild)
{
    // Every word against spans that make the quotient whole, nearly whole and far from it, some
    // arbitrary tops, odd ones among them, and from each floor the span of 1 and those either side of
    // 255, where the builds change their way.
    std::vector<uint16_t> all(65536);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint16_t(i);
    const std::vector<uint16_t> turned = Turned(all);
    std::vector<int32_t> tops = {1, 2, 254, 255, 256, 1000, 32767, 65534, 65535};
    std::mt19937 rng(40);
    for (int k = 0; k < 12; ++k)
        tops.push_back(int32_t(300 + rng() % 65236));
    for (int32_t lo : {-32768, -1, 0, 1, 100, 254, 255}) {
        std::vector<int32_t> his = tops;
        for (int32_t span : {1, 254, 255, 256})
            his.push_back(lo + span);
        for (int32_t hi : his) {
            if (hi <= lo || hi < 0)
                continue;
            const size_t n = size_t(hi) + 1;
            for (const ImgKernels::Table* k : AllBuilds()) {
                std::vector<uint8_t> out(n), outTurned(n);
                k->norm16to8(out.data(), all.data(), n, lo, hi - lo, false);
                k->norm16to8(outTurned.data(), turned.data(), n, lo, hi - lo, true);
                for (size_t w = 0; w < n; ++w) {
                    const uint8_t want = int32_t(w) < lo ? 0 : Pix8(1.0 + 254.0 * (double(w) - lo) / (double(hi) - lo));
                    ASSERT_EQ(out[w], want) << k->name << " lo " << lo << " hi " << hi << " w " << w;
                    ASSERT_EQ(outTurned[w], want) << k->name << " turned, lo " << lo << " hi " << hi << " w " << w;
                }
            }
        }
    }
}

TEST(ImgKernels, MaximaInEveryBuild)
{
    const std::vector<uint16_t> a = Words(999, 30);
    for (const ImgKernels::Table* k : AllBuilds()) {
        EXPECT_EQ(k->max16(a.data(), a.size(), false), *std::max_element(a.begin(), a.end())) << k->name;
        EXPECT_EQ(k->max16(Turned(a).data(), a.size(), true), *std::max_element(a.begin(), a.end())) << k->name;
        EXPECT_EQ(k->max16(a.data(), 0, false), 0) << k->name;
    }
}

TEST(ImgKernels, LineAndBeamMaximaInEveryBuild)
{
    // Line counts that leave lines after the last group of four, beams starting before the first line,
    // inside the image and after its end, and earlier beam maxima above some of the words.
    const struct {
        size_t lines, count, from;
    } shapes[] = {{13, 999, 0}, {13, 999, 5}, {60, 37, 50}, {7, 64, 7}, {3, 5, 0}, {1, 1, 0}, {9, 33, 20}};
    for (const auto& shape : shapes) {
        const std::vector<uint16_t> w = Words(shape.lines * shape.count, unsigned(30 + shape.from), 60000);
        const std::vector<uint16_t> before = Words(shape.count, 31);
        std::vector<uint16_t> wantLine(shape.lines, 0), wantBeam = before;
        for (size_t l = 0; l < shape.lines; ++l)
            for (size_t i = 0; i < shape.count; ++i) {
                wantLine[l] = std::max(wantLine[l], w[l * shape.count + i]);
                if (l >= shape.from)
                    wantBeam[i] = std::max(wantBeam[i], w[l * shape.count + i]);
            }
        for (const ImgKernels::Table* k : AllBuilds())
            for (bool swapped : {false, true}) {
                std::vector<uint16_t> line(shape.lines, 1), beam = before;
                k->maxima16((swapped ? Turned(w) : w).data(), shape.lines, shape.count, shape.from, line.data(),
                            beam.data(), swapped);
                EXPECT_EQ(line, wantLine) << k->name << " " << shape.lines << " x " << shape.count << " from "
                                          << shape.from << " turned " << swapped;
                EXPECT_EQ(beam, wantBeam) << k->name << " " << shape.lines << " x " << shape.count << " from "
                                          << shape.from << " turned " << swapped;
            }
    }
}

TEST(ImgKernels, SharpeningWindowsMatchOneBeamAtATimeInEveryBuild)
{
    // Samples in 0..1 with dark and saturated stretches; patterns with negative and zero taps.
    std::vector<double> x(203);
    const std::vector<uint8_t> bytes = Bytes(x.size(), 9);
    for (size_t j = 0; j < x.size(); ++j)
        x[j] = j < 20 ? 0.0 : j < 40 ? 1.0 : bytes[j] / 255.0;
    const std::vector<std::vector<double>> patterns = {{0.1, 0.3, 0.6, 0.9, 1.0, 0.9, 0.6, 0.3, 0.1},
                                                       {1.0, -0.5, 2.0, -0.5},
                                                       {0.0, 0.0},
                                                       {},
                                                       std::vector<double>(32, 0.7)};
    for (const ImgKernels::Table* k : AllBuilds())
        for (const std::vector<double>& p : patterns) {
            const int half = int(p.size()) / 2;
            const size_t n = x.size() - size_t(2 * half) + 1;
            std::vector<double> m(n, -1.0), s(n, -1.0), d(n, -1.0);
            k->windowSums(x.data(), p.data(), half, n, m.data(), s.data(), d.data());
            for (size_t i = 0; i < n; ++i) {
                double mi = 0.0, si = 0.0, di = 0.0;
                for (int t = 0; t < 2 * half; ++t)
                    mi = std::max(mi, x[i + size_t(t)]);
                for (int t = 0; t < 2 * half; ++t) {
                    si += mi * p[size_t(t)];
                    di += std::sqrt(std::fabs(mi * p[size_t(t)] - x[i + size_t(t)]));
                }
                ASSERT_EQ(m[i], mi) << k->name << " " << p.size() << " taps at " << i;
                ASSERT_EQ(s[i], si) << k->name << " " << p.size() << " taps at " << i;
                ASSERT_EQ(d[i], di) << k->name << " " << p.size() << " taps at " << i;
            }
            // The stage's bytes from those sums, one beam at a time: untouched below the offset or
            // without a sum, else the truncated fraction of 255.
            for (double offset : {0.0, 0.3, 1.0, std::nan("")}) {
                std::vector<uint8_t> out(n, 77);
                k->windowBytes(m.data(), s.data(), d.data(), n, offset, out.data());
                for (size_t i = 0; i < n; ++i) {
                    uint8_t expect = 77;
                    if (!(m[i] <= offset) && s[i] != 0.0) {
                        const double y = std::sqrt(m[i]) * std::min(std::max(s[i] - d[i], 0.0), s[i]) / s[i];
                        expect = y > 1.0 ? 255 : !(y > 0.0) ? 0 : uint8_t(int(y * 255.0));
                    }
                    ASSERT_EQ(out[i], expect)
                        << k->name << " " << p.size() << " taps, offset " << offset << " at " << i;
                }
            }
        }
}

} // namespace
