// Digitisation gates of one ping, as the ping configuration computes them before every ping: depth-window gates and bottom-tracking gates (two tilted planes) for 128 to 512 beams, each beam placed through a receiver and a transmitter pose.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/math/ML.h"
#include "sequencer/sonartask/GateGeometry.h"

using namespace GateGeometry;

namespace {

// A head 3 m down looking straight down, its transmitter array across the receiver's.
struct Ping {
    explicit Ping(int beams)
        : bearings(size_t(beams)), startL(size_t(beams)), endL(size_t(beams)), startM(size_t(beams)),
          endM(size_t(beams))
    {
        for (int b = 0; b < beams; ++b)
            bearings[size_t(b)] = ML::D2R(-60.0 + 120.0 * b / (beams - 1));
        job.beams = beams;
        job.bearings = bearings.data();
        job.startRng = 1.0;
        job.endRng = 40.0;
        job.lineRange = 0.5 * 1500.0 / 40000.0;
        job.txTiltDeg = 5.0;
        job.rx.Translate(0.0, 0.0, 3.0);
        job.rx.RotateX(ML::pi_2);
        job.tx = job.rx;
        job.tx.RotateY(ML::pi_2);
        job.gateType = kGateDepth;
        job.nearLimit = 8.0;
        job.farLimit = 20.0;
        bottom.planeTiltDeg = bottom.rawTiltDeg = 4.0;
    }
    GateOut Out() { return {startL.data(), endL.data(), startM.data(), endM.data()}; }
    std::vector<double> bearings;
    std::vector<int32_t> startL, endL;
    std::vector<double> startM, endM;
    GateJob job;
    BottomJob bottom;
};

void BM_DepthGates(benchmark::State& state)
{
    Ping p(int(state.range(0)));
    for (auto _ : state) {
        FixedGates(p.job, p.Out());
        benchmark::DoNotOptimize(p.endL.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BottomGates(benchmark::State& state)
{
    Ping p(int(state.range(0)));
    for (auto _ : state) {
        BottomGates(p.job, p.bottom, p.Out());
        benchmark::DoNotOptimize(p.endM.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_DepthGates)->Arg(128)->Arg(256)->Arg(512);
BENCHMARK(BM_BottomGates)->Arg(128)->Arg(256)->Arg(512);
BENCHMARK_MAIN();
