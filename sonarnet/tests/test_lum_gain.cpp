// The gain model: codecs, curve encoding and packing, curve computation, fixed gain, states, rescale curve, boost preview and pulse code.
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {
// What the head makes of a pair list: from code 0, each pair adds its delta repeat times.
std::vector<int64_t> Replay(const std::vector<GainPair>& pairs)
{
    std::vector<int64_t> codes;
    int64_t code = 0;
    for (const GainPair& p : pairs) {
        if (p.delta == 0 && p.repeat == 0)
            break;
        for (uint32_t i = 0; i < p.repeat; ++i)
            codes.push_back(code += p.delta);
    }
    return codes;
}

void ExpectWellFormed(const std::vector<GainPair>& pairs)
{
    ASSERT_FALSE(pairs.empty());
    EXPECT_LE(pairs.size(), size_t(LumGain::kPairs));
    EXPECT_EQ(pairs.back().delta, 0);
    EXPECT_EQ(pairs.back().repeat, 0u);
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        EXPECT_GE(pairs[i].repeat, 1u);
        EXPECT_LE(pairs[i].repeat, 63u);
    }
}

void Config(uint8_t* rec, uint16_t sos10, uint16_t endRange, uint16_t tx)
{
    std::memset(rec, 0, 68);
    LumBytes::Put16(rec, 48, sos10);
    LumBytes::Put16(rec, 22, endRange);
    LumBytes::Put16(rec, 28, tx);
}
} // namespace

TEST(LumGain, CodecsRoundTrip)
{
    const FirmwareGainCodec fw;
    const TgcGainCodec tgc;
    const VmagGainCodec vmag;
    EXPECT_DOUBLE_EQ(fw.Encode(0.0), 1024.0);
    EXPECT_DOUBLE_EQ(fw.Decode(0.0), 0.0);
    EXPECT_NEAR(tgc.Encode(1.0), 0.0, 1e-12);
    EXPECT_EQ(fw.codeBits, 26);
    EXPECT_EQ(tgc.codeBits, 12);
    for (double x : {-20.0, 1.0, 12.5, 40.0}) {
        EXPECT_NEAR(fw.Decode(fw.Encode(x)), x, 1e-9) << x;
        EXPECT_NEAR(tgc.Decode(tgc.Encode(x)), x, 1e-9) << x;
        EXPECT_NEAR(vmag.Decode(vmag.Encode(x)), x, 1e-9) << x;
    }
}

TEST(LumGain, EncodedCurveReplaysWithinTolerance)
{
    // A rising dB curve with a flat start and a dip: what the head rebuilds stays close to it.
    std::vector<double> curve(3000);
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = i < 100 ? 3.0 : 3.0 + 30.0 * std::log10(double(i) / 100.0) - (i > 2000 && i < 2100 ? 4.0 : 0.0);
    std::vector<GainPair> pairs;
    const FirmwareGainCodec fw;
    ASSERT_TRUE(LumGain::EncodeCurve(curve.data(), int(curve.size()), fw, pairs));
    ExpectWellFormed(pairs);
    const std::vector<int64_t> codes = Replay(pairs);
    ASSERT_GT(codes.size(), 2500u);
    ASSERT_LE(codes.size(), curve.size());
    double worst = 0.0;
    for (size_t i = 0; i < codes.size(); ++i)
        worst = std::max(worst, std::fabs(fw.Decode(double(codes[i])) - curve[i]));
    EXPECT_LT(worst, 0.5);
}

TEST(LumGain, EncodersEndOnAdversarialCurves)
{
    const FirmwareGainCodec fw;
    const TgcGainCodec tgc;
    const VmagGainCodec vmag;
    const IGainCodec* codecs[] = {&fw, &tgc, &vmag};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-60.0, 60.0);
    std::vector<std::vector<double>> curves;
    curves.emplace_back(20000);
    for (double& v : curves.back())
        v = noise(rng);
    curves.emplace_back(5000);
    for (size_t i = 0; i < curves.back().size(); ++i)
        curves.back()[i] = i % 2 ? 1e6 : -1e6;
    curves.push_back({std::numeric_limits<double>::quiet_NaN(), 5.0, std::numeric_limits<double>::infinity(), -5.0,
                      -std::numeric_limits<double>::infinity(), 7.0});
    curves.push_back({4000.0, 4000.0, 4000.0, 0.0, 4000.0});
    for (const IGainCodec* k : codecs) {
        for (const auto& c : curves) {
            std::vector<GainPair> pairs;
            LumGain::EncodeCurve(c.data(), int(c.size()), *k, pairs); // may fail; it must end
            ExpectWellFormed(pairs);
        }
    }
}

