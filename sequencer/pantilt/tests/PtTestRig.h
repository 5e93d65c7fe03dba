// Helpers of the pan-and-tilt tests: the shared thread-safe report tap and waiting for a condition.
#pragma once

#include "core/base/OruReport.h"
#include "core/tests/ReportTap.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PtTest {

using TestReport::ReportTap;

inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace PtTest
