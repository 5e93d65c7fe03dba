// Segmentation of one 2000 x 512 movement image into targets beside OpenCV's threshold and connected components on one thread, and the evaluation pass over a target list, for context.
// The movement images are the engine's own (its running average and subtraction) of generated scenes with 10
// and 100 moving blobs, taken once the average has settled. Each segmentation pass starts from a zeroed flood
// image and the target list of the image before, so regions continue old targets as they do in a run. The
// goal: our segmentation within OpenCV's labelling of the same image (ratio at most 1).
#include "bench/DetectBench.h"
#include "bench/RatioReporter.h"
#include "core/display/ColTbl.h"
#include "data/TgtImg.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "tools/detectkit/SynthScene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#ifdef LUMARO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using DetectBench::kBeams;
using DetectBench::kLines;
// Images into the average before the one measured: enough for the scene's still parts to cancel.
constexpr int kSettleFrames = 40;
constexpr uint32_t kSeed = 5;

// A task with its engine on, fitted to a scene.
struct Engine {
    explicit Engine(const CSynthScene& scene)
    {
        scene.Fit(task);
        task.m_dtEnable = 1;
        task.SetOption("MD", "LumMD");
        md = CLumMD::Of(task);
        if (md) md->MD_Enable = 1;
    }
    CTskLumaro task;
    CLumMD* md = nullptr;
};

// The movement image of one scene with blobs moving through it, and the targets of the image before.
struct Movement {
    explicit Movement(int blobs) : scene(kSeed, {}, {DetectBench::Sonar()}), engine(scene)
    {
        std::mt19937 rng(kSeed + uint32_t(blobs));
        for (int k = 0; k < blobs; ++k)
            scene.AddBlob(1, 400 + int(rng() % 1400), 8 + int(rng() % (kBeams - 16)), k % 2 ? 1.0 : -1.0);
        CLumMD& md = *engine.md;
        for (int f = 0; f < kSettleFrames; ++f) {
            CTgtImg img;
            scene.Image(1, f, img);
            md.m_dTime_MD = img.m_tgtRec.m_tm;
            CTgtImg* move = md.AddImg(img, nullptr);
            if (f == kSettleFrames - 2) {
                // The image before: its targets are what the measured image's regions continue.
                flood = *move;
                flood.ClearData();
                md.FloodFillImage(move, &flood);
                md.m_tgtList.sort(CLumMD::SortFuncTgtList);
                previous = md.m_tgtList;
                md.m_tgtList.clear();
            }
            if (f == kSettleFrames - 1) image = *move;
        }
        flood.ClearData();
    }
    CSynthScene scene;
    Engine engine;
    CTgtImg image, flood;
    CLumTgtList previous;
};

// Made on first use; main drops them before the process's statics go, which their engines still log through.
std::map<int, std::unique_ptr<Movement>> g_movements;

Movement& MovementOf(int blobs)
{
    auto& m = g_movements[blobs];
    if (!m) m = std::make_unique<Movement>(blobs);
    return *m;
}

void BM_FloodFillImage(benchmark::State& state)
{
    Movement& m = MovementOf(int(state.range(0)));
    CLumMD* md = m.engine.md;
    if (!md) {
        state.SkipWithError("option MD made no engine");
        return;
    }
    md->m_dTime_MD = m.image.m_tgtRec.m_tm;
    size_t targets = 0;
    for (auto _ : state) {
        m.flood.ClearData();
        md->m_tgtList = m.previous;
        md->FloodFillImage(&m.image, &m.flood);
        targets = md->m_tgtList.size();
        benchmark::ClobberMemory();
    }
    state.counters["targets"] = double(targets);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_FloodFillImage)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef LUMARO_BENCH_OPENCV
// The same cells labelled by OpenCV: the flood threshold, then 4-connected components with their boxes.
void BM_CvConnectedComponents(benchmark::State& state)
{
    cv::setNumThreads(1);
    Movement& m = MovementOf(int(state.range(0)));
    const uint8_t thr = m.engine.md ? m.engine.md->MD_FldThresh : 8;
    cv::Mat move(kLines, kBeams, CV_8U, m.image.m_pData), bin, labels, stats, centroids;
    int components = 0;
    for (auto _ : state) {
        cv::threshold(move, bin, thr - 1, 255, cv::THRESH_BINARY);
        components = cv::connectedComponentsWithStats(bin, labels, stats, centroids, 4, CV_32S);
        benchmark::ClobberMemory();
    }
    state.counters["components"] = double(components);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_CvConnectedComponents)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

// Ageing, the sort and the evaluation pass over a list of n targets in plain detection, each iteration from
// copies of the same list: the targets are echoes drawn on a grid of a quiet image.
void BM_EvaluationPass(benchmark::State& state)
{
    const int n = int(state.range(0));
    CSynthScene scene(kSeed, {}, {DetectBench::Sonar()});
    Engine engine(scene);
    CLumMD* md = engine.md;
    if (!md) {
        state.SkipWithError("option MD made no engine");
        return;
    }
    CTgtImg img;
    scene.Image(1, 0, img);
    CTgtImg move = img, flood = img;
    move.ClearData();
    flood.ClearData();
    const int columns = 25, rows = (n + columns - 1) / columns;
    for (int k = 0; k < n; ++k) {
        const int line = 100 + (k / columns) * ((kLines - 200) / rows), beam = 10 + (k % columns) * 20;
        for (int r = 0; r < 5; ++r)
            for (int b = 0; b < 5; ++b) {
                const bool edge = r == 0 || r == 4 || b == 0 || b == 4;
                move.m_pData[size_t(line + r) * kBeams + size_t(beam + b)] = uint8_t(r == 2 && b == 2 ? 200 : edge ? 80 : 150);
            }
    }
    md->m_bClickTrack = 0;
    md->m_bPipeTracking = 0;
    md->m_bImgSeen = true;
    md->m_dTime_MD = img.m_tgtRec.m_tm;
    md->FloodFillImage(&move, &flood);
    md->m_tgtList.sort(CLumMD::SortFuncTgtList);
    CLumTgtList kept;
    for (const CLumTgtPtr& t : md->m_tgtList) kept.push_back(std::make_shared<CLumTgt>(*t));
    size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        md->m_tgtList.clear();
        for (const CLumTgtPtr& t : kept) md->m_tgtList.push_back(std::make_shared<CLumTgt>(*t));
        state.ResumeTiming();
        md->UpdateTargetList(img.Ping(), &img);
        md->m_tgtList.sort(CLumMD::SortFuncTgtList);
        std::unique_ptr<CColTbl> palette(md->CreatePal(&flood, move.Ping(), &img));
        left = md->m_tgtList.size();
        benchmark::ClobberMemory();
    }
    state.counters["targets"] = double(kept.size());
    state.counters["left"] = double(left);
    CTgtImg::CleanupStatic();
}
BENCHMARK(BM_EvaluationPass)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFloodFillImage time / OpenCV threshold + connectedComponentsWithStats time (goal: at most 1):\n");
    for (const char* blobs : {"10", "100"}) {
        reporter.PrintRatio(std::string("BM_FloodFillImage/") + blobs + "/real_time",
                            std::string("BM_CvConnectedComponents/") + blobs + "/real_time",
                            (std::string(blobs) + " moving blobs").c_str());
    }
    g_movements.clear();
    benchmark::Shutdown();
    CTgtImg::CleanupStatic();
    return 0;
}
