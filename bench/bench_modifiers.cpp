// Benchmarks of the beamformer modifiers: 100 speed tables of a full head, one table, and the single-speed image.
#include "sonarnet/LumBeamTable.h"
#include "sonarnet/LumModifiers.h"

#include <benchmark/benchmark.h>

namespace {
struct Head {
    CLumAcoustics ac;
    COTFMutex beams;
    CLumaroModifiers mods;
    explicit Head(int speeds)
    {
        ac.Set(0);
        beams.Reset(0, ac);
        mods.SetConstants(ac);
        // Table addresses are not checked by the computation; 100 tables reach beyond the flash.
        mods.speedCount = speeds;
    }
};

// 256 beams x 96 channels x 21 zones per table, packed to 2 MB each.
void BM_SpeedTables(benchmark::State& state)
{
    Head h(int(state.range(0)));
    for (auto _ : state) {
        const bool ok = h.mods.CalculateTables(h.beams.requested.angles);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("tables");
}
BENCHMARK(BM_SpeedTables)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SingleSpeedImage(benchmark::State& state)
{
    Head h(0);
    std::vector<uint8_t> image;
    for (auto _ : state) {
        const bool ok = h.mods.SingleSpeedImage(h.beams.requested, image);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_SingleSpeedImage)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
