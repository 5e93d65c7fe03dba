// Geodetic records and conversions: transverse Mercator, earth-centred, datum shift, convergence, line-and-sample grid.
#include "data/GeoConv.h"
#include "data/GeoConvLS.h"

#include "core/math/ML.h"
#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double d2r = ML::d2r;

// Metres along the surface for small latitude and longitude differences (radians).
double GroundDist(const CV3& a, const CV3& b)
{
    const double dn = (a.y - b.y) * 6371000.0;
    const double de = (a.x - b.x) * 6371000.0 * std::cos(a.y);
    return std::hypot(dn, de);
}

// A grid of geographic points over the zone of the default projection (central meridian 3 W).
std::vector<CV3> ZonePoints()
{
    std::vector<CV3> pts;
    for (double lat = -80; lat <= 80; lat += 10)
        for (double dl = -3; dl <= 3; dl += 0.75)
            pts.emplace_back((-3 + dl) * d2r, lat * d2r, 0);
    return pts;
}

TEST(GeoConv, DefaultsAreUtm30OnWgs84)
{
    const CSphd s;
    const CProj p;
    CV3 enz(0, 0, 42);
    ASSERT_TRUE(GeoConv::llh2enz(s, p, CV3(-3 * d2r, 0, 7), enz));
    EXPECT_NEAR(enz.x, 500000.0, 1e-6);
    EXPECT_NEAR(enz.y, 0.0, 1e-6);
    EXPECT_EQ(enz.z, 42); // z is never carried across

    // The pole: the series take their fixed substitutes and give the scaled meridian quadrant.
    ASSERT_TRUE(GeoConv::llh2enz(s, p, CV3(40 * d2r, 90 * d2r, 0), enz));
    EXPECT_NEAR(enz.x, 500000.0, 0.001);
    EXPECT_NEAR(enz.y, 10001965.729 * 0.9996, 0.01);
    CV3 pole;
    ASSERT_TRUE(GeoConv::enz2llh(s, p, enz, pole));
    EXPECT_NEAR(pole.y, ML::pi_2, 1e-9);

    // A known point: 1 degree east of the central meridian at 50 N.
    ASSERT_TRUE(GeoConv::llh2enz(s, p, CV3(-2 * d2r, 50 * d2r, 0), enz));
    EXPECT_NEAR(enz.x, 571666.4475, 0.01);
    EXPECT_NEAR(enz.y, 5539109.8153, 0.01);
}

// The worked example of the national grid of Great Britain (Airy 1830, true origin 49 N 2 W), which
// exercises an origin off the equator.
TEST(GeoConv, NationalGridWorkedExample)
{
    CSphd airy;
    airy.Name = "Airy 1830";
    airy.Semi_Major = 6377563.396;
    airy.Semi_Minor = 6356256.909;
    airy.Eccentricity =
        (airy.Semi_Major * airy.Semi_Major - airy.Semi_Minor * airy.Semi_Minor) / (airy.Semi_Major * airy.Semi_Major);
    CProj ng;
    ng.Name = "National Grid";
    ng.Latitude_Origin = 49 * d2r;
    ng.Longitude_Origin = -2 * d2r;
    ng.False_East = 400000;
    ng.False_North = -100000;
    ng.Scale_Factor_on_CM = 0.9996012717;
    const CV3 geo((1 + 43 / 60.0 + 4.5177 / 3600) * d2r, (52 + 39 / 60.0 + 27.2531 / 3600) * d2r, 0);
    CV3 enz;
    ASSERT_TRUE(GeoConv::llh2enz(airy, ng, geo, enz));
    EXPECT_NEAR(enz.x, 651409.903, 0.001);
    EXPECT_NEAR(enz.y, 313177.270, 0.001);
    CV3 back;
    ASSERT_TRUE(GeoConv::enz2llh(airy, ng, CV3(651409.903, 313177.270, 0), back));
    EXPECT_LT(GroundDist(geo, back), 0.002);
}

