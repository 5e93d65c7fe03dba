// Roll compensation and saturation strategies on 256-beam records: sector mapping, markers, sector cut-out, saturated intensities.
#include "sonarnet/LumAcoustics.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRollCompensation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
constexpr double kDeg = M_PI / 180.0;

// Layout the offsets follow: a 44-byte header, then 8 bytes a beam, holding a 32-bit value at 0,
// the intensity at 4, quality at 6 and the sector marker at 7. The value is b + 1 so that even
// beam 0 starts nonzero, and a zero later can only mean the beam was cut out.
std::vector<uint8_t> Record(int beams)
{
    std::vector<uint8_t> r(44 + 8 * size_t(beams), 0);
    for (int b = 0; b < beams; ++b) {
        LumBytes::Put32(r.data(), 44 + 8 * b, uint32_t(b + 1));
        LumBytes::Put16(r.data(), 48 + 8 * b, 500);
        r[size_t(50 + 8 * b)] = 9;
    }
    return r;
}

// Each member takes the address of the one declared above it, so the declaration order is also the
// required construction order. A copy would still point into the original.
struct Roll {
    CMapSectorHandleAngleToBeamIndex map{LumRollBeamAngles(), 256};
    CActiveRollCompensationStrategy active{&map};
    CDMGDataRollCompensationStrategy dmg{&active};
};
} // namespace

TEST(LumRoll, MapFindsBeamsOnBothHalves)
{
    CMapSectorHandleAngleToBeamIndex map(LumRollBeamAngles(), 256);
    const float* a = LumRollBeamAngles();
    EXPECT_EQ(map.map(a[200]), 200) << "an angle equal to a second-half angle is that beam";
    EXPECT_EQ(map.map(a[50]), 50);
    // Halfway between two beams the outer one wins on either side: 50 rather than 51 here, 201
    // rather than 200 below.
    EXPECT_EQ(map.map((a[50] + a[51]) / 2.0), 50);
    EXPECT_EQ(map.map((a[200] + a[201]) / 2.0), 201);
    EXPECT_EQ(map.map(0.0), 128);
    EXPECT_EQ(map.map(-66.0 * kDeg), -1);
    EXPECT_EQ(map.map(66.0 * kDeg), -1);
    CMapSectorHandleAngleToBeamIndex copy = map;
    EXPECT_EQ(copy.map(a[10]), 10);
    // Both signs are tried because each half of the table has its own lookup, and neither may
    // touch the null table.
    CMapSectorHandleAngleToBeamIndex empty(nullptr, 0);
    EXPECT_EQ(empty.map(0.1), -1);
    EXPECT_EQ(empty.map(-0.1), -1);
}

TEST(LumRoll, SectorInsideTheFanIsMarkedAndCutOut)
{
    Roll r;
    auto rec = Record(256);
    const double roll = 3.0 * kDeg;
    int first = 0, last = 0;
    // The expected beams come from the same strategy that the record functions use, so the checks
    // hold whatever the angle table contains.
    r.active.ApplyRollToSectorHandleAndGetBeamIndexes(-20.0f, 20.0f, roll, first, last);
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    EXPECT_EQ(r.dmg.MarkIndexesInDmgithRollCompensation(-20.0f, 20.0f, roll, rec.data(), 256), 1);
    EXPECT_EQ(rec[size_t(44 + 8 * first + 7)], 1);
    EXPECT_EQ(rec[size_t(44 + 8 * last + 7)], 2);
    EXPECT_EQ(r.dmg.ModifyDmgDataWithRollCompensation(-20.0f, 20.0f, roll, rec.data(), 256), 1);
    for (int b = 0; b < 256; ++b) {
        // Both marked beams belong to the sector; only those outside lose value and intensity.
        const bool inside = b >= first && b <= last;
        EXPECT_EQ(LumBytes::U32(rec.data(), 44 + 8 * b) != 0, inside) << b;
        EXPECT_EQ(LumBytes::U16(rec.data(), 48 + 8 * b) != 0, inside) << b;
        EXPECT_EQ(rec[size_t(50 + 8 * b)], 9) << "quality untouched";
    }
}

