// Near-field weight table: sizes and element offsets, refused counts, element positions computed and read from text, and focusing weights against the far-field phase.
#include "core/math/ML.h"
#include "data/ArrType.h"
#include "data/Ping.h"
#include "platform/sys/tests/TempDir.h"
#include "task/framework/CfWhtTbl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> OffsetsOf(const CCfWhtTbl& t, int beam)
{
    return t.Offsets[size_t(beam)].Offsets;
}

} // namespace

TEST(CfWhtTbl, InitTableSizesEveryArrayAndCentresTheTapsOnTheBeam)
{
    CCfWhtTbl t;
    ASSERT_EQ(t.InitTable(2, 8, 4, 3), 1);
    EXPECT_EQ(t.NRanges, 2);
    ASSERT_EQ(t.Ranges.size(), 2u);
    for (const CCfRngTbl& zone : t.Ranges) {
        ASSERT_EQ(zone.Beams.size(), 4u);
        for (const CCfBfTbl& beam : zone.Beams)
            EXPECT_EQ(beam.Weights.size(), 3u);
    }
    EXPECT_EQ(t.Elements.size(), 8u);
    // Beam i faces element 2i; its three taps start one element before (wrapping below 0), and each
    // offset is twice the element index.
    EXPECT_EQ(OffsetsOf(t, 0), (std::vector<uint16_t>{14, 0, 2}));
    EXPECT_EQ(OffsetsOf(t, 1), (std::vector<uint16_t>{2, 4, 6}));
    EXPECT_EQ(OffsetsOf(t, 3), (std::vector<uint16_t>{10, 12, 14}));

    // More taps than twice the elements: the first tap lies more than a ring behind the beam and
    // still names an element of the ring.
    ASSERT_EQ(t.InitTable(1, 4, 2, 10), 1);
    EXPECT_EQ(OffsetsOf(t, 0), (std::vector<uint16_t>{6, 0, 2, 4, 6, 0, 2, 4, 6, 0}));

    // A second InitTable replaces the first table whole.
    ASSERT_EQ(t.InitTable(0, 0, 0, 0), 1);
    EXPECT_TRUE(t.Ranges.empty());
    EXPECT_TRUE(t.Offsets.empty());
}

TEST(CfWhtTbl, CountsThatCannotMakeATableLeaveItEmpty)
{
    struct Case {
        int ranges, elements, beams, taps;
        const char* why;
    } cases[] = {
        {-1, 8, 4, 3, "negative zones"},
        {1, -8, 4, 3, "negative elements"},
        {1, 8, -4, 3, "negative beams"},
        {1, 8, 4, -3, "negative taps"},
        {1, 0, 4, 3, "beams without elements"},
        {1, 40000, 4, 3, "element offsets beyond 16 bits"},
        {100000, 64, 512, 64, "more weights than the cap"},
        {1 << 30, 64, 1 << 30, 64, "a product beyond 32 bits"},
    };
    for (const Case& c : cases) {
        CCfWhtTbl t;
        ASSERT_EQ(t.InitTable(2, 8, 4, 3), 1);
        EXPECT_EQ(t.InitTable(c.ranges, c.elements, c.beams, c.taps), 0) << c.why;
        EXPECT_TRUE(t.Ranges.empty() && t.Offsets.empty() && t.Elements.empty()) << c.why;
        EXPECT_EQ(t.NBeams, 0) << c.why;
        EXPECT_EQ(t.CalcWeights(0.0, 1.0, 1500.0, nullptr), 0) << c.why;
    }
}

