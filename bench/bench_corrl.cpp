// Benchmark of the forward-looking task's image correlation (11 x 11 offsets) on 256 x 500 and 512 x 1500 images, beside OpenCV's matchTemplate (TM_SQDIFF) over the same search.
#include "bench/BenchImage.h"
#include "bench/RatioReporter.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "data/DataImg.h"
#include "task/kinds/TskFwd.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef LUMARO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWindow = 11;
constexpr int kHalf = (kWindow - 1) / 2;
// The planted shift of the second image against the first, beams and rows.
constexpr int kShiftX = 3, kShiftY = -2;

struct Size {
    unsigned beams, rows;
};
constexpr Size kSizes[] = {{256, 500}, {512, 1500}};

// The reference: the top-left corner of the benchmark image; the image: the same pixels moved by the
// planted shift (image[r + dy][b + dx] = reference[r][b]), the uncovered edge from elsewhere in the
// benchmark image.
struct Pair {
    Pair(unsigned beams, unsigned rows)
    {
        const std::vector<uint8_t>& px = BenchImage::Pixels();
        auto at = [&](unsigned r, unsigned b) { return px[size_t(r) * BenchImage::kBeams + b]; };
        ref.Alloc(rows, beams);
        img.Alloc(rows, beams);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned b = 0; b < beams; ++b) {
                ref.m_pData[r * beams + b] = at(r, b);
                const int sr = int(r) - kShiftY, sb = int(b) - kShiftX;
                const bool inside = sr >= 0 && sr < int(rows) && sb >= 0 && sb < int(beams);
                img.m_pData[r * beams + b] =
                    inside ? at(unsigned(sr), unsigned(sb)) : at(BenchImage::kLines - 1 - r, b);
            }
    }
    CTgtImg ref, img;
};

Pair& PairOf(int index)
{
    static Pair small(kSizes[0].beams, kSizes[0].rows), large(kSizes[1].beams, kSizes[1].rows);
    return index == 0 ? small : large;
}

// Keeps the last surface the task publishes.
class SurfaceTap : public COruWnd {
public:
    SurfaceTap() { COruWnd::s_dataRx.AddTail(this); }
    ~SurfaceTap() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id == ORUMSG_CORR_IMAGE)
            last = *static_cast<const CDataImg*>(p);
    }
    CDataImg last;
};

void BM_CorrlImg(benchmark::State& state)
{
    Pair& p = PairOf(int(state.range(0)));
    CTskFwd task;
    double ox = 0.0, oy = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(task.CorrlImg(p.ref, p.img, kWindow, kWindow, ox, oy));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CorrlImg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef LUMARO_BENCH_OPENCV
// The reference's inner part, as the task compares it, as the template; the result holds one cell per
// offset of the same 11 x 11 search. One thread, as the task's correlation runs.
cv::Mat Template(CTgtImg& ref)
{
    cv::Mat whole(int(ref.m_nRngs), int(ref.m_nBrgs), CV_8U, ref.m_pData);
    return whole(cv::Rect(kHalf, kHalf, int(ref.m_nBrgs) - 2 * kHalf, int(ref.m_nRngs) - 2 * kHalf));
}

void BM_MatchTemplate_OpenCV(benchmark::State& state)
{
    cv::setNumThreads(1);
    Pair& p = PairOf(int(state.range(0)));
    cv::Mat image(int(p.img.m_nRngs), int(p.img.m_nBrgs), CV_8U, p.img.m_pData);
    cv::Mat templ = Template(p.ref);
    cv::Mat result;
    for (auto _ : state) {
        cv::matchTemplate(image, templ, result, cv::TM_SQDIFF);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatchTemplate_OpenCV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Both surfaces must be lowest at the planted shift, or the timings compare different work.
bool CheckShift()
{
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        Pair& p = PairOf(i);
        SurfaceTap tap;
        CTskFwd task;
        double ox = 0.0, oy = 0.0;
        if (!task.CorrlImg(p.ref, p.img, kWindow, kWindow, ox, oy))
            return false;
        int low = 256, lowX = 0, lowY = 0;
        for (int y = -kHalf; y <= kHalf; ++y)
            for (int x = -kHalf; x <= kHalf; ++x) {
                const int v = tap.last.m_pData[(y + kHalf) * kWindow + x + kHalf];
                if (v < low)
                    low = v, lowX = x, lowY = y;
            }
        std::printf("%u x %u: task surface lowest at (%d, %d)", kSizes[i].beams, kSizes[i].rows, lowX, lowY);
        ok = ok && lowX == kShiftX && lowY == kShiftY;
#ifdef LUMARO_BENCH_OPENCV
        cv::Mat image(int(p.img.m_nRngs), int(p.img.m_nBrgs), CV_8U, p.img.m_pData);
        cv::Mat result;
        cv::matchTemplate(image, Template(p.ref), result, cv::TM_SQDIFF);
        cv::Point at;
        cv::minMaxLoc(result, nullptr, nullptr, &at, nullptr);
        std::printf(", OpenCV lowest at (%d, %d)", at.x - kHalf, at.y - kHalf);
        ok = ok && at.x - kHalf == kShiftX && at.y - kHalf == kShiftY;
#endif
        std::printf(" (planted (%d, %d))\n", kShiftX, kShiftY);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Oru::SetReportHook([](const Oru::Report&) {});
    benchmark::Initialize(&argc, argv);
    if (!CheckShift()) {
        std::printf("a surface is not lowest at the planted shift\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCorrlImg time / OpenCV matchTemplate time, one thread each (below 1: ours is faster):\n");
    for (int i = 0; i < 2; ++i) {
        const std::string arg = std::to_string(i);
        const std::string label = std::to_string(kSizes[i].beams) + " x " + std::to_string(kSizes[i].rows);
        reporter.PrintRatio("BM_CorrlImg/" + arg + "/real_time", "BM_MatchTemplate_OpenCV/" + arg + "/real_time",
                            label.c_str());
    }
    benchmark::Shutdown();
    Oru::SetReportHook(nullptr);
    return 0;
}
