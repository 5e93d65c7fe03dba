// Benchmarks of the detect-and-track target model: the caller's time to hand over bursts of event lines to the log writer, beside spdlog's async logger and a thread per line; a long track's assignment beside one copy of it.
#include "bench/RatioReporter.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/math/ML.h"
#include "data/Ping.h"
#include "platform/sys/Thread.h"
#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef LUMARO_HAVE_SPDLOG
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#endif

namespace {

// The engine writes its event log in bursts: a busy image can log a line for each of its targets.
constexpr int kBurst = 1000;
// The daily event log's name under the location, as the engine builds it.
const std::string kEventLog = "EventLog\\20180111_EventLog.txt";

// A scratch location for the logs, removed at the end of the run.
class Scratch {
public:
    Scratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lumaro-bench-XXXXXX";
        if (mkdtemp(tmpl.data()))
            m_dir = tmpl + "/";
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Dir() const { return m_dir; }
    // Drops what a burst wrote, so the files stay small whatever the iteration count.
    void Empty() const
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(m_dir, ec))
            std::filesystem::remove_all(e.path(), ec);
    }

private:
    std::string m_dir;
};

const Scratch& Folder()
{
    static const Scratch s;
    return s;
}

// Event lines as the engine forms them: local stamp, sonar time, what happened.
std::vector<std::string> EventLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < kBurst; ++i)
        lines.push_back(Oru::Format("2018-01-11 12:17:%02d, Sonar Time 12:17:%02d.%03d, Tgt %d Probable at 12.5 m "
                                    "bearing 3.2 deg speed 0.8 m/s\n",
                                    i % 60, i % 60, (i * 37) % 1000, 1000 + i));
    return lines;
}

