// Benchmarks of the sonar image window: a 512-beam x 1500-line image drawn as a fan into a 1920 x 1080 view (a new image every frame; into a capture read back, and shown in a window, which is the frame the operator sees) beside OpenCV's remap of the same picture to the same size on the CPU, and the latency from an image handed over by the acquisition thread to the frame that shows it, through a 50 ms main-loop trigger.
// Both sides get the same threads: Mesa's software rasteriser takes LP_NUM_THREADS (else one per CPU) when
// the program starts, and the remap is given as many; the "threads" counter says how many each had, and
// the CPU column is the whole process's, so the work behind each frame shows beside its wall time. Run
// with LP_NUM_THREADS=1 for a comparison of one core each.
#include "bench/RatioReporter.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "core/display/ColTbl.h"
#include "core/math/ML.h"
#include "core/report/OruInit.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "task/framework/Task.h"
#include "task/view/TskWnd.h"

#include <benchmark/benchmark.h>

#ifdef LUMARO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kBeams = 512, kLines = 1500;
constexpr int kViewW = 1920, kViewH = 1080;
constexpr double kHalfAperture = 65.0 * ML::d2r;
constexpr double kRange = 50.0;   // metres: 1500 lines at 1500 m/s and 22.5 kHz
constexpr double kTrigger = 0.05; // the main loop's trigger period, seconds
constexpr int kLatencyImages = 100;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The threads of Mesa's software rasteriser: LP_NUM_THREADS when set, else one per CPU. (Zero means the
// drawing thread rasterises itself: one thread.)
int RasterThreads()
{
    const char* n = std::getenv("LP_NUM_THREADS");
    const int cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    return n && *n ? std::max(1, std::atoi(n)) : cpus;
}

bool HaveDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

class BenchTask : public CTask {
public:
    BenchTask()
    {
        NPings = 1;
        m_ping.StartRngM = 0.0f;
        m_ping.EndRngM = float(kRange);
        m_pings[0].sonarId[CTskPing::RX1] = 5;
        for (int i = 0; i < kColours; ++i)
            m_colTbl.SetElement(unsigned(i), uint32_t(i) | uint32_t(i / 2) << 8);
    }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// A ping of speckle over rings, as a head's image looks, with its bearing table and line rate.
void FillPing(CTgtImg& img, unsigned seed)
{
    img.Alloc(kLines, kBeams);
    std::mt19937 rng(seed);
    for (int l = 0; l < kLines; ++l)
        for (int b = 0; b < kBeams; ++b)
            img.m_pData[l * kBeams + b] = uint8_t((l / 7 + b / 9 + seed) % 3 == 0 ? 120 + rng() % 130 : rng() % 40);
    std::vector<double> brg(kBeams);
    for (int b = 0; b < kBeams; ++b)
        brg[size_t(b)] = kHalfAperture - 2.0 * kHalfAperture * b / (kBeams - 1);
    CPing& p = *img.Ping();
    p.SetBearingTable(brg.data(), kBeams);
    p.SosAtXd = 1500.0f;
    p.ModFreq = int32_t(1500.0 * 0.5 * kLines / kRange);
    p.BaseMF = p.ModFreq;
    p.SamplePeriod = 1.0 / p.ModFreq;
    p.Aperture = float(2.0 * kHalfAperture * ML::r2d);
    img.m_nStartRng = 0;
    img.m_nEndRng = kLines;
    img.m_nState = IMG_DATA;
}

// The view off-screen at 1920 x 1080, its task holding one prepared image.
struct OffscreenView {
    BenchTask task;
    CTskWnd wnd;
    CImage frame;
    bool ok = false;
    OffscreenView()
    {
        wnd.m_task = &task;
        wnd.CreateEx(0, Oru::wndClass.c_str(), "Bench", WS_OVERLAPPED, CRect(0, 0, 800, 600), nullptr, 0);
        CTgtImg img;
        FillPing(img, 1);
        task.AddImgToTsk(&img, &task.m_pings[0]);
        wnd.InitBuffer(nullptr, kViewW, kViewH);
        Gui::DoneCurrent();
        ok = frame.Create(kViewW, kViewH, 32) && wnd.CaptureBuffer(frame);
    }
};

void BM_FanFrame(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    OffscreenView v;
    if (!v.ok) {
        state.SkipWithError("no capture buffer");
        return;
    }
    // The stages by their switches: a new ping's texture going up each frame, and the grid with its labels.
    const bool upload = state.range(0) != 0;
    v.wnd.DrawGrid = state.range(1) != 0 ? 1 : 0;
    CTgtImg* img = v.task.m_pings[0].m_pCurImg;
    for (auto _ : state) {
        img->m_bTexDirty = upload ? 1 : 0;
        benchmark::DoNotOptimize(v.wnd.CaptureBuffer(v.frame));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = RasterThreads();
}

// The same frame in a window of 1920 x 1080 (run Xvfb with a screen that large): rendered and shown,
// nothing read back into the program.
void BM_FanShown(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display: run under xvfb-run -s \"-screen 0 1920x1080x24\"");
        return;
    }
    BenchTask task;
    CTskWnd wnd;
    wnd.m_task = &task;
    wnd.CreateEx(0, Oru::wndClass.c_str(), "Bench", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, kViewW, kViewH), nullptr,
                 0);
    CTgtImg img;
    FillPing(img, 1);
    task.AddImgToTsk(&img, &task.m_pings[0]);
    Gui::App::PumpEvents(50);
    CTgtImg* cur = task.m_pings[0].m_pCurImg;
    for (auto _ : state) {
        cur->m_bTexDirty = 1;
        wnd.RedrawWindow();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = RasterThreads();
}

