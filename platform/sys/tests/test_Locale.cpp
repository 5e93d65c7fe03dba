// Tests of the "C"-locale number and date helpers, also while the process runs in a comma-decimal locale, and of
// the local and UTC splitting of times they format.
#include "platform/sys/Locale.h"

#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Sys;

TEST(Locale, StrictParsing)
{
    struct D {
        const char* text;
        bool ok;
        double value;
    };
    const D ds[] = {
        {"0.1", true, 0.1}, {"  -2.5e3 ", true, -2500.0}, {"7", true, 7.0},  {"1e-320", true, 1e-320}, {"", false, 0},
        {"  ", false, 0},   {"1.5x", false, 0},           {"0,1", false, 0}, {"1e999", false, 0},      {"x1", false, 0},
    };
    for (const D& d : ds) {
        double v = -1;
        EXPECT_EQ(ParseDouble(d.text, v), d.ok) << d.text;
        EXPECT_EQ(v, d.ok ? d.value : -1) << d.text;
    }
    double z = 0;
    EXPECT_FALSE(ParseDouble(std::string_view("1\0"
                                              "5",
                                              3),
                             z)); // an embedded NUL ends no number

    struct I {
        const char* text;
        bool ok;
        int32_t value;
    };
    const I is[] = {
        {"42", true, 42},
        {" -7\t", true, -7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"4.2", false, 0},
        {"", false, 0},
        {"0x10", false, 0},
    };
    for (const I& c : is) {
        int32_t v = -1;
        EXPECT_EQ(ParseInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -1) << c.text;
    }
    uint32_t u = 9;
    EXPECT_TRUE(ParseUInt32("4294967295", u));
    EXPECT_EQ(u, UINT32_MAX);
    EXPECT_FALSE(ParseUInt32("-1", u)); // strtoul would wrap it
    EXPECT_FALSE(ParseUInt32("4294967296", u));
    int64_t i64 = 0;
    EXPECT_TRUE(ParseInt64("-9000000000", i64));
    EXPECT_EQ(i64, -9000000000LL);
}

TEST(Locale, LooseParsingAndFormatting)
{
    EXPECT_EQ(AtoF("  3.25m"), 3.25);
    EXPECT_EQ(AtoF("abc"), 0.0);
    EXPECT_EQ(AtoF(nullptr), 0.0);
    EXPECT_EQ(AtoI("12abc"), 12);
    char* end = nullptr;
    const char* text = "1.5;2";
    EXPECT_EQ(StrToD(text, &end), 1.5);
    EXPECT_EQ(end, text + 3);
    EXPECT_EQ(StrToL("ff", nullptr, 16), 255);

    EXPECT_EQ(FormatC("%.3f|%d|%s", 1.5, -4, "x"), "1.500|-4|x");
    const std::string longText = FormatC("%0300d", 7); // beyond the small first buffer
    EXPECT_EQ(longText.size(), 300u);
    EXPECT_EQ(longText.back(), '7');
    char buf[8];
    EXPECT_EQ(SnprintfC(buf, sizeof buf, "%.4f", 3.14159), 6);
    EXPECT_STREQ(buf, "3.1416");
}

// The fixed form writes what printf writes, halves and long numbers included.
TEST(Locale, FixedFormIsPrintfsByteForByte)
{
    const double values[] = {0.0,   -0.0, 0.05,       0.15, 0.25,  2.5,      9.95,      10.04999,  1.0 / 3.0,
                             -7.25, 5.1,  123456.789, 1e20, 1e300, 4.9e-324, 1.0 / 0.0, -1.0 / 0.0};
    std::string text = "kept buffer";
    for (int decimals : {0, 1, 3})
        for (double v : values) {
            FormatFixed(text, v, decimals);
            EXPECT_EQ(text, FormatC("%.*f", decimals, v)) << v << " to " << decimals;
        }
}

// The same over many numbers: the short form (up to three decimals, below 1e15) and the long one
// beside it, exact halves at each decimal, numbers at the short form's edge, negatives and tiny ones.
TEST(Locale, FixedFormIsPrintfsOverManyNumbers)
{
    std::vector<double> values;
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 4000; ++i) {
        const double magnitude = std::pow(10.0, double(int(random() % 19)) - 4.0);
        values.push_back(unit(random) * magnitude);
        // Halves of the last decimal (k / 2^n) and the numbers either side of them.
        const double half = double(random() % 200000) / double(1u << (1 + random() % 12));
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 1e300));
    }
    for (double edge : {1e15, 999999999999999.9, 999999999999999.5, 1e15 - 0.25, 9.0071992547409915e15})
        values.push_back(edge);
    for (double tiny : {1e-300, 4.9e-324, 0.0005, 0.00049999999999999999, 0.0015, 0.0025})
        values.push_back(tiny);
    std::string text;
    for (double magnitude : values)
        for (double v : {magnitude, -magnitude})
            for (int decimals = 0; decimals <= 5; ++decimals) {
                FormatFixed(text, v, decimals);
                ASSERT_EQ(text, FormatC("%.*f", decimals, v)) << std::hexfloat << v << " to " << decimals;
            }
    for (double v : {std::nan(""), -std::nan("")})
        for (int decimals : {0, 1, 3}) {
            FormatFixed(text, v, decimals);
            EXPECT_EQ(text, FormatC("%.*f", decimals, v));
        }
}

