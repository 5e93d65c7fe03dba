// One image's parent-target calls in the engine's order for 5 to 50 parents of 20 children with full histories.
// Per image: the offers, the record update, front edge, shark test, child check and box, driven here as
// the engine drives them. The histories are slow (1 m/s) or all fast (3 m/s): a fast history has no slow
// steps, so an average of the last slow steps reaches back over all 1001 of them. The budget is the head's:
// 50 parents, slow or fast, within 5 ms per image (p99_ms) on one core, a quarter of a 50 Hz ping period.
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/targets/LumMDLog.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "tools/detectkit/ParentSteps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using ParentSteps::OfferImage;
using ParentSteps::RefreshParent;
using ParentSteps::Scene;

constexpr int kChildren = 20;
constexpr int kHistory = 1003; // updates: the first only places, the rest fill the 1001 steps
constexpr double kDt = 0.1;    // seconds between images
const CV3 kLimits(50.0, 50.0, 3.0);

struct Group {
    std::shared_ptr<CTidoraParentTgt> parent;
    std::vector<CLumTgtPtr> children;
};

// A child of a 4 x 5 grid of touching boxes, its history swinging back and forth by `lines` per image.
CLumTgtPtr MakeChild(Scene& s, uint32_t id, int j, int lines)
{
    auto t = std::make_shared<CLumTgt>();
    t->m_nID = id;
    t->m_nSonar = 1;
    t->m_bProbable = j == 0;
    const int r0 = 100 + 4 * (j / 5), b0 = 20 + 3 * (j % 5);
    for (int k = 0; k < kHistory; ++k) {
        const int shift = (k % 2) ? lines : 0;
        t->SetRange(r0 + shift, r0 + 3 + shift);
        t->SetBearing(b0, b0 + 2);
        t->UpdateCentreXY(s.ping(), k * kDt, CV3(), CV3(), CV3());
    }
    t->m_dFirstTime = 0.0;
    return t;
}

void BM_ParentImage(benchmark::State& state)
{
    const int parents = int(state.range(0));
    const int lines = state.range(1) ? 3 : 1;
    Scene s;
    const CTidoraReportLogger logs;
    std::vector<Group> groups(parents);
    uint32_t id = 1;
    double time = kHistory * kDt;
    for (Group& g : groups) {
        for (int j = 0; j < kChildren; ++j)
            g.children.push_back(MakeChild(s, id++, j, lines));
        g.parent = std::make_shared<CTidoraParentTgt>();
        g.parent->m_pTgt->m_nID = id++;
        g.parent->AddChildTgt(g.children.front(), &s.img, time, CV3(), kLimits, true);
    }
    // Each image finds every child again: its time becomes the image's, as the engine's target update
    // leaves it, so a current probable preferred child spares the offers a new identification.
    auto image = [&] {
        time += kDt;
        for (Group& g : groups)
            for (const CLumTgtPtr& c : g.children)
                c->m_dLastTime = time;
        for (Group& g : groups)
            OfferImage(*g.parent, g.children, s.img, time, kLimits);
        for (Group& g : groups)
            RefreshParent(*g.parent, s.img, time, kLimits, logs);
    };
    image(); // the first image builds the records' boxes

    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        image();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&ms](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5))]; };
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["children"] = double(groups.front().parent->m_children.size());
}

} // namespace

BENCHMARK(BM_ParentImage)
    ->ArgsProduct({{5, 20, 50}, {0, 1}})
    ->ArgNames({"parents", "fast"})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