void BM_LogWriterBurst(benchmark::State& state)
{
    const std::vector<std::string> lines = EventLines();
    const CTidoraReportLogger logs{Folder().Dir(), ""};
    for (auto _ : state) {
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(AppendLineToLogs(logs, kEventLog, line));
        state.PauseTiming();
        CLumMDLogWriter::Process().Flush();
        Folder().Empty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_LogWriterBurst)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the log writer's one queue is weighed against: each line a job of its own on a framework thread
// started for it, the threads joined after the burst.
void BM_ThreadPerLineBurst(benchmark::State& state)
{
    const std::vector<std::string> lines = EventLines();
    const CTidoraReportLogger logs{Folder().Dir(), ""};
    std::vector<std::unique_ptr<CThread>> threads;
    threads.reserve(kBurst);
    for (auto _ : state) {
        for (const std::string& line : lines) {
            auto job = std::make_shared<CLumMDLogJob>();
            job->m_loc0 = logs.m_loc0;
            job->m_loc1 = logs.m_loc1;
            job->m_file1 = logs.m_loc0 + kEventLog;
            job->m_line = line;
            auto th = std::make_unique<CThread>();
            th->Start("AppendLine", ThreadPriority::Normal, [job] { AppendLineWorker(*job); });
            threads.push_back(std::move(th));
        }
        state.PauseTiming();
        threads.clear(); // joins each
        Folder().Empty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ThreadPerLineBurst)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef LUMARO_HAVE_SPDLOG
// spdlog's async logger on one worker with a file sink: the message alone ("%v"), which adds the line end.
void BM_SpdlogBurst(benchmark::State& state)
{
    std::vector<std::string> lines = EventLines();
    for (std::string& l : lines)
        l.pop_back();
    const std::string file = Folder().Dir() + "spdlog/20180111_EventLog.txt";
    for (auto _ : state) {
        state.PauseTiming();
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file, true);
        auto logger =
            std::make_shared<spdlog::async_logger>("events", sink, pool, spdlog::async_overflow_policy::block);
        logger->set_pattern("%v");
        state.ResumeTiming();
        for (const std::string& line : lines)
            logger->info(line);
        state.PauseTiming();
        // The pool's end writes every queued message before its worker is joined.
        logger.reset();
        sink.reset();
        pool.reset();
        Folder().Empty();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_SpdlogBurst)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

} // namespace

// Figures-only benchmarks may follow main: registration does not depend on where they stand.
int main(int argc, char** argv)
{
    Oru::SetReportHook([](const Oru::Report&) {});
    benchmark::Initialize(&argc, argv);
    if (Folder().Dir().empty()) {
        std::printf("no scratch folder for the logs\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCaller's time for a burst of %d event lines, ours / reference (below 1: ours is faster):\n", kBurst);
    reporter.PrintRatio("BM_LogWriterBurst/real_time", "BM_SpdlogBurst/real_time",
                        "log writer / spdlog async (goal <= 2)");
    reporter.PrintRatio("BM_LogWriterBurst/real_time", "BM_ThreadPerLineBurst/real_time",
                        "log writer / thread per line (goal <= 0.1)");
    std::printf("\nA 1001-step track carried to a new box, assignment / one copy of the target:\n");
    reporter.PrintRatio("BM_History1001Assign", "BM_History1001Copy", "assignment / copy (goal <= 1.2)");
    benchmark::Shutdown();
    CLumMDLogWriter::Process().Flush();
    Oru::SetReportHook(nullptr);
    return 0;
}

// ---- a target's motion update and its history: figures, and assignment against one copy ----

namespace {

// One metre per range line, nine beams 0.1 rad apart about +y.
void NorthPing(CPing& ping)
{
    ping.SosAtXd = 2.0f;
    ping.ModFreq = 1;
    double brg[9];
    for (int i = 0; i < 9; ++i)
        brg[i] = CLumTgt::kRightAngle - ML::pi_2 + 0.1 * (4 - i);
    ping.SetBearingTable(brg, 9);
}

// A target that has crept outward for n counted updates at 0.5 m/s: every step slow, the history full
// once n reaches its limit.
void Track(CLumTgt& t, const CPing& ping, unsigned n)
{
    t.InitVars(10, 3);
    t.m_nRMax = 12;
    t.m_nBMax = 5;
    for (unsigned i = 0; i <= n; ++i) {
        t.m_nRMin = 10 + i % 2;
        t.m_nRMax = t.m_nRMin + 2;
        t.UpdateCentreXY(&ping, 2.0 * i, CV3(), CV3(), CV3());
    }
}

// One counted update of a target whose history is full: the oldest step leaves as the newest comes.
void BM_UpdateCentreXY(benchmark::State& state)
{
    CPing ping;
    NorthPing(ping);
    CLumTgt t;
    Track(t, ping, CLumTgtHistory::kMaxSteps);
    double time = 2.0 * (CLumTgtHistory::kMaxSteps + 1);
    for (auto _ : state) {
        t.m_nRMin = t.m_nRMin == 10 ? 11 : 10;
        t.m_nRMax = t.m_nRMin + 2;
        t.UpdateCentreXY(&ping, time, CV3(), CV3(), CV3());
        time += 2.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateCentreXY);

// The average the front-edge vote takes (n = 10) and a whole-track one, over a full history.
void BM_GetAverageVelForLastNSteps(benchmark::State& state)
{
    CPing ping;
    NorthPing(ping);
    CLumTgt t;
    Track(t, ping, CLumTgtHistory::kMaxSteps);
    const unsigned n = unsigned(state.range(0));
    for (auto _ : state) {
        bool steady = false;
        unsigned a = 0, b = 0, c = 0, d = 0;
        benchmark::DoNotOptimize(t.GetAverageVelForLastNSteps(n, steady, a, b, c, d));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetAverageVelForLastNSteps)->Arg(10)->Arg(1000);

// Carrying a full 1001-step track over to a newly detected box, as the engine does with assignment.
void BM_History1001Assign(benchmark::State& state)
{
    CPing ping;
    NorthPing(ping);
    CLumTgt src;
    Track(src, ping, CLumTgtHistory::kMaxSteps);
    CLumTgt dst;
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst.m_hist.m_steps.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_History1001Assign)->Unit(benchmark::kMicrosecond);

// The reference for assignment: one whole copy of the same target, which copies its track once.
void BM_History1001Copy(benchmark::State& state)
{
    CPing ping;
    NorthPing(ping);
    CLumTgt src;
    Track(src, ping, CLumTgtHistory::kMaxSteps);
    for (auto _ : state) {
        const CLumTgt dst(src);
        benchmark::DoNotOptimize(dst.m_hist.m_steps.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_History1001Copy)->Unit(benchmark::kMicrosecond);

} // namespace
