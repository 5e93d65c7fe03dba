// Helpers of the pan-and-tilt tests: a thread-safe report tap and waiting for a condition.
#pragma once

#include "core/report/OruReport.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PtTest {

// Collects alarms and status lines from every thread while it lives.
class ReportTap {
public:
    ReportTap()
    {
        // The lambda captures this and runs on whichever thread reports, so every access to
        // m_reports takes m_mx. The destructor removes the hook before the members it uses are
        // destroyed.
        Oru::SetReportHook([this](const Oru::Report& r) {
            std::lock_guard<std::mutex> g(m_mx);
            m_reports.push_back(r);
        });
    }
    ~ReportTap() { Oru::SetReportHook(nullptr); }
    // Returns copies in arrival order, so the caller can inspect them without the lock while new
    // reports come in.
    std::vector<Oru::Report> Of(Oru::ReportKind kind, uint32_t code)
    {
        std::lock_guard<std::mutex> g(m_mx);
        std::vector<Oru::Report> out;
        for (const Oru::Report& r : m_reports)
            if (r.kind == kind && r.code == code)
                out.push_back(r);
        return out;
    }
    bool Has(Oru::ReportKind kind, uint32_t code, const std::string& text)
    {
        // Of() takes and releases m_mx itself. Locking here as well would deadlock, since
        // std::mutex is not recursive.
        for (const Oru::Report& r : Of(kind, code))
            if (r.text == text)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_mx);
        m_reports.clear();
    }

private:
    std::mutex m_mx;
    std::vector<Oru::Report> m_reports;
};

inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the deadline, so ms = 0 still checks once, and success during
    // the last sleep counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace PtTest
