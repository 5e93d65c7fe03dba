// The tracker kit's Process on generated 2000 x 512 frames beside OpenCV's threshold and connected components of the same cells, and the engine's flipped widening hand-over beside OpenCV's flip and convert, on one thread.
// The frames are the generator's (seabed, speckle and 1 or 20 moving blobs), handed to the kit as the engine
// hands them: rows flipped, widened to 16 bits. They play forwards and then backwards, so the blobs move on
// without a jump and the kit keeps its tracks from one iteration to the next. Goals: Process within twice
// OpenCV's labelling of the same cells at the same threshold, the hand-over within 1.5 times OpenCV's copy.
#include "bench/DetectBench.h"
#include "bench/RatioReporter.h"
#include "data/TgtImg.h"
#include "kits/tracker/ROVazuviz.h"
#include "sequencer/detect/LumMD.h"
#include "tools/detectkit/SynthScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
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
constexpr int kFrames = 16;
constexpr uint32_t kSeed = 11;
constexpr double kFrameS = 0.1;

// The kit's threshold for a sensitivity: the cells above it are lit (the kit's own rule, repeated so that
// OpenCV labels the same cells).
unsigned short KitThreshold(float sensitivity)
{
    return static_cast<unsigned short>(std::lround(255.0f * (1.0f - sensitivity / 100.0f)));
}

// A scene's frames as the sonar gives them (8-bit, nearest line first) and as the kit gets them.
struct Frames {
    explicit Frames(int blobs) : scene(kSeed, {}, {DetectBench::Sonar()})
    {
        std::mt19937 rng(kSeed + uint32_t(blobs));
        for (int k = 0; k < blobs; ++k)
            scene.AddBlob(1, 400 + int(rng() % 1400), 8 + int(rng() % (kBeams - 16)), k % 2 ? 1.0 : -1.0);
        for (int f = 0; f < kFrames; ++f) {
            images.emplace_back(std::make_unique<CTgtImg>());
            scene.Image(1, f, *images.back());
            widened.emplace_back();
            CLumMD::WidenFlipped(*images.back(), widened.back());
        }
        aperture = float(scene.Ping(1).Aperture);
        rangeM = float(DetectBench::Sonar().rangeM);
    }
    // Forwards, then backwards: frame i of an endless run.
    int At(int64_t i) const
    {
        const int64_t k = i % (2 * kFrames - 2);
        return int(k < kFrames ? k : 2 * kFrames - 2 - k);
    }
    CSynthScene scene;
    std::vector<std::unique_ptr<CTgtImg>> images;
    std::vector<std::vector<uint16_t>> widened;
    float aperture = 0.0f, rangeM = 0.0f;
};

// Made on first use; main drops them before the process's statics go.
std::map<int, std::unique_ptr<Frames>> g_frames;

Frames& FramesOf(int blobs)
{
    auto& f = g_frames[blobs];
    if (!f)
        f = std::make_unique<Frames>(blobs);
    return *f;
}

void BM_KitProcess(benchmark::State& state)
{
    Frames& frames = FramesOf(int(state.range(0)));
    SBTrackerHandle tracker = Tracker_Create();
    SBDetectionArray* tracks = DetectionArray_Create(20);
    const ROVazuvizParameters p;
    Configure(tracker, &p);
    int64_t i = 0;
    for (auto _ : state) {
        const int f = frames.At(i);
        ++i;
        benchmark::DoNotOptimize(Process(tracker, frames.widened[size_t(f)].data(),
                                         CSynthScene::kStartTime + double(i) * kFrameS, uint64_t(i), kLines, kBeams,
                                         0.0f, frames.rangeM, -frames.aperture / 2, frames.aperture / 2));
        GetTracks(tracker, tracks);
    }
    state.counters["tracks"] = double(tracks->getTotalDetections());
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
    DetectionArray_Destroy(tracks);
    Tracker_Destroy(tracker);
}
BENCHMARK(BM_KitProcess)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TrackerHandover(benchmark::State& state)
{
    Frames& frames = FramesOf(1);
    std::vector<uint16_t> out;
    int64_t i = 0;
    for (auto _ : state) {
        CLumMD::WidenFlipped(*frames.images[size_t(frames.At(i++))], out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_TrackerHandover)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef LUMARO_BENCH_OPENCV
// The same frames' 8-bit cells labelled by OpenCV: the kit's threshold, then 8-connected components with
// their boxes and centres, as the kit joins its regions.
void BM_CvFrameComponents(benchmark::State& state)
{
    cv::setNumThreads(1);
    Frames& frames = FramesOf(int(state.range(0)));
    const double threshold = KitThreshold(ROVazuvizParameters{}.Sensitivity);
    cv::Mat bin, labels, stats, centroids;
    int components = 0;
    int64_t i = 0;
    for (auto _ : state) {
        cv::Mat cells(kLines, kBeams, CV_8U, frames.images[size_t(frames.At(i++))]->m_pData);
        cv::threshold(cells, bin, threshold, 255, cv::THRESH_BINARY);
        components = cv::connectedComponentsWithStats(bin, labels, stats, centroids, 8, CV_32S);
        benchmark::ClobberMemory();
    }
    state.counters["components"] = double(components);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_CvFrameComponents)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The hand-over in OpenCV: rows reversed, then each byte widened to 16 bits.
void BM_CvFlipConvert(benchmark::State& state)
{
    cv::setNumThreads(1);
    Frames& frames = FramesOf(1);
    cv::Mat flipped, out;
    int64_t i = 0;
    for (auto _ : state) {
        cv::Mat cells(kLines, kBeams, CV_8U, frames.images[size_t(frames.At(i++))]->m_pData);
        cv::flip(cells, flipped, 0);
        flipped.convertTo(out, CV_16U);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_CvFlipConvert)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nProcess time / OpenCV threshold + connectedComponentsWithStats time (goal: at most 2):\n");
    for (const char* blobs : {"1", "20"}) {
        reporter.PrintRatio(std::string("BM_KitProcess/") + blobs + "/real_time",
                            std::string("BM_CvFrameComponents/") + blobs + "/real_time",
                            (std::string(blobs) + " moving blobs").c_str());
    }
    std::printf("\nHand-over time / OpenCV flip + convertTo time (goal: at most 1.5):\n");
    reporter.PrintRatio("BM_TrackerHandover/real_time", "BM_CvFlipConvert/real_time", "2000 x 512 image");
    g_frames.clear();
    benchmark::Shutdown();
    CTgtImg::CleanupStatic();
    return 0;
}
