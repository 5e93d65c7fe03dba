// Tests of image texture building: folding lines into rows, gain compensation, colouring by value and by depth, the zoom texture.
#include "core/display/ColTbl.h"
#include "data/TgtImg.h"
#include "data/TgtImgTex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A table whose entry i reads back as red i, so a texel tells which entry it took.
CColTbl Ramp(int n)
{
    CColTbl ct;
    ct.entries.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        ct.entries[size_t(i)] = CRgb(uint8_t(i), uint8_t(255 - i), 7, uint8_t(100 + i % 100));
    return ct;
}

struct Texel {
    uint8_t r, g, b, a;
};

Texel TexelAt(const uint8_t* tex, unsigned beams, unsigned row, unsigned beam)
{
    const uint8_t* t = tex + (size_t(row) * beams + beam) * 4;
    return {t[0], t[1], t[2], t[3]};
}

// An image of the given size whose pixels come from value(line, beam), beams pointing down from z 0 to 100.
template <class F> void Make(CTgtImg& img, unsigned lines, unsigned beams, F value)
{
    img.Alloc(lines, beams);
    for (unsigned l = 0; l < lines; ++l)
        for (unsigned b = 0; b < beams; ++b)
            img.m_pData[l * beams + b] = uint8_t(value(l, b));
    for (unsigned b = 0; b < beams; ++b) {
        img.m_nearPts[b] = CV3(b, 0, 0);
        img.m_farPts[b] = CV3(b, 0, 100);
    }
}

TEST(TgtImgTex, QualityZeroFoldsFourHundredLinesIntoThirtyRowsOfThirteen)
{
    CTgtImg img;
    const unsigned beams = 3;
    auto value = [](unsigned l, unsigned b) { return (l * 37 + b * 11) % 256; };
    Make(img, 400, beams, value);
    CColTbl ct = Ramp(256);
    img.CreateImg(ct, 0, 0, 0, 1, false);

    ASSERT_NE(img.m_pTex, nullptr);
    EXPECT_EQ(img.m_nTexRows, 32u);
    EXPECT_EQ(img.m_nTexSkip, 12u);
    EXPECT_EQ(img.m_nTexUsed, 30u);
    EXPECT_EQ(img.m_bTexDirty, 1u);
    for (unsigned row = 0; row < 32; ++row)
        for (unsigned b = 0; b < beams; ++b) {
            unsigned expect = 0;
            for (unsigned l = row * 13; l < std::min(row * 13 + 13, 400u); ++l)
                expect = std::max(expect, value(l, b));
            const Texel t = TexelAt(img.m_pTex, beams, row, b);
            EXPECT_EQ(t.r, expect) << "row " << row << " beam " << b; // row 30 holds lines 390..399, row 31 none
            EXPECT_EQ(t.a, ct.entries[expect].a);
        }
}

TEST(TgtImgTex, FewerLinesThanRowsAreNotFolded)
{
    CTgtImg img;
    Make(img, 20, 2, [](unsigned l, unsigned) { return l + 1; });
    CColTbl ct = Ramp(256);
    img.CreateImg(ct, 1, 0, 0, 1, false);
    EXPECT_EQ(img.m_nTexRows, 64u);
    EXPECT_EQ(img.m_nTexSkip, 0u);
    EXPECT_EQ(img.m_nTexUsed, 20u);
    EXPECT_EQ(TexelAt(img.m_pTex, 2, 19, 1).r, 20);
    EXPECT_EQ(TexelAt(img.m_pTex, 2, 20, 1).r, 0); // rows past the image take entry 0
}

TEST(TgtImgTex, DepthColouringBrightnessAndTransparency)
{
    // Beams hold one value each; the 4-entry table is short, so the alpha of larger values is its last entry's.
    const unsigned values[] = {0, 8, 9, 128, 129, 200, 255};
    const unsigned beams = std::size(values);
    CTgtImg img;
    Make(img, 32, beams, [&](unsigned, unsigned b) { return values[b]; });
    CColTbl ct = Ramp(4);
    for (auto& e : ct.entries)
        e = CRgb(200, 100, 50, e.a);
    img.CreateImg(ct, 0, 1, 0, 100, false);

    for (unsigned b = 0; b < beams; ++b) {
        const Texel t = TexelAt(img.m_pTex, beams, 5, b);
        if (values[b] <= 8) {
            EXPECT_EQ(t.r | t.g | t.b | t.a, 0) << values[b];
            continue;
        }
        const unsigned f = std::min(values[b] + 126, 255u);
        EXPECT_EQ(t.r, 200 * f / 256) << values[b];
        EXPECT_EQ(t.g, 100 * f / 256) << values[b];
        EXPECT_EQ(t.b, 50 * f / 256) << values[b];
        EXPECT_EQ(t.a, ct.entries[std::min(values[b], 3u)].a) << values[b];
    }
    // From 129 up the brightness no longer grows.
    EXPECT_EQ(TexelAt(img.m_pTex, beams, 5, 4).r, TexelAt(img.m_pTex, beams, 5, 6).r);
    EXPECT_EQ(TexelAt(img.m_pTex, beams, 5, 4).r, 200 * 255 / 256);
}

