// SimMonotonicUs: the machine's monotonic clock in microseconds, the simulated head's own times.
#pragma once

#include <chrono>
#include <cstdint>

// The clock a receiver on the same machine reads too (CLOCK_MONOTONIC, as Sys::Counter), so the head's
// times and the receiver's can be set side by side.
inline int64_t SimMonotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
