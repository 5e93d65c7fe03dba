// A console reporter that keeps every benchmark's time, so a program can print ours against a reference's after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median (reported after the repetitions) stands for the benchmark, so
        // one slow repetition on a busy machine does not decide the ratio.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
                times[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints ours / reference when both ran; below 1 ours is faster.
    bool PrintRatio(const std::string& ours, const std::string& reference, const char* label) const
    {
        auto a = times.find(ours), b = times.find(reference);
        if (a == times.end())
            return false;
        if (b == times.end())
            std::printf("  %-40s (reference not built or not run)\n", label);
        else
            std::printf("  %-40s %7.2f\n", label, a->second / b->second);
        return true;
    }

    std::map<std::string, double> times;
};
