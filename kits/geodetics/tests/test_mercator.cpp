// The geodetics kit: UTM eastings and northings, zones, and offsets consistent with them.
#include "kits/geodetics/Mercator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Mercator, OffsetMovesTheGridPointByTheOffset)
{
    struct Case {
        double lat, lon;
    } cases[] = {{50.5, -2.1}, {-33.9, 18.4}, {0.0, 0.0}, {71.0, 25.7}, {-0.0001, 179.999}, {10, 5.9995}};
    for (const Case& c : cases) {
        CMercator m(6);
        const CLatLong p(c.lat, c.lon);
        double e0, n0, e1, n1;
        ASSERT_TRUE(m.ToEN(p, e0, n0));
        const CLatLong q = m.Offset(p, 100.0, 200.0, 0.0);
        ASSERT_TRUE(m.ToEN(q, e1, n1));
        EXPECT_NEAR(e1 - e0, 100.0, 0.001) << c.lat << " " << c.lon;
        EXPECT_NEAR(n1 - n0, 200.0, 0.001) << c.lat << " " << c.lon;
        // North is north and east is east.
        EXPECT_GT(q.lat, p.lat);
        EXPECT_GT(std::remainder(q.lon - p.lon, 360.0), 0.0);
    }
}

TEST(Mercator, ZonesAndFalseNorthing)
{
    double e, n;
    CMercator fixed(6, CUTMZone(30, false));
    ASSERT_TRUE(fixed.ToEN(CLatLong(0, -3), e, n));
    EXPECT_NEAR(e, 500000.0, 1e-6);
    EXPECT_NEAR(n, 0.0, 1e-6);

    // A known WGS84 point: 50 N, 2 W in zone 30.
    ASSERT_TRUE(fixed.ToEN(CLatLong(50, -2), e, n));
    EXPECT_NEAR(e, 571666.4475, 0.005);
    EXPECT_NEAR(n, 5539109.8153, 0.005);

    // An automatic zone latches to the first point, here zone 34 south.
    CMercator autoZone(6);
    ASSERT_TRUE(autoZone.ToEN(CLatLong(-33.9, 18.4), e, n));
    EXPECT_EQ(autoZone.Zone().zone, 34);
    EXPECT_TRUE(autoZone.Zone().south);
    EXPECT_GT(n, 6000000.0);
    // A later point beyond the zone edge stays on the same grid.
    double e2, n2;
    ASSERT_TRUE(autoZone.ToEN(CLatLong(-33.9, 17.9), e2, n2));
    EXPECT_EQ(autoZone.Zone().zone, 34);
    EXPECT_LT(e2, e);

    EXPECT_EQ(CUTMZone::ForPoint(CLatLong(0, -180)).zone, 1);
    EXPECT_EQ(CUTMZone::ForPoint(CLatLong(0, 179.99)).zone, 60);
    EXPECT_EQ(CUTMZone::ForPoint(CLatLong(0, 360 + 3)).zone, 31);
}

TEST(Mercator, EllipsoidsAndBadInput)
{
    EXPECT_STREQ(CMercator::EllipsoidName(6), "WGS84");
    CMercator unknown(99);
    EXPECT_FALSE(unknown.IsValid());
    double e = 1, n = 2;
    EXPECT_FALSE(unknown.ToEN(CLatLong(NAN, 0), e, n));
    EXPECT_EQ(e, 1);
    const CLatLong ref(10, 20, 5);
    const CLatLong same = CMercator(6).Offset(ref, NAN, 0, 0);
    EXPECT_EQ(same.lat, 10);
    EXPECT_EQ(same.lon, 20);

    // Another ellipsoid puts the same point elsewhere on the grid.
    double ea, na, ew, nw;
    CMercator(0, CUTMZone(30, false)).ToEN(CLatLong(52, -1), ea, na);
    CMercator(6, CUTMZone(30, false)).ToEN(CLatLong(52, -1), ew, nw);
    EXPECT_GT(std::hypot(ea - ew, na - nw), 10.0);
    EXPECT_EQ(CMercator(6).Offset(ref, 0, 0, 1.5).alt, 6.5);
}

} // namespace
