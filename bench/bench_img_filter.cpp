// Benchmark of the banded image filter on the 512 x 1500 benchmark image at 1, 3 and 8 threads, beside OpenCV's row filters.
#include "bench/BenchImage.h"
#include "bench/RatioReporter.h"
#include "core/base/OruReport.h"
#include "data/TgtImg.h"
#include "data/TgtImgFlt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef LUMARO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using BenchImage::kBeams;
using BenchImage::kLines;
using BenchImage::Pixels;

// A 9-tap sharpening pattern, as an operator would set one.
const std::vector<double> kPattern = {0.1, 0.3, 0.6, 0.9, 1.0, 0.9, 0.6, 0.3, 0.1};

// The filter is set up once outside the timed loop, and each iteration times one Filter call on a
// freshly restored image.
void BM_Filter(benchmark::State& state)
{
    Oru::SetReportHook([](const Oru::Report&) {});
    CTgtImgFlt f;
    f.SetPatSize(int(kPattern.size()));
    for (size_t i = 0; i < kPattern.size(); ++i)
        f.m_pPat[i] = kPattern[i];
    f.m_nFilterId = 1;
    f.m_nLowTgt = 1;
    f.m_nThreads = int(state.range(0));
    f.SetupThreads();
    CTgtImg img;
    img.Alloc(kLines, kBeams);
    for (auto _ : state) {
        // Restoring the pixels is kept out of the measured time. Without the copy, each pass would
        // start from whatever the previous Filter call left in the image.
        state.PauseTiming();
        std::memcpy(img.m_pData, Pixels().data(), Pixels().size());
        state.ResumeTiming();
        f.Filter(&img);
        benchmark::ClobberMemory();
    }
    Oru::SetReportHook(nullptr);
    // Items are pixels, 1500 * 512 = 768,000 an iteration. The 64-bit cast matters because about
    // 2,800 iterations already exceed a 32-bit int.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
// Wall time is needed because work on other threads is missing from the calling thread's CPU time.
// It also adds the "/real_time" suffix that main looks up.
BENCHMARK(BM_Filter)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef LUMARO_BENCH_OPENCV
// The same pattern along each line (1 x N), on the same image, with the thread count matched.
void BM_Filter2D_OpenCV(benchmark::State& state)
{
    cv::setNumThreads(int(state.range(0)));
    // The Mat wraps the shared pixels without copying them. The const_cast holds only while src is
    // never written; results go to dst, so no restore is needed here.
    cv::Mat src(kLines, kBeams, CV_8U, const_cast<uint8_t*>(Pixels().data()));
    cv::Mat kernel(1, int(kPattern.size()), CV_64F, const_cast<double*>(kPattern.data()));
    cv::Mat dst;
    for (auto _ : state) {
        cv::filter2D(src, dst, -1, kernel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Filter2D_OpenCV)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SepFilter2D_OpenCV(benchmark::State& state)
{
    cv::setNumThreads(int(state.range(0)));
    cv::Mat src(kLines, kBeams, CV_8U, const_cast<uint8_t*>(Pixels().data()));
    cv::Mat kx(1, int(kPattern.size()), CV_64F, const_cast<double*>(kPattern.data()));
    // A 1 x 1 kernel of 1.0 makes the column pass an identity, leaving the pattern to act along
    // each line only.
    cv::Mat ky = cv::Mat::ones(1, 1, CV_64F);
    cv::Mat dst;
    for (auto _ : state) {
        cv::sepFilter2D(src, dst, -1, kx, ky);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_SepFilter2D_OpenCV)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFilter time / OpenCV time at the same thread count (below 1: ours is faster):\n");
    for (const char* threads : {"1", "3", "8"}) {
        // Must match the registered name exactly, e.g. "BM_Filter/3/real_time", so a changed Arg
        // list or a dropped UseRealTime has to be followed here.
        const std::string ours = std::string("BM_Filter/") + threads + "/real_time";
        // These two are registered only when LUMARO_BENCH_OPENCV is defined; otherwise no run
        // carries their names.
        for (const char* ref : {"BM_Filter2D_OpenCV", "BM_SepFilter2D_OpenCV"}) {
            const std::string theirs = std::string(ref) + "/" + threads + "/real_time";
            reporter.PrintRatio(ours, theirs, (std::string(threads) + " threads, " + ref).c_str());
        }
    }
    benchmark::Shutdown();
    return 0;
}
