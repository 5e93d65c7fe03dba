// One generated 2000 x 512 image through the engine's per-image driver (average, movement image, its rendering into the display) beside the same work in OpenCV core.
// The engine runs on a real sonar task with detection on and the movement image shown (MD_ShowImg 2) at
// picture qualities 5 and 7; the stages after the movement image are not there yet, so this is the
// image path alone. The budget: four heads at 10 Hz inside the 50 ms trigger phase, under 10 ms an image,
// and within twice OpenCV's chain of the same steps on one thread.
#include "bench/DetectBench.h"
#include "bench/RatioReporter.h"
#include "core/base/OruReport.h"
#include "data/TgtImg.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "tools/detectkit/SynthScene.h"

#include <benchmark/benchmark.h>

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

// The generator's images of one sonar, made once.
struct Frames {
    Frames() : synth(CSynthScene::Busy(kSeed, {}, {DetectBench::Sonar()}))
    {
        images.resize(kFrames);
        for (int f = 0; f < kFrames; ++f)
            synth.Image(1, f, images[size_t(f)]);
    }
    CSynthScene synth;
    std::vector<CTgtImg> images;
};

Frames& TheFrames()
{
    static Frames frames;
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
    benchmark::Shutdown();
    CTgtImg::CleanupStatic();
    return 0;
}