TEST(GeoConv, GridAndGeographicRoundTripWithinAMillimetre)
{
    const CSphd s;
    const CProj p;
    for (const CV3& g : ZonePoints()) {
        CV3 enz, back(0, 0, 5);
        ASSERT_TRUE(GeoConv::llh2enz(s, p, g, enz));
        ASSERT_TRUE(GeoConv::enz2llh(s, p, enz, back));
        EXPECT_LT(GroundDist(g, back), 0.001) << g.y / d2r << " " << g.x / d2r;
        EXPECT_EQ(back.z, 5);
        CV3 enz2;
        GeoConv::llh2enz(s, p, back, enz2);
        EXPECT_LT(std::hypot(enz2.x - enz.x, enz2.y - enz.y), 0.001);
    }
}

// On a strongly flattened spheroid the start of the footpoint iteration is millimetres to metres
// off, so the inverse must keep iterating; on the central meridian the latitude is the footpoint
// itself, whose arc must then match the northing.
TEST(GeoConv, InverseIteratesUntilSettledOnAFlatSpheroid)
{
    CSphd s;
    s.Semi_Minor = 6000000;
    s.Eccentricity = 1 - s.Semi_Minor * s.Semi_Minor / (s.Semi_Major * s.Semi_Major);
    const CProj p;
    for (double N : {-9e6, -3e6, 1000.0, 2e6, 7.5e6}) {
        CV3 llh, enz;
        ASSERT_TRUE(GeoConv::enz2llh(s, p, CV3(p.False_East, N, 0), llh)) << N;
        EXPECT_NEAR(llh.x, p.Longitude_Origin, 1e-15);
        ASSERT_TRUE(GeoConv::llh2enz(s, p, llh, enz));
        EXPECT_NEAR(enz.y, N, 0.001);
    }
}

TEST(GeoConv, ConvergenceMatchesTheTiltOfTheMeridianOnTheGrid)
{
    const CSphd s;
    const CProj p;
    for (double lat : {-60.0, -20.0, 20.0, 45.0, 70.0}) {
        for (double lon : {-6.0, -3.5, -1.0}) {
            const CV3 g(lon * d2r, lat * d2r, 0);
            CV3 a, b;
            GeoConv::llh2enz(s, p, CV3(g.x, g.y - 1e-6, 0), a);
            GeoConv::llh2enz(s, p, CV3(g.x, g.y + 1e-6, 0), b);
            // True north runs this way on the grid; grid north is gamma clockwise from it.
            const double tilt = -std::atan2(b.x - a.x, b.y - a.y);
            EXPECT_NEAR(GeoConv::GetConv(s, p, g), tilt, 2e-6) << lat << " " << lon;
        }
    }
}

TEST(GeoConv, EarthCentredBothWays)
{
    const CSphd s;
    struct Case {
        double lon, lat, h;
    } cases[] = {{0, 0, 0}, {-3, 50, 120}, {90, 30, -40}, {-90, -30, 10}, {179.9, -89.99, 3000}, {45, 89.999, 0}};
    for (const Case& c : cases) {
        const CV3 g(c.lon * d2r, c.lat * d2r, c.h);
        CV3 xyz, back;
        ASSERT_TRUE(GeoConv::llh2xyz(s, g, xyz));
        ASSERT_TRUE(GeoConv::xyz2llh(s, xyz, back)) << c.lat;
        EXPECT_NEAR(back.x, g.x, 1e-12);
        EXPECT_LT(std::fabs(back.y - g.y) * 6.4e6, 0.005) << c.lat;
        EXPECT_NEAR(back.z, c.h, 0.005) << c.lat << " " << c.lon; // finite at +-90 longitude too

        // The southern mirror image converges to the mirrored latitude and the same height.
        CV3 mirror;
        ASSERT_TRUE(GeoConv::xyz2llh(s, CV3(xyz.x, xyz.y, -xyz.z), mirror));
        EXPECT_DOUBLE_EQ(mirror.y, -back.y);
        EXPECT_DOUBLE_EQ(mirror.z, back.z);
    }
}

