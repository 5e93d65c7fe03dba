// A tap on the console reports while it lives: their texts in order, with the hook that was there before put back at its end.
#pragma once

#include <string>
#include <vector>

#include "core/base/OruReport.h"

namespace TestReport {

struct ConsoleTap {
    ConsoleTap()
    {
        prev = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind == Oru::ReportKind::Console)
                lines.push_back(r.text);
        });
    }
    ~ConsoleTap() { Oru::SetReportHook(prev); }
    ConsoleTap(const ConsoleTap&) = delete;
    ConsoleTap& operator=(const ConsoleTap&) = delete;

    std::vector<std::string> lines;
    Oru::ReportHook prev;
};

} // namespace TestReport
