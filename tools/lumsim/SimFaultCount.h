// SimTakeFault: counts down how many more times an injected fault of the simulated head strikes.
#pragma once

#include <atomic>

// Takes one strike from a fault's count (-1: it strikes every time); false when none is left. In one
// step, so that two threads never take the same strike.
inline bool SimTakeFault(std::atomic<int>& count)
{
    int left = count.load();
    while (left > 0 && !count.compare_exchange_weak(left, left - 1)) {}
    return left != 0;
}