TEST(Locale, TrimTakesTheCBlanksOffBothEnds)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  a b  ", "a b"},
        {"\tkey=\r", "key="},
        {"\xC2\xA0x", "\xC2\xA0x"}, // a no-break space is no blank of the "C" locale
    };
    for (const auto& c : cases)
        EXPECT_EQ(Trim(c.in), c.out) << c.in;
    // A long format grows its buffer instead of coming back empty.
    struct tm t {};
    EXPECT_EQ(FormatTimeC(std::string(300, 'x').c_str(), t), std::string(300, 'x'));
}

// Puts the process in German number rules for the test, building the locale in a scratch
// folder when the machine lacks it. Empty when not possible.
static std::string EnterGermanLocale(const TempDir& scratch, std::unique_ptr<ScopedEnv>& locpath)
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return "de_DE.UTF-8";
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + (scratch / "de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return std::string();
    locpath = std::make_unique<ScopedEnv>("LOCPATH", scratch.path().c_str());
    return std::setlocale(LC_ALL, "de_DE.UTF-8") ? "de_DE.UTF-8 (built for the test)" : std::string();
}

TEST(Locale, GermanProcessLocaleDoesNotChangeTheFormats)
{
    TempDir scratch;
    std::unique_ptr<ScopedEnv> locpath;
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const std::string which = EnterGermanLocale(scratch, locpath);
    if (which.empty())
        GTEST_SKIP() << "de_DE.UTF-8 is neither installed nor buildable with localedef";

    // The locale really uses a decimal comma, or the test would prove nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const bool comma = std::strcmp(probe, "0,5") == 0;

    double v = 0;
    const bool parsed = ParseDouble("0.1", v);
    const double loose = AtoF("0.1");
    const std::string printed = FormatC("%.2f", 1.5);
    struct tm day {};
    day.tm_year = 126;
    day.tm_mon = 11;
    day.tm_mday = 5;
    day.tm_wday = 6;
    const std::string date = FormatTimeC("%A, %B %d", day);
    std::setlocale(LC_ALL, old.c_str());

    ASSERT_TRUE(comma) << which;
    EXPECT_TRUE(parsed);
    EXPECT_EQ(v, 0.1);
    EXPECT_EQ(loose, 0.1);
    EXPECT_EQ(printed, "1.50");
    EXPECT_EQ(date, "Saturday, December 05"); // not "Samstag, Dezember 05"
}

// A zone with summer time, given as a rule so that no zone files are needed.
TEST(Locale, LocalAndUtcPartsOfATimeAndTheirTexts)
{
    // The C library reads TZ again only when told: on the way in, and once the old TZ is back.
    struct ZoneReread {
        ~ZoneReread() { tzset(); }
    } reread;
    ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    const struct {
        int64_t t;
        const char* utc;
        const char* local;
    } cases[] = {
        {0, "Thu 1970-01-01 00:00:00 GMT", "Thu 1970-01-01 01:00:00 CET"},
        {-1, "Wed 1969-12-31 23:59:59 GMT", "Thu 1970-01-01 00:59:59 CET"},
        {int64_t(kUnixTo1980), "Tue 1980-01-01 00:00:00 GMT", "Tue 1980-01-01 01:00:00 CET"},
        {1709208000, "Thu 2024-02-29 12:00:00 GMT", "Thu 2024-02-29 13:00:00 CET"},
        // Into summer time the local clock skips an hour, out of it one hour comes twice.
        {1711846799, "Sun 2024-03-31 00:59:59 GMT", "Sun 2024-03-31 01:59:59 CET"},
        {1711846800, "Sun 2024-03-31 01:00:00 GMT", "Sun 2024-03-31 03:00:00 CEST"},
        {1729990799, "Sun 2024-10-27 00:59:59 GMT", "Sun 2024-10-27 02:59:59 CEST"},
        {1729990800, "Sun 2024-10-27 01:00:00 GMT", "Sun 2024-10-27 02:00:00 CET"},
    };
    const char* const fmt = "%a %Y-%m-%d %H:%M:%S %Z";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(FormatUtcC(fmt, c.t), c.utc);
        EXPECT_EQ(FormatLocalC(fmt, c.t), c.local);
        std::tm parts{};
        ASSERT_TRUE(UtcParts(std::time_t(c.t), parts));
        // Back to the same second; a real -1 (the last second of 1969) is told from a failure by errno.
        EXPECT_EQ(UtcSeconds(parts), std::time_t(c.t));
        EXPECT_EQ(errno, 0);
        ASSERT_TRUE(LocalParts(std::time_t(c.t), parts));
        EXPECT_EQ(parts.tm_isdst > 0, std::string(c.local).ends_with("CEST"));
    }

    // Parts past their range roll on as the calendar does: 32 January 2024 is 1 February.
    std::tm rolled{};
    rolled.tm_year = 124;
    rolled.tm_mday = 32;
    EXPECT_EQ(UtcSeconds(rolled), std::time_t(1706745600));

    // A time no calendar year can hold splits into nothing: zeroed parts and no text.
    std::tm parts{};
    parts.tm_year = 99;
    EXPECT_FALSE(UtcParts(std::time_t(INT64_MAX), parts));
    EXPECT_EQ(parts.tm_year, 0);
    parts.tm_year = 99;
    EXPECT_FALSE(LocalParts(std::time_t(INT64_MAX), parts));
    EXPECT_EQ(parts.tm_year, 0);
    EXPECT_EQ(FormatUtcC(fmt, INT64_MAX), "");
    EXPECT_EQ(FormatLocalC(fmt, INT64_MAX), "");
}