#ifdef LUMARO_BENCH_OPENCV
// The same picture (the image's RGBA texture rows) remapped on the CPU with the same bilinear
// interpolation: maps from the view's pixels to line and beam, made once, then one remap a frame, on as
// many threads as the rasteriser has.
void BM_FanRemap_OpenCV(benchmark::State& state)
{
    const int threadsBefore = cv::getNumThreads();
    cv::setNumThreads(RasterThreads());
    BenchTask task;
    CTgtImg img;
    FillPing(img, 1);
    task.AddImgToTsk(&img, &task.m_pings[0]);
    const CTgtImg* cur = task.m_pings[0].m_pCurImg;
    const int rows = int(cur->m_nTexUsed ? cur->m_nTexUsed : cur->m_nTexRows);
    cv::Mat src(rows, int(cur->m_nBrgs), CV_8UC4, cur->m_pTex);
    cv::Mat mapX(kViewH, kViewW, CV_32FC1), mapY(kViewH, kViewW, CV_32FC1);
    const double scale = kRange * 1.1 / kViewH; // metres per pixel, the apex at the bottom middle
    for (int y = 0; y < kViewH; ++y) {
        for (int x = 0; x < kViewW; ++x) {
            const double wx = (x - kViewW / 2.0) * scale, wy = (kViewH - y) * scale;
            const double r = std::hypot(wx, wy), b = std::atan2(-wx, wy);
            const double line = r / kRange * rows;
            const double beam = (kHalfAperture - b) / (2.0 * kHalfAperture) * (kBeams - 1);
            const bool in = r <= kRange && std::fabs(b) <= kHalfAperture;
            mapX.at<float>(y, x) = in ? float(beam) : -1.0f;
            mapY.at<float>(y, x) = in ? float(line) : -1.0f;
        }
    }
    cv::Mat out(kViewH, kViewW, CV_8UC4);
    for (auto _ : state) {
        cv::remap(src, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = cv::getNumThreads();
    cv::setNumThreads(threadsBefore);
}
#endif

// The view on screen counting when each image it shows was handed over.
class TimedView : public CTskWnd {
public:
    void Draw(CDC* dc) override
    {
        CTskWnd::Draw(dc);
        const CTgtImg* img = m_task ? m_task->m_pings[0].m_pCurImg : nullptr;
        if (img && img->m_tgtRec.m_tm != lastShown) {
            lastShown = img->m_tgtRec.m_tm;
            latencies.push_back(Now() - handedOver(lastShown));
        }
    }
    // The hand-over time of the image stamped t.
    double (*handedOver)(double) = nullptr;
    double lastShown = -1.0;
    std::vector<double> latencies;
};

std::vector<double> g_handOver(kLatencyImages + 1, 0.0);
double HandOverOf(double stamp)
{
    return g_handOver[size_t(stamp)];
}

void BM_HandOverToFrame(benchmark::State& state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    BenchTask task;
    TimedView wnd;
    wnd.m_task = &task;
    wnd.handedOver = HandOverOf;
    wnd.CreateEx(0, Oru::wndClass.c_str(), "Bench", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 960, 540), nullptr, 0);
    Gui::App::PumpEvents(50);
    for (auto _ : state) {
        wnd.latencies.clear();
        std::atomic<bool> done{false};
        // The acquisition thread: one image at a time, at moments that fall anywhere in the trigger period.
        std::thread acq([&] {
            std::mt19937 rng(7);
            std::uniform_real_distribution<double> gap(0.06, 0.13);
            for (int i = 1; i <= kLatencyImages; ++i) {
                CTgtImg* img = task.GetImg(1);
                FillPing(*img, unsigned(i));
                img->m_tgtRec.m_tm = double(i);
                g_handOver[size_t(i)] = Now();
                if (!CTask::PreBufferImgToAll(img))
                    CTgtImg::DelImg(img);
                std::this_thread::sleep_for(std::chrono::duration<double>(gap(rng)));
            }
            done = true;
        });
        // The main loop: events, and the trigger every 50 ms.
        double next = Now() + kTrigger, last = Now();
        while (!done || task.PreBufferCount() > 0) {
            Gui::App::PumpEvents(5);
            const double t = Now();
            if (t >= next) {
                COruWnd::Trigger(t, t - last);
                last = t;
                next += kTrigger;
            }
            Gui::App::WaitEvents(int(std::max(0.0, (next - Now()) * 1000.0)));
        }
        acq.join();
        Gui::App::PumpEvents(50);
    }
    std::vector<double> l = wnd.latencies;
    std::sort(l.begin(), l.end());
    if (l.empty()) {
        state.SkipWithError("no frame showed an image");
        return;
    }
    auto pct = [&l](double p) { return l[std::min(l.size() - 1, size_t(p * (l.size() - 1) + 0.5))] * 1000.0; };
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = l.back() * 1000.0;
    state.counters["shown"] = double(l.size());
    state.counters["budget_ms"] = kTrigger * 1000.0 + 1000.0 / 60.0;
}

BENCHMARK(BM_FanFrame)
    ->ArgNames({"upload", "grid"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_FanShown)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#ifdef LUMARO_BENCH_OPENCV
BENCHMARK(BM_FanRemap_OpenCV)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif
BENCHMARK(BM_HandOverToFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Oru::SetReportHook([](const Oru::Report&) {});
    benchmark::Initialize(&argc, argv);
    setenv("QT_QPA_PLATFORM", HaveDisplay() ? "xcb" : "offscreen", 0);
    Gui::App app(argc, argv);
    Oru::Init();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFan frame time / OpenCV remap time, 1920 x 1080 from 512 x 1500 (below 1: ours is faster):\n");
    reporter.PrintRatio("BM_FanFrame/upload:1/grid:1/process_time/real_time",
                        "BM_FanRemap_OpenCV/process_time/real_time", "fan into a capture, read back");
    reporter.PrintRatio("BM_FanShown/process_time/real_time", "BM_FanRemap_OpenCV/process_time/real_time",
                        "fan shown, the operator's frame");
    benchmark::Shutdown();
    Oru::SetReportHook(nullptr);
    return 0;
}