TEST(LumGain, PackingIsLittleEndianWithSignedDelta)
{
    uint8_t out[LumGain::kPackedSize];
    std::memset(out, 0xAA, sizeof out);
    LumGain::Pack({{1024, 1}, {-3, 5}, {7, 63}, {0, 0}}, out);
    EXPECT_EQ(LumBytes::U32(out, 0), 1024u * 64 + 1);
    EXPECT_EQ(LumBytes::U32(out, 4), 0xFFFFFF45u);
    EXPECT_EQ(LumBytes::U32(out, 8), 7u * 64 + 63);
    for (int i = 12; i < LumGain::kPackedSize; ++i)
        ASSERT_EQ(out[i], 0) << i;
}

TEST(LumGain, RescaleCurve)
{
    uint8_t rec[LumGain::kRescaleSize];
    LumGain::BuildRescaleRecord(0, rec);
    EXPECT_EQ(rec[0], 0xCB);
    EXPECT_EQ(rec[7], 1);
    EXPECT_EQ(rec[8], 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(rec[9 + i], i);
        EXPECT_EQ(rec[265 + i], i < 255 ? 1 : 0) << i;
    }
    uint8_t curve[256], slope[256];
    LumGain::RescaleCurve(300, curve, slope);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[255], 255);
    EXPECT_GT(curve[20], 20); // a positive gain lifts the weak end
    for (int i = 0; i < 255; ++i) {
        EXPECT_LE(curve[i], curve[i + 1]);
        EXPECT_EQ(slope[i], curve[i + 1] - curve[i]);
    }
    EXPECT_EQ(slope[255], 0);
    LumGain::BuildRescaleRecord(0x1234, rec);
    EXPECT_EQ(rec[8], 0x34);
}

TEST(LumGain, BoostPreviewByTransmitLength)
{
    struct Row {
        int tx, percent;
        short boost, top;
    } rows[] = {{4, 100, 30, 30},  {16, 100, 12, 12}, {40, 100, 12, 12},
                {10, 100, 21, 21}, {4, 0, 6, 30},     {16, 50, 9, 12}};
    for (const Row& r : rows) {
        short boost = -1, top = -1;
        LumGain::PreviewBoost(6, 12, 30, r.tx, r.percent, &boost, &top);
        EXPECT_EQ(boost, r.boost) << r.tx << " " << r.percent;
        EXPECT_EQ(top, r.top) << r.tx << " " << r.percent;
    }
    // From a range: at least 4, 16 from the quality's lines on.
    EXPECT_EQ(LumGain::PreviewTxLength(100.0, 15000, 90422, 64), 16);
    EXPECT_EQ(LumGain::PreviewTxLength(0.1, 15000, 90422, 512), 4);
    EXPECT_EQ(LumGain::PreviewTxLength(1.0, 15000, 90422, 512), 4);  // 121 lines would give 3
    EXPECT_EQ(LumGain::PreviewTxLength(5.0, 15000, 90422, 1024), 9); // 603 lines
}

TEST(LumGain, PulseCode)
{
    struct Row {
        int level, band;
        double start, end;
        int code;
    } rows[] = {
        {-6, 0, 0.0, 10.0, 11}, {-6, 3, 50.0, 200.0, 11}, {-12, 1, 0.0, 100.0, 7}, {0, 0, 0.0, 1.0, 29},
        {-3, 0, 0.0, 1.0, 29},  {1, 0, 0.0, 30.0, 7},     {1, 0, 0.0, 40.0, 11},   {1, 0, 0.0, 50.0, 29},
        {1, 0, 4.5, 10.0, 11},  {1, 0, 6.0, 10.0, 29},    {1, 3, 0.0, 80.0, 11},   {1, 3, 0.0, 95.0, 29},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LumGain::PulseCode(r.level, r.band, r.start, r.end), r.code)
            << r.level << " " << r.band << " " << r.end;
}