TEST(LumRoll, OverRollMarksTheLastBeamAndReportsIt)
{
    Roll r;
    auto rec = Record(256);
    // The sector's end rolls past the table: its index is -1.
    const double roll = -20.0 * kDeg;
    int first = 0, last = 0;
    r.active.ApplyRollToSectorHandleAndGetBeamIndexes(-20.0f, 50.0f, roll, first, last);
    // Taking the roll off gives 50 + 20 = 70 degrees for the end, beyond the table, and 0 for the
    // start. The end supplies the first index, so that is the one missing.
    ASSERT_EQ(first, -1);
    ASSERT_GE(last, 0);
    EXPECT_EQ(r.dmg.MarkIndexesInDmgithRollCompensation(-20.0f, 50.0f, roll, rec.data(), 256), 0);
    // Beam 0 stands in for the missing index, while the result 0 tells the caller that the sector
    // was clipped.
    EXPECT_EQ(rec[44 + 7], 1);
    EXPECT_EQ(rec[size_t(44 + 8 * last + 7)], 2);
    EXPECT_EQ(r.dmg.ModifyDmgDataWithRollCompensation(-20.0f, 50.0f, roll, rec.data(), 256), 0);
    EXPECT_NE(LumBytes::U32(rec.data(), 44), 0u);
    EXPECT_EQ(LumBytes::U32(rec.data(), 44 + 8 * (last + 1)), 0u);

    // Markers never land outside a shorter record.
    auto small = Record(10);
    // Beam 200's marker would sit at 44 + 1600 + 7 = 1651, but this record has only 124 bytes.
    EXPECT_EQ(r.dmg.MarkIndexesInDmgDataStructure(0, 0, 200, 250, small.data(), 10), 1);
    EXPECT_EQ(r.dmg.ModifyDmgDataWithRollCompensation(-20.0f, 20.0f, 0.0, small.data(), 10), 1);
}

namespace {
class CFixedPoint : public ICalculateNonSaturationPoint {
public:
    explicit CFixedPoint(double db) : m_db(db) {}
    double CalculateNonSaturationPoint(double) override { return m_db; }

private:
    double m_db;
};
} // namespace

TEST(LumSaturation, IntensityInDecibelsAgainstThePoint)
{
    struct Row {
        double point;
        uint16_t intensity;
        // Intensity 1 counts as -84 dB and 1000 as -24 dB, and saturated means above the point.
        // Zero has no logarithm, yet must land between -91 and -89 dB.
        bool saturated;
    } rows[] = {{-84.5, 1, true}, {-83.5, 1, false},   {-89.0, 0, false},
                {-91.0, 0, true}, {-24.5, 1000, true}, {-23.5, 1000, false}};
    for (const Row& r : rows) {
        CFixedPoint p(r.point);
        CIntensitySaturationDetector d(&p);
        // Starts as the opposite of the expected answer, so a detector that leaves it unwritten
        // fails.
        bool sat = !r.saturated;
        EXPECT_EQ(d.IsSaturated(100.0, r.intensity, sat), 1);
        EXPECT_EQ(sat, r.saturated) << r.point << " " << r.intensity;
    }
    CFixedPoint p(-30.5); // 500 is -30.02 dB, 10 is -64 dB
    CIntensitySaturationDetector d(&p);
    CIntensitySaturationIndicationStrategy s(&d);
    auto rec = Record(4);
    LumBytes::Put16(rec.data(), 48 + 8, 10);
    EXPECT_EQ(s.UpdateIntensityData(rec.data(), 4), 1);
    EXPECT_EQ(LumBytes::U16(rec.data(), 48), CIntensitySaturationIndicationStrategy::IntensityDefaultValue);
    EXPECT_EQ(LumBytes::U16(rec.data(), 48 + 8), 10);
}

TEST(LumSaturation, NonSaturationPointFormula)
{
    CNonSaturationPointCalculationVariables v(222.0, 0xC000 | 1000, 0.0178, 1024, 0.01, 250);
    CCalculateNonSaturationPoint c(v);
    // x comes to 1, so its logarithm vanishes and the bracket leaves 0.07 * 2 = 0.14; the whole
    // sum is about -28.4 dB.
    const double x = 800.0 * 0.125 * 0.01;
    const double expect = 10 * std::log10(96.0) - 1.5 + 20 * std::log10(1.25) -
                          (222.0 - (std::log10(x) * 250 + x * 0.07) * 2) + 198.885 - (1024 * 0.0178 + 7.4563);
    EXPECT_NEAR(c.CalculateNonSaturationPoint(800.0), expect, 1e-9);
}
