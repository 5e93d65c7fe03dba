// Monotonic and wall clocks, and millisecond sleeps.
#include "platform/sys/Clock.h"

#include <cerrno>
#include <ctime>

namespace Sys {

// Reads the kernel's clocks, converts between seconds and calendar parts, and sleeps, keeping no
// state of its own between calls.
int64_t Counter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double MonotonicSeconds()
{
    return double(Counter()) / double(CounterFrequency());
}

double CoarseSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double UnixTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void UnixTime(int64_t& seconds, int& milliseconds)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = ts.tv_sec;
    milliseconds = int(ts.tv_nsec / 1000000);
}

void SleepMs(uint32_t ms)
{
    timespec req{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // nanosleep writes the unslept remainder back into req, so a signal resumes the wait instead
    // of restarting it.
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {}
}

bool LocalParts(std::time_t t, std::tm& parts)
{
    if (localtime_r(&t, &parts))
        return true;
    parts = std::tm{};
    return false;
}

bool UtcParts(std::time_t t, std::tm& parts)
{
    if (gmtime_r(&t, &parts))
        return true;
    parts = std::tm{};
    return false;
}

std::time_t UtcSeconds(std::tm parts)
{
    // -1 is also the valid result for 31 December 1969 23:59:59 UTC; with errno cleared first, a
    // caller can tell that from a failure.
    errno = 0;
    return timegm(&parts);
}

} // namespace Sys
