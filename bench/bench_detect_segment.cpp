// Segmentation of one 2000 x 512 movement image into targets beside OpenCV's threshold and connected components on one thread, the evaluation pass over a target list, for context, and whole image sets of one and four heads at 40 Hz with detection on beside OpenCV's average, threshold and labelling.
// The movement images are the engine's own (its running average and subtraction) of generated scenes with 10
// and 100 moving blobs, taken once the average has settled. Each segmentation pass starts from a zeroed flood
// image and the target list of the image before, so regions continue old targets as they do in a run. The
// goal: our segmentation within OpenCV's labelling of the same image (ratio at most 1).
#include "bench/DetectBench.h"
#include "bench/RatioReporter.h"
#include "core/display/ColTbl.h"
#include "data/TgtImg.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "tools/detectkit/SynthScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
        if (md)
            md->MD_Enable = 1;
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
            CTgtImg* move = md.AddImg(img);
            if (f == kSettleFrames - 2) {
                // The image before: its targets are what the measured image's regions continue.
                flood = *move;
                flood.ClearData();
                md.FloodFillImage(move, &flood);
                md.m_tgtList.sort(CLumMD::SortFuncTgtList);
                previous = md.m_tgtList;
                md.m_tgtList.clear();
            }
            if (f == kSettleFrames - 1)
                image = *move;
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
    if (!m)
        m = std::make_unique<Movement>(blobs);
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

// ---- image sets at 40 Hz ----
// Detection as it runs at sea: every head's image of a frame through the engine's entry with movement
// detection on (segmentation, the lists, the palette and the overlay), heads of 1500 lines by 512 beams at
// picture quality 7 over 100 blobs moving through the fans, times advancing by the 25 ms period. The goals:
// a set of four heads within 8 ms (raised from the 25 ms period once it held 7.4 ms at worst beside eight
// busy threads, and from 10 ms once it held 3.95 to 6.84 ms on two processors), and the cost of an image at
// four heads at most 1.1 times that at one head.
// Each frame's images are made with the timing paused, as a network would deliver them.
constexpr int kSetLines = 1500;
constexpr int kSetBlobs = 100;
constexpr double kSetPeriod = 0.025;
constexpr int kSetQuality = 7;

struct Heads {
    explicit Heads(int heads) : scene(kSeed, Options(), std::vector<SynthSonar>(size_t(heads), Sonar()))
    {
        // The heads share the scene, so each sees the same blobs.
        std::mt19937 rng(kSeed);
        for (int k = 0; k < kSetBlobs; ++k)
            scene.AddBlob(1, 300 + int(rng() % (kSetLines - 400)), 8 + int(rng() % (kBeams - 16)), k % 2 ? 1.0 : -1.0);
        images.resize(size_t(heads));
    }
    static CSynthScene::Options Options()
    {
        CSynthScene::Options o;
        o.frameSeconds = kSetPeriod;
        return o;
    }
    static SynthSonar Sonar()
    {
        SynthSonar s = DetectBench::Sonar();
        s.lines = kSetLines;
        return s;
    }
    // The next frame's images of every head.
    void Next()
    {
        for (size_t h = 0; h < images.size(); ++h)
            scene.Image(int(h) + 1, frame, images[h]);
        ++frame;
    }
    CSynthScene scene;
    std::vector<CTgtImg> images;
    int frame = 0;
};