TEST(GeoConv, DatumShift)
{
    const CShft zero;
    const CV3 p(3980581.21, -111.1, 4966824.52);
    CV3 out;
    for (int reverse : {0, 1}) {
        ASSERT_TRUE(GeoConv::DShift(zero, p, out, reverse));
        EXPECT_EQ(out, p);
    }
    // A shift of the usual size (a hundred metres, a fraction of a second, a ppm) closes within
    // millimetres; the reverse is first order, so the gap grows with scale times translation.
    CShft sh;
    sh.X = -89.5;
    sh.Y = -93.8;
    sh.Z = -123.1;
    sh.AX = 0.1;
    sh.AY = -0.05;
    sh.AZ = -0.156;
    sh.Scale = -1.2;
    CV3 fwd, back;
    GeoConv::DShift(sh, p, fwd, 0);
    GeoConv::DShift(sh, fwd, back, 1);
    EXPECT_GT((fwd - p).Length(), 100.0);
    EXPECT_LT((back - p).Length(), 0.003);
}

TEST(GeoConv, NonFiniteOrDegenerateInputFailsInsteadOfHanging)
{
    const CSphd s;
    const CProj p;
    CV3 out;
    EXPECT_FALSE(GeoConv::llh2enz(s, p, CV3(NAN, 0.5, 0), out));
    EXPECT_FALSE(GeoConv::enz2llh(s, p, CV3(500000, NAN, 0), out));
    EXPECT_FALSE(GeoConv::enz2llh(s, p, CV3(500000, INFINITY, 0), out));
    EXPECT_FALSE(GeoConv::xyz2llh(s, CV3(NAN, 1, 1), out));
    EXPECT_FALSE(GeoConv::xyz2llh(s, CV3(0, 0, 0), out)); // the centre of the earth has no latitude
    EXPECT_FALSE(GeoConv::llh2xyz(s, CV3(0, INFINITY, 0), out));
    EXPECT_FALSE(GeoConv::DShift(CShft(), CV3(NAN, 0, 0), out, 0));
    CProj flat;
    flat.Scale_Factor_on_CM = 0;
    EXPECT_FALSE(GeoConv::enz2llh(s, flat, CV3(500000, 1000, 0), out));
    CSphd bad;
    bad.Semi_Major = 0;
    bad.Semi_Minor = 0;
    EXPECT_FALSE(GeoConv::enz2llh(bad, p, CV3(500000, 1000, 0), out));
}

TEST(GeoRecords, EqualityAndArchive)
{
    CProj a, b;
    b.Longitude_Origin += 5e-7;
    EXPECT_TRUE(a == b);
    b.Longitude_Origin += 1e-6;
    EXPECT_FALSE(a == b);
    CSphd s1, s2;
    s2.Flattening += 1e-12;
    EXPECT_FALSE(s1 == s2);
    CShft h1, h2;
    h2.Name = "no_shift";
    EXPECT_FALSE(h1 == h2);

    CSphd s;
    s.Name = std::string(300, 'S');
    s.Semi_Major = 6378249.145;
    CProj p;
    p.Name = "Lo 17";
    p.Latitude_Origin = -0.1;
    CShft h;
    h.Scale = 3.5;
    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        s.Serialize(ar);
        p.Serialize(ar);
        h.Serialize(ar);
    }
    // 300 characters take the longer length form: 0xFF, 0xFFFE, 0xFF, then a 16-bit length.
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 300);
    EXPECT_EQ(bytes.size(), (6 + 600 + 32) + (4 + 5 * 2 + 40) + (4 + 8 * 2 + 56));
    CSphd s3;
    CProj p3;
    CShft h3;
    CArchive in(bytes.data(), bytes.size());
    s3.Serialize(in);
    p3.Serialize(in);
    h3.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_TRUE(s3 == s);
    EXPECT_TRUE(p3 == p);
    EXPECT_TRUE(h3 == h);
}

// ---- Line and sample grid ---------------------------------------------------------------------------

