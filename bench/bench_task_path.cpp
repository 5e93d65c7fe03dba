// Images per second through a task's whole path (acquisition image, hand-over on a producer thread, flush with placement, post-processing with rendering, broadcast), beside a memcpy of the same image.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/RatioReporter.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "task/framework/Task.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"

namespace {

constexpr int kBeams = 512;
constexpr int kLines = 1500;
constexpr double kFastestLineRate = 90422.0; // lines a second of the fastest head (723 kHz)
constexpr int kBatch = 64;                   // images per benchmark iteration
constexpr int kAhead = 8;                    // images the producer may run ahead of the flush

class BenchTask : public CTask {
public:
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// The one receiver of the broadcast: counts what it is given.
class Receiver : public COruWnd {
public:
    Receiver() { COruWnd::s_dataRx.AddTail(this); }
    ~Receiver() override { Unlink(); }
    void OnDataMsg(int id, void*) override
    {
        if (id == ORUMSG_IMAGE)
            ++images;
    }
    int images = 0;
};

// A task on a vehicle with the fastest head, its ping set to the image's beams.
struct Rig {
    Rig(int accImg, bool sharpen)
    {
        auto* xd = new CNdXd;
        xd->sonarId = 5;
        vh.crp.AddChild(xd);
        xd->SetXdType("720kHz Lumaro");
        vh.crp.CalcRelMat();
        task.TaskID = 21;
        task.NPings = 1;
        task.AccImg = accImg;
        task.m_flt.m_bActive = sharpen ? 1 : 0;
        task.m_ping.SetNumBeams(kBeams);
        task.m_ping.Rx1 = uint8_t(static_cast<CNdArr*>(xd->GetHead())->arrayIndex);
        task.SetVehicle(&vh);
        CTskPing& slot = task.m_pings[0];
        slot.key[CTskPing::RX1] = static_cast<CNode*>(xd->GetHead())->key;
        slot.key[CTskPing::TX1] = static_cast<CNode*>(xd->GetTail())->key;
        std::vector<double> brg(kBeams);
        for (int i = 0; i < kBeams; ++i)
            brg[size_t(i)] = (i - kBeams / 2) * 0.004;
        slot.SetBearingTable(brg.data(), kBeams);
        task.BindSlots();
        task.UpdateXd();
        pixels.resize(size_t(kBeams) * kLines);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 7 + i / kBeams) & 0xFF);
    }
    CVehicle vh;
    BenchTask task;
    Receiver rx;
    std::vector<uint8_t> pixels;
    double tm = 1000.0;
};

// One iteration hands kBatch images over on a producer thread and flushes them on this one.
void RunPath(benchmark::State& state, int accImg, bool sharpen)
{
    Rig rig(accImg, sharpen);
    for (auto _ : state) {
        rig.rx.images = 0;
        std::atomic<int> handed{0};
        std::thread producer([&] {
            for (int i = 0; i < kBatch; ++i) {
                // Waiting by sleeping leaves the core to the flush being measured.
                while (rig.task.PreBufferCount() >= kAhead)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                CTgtImg* img = rig.task.GetImg(1);
                img->Alloc(kLines, kBeams);
                std::memcpy(img->m_pData, rig.pixels.data(), rig.pixels.size());
                img->m_nStartRng = 0;
                img->m_nEndRng = kLines;
                img->m_tgtRec.m_tm = rig.tm + i * 0.01;
                img->m_nState = IMG_DATA;
                CTask::PreBufferImgToAll(img);
                handed.fetch_add(1, std::memory_order_release);
            }
        });
        while (rig.rx.images < kBatch)
            rig.task.OnTrigger(rig.tm, 0.01);
        producer.join();
        rig.tm += kBatch * 0.01;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_TaskPathDefault(benchmark::State& state)
{
    RunPath(state, 0, false);
}
BENCHMARK(BM_TaskPathDefault)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TaskPathPersistSharpen(benchmark::State& state)
{
    RunPath(state, 2, true);
}
BENCHMARK(BM_TaskPathPersistSharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share of the rendering: the slot picture drawn into its texture at ImgQual 7, alone.
void BM_RenderQual7(benchmark::State& state)
{
    Rig rig(0, false);
    CTgtImg img;
    img.Alloc(kLines, kBeams);
    std::memcpy(img.m_pData, rig.pixels.data(), rig.pixels.size());
    for (auto _ : state)
        img.CreateImg(rig.task.m_colTbl, 7, 0, 0.0, 5.0, true);
}
BENCHMARK(BM_RenderQual7)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: one copy of the image's pixels.
void BM_MemcpyImage(benchmark::State& state)
{
    std::vector<uint8_t> src(size_t(kBeams) * kLines, 0x5A), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(src.size()));
}
BENCHMARK(BM_MemcpyImage)->UseRealTime();

void PrintPath(const RatioReporter& rep, const char* name, const char* label)
{
    auto path = rep.times.find(name), copy = rep.times.find("BM_MemcpyImage/real_time");
    if (path == rep.times.end())
        return;
    // Reported times are in each benchmark's own unit: milliseconds for the path, nanoseconds for the copy.
    const double perImageNs = path->second * 1e6 / kBatch;
    std::printf("  %-34s %8.1f images/s", label, 1e9 / perImageNs);
    if (copy != rep.times.end())
        std::printf("   %6.1f x a memcpy of the image", perImageNs / copy->second);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    const double headRate = kFastestLineRate / kLines;
    std::printf("\n%d beams x %d lines; fastest head %.0f lines/s = %.1f images/s (goal: ten times, %.0f images/s)\n",
                kBeams, kLines, kFastestLineRate, headRate, 10.0 * headRate);
    PrintPath(rep, "BM_TaskPathDefault/real_time", "default (no post-processing)");
    PrintPath(rep, "BM_TaskPathPersistSharpen/real_time", "persist (AccImg 2), sharpened");
    auto render = rep.times.find("BM_RenderQual7/real_time");
    if (render != rep.times.end())
        std::printf("  %-34s %8.3f ms an image (part of each path above)\n", "rendering at ImgQual 7", render->second);
    benchmark::Shutdown();
    return 0;
}
