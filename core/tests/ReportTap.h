// A thread-safe tap on the reports: every alarm, status and console report made while it lives, from any thread, with the hook that was there before put back at its end.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/OruReport.h"

namespace TestReport {

class ReportTap {
public:
    ReportTap()
    {
        m_prev = Oru::SetReportHook([this](const Oru::Report& r) {
            std::lock_guard<std::mutex> l(m_mx);
            m_reports.push_back(r);
        });
    }
    ~ReportTap() { Oru::SetReportHook(m_prev); }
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
    // Whether a report of a kind and code said exactly text.
    bool Has(Oru::ReportKind kind, uint32_t code, const std::string& text) const
    {
        for (const Oru::Report& r : Of(kind, code))
            if (r.text == text)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_reports.clear();
    }

private:
    mutable std::mutex m_mx;
    std::vector<Oru::Report> m_reports;
    Oru::ReportHook m_prev;
};

} // namespace TestReport