TEST(LumGain, CurvesFromThePingConfiguration)
{
    GainCoefficients g;
    uint8_t rec[68];
    EXPECT_FALSE(g.ComputeCurves(723380.0)); // no speed of sound yet
    Config(rec, 0, 500, 16);
    g.TakePingConfig(rec);
    EXPECT_FALSE(g.Changed());
    EXPECT_FALSE(g.ComputeCurves(723380.0));

    Config(rec, 15000, 500, 0x0F10); // 24 dB attenuation above a length of 16
    g.TakePingConfig(rec);
    EXPECT_TRUE(g.Changed());
    EXPECT_EQ(g.SpeedOfSound10(), 15000);
    EXPECT_EQ(g.EndRange(), 500);
    EXPECT_EQ(g.TransmitLength(), 16);
    ASSERT_TRUE(g.ComputeCurves(723380.0));
    EXPECT_GT(g.FirstGainRange(), 0.0);
    EXPECT_NEAR(g.SourceLevel(), 20 * std::log10(224.0) + 153.4, 1e-3);
    for (int i = 0; i < 3; ++i)
        ExpectWellFormed(g.Pairs(i));
    {
        // 1.5 m/s (km/s given as m/s) would ask for millions of entries: refused.
        GainCoefficients slow;
        Config(rec, 15, 500, 16);
        slow.TakePingConfig(rec);
        EXPECT_FALSE(slow.ComputeCurves(723380.0));
    }
    // Stage 1 as the head rebuilds it stays within its limits.
    const TgcGainCodec tgc;
    for (int64_t c : Replay(g.Pairs(1))) {
        EXPECT_GE(tgc.Decode(double(c)), 1.0 - 0.1);
        EXPECT_LE(tgc.Decode(double(c)), 47.7 + 0.1);
    }
    uint8_t packed[LumGain::kPackedSize];
    g.CopyPacked(0, packed);
    EXPECT_EQ(LumBytes::U32(packed, 0), uint32_t(g.Pairs(0)[0].delta) * 64 + g.Pairs(0)[0].repeat);
    EXPECT_EQ(g.PackedCurve(3), nullptr);

    // Attenuation lowers the source level, but not below its floor.
    g.SetAttenuation(100.0);
    ASSERT_TRUE(g.ComputeCurves(723380.0));
    EXPECT_NEAR(g.SourceLevel(), 20 * std::log10(1.5 * 9.333333333333334) + 153.4, 1e-6);
}

TEST(LumGain, FixedGainAndStates)
{
    GainCoefficients g;
    EXPECT_FALSE(g.StartTransferIfChanged());
    g.SetFixedGain(20.0);
    const TgcGainCodec tgc;
    const VmagGainCodec vmag;
    const std::vector<GainPair> c0 = g.Pairs(0), c1 = g.Pairs(1), c2 = g.Pairs(2);
    ASSERT_EQ(c0.size(), 2u);
    EXPECT_EQ(c0[0].delta, 1024);
    EXPECT_EQ(c1[0].delta, int32_t(std::lround(tgc.Encode(20.0))));
    EXPECT_EQ(c2[0].delta, int32_t(vmag.Encode(0.0)));
    EXPECT_TRUE(g.FixedGainPending());
    EXPECT_TRUE(g.StartTransferIfChanged());
    EXPECT_FALSE(g.StartTransferIfChanged());
    EXPECT_EQ(g.GetState(), 1);

    // Loaded (3) holds until toggle A changes; the first toggle is only remembered.
    g.SetState(3);
    g.SetState(1);
    EXPECT_EQ(g.GetState(), 3);
    g.ToggleA(1);
    EXPECT_EQ(g.GetState(), 3);
    g.ToggleA(1);
    EXPECT_EQ(g.GetState(), 3);
    g.ToggleA(0);
    EXPECT_EQ(g.GetState(), 0);

    // Setters mark a change only when the value differs.
    g.SetClamp(95);
    g.SetPercentGain(0);
    g.SetGainBoostParams(6, 12, 30);
    EXPECT_FALSE(g.Changed());
    g.SetGainBoostParams(6, 12, 31);
    EXPECT_TRUE(g.Changed());
    EXPECT_EQ(g.Boost3(), 31);
}