TEST(CfWhtTbl, CalcElementsPlacesTheRingFromTheXAxis)
{
    CCfWhtTbl t;
    ASSERT_EQ(t.InitTable(1, 8, 1, 1), 1);
    t.CalcElements(0.5);
    EXPECT_NEAR(t.Elements[0].x, 0.5, 1e-12);
    EXPECT_NEAR(t.Elements[0].y, 0.0, 1e-12);
    EXPECT_NEAR(t.Elements[2].x, 0.0, 1e-12);
    EXPECT_NEAR(t.Elements[2].y, 0.5, 1e-12);
    EXPECT_NEAR(t.Elements[5].x, -0.5 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(t.Elements[5].y, -0.5 * std::sqrt(0.5), 1e-12);
}

TEST(CfWhtTbl, LoadElementsTextTakesTheLinesThatParse)
{
    struct Case {
        const char* line;
        int index; // -1: skipped
        double degrees;
    } cases[] = {
        {"0,90", 0, 90.0},
        {"  3, 180.0", 3, 180.0},        // blanks before each number, as scanf skips them
        {"1,45trailing words", 1, 45.0}, // what follows the angle is not read
        {"2,-30\r", 2, -30.0},
        {"3 ,10", -1, 0.0}, // the comma must follow the index
        {"x,10", -1, 0.0},
        {"4", -1, 0.0},
        {"4,", -1, 0.0},
        {"8,10", -1, 0.0}, // beyond the last element
        {"-1,10", -1, 0.0},
        {"99999999999999999999,10", -1, 0.0},
        {"5,nan", -1, 0.0},
        {"5,inf", -1, 0.0},
        {"", -1, 0.0},
    };
    for (const Case& c : cases) {
        CCfWhtTbl t;
        ASSERT_EQ(t.InitTable(1, 8, 1, 1), 1);
        const int placed = t.LoadElementsText(c.line);
        if (c.index < 0) {
            EXPECT_EQ(placed, 0) << c.line;
            for (const CV3& e : t.Elements)
                EXPECT_TRUE(e.x == 0.0 && e.y == 0.0) << c.line;
            continue;
        }
        EXPECT_EQ(placed, 1) << c.line;
        const CV3& e = t.Elements[size_t(c.index)];
        EXPECT_NEAR(e.x, CCfWhtTbl::kLoadRadius * std::cos(c.degrees * ML::d2r), 1e-12) << c.line;
        EXPECT_NEAR(e.y, CCfWhtTbl::kLoadRadius * std::sin(c.degrees * ML::d2r), 1e-12) << c.line;
    }
}

TEST(CfWhtTbl, LoadElementsReadsAFileWithEitherLineEnd)
{
    TempDir dir;
    CCfWhtTbl t;
    ASSERT_EQ(t.InitTable(1, 4, 1, 1), 1);
    EXPECT_EQ(t.LoadElements(dir.Write("el.txt", "0,0\r\n1,90\nnot a line\r\n3,270")), 3);
    EXPECT_NEAR(t.Elements[1].y, CCfWhtTbl::kLoadRadius, 1e-12);
    EXPECT_NEAR(t.Elements[3].y, -CCfWhtTbl::kLoadRadius, 1e-12);
    EXPECT_EQ(t.Elements[2].x, 0.0);
    EXPECT_EQ(t.LoadElements(dir / "missing.txt"), 0);
    EXPECT_EQ(t.LoadElements(dir.path()), 0); // a folder is not a file
}

// Far from the ring every element sees the focus along the beam's direction, so the phase of the
// last zone (10 km) tends to the plane-wave delay of the element's projection on the beam.
TEST(CfWhtTbl, CalcWeightsFocusesTheLastZoneLikeAPlaneWave)
{
    CCfWhtTbl t;
    const int elements = 16, beams = 8, taps = 5;
    ASSERT_EQ(t.InitTable(3, elements, beams, taps), 1);
    t.CalcElements(0.1);
    CPing ping;
    ping.bfGain = 80;
    const double c = 1500.0;
    const double f = ping.GetRx1()->Freq;
    ASSERT_GT(f, 0.0);
    ASSERT_EQ(t.CalcWeights(0.0, 2.0, c, &ping), 1);

    for (int k = 0; k < beams; ++k) {
        const double a = k * ML::pi2 / beams;
        for (int j = 0; j < taps; ++j) {
            const BEAM_COMPLEX w = t.Ranges[2].Beams[size_t(k)].Weights[size_t(j)];
            EXPECT_NEAR(std::hypot(w.re, w.im), 0.8, 1e-12);
            const CV3& e = t.Elements[t.Offsets[size_t(k)].Offsets[size_t(j)] / 2];
            const double plane = (e.x * std::cos(a) + e.y * std::sin(a)) / c * ML::pi2 * f;
            EXPECT_NEAR(std::cos(plane), w.re / 0.8, 1e-3) << "beam " << k << " tap " << j;
            EXPECT_NEAR(std::sin(plane), w.im / 0.8, 1e-3) << "beam " << k << " tap " << j;
        }
    }

    // Zone 0 is focused one step out (2 m), beyond the ring by the radius offset; the middle tap of
    // beam 0 is the element facing it.
    ASSERT_EQ(t.CalcWeights(0.5, 2.0, c, &ping), 1);
    const CV3& facing = t.Elements[0];
    const CV3 focus(2.5, 0.0, 0.0);
    const double expect = (2.0 - (focus - facing).Length()) / c * ML::pi2 * f;
    const BEAM_COMPLEX w = t.Ranges[0].Beams[0].Weights[size_t(taps / 2)];
    EXPECT_NEAR(w.re, 0.8 * std::cos(expect), 1e-9);
    EXPECT_NEAR(w.im, 0.8 * std::sin(expect), 1e-9);

    EXPECT_EQ(t.CalcWeights(0.0, 2.0, 0.0, &ping), 0);
    EXPECT_EQ(t.CalcWeights(0.0, 2.0, std::nan(""), &ping), 0);
}
