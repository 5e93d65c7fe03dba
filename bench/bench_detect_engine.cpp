// One generated 2000 x 512 image through the engine's per-image driver (average, movement image, its rendering into the display) beside the same work in OpenCV core; Detect + Track's per-image cost with two heads on the tracker kit; the overlay's blend over the picture beside a texel-by-texel walk.
// The engine runs on a real sonar task with detection on and the movement image shown (MD_ShowImg 2) at
// picture qualities 5 and 7; the stages after the movement image are not there yet, so this is the
// image path alone. The budget: four heads at 10 Hz inside the 50 ms trigger phase, under 10 ms an image,
// and within twice OpenCV's chain of the same steps on one thread.
#include "bench/DetectBench.h"
#include "bench/RatioReporter.h"
#include "core/base/OruReport.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDTrackerContext.h"
#include "tools/detectkit/SynthScene.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef LUMARO_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using DetectBench::kBeams;
using DetectBench::kLines;
constexpr int kFrames = 8; // images cycled through, so the average keeps changing
constexpr uint32_t kSeed = 3;

// The generator's images of its sonars, made once: frame by frame, each sonar's image in sonar order.
struct Frames {
    explicit Frames(int sonars)
        : synth(CSynthScene::Busy(kSeed, {}, std::vector<SynthSonar>(size_t(sonars), DetectBench::Sonar())))
    {
        images.resize(size_t(kFrames * sonars));
        for (int f = 0; f < kFrames; ++f)
            for (int s = 1; s <= sonars; ++s)
                synth.Image(s, f, images[size_t(f * sonars + s - 1)]);
    }
    CSynthScene synth;
    std::vector<CTgtImg> images;
};

Frames& TheFrames()
{
    static Frames frames(1);
    return frames;
}

Frames& TwoHeads()
{
    static Frames frames(2);
    return frames;
}

