// Tests of CStatBuf (ring edges, trend, statistics, sum upkeep) and CBoundingBox.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/math/BoundingBox.h"
#include "platform/sys/Archive.h"
#include "statbuf/StatBuf.h"

namespace {

// Pushes the values in list order, so the last one listed is the newest in the ring. A list longer
// than the size wraps and leaves its last values.
CStatBuf Filled(unsigned size, std::initializer_list<double> vals)
{
    CStatBuf b;
    // The size has to come before the values, because a change of size empties the buffer.
    b.SetSize(size);
    for (double v : vals)
        b.SetValue(v);
    return b;
}

} // namespace

TEST(CStatBuf, SizeZeroRemembersTheLastValue)
{
    CStatBuf b;
    b.SetValue(5);
    EXPECT_EQ(b.GetAvg(), 5);
    b.SetValue(7);
    EXPECT_EQ(b.GetAvg(), 7);
    // With no ring the average is simply the last value, and the count stays 0, so a zero count
    // does not mean that nothing was set.
    EXPECT_EQ(b.GetCount(), 0u);
    double lo = -1, hi = -1, sd = -1;
    EXPECT_EQ(b.GetStats(lo, hi, sd), 0);
}

TEST(CStatBuf, FullRingDropsTheOldest)
{
    // Four values go into three slots: 4 overwrites 1, and the mean of 2, 3 and 4 is 3.
    CStatBuf b = Filled(3, {1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(b.GetAvg(), 3);
    // The average change is newest minus oldest divided by the number of values held, not by the
    // number of steps between them.
    EXPECT_DOUBLE_EQ(b.GetAvgD(), (4.0 - 2.0) / 3.0);
    double lo = 0, hi = 0, sd = 0;
    ASSERT_EQ(b.GetStats(lo, hi, sd), 1);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 4);
    // The deviation divides by n - 1: the squares 1, 0 and 1 add up to 2, and 2 / 2 gives 1.
    EXPECT_DOUBLE_EQ(sd, 1);
    EXPECT_DOUBLE_EQ(b.GetSD(), 1);

    // After wrapping, the trend still runs from the oldest (3) to the newest (5).
    b.SetValue(5);
    double m = 0, c = 0;
    // The window is now 3, 4, 5. The offset c is 3, the oldest value, so x counts from 0 at the
    // oldest slot.
    b.GetMC(m, c);
    EXPECT_DOUBLE_EQ(m, 1);
    EXPECT_DOUBLE_EQ(c, 3);
}

TEST(CStatBuf, PartlyFilledTrendAndOneValue)
{
    CStatBuf b = Filled(4, {1, 2});
    double m = 9, c = 9;
    b.GetMC(m, c);
    EXPECT_DOUBLE_EQ(m, 1);
    EXPECT_DOUBLE_EQ(c, 1);
    // The divisor is the two values held, not the size of 4: (2 - 1) / 2.
    EXPECT_DOUBLE_EQ(b.GetAvgD(), 0.5);

    CStatBuf one = Filled(4, {3});
    // One value has no slope, so the trend is flat at the value itself.
    one.GetMC(m, c);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(one.GetAvgD(), 0);
    // Three different seeds show that a refused call leaves each output as it was. One value is
    // too few for a deviation that divides by n - 1.
    double lo = -1, hi = -2, sd = -3;
    EXPECT_EQ(one.GetStats(lo, hi, sd), 0);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, -2);
    EXPECT_EQ(sd, -3);

    CStatBuf empty = Filled(4, {});
    // Here c still holds 3 from the call before, so the 0 below proves that an empty buffer writes
    // its result.
    empty.GetMC(m, c);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(empty.GetAvg(), 0);
}

TEST(CStatBuf, SetSizeKeepsOnlyTheSameSize)
{
    CStatBuf b = Filled(3, {1, 2, 3});
    b.SetSize(3);
    EXPECT_EQ(b.GetCount(), 3u);
    EXPECT_DOUBLE_EQ(b.GetAvg(), 2);
    // Growing drops the old values as well, and the average goes back to 0 instead of keeping the
    // old mean of 2.
    b.SetSize(5);
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetAvg(), 0);
    b.SetValue(10);
    EXPECT_EQ(b.GetAvg(), 10);
    b.SetSize(0);
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetAvg(), 0);
}

TEST(CStatBuf, ClockSecondsGiveTheirOwnMinAndMax)
{
    // Seconds since 1980 are far beyond any fixed seed of the minimum.
    const double t0 = 1.4e9;
    CStatBuf b = Filled(5, {t0 + 3, t0 + 1, t0 + 4, t0 + 1.5, t0 + 2});
    double lo = 0, hi = 0, sd = 0;
    ASSERT_EQ(b.GetStats(lo, hi, sd), 1);
    EXPECT_EQ(lo, t0 + 1);
    EXPECT_EQ(hi, t0 + 4);
    // Doubles near 1.4e9 lie about 2.4e-7 apart, so the mean cannot be held to a much finer
    // tolerance.
    EXPECT_NEAR(b.GetAvg(), t0 + 2.3, 1e-6);
    // The deviations from the mean offset 2.3 in squares add up to 5.8; divided by 4 that is 1.45,
    // a deviation of about 1.204 s.
    EXPECT_NEAR(sd, std::sqrt(((0.7 * 0.7) + (1.3 * 1.3) + (1.7 * 1.7) + (0.8 * 0.8) + (0.3 * 0.3)) / 4), 1e-6);

    // All negative values: the maximum is negative too.
    CStatBuf neg = Filled(3, {-2e9, -3e9, -2.5e9});
    ASSERT_EQ(neg.GetStats(lo, hi, sd), 1);
    EXPECT_EQ(lo, -3e9);
    EXPECT_EQ(hi, -2e9);
}

