// Sensor records: their one-line texts, degrees-minutes-seconds, pressure conversions and interpolation.
#include "data/SnsrInf.h"

#include "core/math/EUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Distance on the circle of headings.
double AngleDiff(double a, double b)
{
    // The remainder lies from 0 up to 360, and anything over 180 is shorter the other way: 350 and
    // 10 differ by 340, which becomes 20.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

TEST(SnsrText, DegreesMinutesSeconds)
{
    // letters holds the letter for zero and positive values first, then the one for negative
    // values. In the text a double quote follows the minutes and a single quote the seconds.
    struct Case {
        double value;
        const char* letters;
        const char* want;
    } cases[] = {
        {-0.5, "NS", "00\u00B030\"00.000'S"},
        {0.0, "EW", "00\u00B000\"00.000'E"},
        {51.5, "NS", "51\u00B030\"00.000'N"},
        // seconds of 59.9998 round to the next minute ...
        {10 + 20 / 60.0 + 59.9998 / 3600, "NS", "10\u00B021\"00.000'N"},
        // ... and through the minutes to the next degree
        {-(59 + 59 / 60.0 + 59.9998 / 3600), "EW", "60\u00B000\"00.000'W"},
        {3.0 + 1.25 / 3600, "EW", "03\u00B000\"01.250'E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSnsrPos::GetDegString(c.value, c.letters), c.want) << c.value;
    // An absurd value still gives a text rather than an undefined integer conversion.
    EXPECT_FALSE(CSnsrPos::GetDegString(1e300, "NS").empty());
    // NaN makes every ordered comparison false, so a guard that only asks whether the value is too
    // large would let it through.
    EXPECT_FALSE(CSnsrPos::GetDegString(NAN, "NS").empty());
}

TEST(SnsrText, PressureToDepthAndTemperature)
{
    // One bar is taken as the surface and each further bar as 10.1972 m, so 2 bar, 2000 mbar and
    // 0.2 MPa agree. A water column loses the same 10.1972 m. For psi and upper-case BAR the
    // number comes back unchanged: unit names are case-sensitive.
    struct Case {
        float p;
        const char* unit;
        double depth;
    } cases[] = {
        {2.0f, "bar", 10.1972},    {1.0f, "bar", 0.0},       {20.1972f, "mH2O", 10.0},  {20.1972f, "mWC", 10.0},
        {2000.f, "mbar", 10.1972}, {2000.f, "hPa", 10.1972}, {200000.f, "Pa", 10.1972}, {200.f, "kPa", 10.1972},
        {0.2f, "MPa", 10.1972},    {30.f, "psi", 30.0},      {2.0f, "BAR", 2.0},
    };
    for (const Case& c : cases) {
        CSnsrPressure r;
        r.pressure = c.p;
        r.pressureUnit = c.unit;
        EXPECT_NEAR(r.GetDepthInMetres(), c.depth, 1e-4) << c.unit;
    }
    CSnsrPressure t;
    // (212 - 32) * 5 / 9 = 100.
    t.temperature = 212;
    t.temperatureUnit = "\u00B0F";
    EXPECT_NEAR(t.GetTemperatureInCelsius(), 100.0, 1e-4);
    t.temperature = 273.15f;
    t.temperatureUnit = "K";
    EXPECT_NEAR(t.GetTemperatureInCelsius(), 0.0, 1e-4);
    // A lower-case k is not taken as kelvin, so the number is returned as it is.
    t.temperatureUnit = "k";
    EXPECT_NEAR(t.GetTemperatureInCelsius(), 273.15, 1e-4);
}

TEST(SnsrText, PressureTextShowsASurfaceReadingAsZero)
{
    CSnsrPressure r;
    r.pressureUnit = "bar";
    // (0.9995 - 1) * 10.1972 is about -0.005 m, which two decimals would show as -0.01; the text
    // gives zero instead. At 0.998 bar the depth is about -0.02 m and keeps its sign.
    r.pressure = 0.9995f;
    EXPECT_EQ(r.GetString(), "1.00bar (0.00m)");
    r.pressure = 0.998f;
    EXPECT_EQ(r.GetString(), "1.00bar (-0.02m)");
    r.pressure = 2.0f;
    r.temperature = 4.5f;
    r.temperatureUnit = "\u00B0C";
    EXPECT_EQ(r.GetString(), "2.00bar (10.20m) 4.50\u00B0C");
}

TEST(SnsrText, RecordTexts)
{
    // The unit system is global state that the texts depend on, so it is set here and not left to
    // whichever test ran before.
    EUnits::system = 0;
    CSnsrPos pos;
    // x is the longitude and y the latitude, but the text puts the latitude first.
    pos.geo = CV3(-3.5, 50.25, 0);
    CSnsrGyro gyro;
    gyro.heading = 12.5f;
    CSnsrMru mru;
    mru.pitch = 1;
    mru.roll = -2;
    mru.heave = 0.5f;
    CSnsrZ z;
    z.depth = 3.25f;
    CSnsrArt art;
    art.axis = 1;
    art.angle = 5;
    art.minAngle = -90;
    art.maxAngle = 90;
    CSnsrClt clt;
    clt.values.SetSize(2);
    clt.values[0]->name = "a";
    clt.values[0]->value = 1.5;
    clt.values[1]->name = "b";
    clt.values[1]->value = 2;
    CSnsrVTG vtg;
    vtg.courseTrue = 90;
    // 4.25 is exact in binary, so one decimal is a tie; the expected text has it rounded to the
    // even digit, 4.2.
    vtg.speedKnots = 4.25f;
    CSnsrTime tm;
    tm.utc = 86400.0 + 3661.5; // 2 January 1980, 01:01:01 UTC
    // The zone is only appended to the text: the hour stays 01 and does not become 03.
    tm.zoneHours = 2;
    CSnsrAlt alt;
    alt.altitude = 1.5f;
    CSnsrSOS sos;
    CSnsStreamStallPing stall;
    stall.stall = 1;
    CSnsrInf raw;
    raw.text = "$GPGGA,raw";

    struct Case {
        CSnsrInf* rec;
        const char* want;
    } cases[] = {
        {&pos, "50\u00B015\"00.000'N, 03\u00B030\"00.000'W"},
        {&gyro, "  12.50\u00B0T"},
        {&mru, "  0.50mH,   1.00\u00B0P,  -2.00\u00B0R"},
        {&z, "   3.25m"},
        {&art, "RY:  5.00\u00B0 (-90.00\u00B0- 90.00\u00B0)"},
        {&clt, "a:1.5, b:2"},
        {&vtg, "90.0\u00B0T 4.2kts"},
        {&tm, "1980/01/02 01:01:01......., 2-0"},
        {&alt, "1.50m"},
        {&sos, "1500.0"},
        {&stall, "1"},
        {&raw, "$GPGGA,raw"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rec->GetString(), c.want) << int(c.rec->type);

    // A local position wins over the geographic one; the depth can be a plain number.
    pos.local = CV3(1, 0, 0);
    EXPECT_EQ(pos.GetString(), "X:1.00 Y:0.00 Z:0.00");
    z.plain = 1;
    EXPECT_EQ(z.GetString(), "   3.25");
    // Axis 1 is labelled RY above; axis 3 has no label, and the whole text is then empty.
    art.axis = 3;
    EXPECT_EQ(art.GetString(), "");
}

TEST(SnsrInterpolate, HeadingsAndCoursesMeetTheShortWayRound)
{
    CSnsrGyro a, b, out;
    a.time = 0;
    b.time = 2;
    a.heading = 350;
    b.heading = 10;
    // A plain mean of 350 and 10 would be 180. The result may land just below 360 or just above 0,
    // so it is measured on the circle, while the range checks demand a value from 0 up to but not
    // including 360.
    CSnsrGyro::Interpolate(1, &a, &b, &out);
    EXPECT_LT(AngleDiff(out.heading, 0), 1e-3);
    EXPECT_GE(out.heading, 0.0f);
    EXPECT_LT(out.heading, 360.0f);
    CSnsrGyro::Interpolate(0.5, &a, &b, &out);
    // A quarter of the way along the straight line between the two direction vectors points to
    // about 354.96, not 355, hence the wide tolerance.
    EXPECT_NEAR(out.heading, 355, 0.05); // along the chord, close to the arc

    CSnsrVTG va, vb, vo;
    va.time = 0;
    vb.time = 2;
    va.courseTrue = 350;
    vb.courseTrue = 10;
    va.courseMagnetic = 20;
    vb.courseMagnetic = 340;
    va.speedKnots = 1;
    vb.speedKnots = 3;
    CSnsrVTG::Interpolate(1, &va, &vb, &vo);
    EXPECT_LT(AngleDiff(vo.courseTrue, 0), 1e-4);
    EXPECT_LT(AngleDiff(vo.courseMagnetic, 0), 1e-4);
    EXPECT_FLOAT_EQ(vo.speedKnots, 2);
    CSnsrVTG::Interpolate(1.5, &va, &vb, &vo);
    // Courses follow the arc itself: three quarters of the 20 degree span from 350 is 365, that is
    // 5. The tight tolerance would reject the chord result used for headings.
    EXPECT_NEAR(vo.courseTrue, 5, 1e-4);
    CSnsrVTG::Interpolate(0.5, &va, &vb, &vo);
    EXPECT_NEAR(vo.courseTrue, 355, 1e-4);

    // Longitudes across the antimeridian.
    CSnsrPos pa, pb, po;
    pa.time = 0;
    pb.time = 2;
    pa.geo = CV3(179, 10, 0);
    pb.geo = CV3(-179, 12, 0);
    po.time = 99;
    CSnsrPos::Interpolate(1.5, &pa, &pb, &po);
    // The short way from 179 to -179 is 2 degrees; three quarters of it gives 180.5, which wraps
    // to -179.5.
    EXPECT_NEAR(po.geo.x, -179.5, 1e-9);
    EXPECT_NEAR(po.geo.y, 11.5, 1e-9);
    EXPECT_EQ(po.time, 99); // positions keep their own time
}

TEST(SnsrInterpolate, NullOrSameTimeCopiesAndLaterTimesExtrapolate)
{
    CSnsrZ a, b, out;
    a.time = 10;
    a.depth = 1;
    a.scale = 2;
    a.plain = 1;
    b.time = 11;
    b.depth = 2;
    // Without a second record the first one's fields are copied, but the time is the one asked
    // for.
    CSnsrZ::Interpolate(12, &a, nullptr, &out);
    EXPECT_EQ(out.time, 12);
    EXPECT_EQ(out.depth, 1);
    EXPECT_EQ(out.scale, 2);
    EXPECT_EQ(out.plain, 1);

    CSnsrZ::Interpolate(12, &a, &b, &out);
    // Depth grows by 1 per second from 1 at time 10, so time 12 gives 3.
    EXPECT_FLOAT_EQ(out.depth, 3); // no clamp beyond b
    // Equal times leave no span to divide by, so the first record's values are taken.
    b.time = 10;
    CSnsrZ::Interpolate(12, &a, &b, &out);
    EXPECT_EQ(out.depth, 1);

    CSnsrGyro ga, go;
    ga.time = 5;
    ga.heading = 123;
    go.spare = 7;
    CSnsrGyro::Interpolate(6, &ga, nullptr, &go);
    EXPECT_NEAR(go.heading, 123, 1e-4);
    EXPECT_EQ(go.time, 6);
    EXPECT_EQ(go.spare, 7); // untouched

    // The clock time keeps full double precision.
    CSnsrTime ta, tb, to;
    ta.time = 0;
    tb.time = 1;
    ta.utc = 1.0e9;
    tb.utc = 1.0e9 + 1;
    ta.zoneHours = 3;
    CSnsrTime::Interpolate(0.25, &ta, &tb, &to);
    // Near 1.0e9 neighbouring floats are 64 apart, so a float on the way would lose the quarter
    // second.
    EXPECT_DOUBLE_EQ(to.utc.m_tm, 1.0e9 + 0.25);
    // The zone is not interpolated; it comes from the first record.
    EXPECT_EQ(to.zoneHours, 3);

    // Base fields other than the time are not the routine's business.
    CSnsrMru ma, mb, mo;
    ma.time = 0;
    mb.time = 1;
    mb.roll = 4;
    mb.spare2 = 2;
    mo.sensorId = 9;
    CSnsrMru::Interpolate(0.5, &ma, &mb, &mo);
    EXPECT_FLOAT_EQ(mo.roll, 2);
    EXPECT_FLOAT_EQ(mo.spare2, 1);
    EXPECT_EQ(mo.sensorId, 9);
}

TEST(SnsrInterpolate, ClientValuesPairByIndex)
{
    CSnsrClt a, b, out;
    a.time = 0;
    b.time = 1;
    a.values.SetSize(3);
    b.values.SetSize(2);
    for (unsigned i = 0; i < 3; ++i) {
        a.values[i]->name = std::string(1, char('a' + i));
        a.values[i]->value = i;
    }
    b.values[0]->name = "x";
    b.values[0]->value = 10;
    b.values[1]->value = 11;
    // The output starts longer than either input and with a marked value, to show what the call
    // resizes and what it leaves alone.
    out.values.SetSize(4);
    out.values[2]->value = 42;
    CSnsrClt::Interpolate(0.5, &a, &b, &out);
    // The size and the names follow the first record, even where the second has another name at
    // that index. Values are paired by position: 0 and 10 give 5, 1 and 11 give 6.
    ASSERT_EQ(out.values.GetSize(), 3u);
    EXPECT_EQ(out.values[0]->name, "a");
    EXPECT_DOUBLE_EQ(out.values[0]->value, 5);
    EXPECT_DOUBLE_EQ(out.values[1]->value, 6);
    EXPECT_DOUBLE_EQ(out.values[2]->value, 42); // reached only by a: left as it was

    CSnsrClt::Interpolate(0.5, &a, nullptr, &out);
    // With no second record every pair is copied, so the 42 kept above is now replaced.
    EXPECT_EQ(out.values[2]->name, "c");
    EXPECT_DOUBLE_EQ(out.values[2]->value, 2);
}

} // namespace
