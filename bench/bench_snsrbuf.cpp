// Sensor buffers: Add at the tail with purging, interpolated lookups at random times beside a sorted std::vector searched with upper_bound, and a reference point's fix while a selected source is silent.
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/SnsrBuf.h"

namespace {

constexpr double kRate = 100.0;  // records a second, as a fast motion sensor sends them
constexpr double kGap = 3600.0;  // the silence of the gapped layout, in seconds
constexpr double kStart = 4.0e8; // a time of the system clock

// Times of n records at kRate; with a gap, the second half comes an hour after the first.
std::vector<double> Layout(int n, bool gap)
{
    std::vector<double> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        t[size_t(i)] = kStart + i / kRate + (gap && i >= n / 2 ? kGap : 0.0);
    return t;
}

CSnsrMru* Rec(double t)
{
    auto* r = new CSnsrMru;
    r->time = t;
    r->roll = float(t - kStart);
    return r;
}

int PeriodFor(const std::vector<double>& t)
{
    return int(t.back() - t.front()) + 2;
}

void BM_AddAtTail(benchmark::State& state)
{
    CSnsrBuf<CSnsrMru> buf;
    buf.SetPeriod(60); // the buffer stays full, so every Add also purges the oldest record
    double t = kStart;
    for (auto _ : state) {
        buf.Add(Rec(t));
        t += 1.0 / kRate;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddAtTail);

// Bytes of heap per held record: record, list node, allocator overhead, the bucket share and the
// contiguous copy of the times. Blocks large enough to be mapped on their own count too.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_BytesPerRecord(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        // The layout's own times are made first: they are not the buffer's.
        std::vector<double> times = Layout(n, false);
        size_t before = HeapInUse();
        auto buf = std::make_unique<CSnsrBuf<CSnsrMru>>();
        buf->SetPeriod(PeriodFor(times));
        for (double t : times)
            buf->Add(Rec(t));
        size_t after = HeapInUse();
        state.counters["bytes_per_record"] = double(after - before) / n;
    }
}
BENCHMARK(BM_BytesPerRecord)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<double> Queries(const std::vector<double>& t)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(t.front(), t.back() + 1.0);
    std::vector<double> q(4096);
    for (double& x : q)
        x = d(rng);
    return q;
}

void BM_GetAtTime(benchmark::State& state)
{
    std::vector<double> times = Layout(int(state.range(0)), state.range(1) != 0);
    CSnsrBuf<CSnsrMru> buf;
    buf.SetPeriod(PeriodFor(times));
    for (double t : times)
        buf.Add(Rec(t));
    if (buf.count != int(times.size()))
        state.SkipWithError("buffer did not hold every record");
    std::vector<double> q = Queries(times);
    size_t i = 0;
    CSnsrMru out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buf.GetAtTime(out, q[i++ & 4095]));
        benchmark::DoNotOptimize(out.roll);
    }
    state.SetItemsProcessed(state.iterations());
}

// The reference: the records in a sorted vector, upper_bound for the later one, the same Interpolate.
void BM_SortedVector(benchmark::State& state)
{
    std::vector<double> times = Layout(int(state.range(0)), state.range(1) != 0);
    std::vector<std::unique_ptr<CSnsrMru>> recs;
    recs.reserve(times.size());
    for (double t : times)
        recs.emplace_back(Rec(t));
    std::vector<double> q = Queries(times);
    size_t i = 0;
    CSnsrMru out;
    for (auto _ : state) {
        double t = q[i++ & 4095];
        auto it = std::upper_bound(recs.begin(), recs.end(), t,
                                   [](double v, const std::unique_ptr<CSnsrMru>& r) { return v < r->time; });
        if (it != recs.begin()) {
            // The earlier record must lie strictly before t, as in the buffer.
            auto a = it - 1;
            while (a != recs.begin() && !((*a)->time < t))
                --a;
            const CSnsrMru* b = (a + 1) != recs.end() ? (a + 1)->get() : nullptr;
            CSnsrMru::Interpolate(t, a->get(), b, &out);
        }
        benchmark::DoNotOptimize(out.roll);
    }
    state.SetItemsProcessed(state.iterations());
}

// A lookup in an empty buffer: announcing the reader, the search's setup and leaving, the part of a
// lookup no search can save, which the reference does not pay.
void BM_LookupOverhead(benchmark::State& state)
{
    CSnsrBuf<CSnsrMru> buf;
    CSnsrMru out;
    double t = kStart;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buf.GetAtTime(out, t));
        t += 1.0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupOverhead);

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int gap : {0, 1})
        for (int n : {1000, 10000, 100000, 1000000})
            b->Args({n, gap});
    b->ArgNames({"records", "gap"});
}
BENCHMARK(BM_GetAtTime)->Apply(Sizes);
BENCHMARK(BM_SortedVector)->Apply(Sizes);

// One position fix reaching a root whose selected gyro has never spoken: the ready time stays at 0, so
// every sample of the buffer waits. The buffer already holds range(0) of them, 10 a second.
void BM_FixWithSilentGyro(benchmark::State& state)
{
    const int held = int(state.range(0));
    constexpr double kFixRate = 10.0;
    CNdCrp root;
    auto* pos = new CNdPos;
    auto* gyro = new CNdGyro;
    root.AddChild(pos);
    root.AddChild(gyro);
    root.CalcRelMat();
    root.posNode = pos;
    root.gyroNode = gyro;
    root.crpBuf.SetPeriod(int(held / kFixRate) + 2);
    for (int i = 0; i < held; ++i) {
        auto* s = new CSnsrCrp;
        s->time = kStart + i / kFixRate;
        root.crpBuf.Add(s);
    }
    if (root.crpBuf.count != held)
        state.SkipWithError("buffer did not hold every sample");
    double t = kStart + held / kFixRate;
    CSnsrPos fix;
    fix.local = CV3(1000.0, 2000.0, 0.001);
    for (auto _ : state) {
        fix.time = t;
        root.CheckSensor(&fix);
        t += 1.0 / kFixRate;
    }
    if (root.crpBuf.GetNewest()->ready)
        state.SkipWithError("a sample became ready without heading data");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixWithSilentGyro)->Arg(1000)->Arg(1000000)->ArgName("samples")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each lookup's time against upper_bound on the sorted vector: the goal is 2 or less.
    std::printf("\nBM_GetAtTime / BM_SortedVector (goal <= 2.00):\n");
    for (int gap : {0, 1})
        for (int n : {1000, 10000, 100000, 1000000}) {
            const std::string args = "/records:" + std::to_string(n) + "/gap:" + std::to_string(gap);
            const std::string label = "records " + std::to_string(n) + (gap ? ", gapped" : "");
            reporter.PrintRatio("BM_GetAtTime" + args, "BM_SortedVector" + args, label.c_str());
        }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
