// Monotonic and wall clocks, and millisecond sleeps.
#pragma once

#include <cstdint>
#include <ctime>

namespace Sys {

// Seconds between the Unix epoch (1970) and our own epoch, 1 January 1980 00:00 UTC.
constexpr double kUnixTo1980 = 315532800.0;

// The monotonic counter: nanoseconds since an arbitrary start, never stepped.
int64_t Counter();
// Counts per second of Counter().
constexpr int64_t CounterFrequency()
{
    return 1000000000;
}

// Monotonic seconds (Counter() / CounterFrequency()).
double MonotonicSeconds();
// Monotonic seconds as of the kernel's last tick (a few milliseconds behind at most), for what is asked
// very often and needs no finer time: on a virtual machine it costs 4 ns where MonotonicSeconds costs 28.
// Compare its readings only with each other.
double CoarseSeconds();

// The wall clock: seconds since 1970 UTC with the fraction.
double UnixTime();
// The wall clock split as our clock readings are: whole seconds since 1970 UTC and milliseconds.
void UnixTime(int64_t& seconds, int& milliseconds);

// The calendar parts of a time in seconds since 1970, in the machine's local zone or in UTC: the one
// place that splits a time, so every caller reads the zone the same way. False, with parts zeroed, when
// the time cannot be split.
bool LocalParts(std::time_t t, std::tm& parts);
bool UtcParts(std::time_t t, std::tm& parts);
// Calendar parts read as UTC back to seconds since 1970 (timegm): -1, with errno set, when they
// cannot be.
std::time_t UtcSeconds(std::tm parts);

// Sleeps at least ms milliseconds.
void SleepMs(uint32_t ms);

} // namespace Sys