// Seconds an image (shown with its SI prefix), beside the set's time.
benchmark::Counter PerImage(const benchmark::State& state, int heads)
{
    return benchmark::Counter(double(heads) * double(state.iterations()),
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DetectImageSet(benchmark::State& state)
{
    const int heads = int(state.range(0));
    Heads h(heads);
    Engine engine(h.scene);
    CLumMD* md = engine.md;
    if (!md) {
        state.SkipWithError("option MD made no engine");
        return;
    }
    engine.task.ImgQual = kSetQuality;
    md->MD_TrackingMode = CLumMD::kMovementDetection;
    md->OnTrackingModeChange();
    // Settling and the average's first images, outside the timing.
    for (int f = 0; f < kSettleFrames; ++f) {
        h.Next();
        for (CTgtImg& img : h.images)
            md->Digitise(&img);
    }
    double targets = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        h.Next();
        state.ResumeTiming();
        for (CTgtImg& img : h.images)
            md->Digitise(&img);
        benchmark::ClobberMemory();
        targets += double(md->m_tgtList.size());
    }
    state.counters["targets"] = targets / double(std::max<int64_t>(1, int64_t(state.iterations())));
    // Heads whose images were segmented: each keeps its flood image.
    state.counters["segmented"] = double(std::count_if(std::begin(md->m_sonars), std::end(md->m_sonars),
                                                       [](const CLumMDSonar& s) { return s.m_pFloodImg != nullptr; }));
    state.counters["s_per_image"] = PerImage(state, heads);
    state.SetItemsProcessed(int64_t(state.iterations()) * heads);
}
BENCHMARK(BM_DetectImageSet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef LUMARO_BENCH_OPENCV
// The reference chain on the same images: per head its running average in floats, the movement as the image
// less 1.5 times the average, the flood threshold and 4-connected components with their boxes.
void BM_CvImageSet(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int heads = int(state.range(0));
    Heads h(heads);
    h.Next();
    struct Chain {
        cv::Mat avg, sum, move, bin, labels, stats, centroids;
    };
    std::vector<Chain> chains(static_cast<size_t>(heads));
    for (size_t k = 0; k < chains.size(); ++k)
        chains[k].avg = cv::Mat(kSetLines, kBeams, CV_8U, h.images[k].m_pData).clone();
    const Engine engine(h.scene);
    const uint8_t thr = engine.md ? engine.md->MD_FldThresh : 8;
    double components = 0.0;
    auto chain = [&] {
        for (size_t k = 0; k < chains.size(); ++k) {
            Chain& c = chains[k];
            cv::Mat img(kSetLines, kBeams, CV_8U, h.images[k].m_pData);
            cv::addWeighted(img, 0.1, c.avg, 0.9, -0.5, c.sum, CV_32F); // less a half: rounding then floors
            c.sum.convertTo(c.avg, CV_8U);
            cv::addWeighted(img, 1.0, c.avg, -1.5, 0.0, c.move);
            cv::threshold(c.move, c.bin, thr - 1, 255, cv::THRESH_BINARY);
            components += cv::connectedComponentsWithStats(c.bin, c.labels, c.stats, c.centroids, 4, CV_32S);
        }
    };
    // The averages settle over as many images as the engine's, outside the timing.
    for (int f = 0; f < kSettleFrames; ++f) {
        h.Next();
        chain();
    }
    components = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        h.Next();
        state.ResumeTiming();
        chain();
        benchmark::ClobberMemory();
    }
    state.counters["components"] = components / double(std::max<int64_t>(1, int64_t(state.iterations()) * heads));
    state.counters["s_per_image"] = PerImage(state, heads);
    state.SetItemsProcessed(int64_t(state.iterations()) * heads);
}
BENCHMARK(BM_CvImageSet)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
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
                move.m_pData[size_t(line + r) * kBeams + size_t(beam + b)] = uint8_t(r == 2 && b == 2 ? 200
                                                                                     : edge           ? 80
                                                                                                      : 150);
            }
    }
    md->m_pTask->SetTracking({.clickTrack = false, .pipeTracking = false, .sharkMode = false});
    md->m_bImgSeen = true;
    md->m_dTime_MD = img.m_tgtRec.m_tm;
    md->FloodFillImage(&move, &flood);
    md->m_tgtList.sort(CLumMD::SortFuncTgtList);
    CLumTgtList kept;
    for (const CLumTgtPtr& t : md->m_tgtList)
        kept.push_back(std::make_shared<CLumTgt>(*t));
    size_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        md->m_tgtList.clear();
        for (const CLumTgtPtr& t : kept)
            md->m_tgtList.push_back(std::make_shared<CLumTgt>(*t));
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
    std::printf("\nImage set at 40 Hz (1500 x 512, quality 7, 100 blobs) / OpenCV average, threshold and labelling:\n");
    for (const char* heads : {"1", "4"})
        reporter.PrintRatio(std::string("BM_DetectImageSet/") + heads + "/real_time",
                            std::string("BM_CvImageSet/") + heads + "/real_time",
                            (std::string(heads) + " head(s)").c_str());
    // In the benchmark's unit, milliseconds. The set runs on the benchmark's thread: on a machine
    // with more work than cores its CPU time says what the set cost where the time that passed
    // holds the waits for a core too.
    const auto set = reporter.times.find("BM_DetectImageSet/4/real_time");
    if (set != reporter.times.end())
        std::printf("\nA set of 4 heads: %.2f ms (goal: at most 8 ms)%s, of which on a core %.2f ms\n", set->second,
                    set->second > 8.0 ? "  OVER THE GOAL" : "", reporter.cpuTimes["BM_DetectImageSet/4/real_time"]);
    std::printf("\nCost of an image at 4 heads / at 1 head (goal: at most 1.1):\n");
    auto perImage = [&reporter](const char* name, const char* label) {
        const auto one = reporter.times.find(std::string(name) + "/1/real_time");
        const auto four = reporter.times.find(std::string(name) + "/4/real_time");
        if (one != reporter.times.end() && four != reporter.times.end())
            std::printf("  %-40s %7.2f\n", label, four->second / (4.0 * one->second));
    };
    perImage("BM_DetectImageSet", "ours");
    perImage("BM_CvImageSet", "OpenCV");
    g_movements.clear();
    benchmark::Shutdown();
    CTgtImg::CleanupStatic();
    return 0;
}