TEST(GeoConvLS, RoundTripNearTheCentralMeridian)
{
    for (double lat : {-25.0, -30.0, -34.5})
        for (double lon : {15.6, 17.0, 18.4}) {
            double line, sample, y, x, clat, clon, wlat, wlon;
            ASSERT_TRUE(GeoConvLS::ConvertLatLon2LineSample(lat, lon, &line, &sample, 1, 17));
            ASSERT_TRUE(GeoConvLS::CalcLoYX(line, sample, &y, &x, 1));
            ASSERT_TRUE(GeoConvLS::CalcClarke1880LatLon(y, x, &clat, &clon, 17));
            ASSERT_TRUE(GeoConvLS::CalcWGS84LatLon(clat, clon, &wlat, &wlon));
            EXPECT_NEAR(-wlat, lat, 0.15 / 111000) << lat << " " << lon;
            EXPECT_NEAR(wlon, lon, 0.01 / (111000 * std::cos(lat * d2r))) << lat << " " << lon;
        }
}

TEST(GeoConvLS, HemisphereSignsAndTheTurnInEveryQuadrant)
{
    double l1, s1, l2, s2;
    GeoConvLS::ConvertLatLon2LineSample(-30, 18, &l1, &s1, 1, 17);
    GeoConvLS::ConvertLatLon2LineSample(30, -18, &l2, &s2, 1, 17);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(s1, s2);

    // Points all round the origin of concession 1 (about 31 S, 19.5 E): the turn and its inverse
    // agree in every quadrant, which the Lo coordinates from the geographic side confirm.
    for (double dlat : {-0.6, 0.6})
        for (double dlon : {-0.6, 0.6}) {
            const double lat = -30.95 + dlat, lon = 19.5 + dlon;
            double line, sample, y, x, clat, clon, wlat, wlon;
            GeoConvLS::ConvertLatLon2LineSample(lat, lon, &line, &sample, 1, 17);
            GeoConvLS::CalcLoYX(line, sample, &y, &x, 1);
            GeoConvLS::CalcClarke1880LatLon(y, x, &clat, &clon, 17);
            GeoConvLS::CalcWGS84LatLon(clat, clon, &wlat, &wlon);
            EXPECT_NEAR(-wlat, lat, 2e-6) << dlat << " " << dlon;
            EXPECT_NEAR(wlon, lon, 2e-6) << dlat << " " << dlon;
        }

    // Concessions move the origin, not the turn: the distance between two points is the same.
    double a0l, a0s, b0l, b0s, a1l, a1s, b1l, b1s;
    GeoConvLS::ConvertLatLon2LineSample(-29, 17.2, &a0l, &a0s, 0, 17);
    GeoConvLS::ConvertLatLon2LineSample(-29.1, 17.4, &b0l, &b0s, 0, 17);
    GeoConvLS::ConvertLatLon2LineSample(-29, 17.2, &a1l, &a1s, 1, 17);
    GeoConvLS::ConvertLatLon2LineSample(-29.1, 17.4, &b1l, &b1s, 1, 17);
    EXPECT_GT(std::hypot(a0l - a1l, a0s - a1s), 1000.0);
    EXPECT_NEAR(b0l - a0l, b1l - a1l, 1e-3);
    EXPECT_NEAR(b0s - a0s, b1s - a1s, 1e-3);

    double y, x;
    GeoConvLS::CalcLoYX(0, 0, &y, &x, 0);
    EXPECT_EQ(y, 33144.7);
    EXPECT_EQ(x, 3143352.6);
}

TEST(GeoConvLS, NonFiniteInputFails)
{
    double a, b;
    EXPECT_FALSE(GeoConvLS::ConvertLatLon2LineSample(NAN, 17, &a, &b, 1, 17));
    EXPECT_FALSE(GeoConvLS::CalcLoYX(NAN, 1, &a, &b, 1));
    EXPECT_FALSE(GeoConvLS::CalcClarke1880LatLon(INFINITY, 1, &a, &b, 17));
    EXPECT_FALSE(GeoConvLS::CalcWGS84LatLon(NAN, 17, &a, &b));
}

} // namespace
