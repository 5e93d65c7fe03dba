// A console reporter that keeps every benchmark's time, so a program can print ours against a reference's after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // cpuTime: keep the CPU time of the benchmark's thread rather than the time that passed, for
    // single-threaded work on a busy machine, whose other work stretches the time that passes.
    explicit RatioReporter(bool cpuTime = false) : m_cpuTime(cpuTime) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median (reported after the repetitions) stands for the benchmark, so
        // one slow repetition on a busy machine does not decide the ratio.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")) {
                times[r.run_name.str()] = m_cpuTime ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
                cpuTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
            }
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
    // Prints ours / reference beside its goal, the most the ratio may be, and says so when it is over:
    // a body that drifts shows in the row itself.
    bool PrintAgainstGoal(const std::string& ours, const std::string& reference, const std::string& label,
                          double goal) const
    {
        auto a = times.find(ours), b = times.find(reference);
        if (a == times.end())
            return false;
        if (b == times.end())
            std::printf("  %-52s (reference not built or not run; goal <= %g)\n", label.c_str(), goal);
        else
            std::printf("  %-52s %7.2f  (goal <= %g)%s\n", label.c_str(), a->second / b->second, goal,
                        a->second / b->second > goal ? "  OVER THE GOAL" : "");
        return true;
    }

    std::map<std::string, double> times;
    // The CPU time of the benchmark's thread, whichever time the ratios take.
    std::map<std::string, double> cpuTimes;

private:
    bool m_cpuTime = false;
};