TEST(TgtImgTex, DepthIndicesStayInsideTheTable)
{
    // Each beam spans its own depths; a line's depth picks the entry (red of the ramp table before dimming).
    struct Case {
        double nearZ, farZ;
        unsigned line, entry;
    } cases[] = {
        {-50, -10, 0, 0},                                   // above z0: the first entry, not a wrapped byte
        {-50, -10, 31, 0}, {0, 100, 0, 0}, {0, 100, 16, 5}, // z 50 of 0..100 with ten entries: floor(5 + 0.5)
        {0, 100, 31, 9},                                    // floor(9.69 + 0.5) = 10, the last entry
        {150, 300, 10, 9},                                  // below z1: the last entry
    };
    const unsigned beams = std::size(cases);
    CTgtImg img;
    Make(img, 32, beams, [](unsigned, unsigned) { return 255u; });
    for (unsigned b = 0; b < beams; ++b) {
        img.m_nearPts[b].z = cases[b].nearZ;
        img.m_farPts[b].z = cases[b].farZ;
    }
    CColTbl ct;
    ct.entries.resize(10);
    for (int i = 0; i < 10; ++i)
        ct.entries[size_t(i)] = CRgb(uint8_t(20 * i + 20), 0, 0, 255);
    img.CreateImg(ct, 0, 1, 0, 100, false);
    for (unsigned b = 0; b < beams; ++b) {
        const Texel t = TexelAt(img.m_pTex, beams, cases[b].line, b);
        EXPECT_EQ(t.r, (20 * cases[b].entry + 20) * 255 / 256) << "beam " << b;
    }
}

TEST(TgtImgTex, ValuesBeyondAShortTableTakeItsLastEntryAndAnEmptyTableLeavesNothing)
{
    CTgtImg img;
    Make(img, 32, 3, [](unsigned, unsigned b) { return b * 100; });
    CColTbl shortTbl = Ramp(16);
    img.CreateImg(shortTbl, 0, 0, 0, 1, false);
    EXPECT_EQ(TexelAt(img.m_pTex, 3, 0, 0).r, 0);
    EXPECT_EQ(TexelAt(img.m_pTex, 3, 0, 1).r, 15);
    EXPECT_EQ(TexelAt(img.m_pTex, 3, 0, 2).r, 15);

    CColTbl empty;
    empty.entries.clear();
    for (int zMode : {0, 1}) {
        img.CreateImg(empty, 0, zMode, 0, 100, false);
        const size_t bytes = size_t(img.m_nBrgs) * img.m_nTexRows * 4;
        EXPECT_TRUE(std::all_of(img.m_pTex, img.m_pTex + bytes, [](uint8_t v) { return v == 0; })) << zMode;
    }
}

TEST(TgtImgTex, ImageGainRatioAgainstTheReferenceGain)
{
    struct Case {
        uint16_t mode;
        int16_t aux8, percent, aux9, bfGain;
        bool comp;
        unsigned pixel, expect;
    } cases[] = {
        {0, 20, 10, -1, 0, true, 100, 200},  // twice the gain
        {0, 20, 10, -1, 0, true, 200, 255},  // saturates
        {0, 20, 10, -1, 0, false, 100, 100}, // compensation off
        {0, 10, 10, -1, 0, true, 100, 100},  // already at the reference
        {0, -1, 10, -1, 0, true, 100, 100},  // no reference
        {2, 5, 20, -1, 0, true, 100, 25},
        {0, 0, 0, -1, 0, true, 100, 100},  // both floored to 1
        {1, -1, 10, 6, 0, true, 100, 200}, // 10^(6/20) rounds to 2, against 1
        {1, -1, 10, 0, 6, true, 101, 50},
        {1, -1, 10, 32767, 0, true, 1, 255}, // an absurd reference saturates instead of overflowing
        {1, -1, 10, 0, -40, true, 100, 100}, // a gain rounding to 0 names no ratio
    };
    CColTbl ct = Ramp(256);
    for (const Case& c : cases) {
        CTgtImg img;
        Make(img, 32, 1, [&](unsigned, unsigned) { return c.pixel; });
        CPing& p = *img.Ping();
        p.GainMode = c.mode, p.Aux8 = c.aux8, p.PercentGain = c.percent, p.Aux9 = c.aux9, p.bfGain = c.bfGain;
        img.CreateImg(ct, 0, 0, 0, 1, c.comp);
        EXPECT_EQ(TexelAt(img.m_pTex, 1, 3, 0).r, c.expect)
            << "mode " << c.mode << " aux8 " << c.aux8 << " aux9 " << c.aux9 << " bf " << c.bfGain;
    }
}

