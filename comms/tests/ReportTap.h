// Test helper of OruComms: keeps every alarm and status report made while it lives, from any thread.
#pragma once

#include "core/report/OruReport.h"

#include <mutex>
#include <string>
#include <vector>

namespace CommsTest {

class ReportTap {
public:
    ReportTap()
    {
        Oru::SetReportHook([this](const Oru::Report& r) {
            std::lock_guard<std::mutex> l(m_mx);
            m_reports.push_back(r);
        });
    }
    ~ReportTap() { Oru::SetReportHook(nullptr); }
    ReportTap(const ReportTap&) = delete;
    ReportTap& operator=(const ReportTap&) = delete;

    // Reports of a kind and code, in order.
    std::vector<Oru::Report> Of(Oru::ReportKind kind, uint32_t code) const
    {
        std::lock_guard<std::mutex> l(m_mx);
        std::vector<Oru::Report> out;
        for (const auto& r : m_reports)
            if (r.kind == kind && r.code == code)
                out.push_back(r);
        return out;
    }
    std::vector<Oru::Report> Alarms(uint32_t code) const { return Of(Oru::ReportKind::Alarm, code); }
    std::vector<Oru::Report> Statuses(uint32_t code) const { return Of(Oru::ReportKind::Status, code); }
    void Clear()
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_reports.clear();
    }

private:
    mutable std::mutex m_mx;
    std::vector<Oru::Report> m_reports;
};

} // namespace CommsTest