void BM_Digitise(benchmark::State& state)
{
    Frames& f = TheFrames();
    CTskLumaro task;
    f.synth.Fit(task);
    task.ImgQual = int(state.range(0));
    task.m_dtEnable = 1;
    task.SetOption("MD", "LumMD");
    CLumMD* md = CLumMD::Of(task);
    if (!md) {
        state.SkipWithError("option MD made no engine");
        return;
    }
    md->MD_Enable = 1;
    md->MD_ShowImg = 2;
    // The first images put the display in place, settle and fill the average.
    for (int i = 0; i < kFrames; ++i)
        CSynthScene::Feed(task, f.images[size_t(i)]);
    size_t n = 0;
    for (auto _ : state) {
        md->Digitise(&f.images[n++ % kFrames]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Digitise)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tracker's context made ready to tell whether the next image is handed over: the hand-over sets its lines.
void MarkHandOver(CLumMDTrackerContext& ctx)
{
    CMutexLock hold(ctx.m_lock);
    ctx.m_rows = 0;
}

// Until the processing thread has processed the image handed over since the mark, if one was: at a sonar's ping
// rate the kit is idle when the next image comes, and the main loop's 1 ms try for a busy kit would be timed
// otherwise.
void WaitForTheKit(CLumMDTrackerContext& ctx)
{
    for (;;) {
        {
            CMutexLock hold(ctx.m_lock);
            if (ctx.m_rows == 0 || ctx.m_resultReady)
                return;
        }
        Sys::SleepMs(0);
    }
}

// Detect + Track on two heads: each image of either head through the engine's entry (the hand-over to the tracker
// kit and its overlay), the heads' images taking turns. The main thread's cost per image; the kit's own work runs
// on its thread and is waited for outside the timing.
void BM_DetectAndTrackTwoHeads(benchmark::State& state)
{
    Frames& f = TwoHeads();
    CTskLumaro task;
    f.synth.Fit(task);
    task.ImgQual = 5;
    task.m_dtEnable = 1;
    task.SetOption("MD", "LumMD");
    CLumMD* md = CLumMD::Of(task);
    if (!md || !CLumMD::TrackerKit().m_bAvailable) {
        state.SkipWithError(md ? "no tracker kit beside the program" : "option MD made no engine");
        return;
    }
    md->MD_Enable = 1;
    md->MD_TrackingMode = CLumMD::kDetectAndTrack;
    md->OnTrackingModeChange();
    if (!md->m_tracker) {
        state.SkipWithError("Detect + Track did not start the tracker");
        return;
    }
    CLumMDTrackerContext& ctx = *md->m_tracker;
    // The first images put the displays in place and let the kit confirm its tracks.
    for (int i = 0; i < 4 * kFrames; ++i) {
        MarkHandOver(ctx);
        CSynthScene::Feed(task, f.images[size_t(i) % f.images.size()]);
        WaitForTheKit(ctx);
    }
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MarkHandOver(ctx);
        state.ResumeTiming();
        md->TakeImage(&f.images[n++ % f.images.size()]);
        benchmark::ClobberMemory();
        state.PauseTiming();
        WaitForTheKit(ctx);
        state.ResumeTiming();
    }
    state.counters["tracks"] = md->m_sbDetections ? double(md->m_sbDetections->getTotalDetections()) : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DetectAndTrackTwoHeads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The overlay over a display texture of 512 beams by 1000 rows, 1 texel in 100 coloured, as boxes over flooded cells
// leave it: the engine's blend beside the texel-by-texel walk it replaced.
constexpr uint32_t kTexRows = 1000;

struct BlendPair {
    BlendPair()
    {
        picture.Alloc(kTexRows, kBeams);
        picture.SetImgSize(kTexRows);
        overlay.Alloc(kTexRows, kBeams);
        overlay.SetImgSize(kTexRows);
        const size_t texels = size_t(kBeams) * kTexRows;
        for (size_t i = 0; i < texels; ++i) {
            picture.m_pTex[4 * i] = uint8_t(i);
            if (i % 100 == 0)
                overlay.m_pTex[4 * i + 1] = 0xc0;
        }
    }
    CTgtImg picture, overlay;
};

void BM_BlendOverlay(benchmark::State& state)
{
    BlendPair p;
    CLumMD md;
    for (auto _ : state) {
        md.BlendImg(&p.picture, &p.overlay);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBeams * kTexRows);
}
BENCHMARK(BM_BlendOverlay)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BlendOverlayTexelWalk(benchmark::State& state)
{
    BlendPair p;
    const size_t texels = size_t(kBeams) * kTexRows;
    for (auto _ : state) {
        uint8_t* d = p.picture.m_pTex;
        const uint8_t* s = p.overlay.m_pTex;
        for (size_t i = 0; i < texels; ++i, d += 4, s += 4) {
            if (!(s[0] | s[1] | s[2]))
                continue;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 0xff;
        }
        p.picture.m_bTexDirty = 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBeams * kTexRows);
}
BENCHMARK(BM_BlendOverlayTexelWalk)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef LUMARO_BENCH_OPENCV
// The same steps on the same bytes: the average in floats, floored; the movement as the image less 1.5
// times the average, saturating at 0; a colour table to four channels; the copy into a display buffer.
void BM_OpenCVChain(benchmark::State& state)
{
    cv::setNumThreads(1);
    Frames& f = TheFrames();
    cv::Mat avg(kLines, kBeams, CV_8U, f.images[0].m_pData);
    avg = avg.clone();
    cv::Mat sum, move, grey4, tex, display(kLines, kBeams, CV_8UC4);
    cv::Mat lut(1, 256, CV_8UC4);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255);
    size_t n = 0;
    for (auto _ : state) {
        cv::Mat img(kLines, kBeams, CV_8U, f.images[n++ % kFrames].m_pData);
        cv::addWeighted(img, 0.1, avg, 0.9, -0.5, sum, CV_32F); // less a half: rounding then floors
        sum.convertTo(avg, CV_8U);
        cv::addWeighted(img, 1.0, avg, -1.5, 0.0, move);
        cv::Mat planes[4] = {move, move, move, move};
        cv::merge(planes, 4, grey4);
        cv::LUT(grey4, lut, tex);
        tex.copyTo(display);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_OpenCVChain)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nDigitise time / OpenCV chain time (below 1: ours is faster; the goal is below 2):\n");
    for (const char* quality : {"5", "7"}) {
        const std::string ours = std::string("BM_Digitise/") + quality + "/real_time";
        reporter.PrintRatio(ours, "BM_OpenCVChain/real_time", (std::string("quality ") + quality).c_str());
    }
    std::printf("\nOverlay blend / texel-by-texel walk (below 1: ours is faster; the goal is below 0.5):\n");
    reporter.PrintRatio("BM_BlendOverlay/real_time", "BM_BlendOverlayTexelWalk/real_time", "blend");
    benchmark::Shutdown();
    CTgtImg::CleanupStatic();
    return 0;
}