TEST(TgtImgTex, LineGainWordsRescaleOnlyWhenSetAndDifferent)
{
    // Gain mode 0 with no ramp: the nominal gain of every line is bfGain (10).
    struct Case {
        int32_t gainAssist;
        uint16_t word;
        unsigned expect;
    } cases[] = {
        {0, 0, 100},                                          // a zero word never rescales
        {0, 10, 100},                                         // equal to the nominal gain
        {0, 20, 50},  {0, 5, 200}, {0, 1, 255}, {1, 20, 100}, // the head's gain assist already levelled it
    };
    CColTbl ct = Ramp(256);
    for (const Case& c : cases) {
        CTgtImg img;
        Make(img, 32, 2, [](unsigned, unsigned) { return 100u; });
        img.AllocLX(32, 4);
        for (unsigned l = 0; l < 32; ++l) {
            img.m_pLX[l * 4] = uint8_t(c.word);
            img.m_pLX[l * 4 + 1] = uint8_t(c.word >> 8);
            img.m_pLX[l * 4 + 2] = 0xEE; // the rest of the entry is not the gain
        }
        CPing& p = *img.Ping();
        p.GainMode = 0, p.bfGain = 10, p.SWGainRamp = 0, p.GainAssist = c.gainAssist;
        img.CreateImg(ct, 0, 0, 0, 1, true);
        EXPECT_EQ(TexelAt(img.m_pTex, 2, 7, 1).r, c.expect) << c.gainAssist << " " << c.word;
        img.CreateImg(ct, 0, 0, 0, 1, false);
        EXPECT_EQ(TexelAt(img.m_pTex, 2, 7, 1).r, 100u) << "uncompensated " << c.word;
    }
}

TEST(TgtImgTex, RampedNominalGainFollowsTheLine)
{
    // ((rc * ramp * l) / 4 + bf * 256) / 256: with rc 1, ramp 1024, bf 0 the nominal gain of line l is l.
    CTgtImg img;
    Make(img, 32, 1, [](unsigned, unsigned) { return 40u; });
    img.AllocLX(32, 2);
    for (unsigned l = 0; l < 32; ++l)
        img.m_pLX[l * 2] = 8;
    CPing& p = *img.Ping();
    p.GainMode = 0, p.bfGain = 0, p.SWGainRamp = 1024, p.RangeCompression = 1, p.GainAssist = 0;
    CColTbl ct = Ramp(256);
    img.CreateImg(ct, 0, 0, 0, 1, true);
    for (unsigned l : {0u, 4u, 8u, 16u, 31u})
        EXPECT_EQ(TexelAt(img.m_pTex, 1, l, 0).r, std::min(40 * l / 8, 255u)) << l;
}

TEST(TgtImgTex, ZoomTextureFoldsIntoHalfTheRows)
{
    CTgtImg img;
    Make(img, 32, 2, [](unsigned, unsigned) { return 1u; });
    const unsigned azLines = 40, azBeams = 3;
    img.AllocAZ(azLines, azBeams);
    for (unsigned l = 0; l < azLines; ++l)
        for (unsigned b = 0; b < azBeams; ++b)
            img.m_pAZ[l * azBeams + b] = uint8_t(l * 3 + b);
    CColTbl ct = Ramp(256);
    img.CreateImg(ct, 0, 0, 0, 1, false);
    ASSERT_NE(img.m_pAZTex, nullptr);
    EXPECT_EQ(img.m_nAZTexSkip, 2u); // 40 lines into 16 rows
    EXPECT_EQ(img.m_nAZTexUsed, 13u);
    const uint8_t* tex = reinterpret_cast<const uint8_t*>(img.m_pAZTex);
    EXPECT_EQ(TexelAt(tex, azBeams, 0, 2).r, 2 * 3 + 2);
    EXPECT_EQ(TexelAt(tex, azBeams, 12, 0).r, 38 * 3);
    EXPECT_EQ(TexelAt(tex, azBeams, 13, 1).r, 39 * 3 + 1); // the incomplete last group
    EXPECT_EQ(TexelAt(tex, azBeams, 15, 1).r, 0);

    // The zoom's own gain ratio is applied without the compensation switch.
    img.CreateAcousticZoomImage(ct, 0, 0, 1, 2, 1);
    EXPECT_EQ(TexelAt(tex, azBeams, 12, 0).r, 38 * 3 / 2);

    // A new zoom geometry gets a new buffer at the next sizing; none at all frees both textures.
    img.AllocAZ(10, 5);
    img.SetImgSize(32);
    EXPECT_EQ(img.m_nAZTexBrgs, 5u);
    EXPECT_EQ(img.m_nAZTexRngs, 10u);
    ASSERT_NE(img.m_pAZTex, nullptr);
    img.SetImgSize(0);
    EXPECT_EQ(img.m_pTex, nullptr);
    EXPECT_EQ(img.m_pAZTex, nullptr);
    EXPECT_EQ(img.m_nTexRows, 0u);
}

