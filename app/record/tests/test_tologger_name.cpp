// Tests of the recordings' names: local time across the end of summer time, the day a name tells, and the order they play in.
#include "app/record/LogStream.h"
#include "app/record/ToLoggerName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Central European time by its rule, so no zone database is needed.
class Berlin : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (tz)
            m_old = tz;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_had = false;
    std::string m_old;
};

// System seconds of a UTC calendar time.
double Sys80(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return double(timegm(&t)) - 315532800.0;
}

} // namespace

TEST_F(Berlin, NamesUseLocalTime)
{
    EXPECT_EQ(LogFileStem(Sys80(2024, 3, 5, 13, 22, 33), false), "LD20240305/142233");
    EXPECT_EQ(LogFileStem(Sys80(2024, 7, 1, 22, 0, 1), true), "Tidora/TempStorage/LD20240702_000001");
    EXPECT_EQ(LogFileExt(OruMode::kProfiling), "_PRF.ecd");
    EXPECT_EQ(LogFileExt(OruMode::kImaging), "_IMG.ecd");
    EXPECT_EQ(LogFileExt(OruMode::kQ51), "_IMG.ecd");
}

// The hour repeated when summer time ends names two recordings alike; the second is numbered, never
// written over the first.
TEST_F(Berlin, RepeatedOctoberHourGetsANumber)
{
    const double summer = Sys80(2024, 10, 27, 0, 30, 0); // 02:30 summer time
    const double winter = Sys80(2024, 10, 27, 1, 30, 0); // 02:30 again, an hour later
    const std::string stem = LogFileStem(summer, false);
    ASSERT_EQ(stem, "LD20241027/023000");
    ASSERT_EQ(LogFileStem(winter, false), stem);

    char tmpl[] = "/tmp/lumaro_nameXXXXXX";
    const std::string root = mkdtemp(tmpl);
    const std::string ext = LogFileExt(OruMode::kImaging);
    {
        CLogStream a, b;
        ASSERT_TRUE(a.Open(root + "/" + stem + ext, "Main Data", ext.size()));
        ASSERT_TRUE(b.Open(root + "/" + LogFileStem(winter, false) + ext, "Main Data", ext.size()));
        EXPECT_EQ(b.Path(), root + "/LD20241027/023000_1_IMG.ecd");
    }
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST(LogFileDay, DigitsAfterLdWhateverFollows)
{
    struct Case {
        const char* name;
        const char* day; // null: none
    } cases[] = {
        {"LD20240305/142233_IMG.ecd", "20240305"},
        {"LD20240305/142233_1_IMG.ecd", "20240305"},
        {"Tidora/TempStorage/LD20240305_142233_12_PRF.ecd", "20240305"},
        {"LD20240305_142233_IMG.ecd", "20240305"},
        {"Tidora\\TempStorage\\LD20241027_023000_IMG.ecd", "20241027"},
        {"XLD20240305_142233_IMG.ecd", nullptr},
        {"LD2024030_142233_IMG.ecd", nullptr},
        {"LD", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string day = "unset";
        EXPECT_EQ(LogFileDay(c.name, day), c.day != nullptr) << c.name;
        if (c.day) {
            EXPECT_EQ(day, c.day) << c.name;
        }
    }
}

// Recordings play in the order they were made: a numbered twin after the name it was numbered from (and
// "_10" after "_9"), in plain and rolling folders and in either sonar mode; other names keep byte order.
TEST(LogFileBefore, NumberedTwinsFollowTheNameTheyWereNumberedFrom)
{
    const std::vector<std::vector<std::string>> orders = {
        {"/d/LD20240305/142233_IMG.ecd", "/d/LD20240305/142233_1_IMG.ecd", "/d/LD20240305/142233_2_IMG.ecd",
         "/d/LD20240305/142233_10_IMG.ecd", "/d/LD20240305/142234_IMG.ecd"},
        {"/d/Tidora/TempStorage/LD20240305_142233_PRF.ecd", "/d/Tidora/TempStorage/LD20240305_142233_1_PRF.ecd",
         "/d/Tidora/TempStorage/LD20240305_142234_PRF.ecd"},
        // Not the logger's names: byte order, upper case first.
        {"/d/Run_2_IMG.ecd", "/d/Run_IMG.ecd", "/d/run_1_IMG.ecd", "/d/run_IMG.ecd"},
    };
    for (const auto& want : orders) {
        std::vector<std::string> got(want.rbegin(), want.rend());
        std::sort(got.begin(), got.end(), LogFileBefore);
        EXPECT_EQ(got, want);
    }
}