TEST(LumGain, ProfilerTables)
{
    // Without absorption, spread and transmit length the tables are flat.
    CLumaroGainVars flat;
    flat.gainWord = 0x4ABC;
    ASSERT_TRUE(flat.ComputeTables());
    ASSERT_EQ(flat.tableA.size(), 2u);
    EXPECT_EQ(flat.tableA[0].delta, 0xABC);
    EXPECT_EQ(flat.tableB[0].delta, 1024);

    CLumaroGainVars slow;
    slow.absorption = 60;
    slow.lineRate = 77505.0;
    slow.sos = 1.5;
    EXPECT_FALSE(slow.ComputeTables()) << "millions of entries are refused";

    CLumaroGainVars v;
    v.absorption = 60;
    v.spread = 15;
    v.txLength = 16;
    v.lineRate = 77505.0;
    v.pulseCode = 11;
    ASSERT_TRUE(v.ComputeTables());
    ExpectWellFormed(v.tableA);
    ExpectWellFormed(v.tableB);
    // Table A starts at the analog floor and never leaves the analog range.
    const std::vector<int64_t> a = Replay(v.tableA);
    ASSERT_FALSE(a.empty());
    EXPECT_NEAR(double(a.front()), 1024.0, 100.0); // within one step of the pass that fitted
    for (int64_t code : a) {
        ASSERT_GE(code, 1024 - 100);
        ASSERT_LE(code, 3500 + 100);
    }
    // No line rate: no tables, reported.
    CLumaroGainVars none = v;
    none.tablesComputed = false;
    none.lineRate = 0.0;
    EXPECT_FALSE(none.ComputeTables());

    uint8_t block[1024];
    LumGain::PackBlock({{-1, 3}, {5, 70}}, 0, true, block);
    EXPECT_EQ(LumBytes::U32(block, 0), 0xFFFu * 64 + 3);
    EXPECT_EQ(LumBytes::U32(block, 4), 5u * 64 + (70 & 0x3F));
    EXPECT_EQ(LumBytes::U32(block, 8), 0u);
    LumGain::PackBlock({{-1, 3}}, 0, false, block);
    EXPECT_EQ(LumBytes::U32(block, 0), 0x3FFFFFFu * 64 + 3);
}

// Each table block holds the 256 pairs from block x 256, byte by byte as the head reads them:
// byte 0 = repeat (6 bits) | delta << 6, byte 1 = delta >> 2, byte 2 the delta's next bits.
TEST(LumGain, TableBlockPackingByteLayout)
{
    struct Case {
        int32_t delta;
        uint32_t repeat;
        bool tableA;
        uint8_t bytes[4];
    } const cases[] = {
        {0x001, 1, true, {0x41, 0x00, 0x00, 0x00}},      {0xABC, 0x3F, true, {0x3F, 0xAF, 0x02, 0x00}},
        {0x1ABC, 0x7F, true, {0x3F, 0xAF, 0x02, 0x00}}, // table A keeps 12 delta bits and 6 repeat bits
        {0x1ABC, 5, false, {0x05, 0xAF, 0x06, 0x00}},   // table B keeps 26 delta bits
        {0x3FFFFFF, 0, false, {0xC0, 0xFF, 0xFF, 0xFF}}, {-1, 2, true, {0xC2, 0xFF, 0x03, 0x00}},
    };
    for (const Case& c : cases) {
        // The pair under test sits at entry 7 of block 2; the source ends inside the block.
        std::vector<GainPair> pairs(2 * 256 + 20, GainPair{9, 9});
        pairs[2 * 256 + 7] = GainPair{c.delta, c.repeat};
        uint8_t block[1024];
        std::memset(block, 0xEE, sizeof block);
        LumGain::PackBlock(pairs, 2, c.tableA, block);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(block[7 * 4 + k], c.bytes[k]) << std::hex << c.delta << " byte " << k;
        EXPECT_EQ(LumBytes::U32(block, 6 * 4), 9u * 64 + 9);
        // Entries past the end of the source are zero, not left over.
        for (int i = 20; i < 256; ++i)
            ASSERT_EQ(LumBytes::U32(block, i * 4), 0u) << i;
    }
}

TEST(LumGain, ProfilerEncodersEndOnAdversarialTables)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> codes(0.0, 5000.0), db(-100.0, 100.0);
    std::vector<double> a(12000), b(12000), falling(3000), huge(50);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = codes(rng);
        b[i] = db(rng);
    }
    for (size_t i = 0; i < falling.size(); ++i)
        falling[i] = 3500.0 - double(i);
    for (size_t i = 0; i < huge.size(); ++i)
        huge[i] = i % 2 ? 500.0 : -500.0;
    std::vector<GainPair> out;
    for (const auto* t : {&a, &falling, &huge}) {
        LumGain::EncodeTableA(*t, out);
        ExpectWellFormed(out);
    }
    for (const auto* t : {&b, &falling, &huge}) {
        LumGain::EncodeTableB(*t, out);
        ExpectWellFormed(out);
    }
    EXPECT_TRUE(LumGain::EncodeTableA({1024.0}, out));
    EXPECT_EQ(out.size(), 1u);
}
