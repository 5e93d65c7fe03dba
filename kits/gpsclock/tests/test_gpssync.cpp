// Setting the clock from GPS time: calendar conversion, results through a stand-in clock, and the real clock refusing an unprivileged caller.
#include "kits/gpsclock/GpsTimeSync.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RecordingClock : public CSystemTimeProxy {
public:
    int answer = 0;
    int calls = 0;
    int64_t seconds = 0;
    int32_t nanos = 0;
    int SetSystemTime(int64_t s, int32_t ns) override
    {
        ++calls;
        seconds = s;
        nanos = ns;
        return answer;
    }
};

SYSTEMTIME Make(int y, int mo, int d, int h, int mi, int s, int ms)
{
    SYSTEMTIME t;
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(mo);
    t.wDay = uint16_t(d);
    t.wHour = uint16_t(h);
    t.wMinute = uint16_t(mi);
    t.wSecond = uint16_t(s);
    t.wMilliseconds = uint16_t(ms);
    return t;
}

} // namespace

TEST(GpsTimeSync, CalendarFieldsToUnixSeconds)
{
    const struct {
        SYSTEMTIME t;
        bool ok;
        int64_t unix;
    } cases[] = {
        {Make(1970, 1, 1, 0, 0, 0, 0), true, 0},
        {Make(1980, 1, 1, 0, 0, 0, 0), true, 315532800},
        {Make(2000, 2, 29, 12, 0, 0, 0), true, 951825600},
        {Make(2026, 12, 13, 0, 27, 6, 500), true, 1797121626},
        {Make(2100, 2, 29, 0, 0, 0, 0), false, 0}, // not a leap year
        {Make(2024, 13, 1, 0, 0, 0, 0), false, 0},
        {Make(2024, 4, 31, 0, 0, 0, 0), false, 0},
        {Make(2024, 1, 1, 24, 0, 0, 0), false, 0},
        {Make(2024, 1, 1, 0, 0, 0, 1000), false, 0},
        {Make(0, 0, 0, 0, 0, 0, 0), false, 0},
    };
    for (const auto& c : cases) {
        int64_t s = -1;
        EXPECT_EQ(CGpsTimeSync::ToUnix(c.t, s), c.ok) << c.t.wYear << "-" << c.t.wMonth << "-" << c.t.wDay;
        if (c.ok) {
            EXPECT_EQ(s, c.unix);
        }
    }
}

TEST(GpsTimeSync, ResultsComeFromTheClock)
{
    RecordingClock clock;
    CGpsTimeSync sync(clock);
    unsigned long error = 99;
    int ok = 0;
    sync.SyncPcTime(Make(2026, 12, 13, 0, 27, 6, 250), error, ok);
    EXPECT_NE(ok, 0);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(clock.seconds, 1797121626);
    EXPECT_EQ(clock.nanos, 250000000);

    clock.answer = EPERM;
    sync.SyncPcTime(Make(2026, 12, 13, 0, 27, 7, 0), error, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(error, 1u);

    // A time that names no instant never reaches the clock.
    sync.SyncPcTime(Make(2026, 2, 30, 0, 0, 0, 0), error, ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(error, static_cast<unsigned long>(EINVAL));
    EXPECT_EQ(clock.calls, 2);
}

// The real clock, asked by a child that has no right to set it (root drops to nobody first), refuses with
// EPERM. The time asked for is the current one, so nothing would change even if it were granted.
TEST(GpsTimeSync, RealClockRefusesWithoutPrivilege)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        tm utc{};
        ::gmtime_r(&now.tv_sec, &utc);
        CSystemTimeProxy clock;
        CGpsTimeSync sync(clock);
        unsigned long error = 0;
        int ok = 1;
        sync.SyncPcTime(Make(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                             int(now.tv_nsec / 1000000)),
                        error, ok);
        ::_exit(ok ? 101 : int(error));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EPERM);
}