TEST(TgtImgTex, NoBeamsMeansNoTexture)
{
    CTgtImg img;
    CColTbl ct = Ramp(256);
    img.CreateImg(ct, 3, 0, 0, 1, false);
    EXPECT_EQ(img.m_pTex, nullptr);
    EXPECT_EQ(img.m_nTexRows, 0u);
}

} // namespace

namespace {

// Builds through TexBuild::Build and through the general fold and colour over a zeroed texture must agree
// texel for texel: 8-bit images without line gains take a shorter road that folds before colouring.
TEST(TgtImgTex, WholeBuildMatchesFoldThenColour)
{
    struct Case {
        unsigned bpp, lines, beams, rows;
        uint64_t num, den;
        int zMode, tableSize;
        bool lineGains;
    } cases[] = {
        {1, 400, 5, 32, 0, 0, 0, 256, false}, // folded by 13, no gain ratio
        {1, 400, 5, 32, 3, 2, 0, 256, false}, // gain ratio, saturating
        {1, 400, 5, 32, 1, 3, 0, 16, false},  // ratio below 1 and a short table
        {1, 20, 4, 64, 0, 0, 0, 256, false},  // fewer lines than rows
        {1, 0, 4, 32, 0, 0, 0, 256, false},   // no lines: every texel takes entry 0
        {1, 130, 7, 32, 0, 0, 0, 256, false}, // a last group of one line
        {1, 400, 5, 32, 0, 0, 1, 12, false},  // by depth
        {1, 400, 5, 32, 0, 0, 0, 0, false},   // empty table
        {1, 400, 5, 32, 5, 4, 0, 256, true},  // line gains
        {2, 400, 5, 32, 0, 0, 0, 256, false}, // 16-bit pixels
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.lines) * c.beams * c.bpp);
        uint32_t seed = 12345;
        for (auto& p : pixels)
            p = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        std::vector<CV3> nearPts(c.beams), farPts(c.beams);
        for (unsigned b = 0; b < c.beams; ++b)
            nearPts[b] = CV3(b, 0, -10.0 * b), farPts[b] = CV3(b, 0, 40.0 * b);
        CColTbl ct = Ramp(c.tableSize);

        TexBuild::FoldJob job;
        job.pixels = pixels.data();
        job.bpp = c.bpp;
        job.beams = c.beams;
        job.lines = c.lines;
        job.skip = c.rows < c.lines ? c.lines / c.rows : 0;
        job.num = c.num;
        job.den = c.den;
        if (c.lineGains) {
            job.lineGain = [](unsigned l) { return uint32_t(l % 3 == 0 ? 0 : 8 + l % 5); };
            job.nominal = [](unsigned) { return uint32_t(10); };
        }
        job.zMode = c.zMode;
        job.z0 = 0, job.z1 = 100;
        job.nColours = ct.Size();
        job.nearPts = &nearPts;
        job.farPts = &farPts;

        const size_t texels = size_t(c.rows) * c.beams;
        std::vector<uint8_t> whole(texels * 4, 0xCD), expect(texels * 4, 0);
        job.tex = whole.data();
        TexBuild::Build(job, texels, ct);
        job.tex = expect.data();
        TexBuild::Fold(job);
        TexBuild::Colour(expect.data(), texels, ct, c.zMode);
        EXPECT_EQ(whole, expect) << "bpp " << c.bpp << " lines " << c.lines << " ratio " << c.num << "/" << c.den
                                 << " zMode " << c.zMode << " table " << c.tableSize << " gains " << c.lineGains;
    }
}

} // namespace

