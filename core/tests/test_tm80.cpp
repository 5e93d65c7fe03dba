// Tests of CTm80 (UTC seconds since 1980, calendar fields, formats, archive) and the CTmPrd stopwatch.
#include "core/time/Tm80.h"

#include "platform/sys/Archive.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Switches the time zone of the whole process for one scope and puts the old one back on exit, so
// a test that fails halfway does not leave its zone to the next.
struct Zone {
    std::string old;
    bool had;
    explicit Zone(const char* tz)
    {
        // The text is copied into old before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable changes.
        const char* o = std::getenv("TZ");
        had = o != nullptr;
        old = o ? o : "";
        setenv("TZ", tz, 1);
        // The C library takes up the changed variable here.
        tzset();
    }
    ~Zone()
    {
        // An unset TZ and an empty one are different settings, so the variable is removed if it
        // was not there before.
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

} // namespace

TEST(CTm80, CalendarFieldsAreUtcWhateverTheZone)
{
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York"}) {
        Zone z(tz);
        CTm80 t;
        // A two-digit year counts from 2000 here, and months count from 1.
        ASSERT_TRUE(t.SetTime(24, 1, 15, 10, 20, 30, 250));
        // 2024-01-15 10:20:30.250 UTC is Unix 1705314030.25.
        EXPECT_DOUBLE_EQ(double(t), 1705314030.25 - 315532800.0) << tz;
        // Format and FormatGmt must agree in each zone; a conversion to local time would shift the
        // hour in Berlin and New York.
        EXPECT_EQ(t.Format("%d/%m/%Y %H:%M:%S"), "15/01/2024 10:20:30") << tz;
        EXPECT_EQ(t.FormatGmt("%d/%m/%Y %H:%M:%S"), "15/01/2024 10:20:30") << tz;
    }
    // Summer in Berlin gives the same hour too.
    Zone z("Europe/Berlin");
    CTm80 t;
    ASSERT_TRUE(t.SetTime(2023, 7, 1, 12, 0, 0, 0));
    EXPECT_EQ(t.Format("%H:%M"), "12:00");
}

TEST(CTm80, RefusedFieldsLeaveTheValue)
{
    struct F {
        int y, mo, d, h, mi, s;
    };
    const F bad[] = {
        {99, 1, 1, 0, 0, 0}, // 2099
        {24, 13, 1, 0, 0, 0}, {24, 0, 1, 0, 0, 0},   {24, 1, 0, 0, 0, 0},  {24, 1, 32, 0, 0, 0},
        {24, 1, 1, 24, 0, 0}, {24, 1, 1, 0, 60, 0},  {24, 1, 1, 0, 0, 60}, {24, -1, 1, 0, 0, 0},
        {24, 1, 1, -1, 0, 0}, {1899, 1, 1, 0, 0, 0}, {-5, 1, 1, 0, 0, 0},
    };
    for (const F& f : bad) {
        CTm80 t;
        // An arbitrary value that a partly applied SetTime would overwrite.
        t = 123.5;
        EXPECT_FALSE(t.SetTime(f.y, f.mo, f.d, f.h, f.mi, f.s, 0))
            << f.y << "-" << f.mo << "-" << f.d << " " << f.h << ":" << f.mi << ":" << f.s;
        EXPECT_EQ(double(t), 123.5);
    }
    // A day past the month's end rolls on.
    CTm80 t;
    // The day is checked against 31, not against the month: February 2023 has 28 days, so day 31
    // lands three days later, on 3 March.
    ASSERT_TRUE(t.SetTime(2023, 2, 31, 0, 0, 0, 0));
    EXPECT_EQ(t.Format("%Y-%m-%d"), "2023-03-03");
}

TEST(CTm80, GetTimeDropsTheFractionTowardTheEarlierSecond)
{
    CTm80 t;
    t = 0.999;
    EXPECT_EQ(t.GetTime(), CTm80::s_ct1980);
    // Cutting toward zero would give second 0 and so 1980; rounding down gives -1, the last second
    // of 1979.
    t = -0.5;
    EXPECT_EQ(t.GetTime(), CTm80::s_ct1980 - 1);
    EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "1979-12-31 23:59:59");
    t = 0.0;
    EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "1980-01-01 00:00:00");
    // 1970 to 1979 hold 3652 days with the leap days of 1972 and 1976, and 3652 * 86400 is
    // 315532800.
    EXPECT_EQ(CTm80::s_ct1980, 315532800);
}

TEST(CTm80, OperatorsAndArchive)
{
    CTm80 t;
    t = 100.0;
    EXPECT_EQ(t + 5.0, 105.0);
    EXPECT_EQ(t - 5.0, 95.0);
    // The plain + and - above return results and leave t alone, whereas += below changes it.
    EXPECT_EQ(double(t), 100.0);
    EXPECT_EQ(t += 1.5, 101.5);
    EXPECT_TRUE(t > 101.0);
    EXPECT_FALSE(t < 101.0);

    std::vector<uint8_t> bytes;
    {
        CArchive ar(bytes, CArchive::store);
        t.Serialize(ar);
    }
    // The archive holds the seconds as one 8-byte value, fraction included.
    ASSERT_EQ(bytes.size(), 8u);
    CTm80 back;
    CArchive ar(bytes, CArchive::load);
    back.Serialize(ar);
    EXPECT_EQ(double(back), 101.5);
}

TEST(FormatTm, WindowsFlagsMapToGlibc)
{
    struct tm b {};
    // In struct tm years count from 1900 and months from 0, so 124 and 0 mean January 2024.
    // Weekday 5 is Friday.
    b.tm_year = 124;
    b.tm_mon = 0;
    b.tm_mday = 5;
    b.tm_wday = 5;
    b.tm_hour = 7;
    b.tm_min = 8;
    b.tm_sec = 9;
    EXPECT_EQ(FormatTm(b, "%#c"), "Friday, January 5, 2024 07:08:09");
    EXPECT_EQ(FormatTm(b, "%#x"), "Friday, January 5, 2024");
    // The # flag drops the leading zero that a plain %d keeps two lines down.
    EXPECT_EQ(FormatTm(b, "%#d/%#m %#H"), "5/1 7");
    EXPECT_EQ(FormatTm(b, "100%% %d"), "100% 05");
    EXPECT_EQ(FormatTm(b, std::string(200, 'x').c_str()), ""); // does not fit 128 bytes
}

TEST(CTmPrd, SpansAndRates)
{
    CTmPrd p;
    EXPECT_TRUE(std::isinf(p.GetEPS())); // start equals end

    p.Start();
    Sys::SleepMs(20);
    p.Stop();
    // The lower limit sits a little under the 20 ms slept to allow for timer rounding, and the
    // upper one leaves room for a busy machine.
    EXPECT_GE(p.GetMS(), 19.0);
    EXPECT_LT(p.GetMS(), 500.0);

    p.SetTime();
    EXPECT_EQ(p.GetMS(), 0.0);

    // Each Tick closes one span and opens the next, so after the second one the span covers just
    // the 10 ms sleep.
    p.Tick();
    Sys::SleepMs(10);
    p.Tick();
    EXPECT_GE(p.GetMS(), 9.0);
    EXPECT_NEAR(p.GetEPS(), 1000.0 / p.GetMS(), 1e-9);

    CTmPrd fresh;
    // Tick starts the new span at the previous end. With that end at 0 the span would otherwise
    // reach back to the zero of the counter.
    fresh.m_end = 0;
    fresh.Tick();
    EXPECT_EQ(fresh.GetMS(), 0.0); // a zero start is taken as the end
}
