// Benchmark on loopback: the highest line rate at which the simulated head's pings arrive with no line lost, beside a bare receive loop.
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include "platform/sys/Thread.h"
#include "platform/sys/UdpSocket.h"

#include "tools/lumsim/LumSimClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLines = 1500;
constexpr int kBeams = 256;
using Clock = std::chrono::steady_clock;

// The simulated head as a child process, driven line by line.
class Sim : public CLumSimClient {
public:
    Sim()
        : CLumSimClient({"--id", "5", "--period", "50", "--form", "lines", "--beams", std::to_string(kBeams), "--lines",
                         std::to_string(kLines), "--bits", "8"},
                        LUMSIM_FILE)
    {
    }
    bool Ok() const { return Ready(); }
    std::string Cmd(const std::string& c) { return Ask(c); }
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The simulator's pings back to back into a plain socket: the datagram rate loopback carries. It
// runs at the library receive thread's priority, so both are woken alike.
double BareRateHere(Sim& sim);
double BareRate(Sim& sim)
{
    double rate = 0.0;
    CThread t;
    t.Start("BareRx", ThreadPriority::TimeCritical, [&] { rate = BareRateHere(sim); });
    t.Join();
    return rate;
}

double BareRateHere(Sim& sim)
{
    CUdpSocket s;
    if (!s.Open() || !s.Bind(Sys::MakeIPv4(127, 0, 0, 1), 52900))
        return 0.0;
    s.SetReceiveBuffer(0xFFFFFF);
    uint8_t buf[2049];
    sim.Cmd("rate 0");
    sim.Cmd("start");
    const auto t0 = Clock::now();
    auto start = t0;
    uint64_t n = 0;
    bool counting = false;
    while (Seconds(t0, Clock::now()) < 2.2) {
        if (s.Receive(buf, sizeof buf, 100) < 0)
            continue;
        if (!counting && Seconds(t0, Clock::now()) > 0.2) {
            counting = true;
            start = Clock::now();
            n = 0;
        }
        ++n;
    }
    const double rate = n / Seconds(start, Clock::now());
    sim.Cmd("stop");
    return rate;
}

std::atomic<uint64_t> g_lines{0}, g_tails{0}, g_lost{0}, g_resends{0};

void Handler(int code, int, void* packet)
{
    if (code == PING_LINE) {
        ++g_lines;
    } else if (code == PING_TAIL_EX) {
        const auto* p = static_cast<const uint8_t*>(packet);
        ++g_tails;
        g_lost += LumBytes::U32(p, 28);
        g_resends += LumBytes::U16(p, 12) + LumBytes::U16(p, 14);
    }
}

struct Result {
    double lineRate;
    uint64_t pings, tails, lost, resends;
};

// One run of pings at the given rate (0: back to back) through the library.
Result Run(Sim& sim, double pingHz, double seconds)
{
    g_lines = g_tails = g_lost = g_resends = 0;
    auto stats = [&] {
        unsigned long long p = 0, l = 0, r = 0, q = 0;
        std::sscanf(sim.Cmd("stats").c_str(), "stats pings %llu lines %llu resent %llu requests %llu", &p, &l, &r, &q);
        return p;
    };
    const uint64_t before = stats();
    sim.Cmd("rate " + std::to_string(pingHz));
    const auto t0 = Clock::now();
    sim.Cmd("start");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    sim.Cmd("stop");
    const double took = Seconds(t0, Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t pings = stats() - before;
    return {double(g_lines) / took, pings, g_tails, g_lost, g_resends};
}

void PingRoad(benchmark::State& state)
{
    Sim sim;
    if (!sim.Ok()) {
        state.SkipWithError("lumsim did not start");
        return;
    }
    for (auto _ : state) {
        // Other work on the machine shows as noise: bare loop and library take turns, three
        // rounds each, and the best of each counts.
        double bare = 0.0;
        Result top{0, 0, 0, 0, 0}, best{0, 0, 0, 0, 0};
        for (int round = 0; round < 3; ++round) {
            bare = std::max(bare, BareRate(sim));
            CLumaroNetwork net;
            net.handler = &Handler;
            if (!net.Start()) {
                state.SkipWithError("the sonar ports are busy");
                return;
            }
            CLumSonar* s = net.FindOrCreateSonar(5);
            s->altAddress = Sys::MakeIPv4(127, 0, 0, 2);
            s->txToAlt = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a status for the sender check
            const Result r = Run(sim, 0.0, 2.0);
            if (r.lineRate > top.lineRate)
                top = r;
            if (r.lost == 0 && r.tails + 1 >= r.pings && r.lineRate > best.lineRate)
                best = r;
            // Nothing came through whole back to back: paced rates stepping down until nothing is lost.
            for (double f = 0.9; round == 2 && best.lineRate == 0.0 && f > 0.05; f -= 0.1) {
                const Result p = Run(sim, top.lineRate * f / kLines, 2.0);
                if (p.lost == 0 && p.tails + 1 >= p.pings)
                    best = p;
            }
            net.Stop();
        }
        state.counters["bare_datagrams_per_s"] = bare;
        state.counters["back_to_back_lines_per_s"] = top.lineRate;
        state.counters["back_to_back_lost"] = double(top.lost);
        state.counters["zero_loss_lines_per_s"] = best.lineRate;
        state.counters["zero_loss_resends"] = double(best.resends);
        state.counters["ratio_to_bare"] = bare > 0 ? best.lineRate / bare : 0.0;
        std::printf("bare receive loop: %.0f datagrams/s; library back to back: %.0f lines/s (%llu lost); "
                    "highest rate with no line lost: %.0f lines/s (%.0f %% of the bare loop)\n",
                    bare, top.lineRate, (unsigned long long)top.lost, best.lineRate, bare > 0 ? 100.0 * best.lineRate / bare : 0.0);
    }
}

} // namespace

BENCHMARK(PingRoad)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