namespace {

// The column table read as the GL reads a linearly filtered texture, at a bearing inside it.
double ReadColumn(const std::vector<float>& table, double lo, double span, double theta)
{
    const double pos = (theta - lo) / span * double(table.size() - 1);
    const size_t i = std::min(size_t(pos), table.size() - 2);
    return table[i] + (table[i + 1] - table[i]) * (pos - double(i));
}

} // namespace

// Each beam's own bearing gives its column's centre and a bearing between two beams the same share of the
// way between their columns, whether the table rises or falls, is even or not, mirrored or a zoom window;
// only even tables are drawn without the table.
TEST(TgtImgTex, ColumnTableGivesEveryBearingItsFractionalBeam)
{
    std::vector<double> even, sine, falling;
    for (int b = 0; b < 64; ++b) {
        const double f = -1.0 + 2.0 * b / 63;
        even.push_back(f * 1.0);
        sine.push_back(std::asin(f * 0.9));
        falling.push_back(-f * 1.0);
    }
    struct Case {
        const char* name;
        const std::vector<double>* brg;
        uint32_t first, count;
        double col0, step;
        uint32_t cols;
        bool even;
    };
    for (const Case c :
         {Case{"even", &even, 0, 64, 0, 1, 64, true}, Case{"sine-spaced", &sine, 0, 64, 0, 1, 64, false},
          Case{"falling", &falling, 0, 64, 0, 1, 64, true}, Case{"mirrored", &sine, 0, 64, 63, -1, 64, false},
          Case{"zoom window", &sine, 10, 20, 0, 1, 20, false},
          Case{"even zoom window", &even, 10, 20, 19, -1, 20, true}}) {
        SCOPED_TRACE(c.name);
        FanShader::Beams beams{c.brg->data(), c.first, c.count, c.col0, c.step, c.cols};
        EXPECT_EQ(FanShader::EvenlySpaced(beams), c.even);
        std::vector<float> table;
        ASSERT_TRUE(FanShader::ColumnTable(beams, 4096, table));
        ASSERT_EQ(table.size(), 4096u);
        const double* b = c.brg->data() + c.first;
        const double lo = std::min(b[0], b[c.count - 1]), span = std::fabs(b[c.count - 1] - b[0]);
        // A hundredth of a beam at most, also where the spacing changes.
        const double tolerance = 0.01 / c.cols;
        for (uint32_t k = 0; k + 1 < c.count; ++k) {
            const double col = c.col0 + k * c.step, next = col + c.step;
            EXPECT_NEAR(ReadColumn(table, lo, span, b[k]), (col + 0.5) / c.cols, tolerance) << "beam " << k;
            const double third = b[k] + (b[k + 1] - b[k]) / 3;
            EXPECT_NEAR(ReadColumn(table, lo, span, third), (col + (next - col) / 3 + 0.5) / c.cols, tolerance)
                << "a third past beam " << k;
        }
    }
}

// A head's table computed in single precision is still even; a beam a hundredth of a beam off is not.
TEST(TgtImgTex, EvenSpacingAllowsRoundingButNotAMovedBeam)
{
    std::vector<double> brg;
    for (int b = 0; b < 512; ++b)
        brg.push_back(double(float(-1.1 + 2.2 * b / 511)));
    FanShader::Beams beams{brg.data(), 0, 512, 0, 1, 512};
    EXPECT_TRUE(FanShader::EvenlySpaced(beams));
    brg[200] += 0.01 * 2.2 / 511;
    EXPECT_FALSE(FanShader::EvenlySpaced(beams));
}

TEST(TgtImgTex, ColumnTableRefusesTablesWithoutAnOrder)
{
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::vector<double> brg;
    };
    for (const Case& c : {Case{"one beam", {0.1}}, Case{"a bearing not a number", {-0.5, nan, 0.5}},
                          Case{"a repeated bearing", {-0.5, 0.0, 0.0, 0.5}}, Case{"turning back", {-0.5, 0.5, 0.0}},
                          Case{"a whole turn", {-3.2, 0.0, 3.2}}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> table{1.0f};
        FanShader::Beams beams{c.brg.data(), 0, uint32_t(c.brg.size()), 0, 1, uint32_t(c.brg.size())};
        EXPECT_FALSE(FanShader::ColumnTable(beams, 256, table));
        EXPECT_TRUE(table.empty());
        EXPECT_FALSE(FanShader::EvenlySpaced(beams));
    }
}
