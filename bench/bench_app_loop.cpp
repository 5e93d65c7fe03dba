// Trigger periods of the main loop (p50, p99, maximum, in ms) and its CPU time, idle and with 1000 jobs
// a second posted from another thread, beside a bare 50 ms clock_nanosleep loop. Each run lasts
// LUMARO_BENCH_LOOP_S seconds (20 by default).
#include "app/application/AppLoop.h"

#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// BM_Loop turns COruLoop on the benchmark's own thread while a Listener on the trigger list
// collects the period of each trigger; BM_BareSleep collects the measured gaps between plain
// sleeps. Both hand their periods and the CPU time spent to Report, so their counters compare name
// by name. Seconds sets how long each of them runs.
double Seconds()
{
    const char* s = std::getenv("LUMARO_BENCH_LOOP_S");
    return s ? std::max(1.0, std::atof(s)) : 20.0;
}

// The clock covers the whole process, so with jobs posted cpu_s also holds the posting thread's
// share.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Report(benchmark::State& state, std::vector<double> periodsMs, double cpu)
{
    std::sort(periodsMs.begin(), periodsMs.end());
    // The index is cut down to a whole number: with 400 periods, q = 0.99 gives 0.99 * 399 =
    // 395.01, so entry 395 of the sorted times.
    auto at = [&](double q) { return periodsMs.empty() ? 0.0 : periodsMs[size_t(q * double(periodsMs.size() - 1))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = periodsMs.empty() ? 0.0 : periodsMs.back();
    state.counters["cpu_s"] = cpu;
    state.counters["periods"] = double(periodsMs.size());
}

class Listener : public COruWnd {
public:
    Listener() { s_trigRx.AddTail(this); }
    ~Listener() override { Unlink(); }
    void OnTrigger(double, double dt) override { periodsMs.push_back(dt * 1000.0); }
    std::vector<double> periodsMs;
};

void BM_Loop(benchmark::State& state)
{
    const bool posting = state.range(0) != 0;
    Oru::options = 0;
    for (auto _ : state) {
        const std::unique_ptr<CLoopIo> real = CLoopIo::Real(&Sys::MonotonicSeconds);
        CLoopIo& io = *real;
        Listener w;
        COruLoop loop(io);
        std::atomic<bool> stop{false};
        std::thread poster;
        if (posting)
            poster = std::thread([&] {
                while (!stop) {
                    Gui::PostToMain([] {});
                    Sys::SleepMs(1);
                }
            });
        const double cpu0 = CpuSeconds();
        const double end = Sys::MonotonicSeconds() + Seconds();
        int code = 0;
        while (Sys::MonotonicSeconds() < end)
            loop.Pass(code);
        // The poster is joined before the pump, so no new job arrives while waiting ones are
        // handled; a thread still joinable at its destructor would also end the program.
        stop = true;
        if (poster.joinable())
            poster.join();
        Gui::App::PumpEvents(100);
        Report(state, w.periodsMs, CpuSeconds() - cpu0);
    }
}

void BM_BareSleep(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> periods;
        const double cpu0 = CpuSeconds();
        const double end = Sys::MonotonicSeconds() + Seconds();
        double last = Sys::MonotonicSeconds();
        while (last < end) {
            // The sleep is relative, so a late wake is not made up: 0.2 ms late gives a period of
            // 50.2 ms and moves the later ones too.
            timespec ts{0, 50 * 1000 * 1000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
            const double now = Sys::MonotonicSeconds();
            periods.push_back((now - last) * 1000.0);
            last = now;
        }
        Report(state, periods, CpuSeconds() - cpu0);
    }
}

} // namespace

// One iteration is enough, as the body sets its own length and a further one would overwrite the
// counters.
BENCHMARK(BM_Loop)->Arg(0)->Name("BM_LoopIdle")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Loop)->Arg(1)->Name("BM_LoopPosted1000PerSecond")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BareSleep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
