// Benchmark of ping assembly in process: whole line pings fed to the receive dispatch, 8-bit RLE and 16-bit, beside memcpy of the same bytes.
#include "bench/PingAssemblyRig.h"
#include "sonarnet/LumImageAssembly.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

namespace PB = LumPingBuild;
using PingAssembly::Recording;
constexpr int kBeams = 256;
constexpr int kLines = 1500;
volatile uint32_t g_sink;

void Handler(int code, int length, void* packet)
{
    if (code == PING_LINE)
        g_sink = g_sink + uint32_t(length) + static_cast<uint8_t*>(packet)[16];
}

// burst: the datagrams go in as the receive thread hands them on at full rate, kReceiveBurst at a
// time under one hold of the list lock; otherwise one at a time, each taking the lock.
void Assemble(benchmark::State& state, bool eight, bool rle, bool burst)
{
    PingAssembly::Rig rig(&Handler);
    PingAssembly::Feed feed(Recording(kBeams, kLines, eight, rle));
    const size_t bytes = feed.Bytes();
    const int step = burst ? CLumaroNetwork::kReceiveBurst : 1;
    for (auto _ : state)
        feed.Into(rig.net, step);
    const double lines = double(state.iterations()) * kLines;
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["ns_per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_line"] = double(bytes) / kLines;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The floor: one memcpy per line of the bytes the line produces for the client (its header and
// its decoded samples), so a decoded run-length line is measured against its full size.
void Copy(benchmark::State& state, bool eight, bool /*rle*/)
{
    const size_t produced = 16 + size_t(kBeams) * (eight ? 1 : 2);
    const size_t bytes = produced * kLines;
    const std::vector<PB::Bytes> decoded(kLines, PB::Bytes(produced, 7));
    static uint8_t buf[2048];
    for (auto _ : state)
        for (const auto& d : decoded) {
            std::memcpy(buf, d.data(), d.size());
            benchmark::ClobberMemory();
        }
    const double lines = double(state.iterations()) * kLines;
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["ns_per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// The run-length decoder alone, on the coded samples of every line of the ping: the part of an
// assembled line that the plain paths do not have.
void Expand(benchmark::State& state)
{
    const auto rec = Recording(kBeams, kLines, true, true);
    std::vector<PB::Bytes> coded;
    for (size_t i = 1; i + 1 < rec.size(); ++i)
        coded.emplace_back(rec[i].begin() + CLumPingLine::kHeaderSize, rec[i].end());
    static uint8_t out[CLumImageAssembly::kMaxBeams8 + CLumImageAssembly::kRunSlack];
    for (auto _ : state)
        for (const auto& c : coded) {
            benchmark::DoNotOptimize(CLumImageAssembly::ExpandRunLength(c.data(), int(c.size()), out, kBeams));
            benchmark::ClobberMemory();
        }
    const double lines = double(state.iterations()) * kLines;
    state.counters["ns_per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(Expand)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Assemble, rle8, true, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Assemble, rle8_single, true, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Copy, rle8, true, true)->Unit(benchmark::kMillisecond);
// Plain 8-bit lines of the same beams: the line path around the decoder (dispatch, header,
// hand-over, counters) with nothing to decode, against the same memcpy floor.
BENCHMARK_CAPTURE(Assemble, raw8, true, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Assemble, raw16, false, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Assemble, raw16_single, false, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Copy, raw16, false, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