TEST(CStatBuf, SumRecoversAfterAnOutlierOrNaNLeaves)
{
    // A huge value swallows the small ones in a subtract-and-add sum; once it has left the window the
    // mean must be right again.
    CStatBuf b = Filled(3, {1e17, 1, 1, 1, 1, 1, 1});
    // At 1e17 neighbouring doubles are 16 apart, so adding 1 changes nothing. A plain running sum
    // would drop to 1 when the huge value leaves, giving a mean of 1/3 instead of 1.
    EXPECT_DOUBLE_EQ(b.GetAvg(), 1);

    // NaN minus NaN is still NaN, so subtracting the leaving value can never repair the sum; it
    // has to be built again from the values held.
    CStatBuf withNaN = Filled(3, {std::numeric_limits<double>::quiet_NaN(), 2, 2, 2, 2, 2, 2});
    EXPECT_DOUBLE_EQ(withNaN.GetAvg(), 2);

    // Days of per-ping samples: the mean stays that of the values held.
    CStatBuf longRun;
    longRun.SetSize(50);
    // 7919 shares no factor with 1000, so each run of 1000 samples takes every step from 0 to 999
    // once, in scattered order.
    auto sample = [](long long i) { return 1.4e9 + (i * 7919 % 1000) * 0.123456789; };
    const long long n = 200000;
    for (long long i = 0; i < n; ++i)
        longRun.SetValue(sample(i));
    // Adding up just the last 50 samples gives a reference free of the rounding that 200000
    // updates could pile up.
    double exact = 0;
    for (long long i = n - 50; i < n; ++i)
        exact += sample(i);
    EXPECT_NEAR(longRun.GetAvg(), exact / 50, 1e-4);
}

TEST(CStatBuf, CopiesOwnTheirValues)
{
    CStatBuf a = Filled(3, {1, 2, 3});
    CStatBuf b(a);
    // The copy drops its own 1 for the 30. If both shared one array, the values behind a would
    // change too.
    b.SetValue(30);
    EXPECT_DOUBLE_EQ(a.GetAvg(), 2);
    EXPECT_DOUBLE_EQ(b.GetAvg(), (2 + 3 + 30) / 3.0);
    // The target starts with another size and a value of its own, so assignment has to replace
    // both.
    CStatBuf c = Filled(7, {9});
    c = a;
    EXPECT_EQ(c.GetSize(), 3u);
    double lo = 0, hi = 0, sd = 0;
    ASSERT_EQ(c.GetStats(lo, hi, sd), 1);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    // Self-assignment must not release the values before they are copied.
    c = c;
    EXPECT_DOUBLE_EQ(c.GetAvg(), 2);
    c = CStatBuf();
    EXPECT_EQ(c.GetSize(), 0u);
}

TEST(CStatBuf, ArchiveCarriesOnlyTheSize)
{
    std::vector<uint8_t> bytes;
    {
        CStatBuf b = Filled(25, {1, 2, 3});
        CArchive ar(bytes, CArchive::store);
        b.Serialize(ar);
    }
    // The size 25 is stored as four bytes, lowest first; the three values held are not written.
    ASSERT_EQ(bytes, (std::vector<uint8_t>{25, 0, 0, 0}));

    // Starting from another size with two values shows that loading resizes and empties the
    // buffer.
    CStatBuf b = Filled(4, {7, 8});
    {
        CArchive ar(bytes, CArchive::load);
        b.Serialize(ar);
        EXPECT_FALSE(ar.Failed());
    }
    EXPECT_EQ(b.GetSize(), 25u);
    EXPECT_EQ(b.GetCount(), 0u);
    b.SetValue(4);
    EXPECT_EQ(b.GetAvg(), 4);

    // A size no buffer would have (a damaged file) is refused before anything is allocated.
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CArchive bad(huge, sizeof huge);
    b.Serialize(bad);
    EXPECT_TRUE(bad.Failed());
    EXPECT_EQ(b.GetSize(), 25u);
    // The 4 set after the load is still held, so the refused size did not empty the buffer either.
    EXPECT_EQ(b.GetCount(), 1u);

    // Too short: nothing changes.
    CArchive cut(huge, 2);
    // Two bytes cannot fill the four-byte size.
    b.Serialize(cut);
    EXPECT_TRUE(cut.Failed());
    EXPECT_EQ(b.GetSize(), 25u);
}

TEST(CBoundingBox, SpansMidAndCentre)
{
    CBoundingBox box;
    box.Add(CV3(-4, -2, 9));
    box.Add(CV3(-1, -6, 9));
    // The 5 is a marker for the z of hi. The points' own z of 9 shows up in none of the results.
    CV3 lo, hi(0, 0, 5);
    CV3 span = box.GetXYSpans(lo, hi);
    EXPECT_EQ(span, CV3(3, 4, 0));
    EXPECT_EQ(lo, CV3(-4, -6, 0));
    EXPECT_EQ(hi, CV3(-1, -2, 5)); // z of max untouched
    EXPECT_EQ(box.GetBBoxMidPoint(), CV3(-2.5, -4, 0));
    EXPECT_EQ(box.GetBBoxCentrePoint(), CV3(-2.5, -4, 0));

    CBoundingBox copy = box;
    box.Clear();
    // The copy keeps its two points after the original is cleared.
    EXPECT_EQ(copy.GetSize(), 2);

    EXPECT_EQ(box.GetBBoxCentrePoint(), CV3());
    span = box.GetXYSpans(lo, hi);
    // A cleared box gives hugely negative spans, not 0, so a caller that uses them as a size has
    // to rule out the empty box first.
    EXPECT_LT(span.x, -1e300);
    EXPECT_LT(span.y, -1e300);
}
