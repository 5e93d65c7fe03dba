// Benchmark of the road from head to task: one simulated head on loopback pinging back to back (512 beams, 1500 lines of 8-bit samples) through the network library and the acquisition loop, as images and lines a second reaching the sonar task.
#include "core/base/Oru.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "sequencer/Kel4Seq.h"
#include "sequencer/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/LumStatus.h"
#include "task/Task.h"
#include "tools/lumsim/LumSimClient.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr uint16_t kId = 5;
constexpr int kHost = 2;
constexpr int kBeams = 512;
constexpr int kLines = 1500;

// Images the task holds now are taken out; returns their lines.
unsigned Drain(CTskLumaro& task, unsigned& images)
{
    unsigned lines = 0;
    CMutexLock hold(task.m_preLock);
    while (CTgtImg* img = task.m_preBuf.RemoveHead()) {
        lines += img->m_nRngs;
        ++images;
        CTgtImg::DelImg(img);
    }
    task.m_nPreBuf = 0;
    return lines;
}

void HeadToTask(benchmark::State& state)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    CKel4Seq seq;
    CTskLumaro task;
    seq.m_task = &task;
    task.NPings = 1;
    task.SelectedId(1) = kId;
    task.ConfiguredId(1) = kId;
    // The head runs on its own once a configuration with the run bit reaches it.
    task.m_ping.Trigger = 3;

    CLumSimClient head({"--id", std::to_string(kId), "--addr", "127.0.0." + std::to_string(kHost), "--type", "2", "--beams",
                        std::to_string(kBeams), "--lines", std::to_string(kLines), "--bits", "8", "--rate", "0", "--period",
                        "20"},
                       LUMSIM_FILE);
    LUMX_UseAltSonarIPAddress(kId, 127, 0, 0, uint8_t(kHost), 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(kId, 1);
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!CLumStatusLock(kId, 0) && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!head.Ready() || !CLumStatusLock(kId, 0)) {
        state.SkipWithError("the simulated head did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the library counts the link up
    seq.SetActive(1);

    // The first image shows the road is open; what came before the timing starts is not counted.
    unsigned images = 0;
    const auto first = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (images == 0 && std::chrono::steady_clock::now() < first) {
        Drain(task, images);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (images == 0) {
        seq.SetActive(0);
        state.SkipWithError("no image reached the task");
        return;
    }
    images = 0;
    double lines = 0.0;
    for (auto _ : state) {
        const unsigned before = images;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (images == before && std::chrono::steady_clock::now() < limit) {
            lines += Drain(task, images);
            if (images == before)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // Two images of one wake-up count as two, though their iteration waited once.
    const unsigned delivered = images;
    seq.SetActive(0);
    unsigned late = 0;
    Drain(task, late);
    state.counters["images_per_s"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["lines_per_image"] = delivered ? lines / double(delivered) : 0.0;
    state.counters["timeouts"] = seq.m_timeouts.Get();
    CTask::ClearLumStatus();
}

} // namespace

BENCHMARK(HeadToTask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    // A network namespace with only loopback when the process may make one: the library's fixed
    // ports are then this run's alone and nothing leaves the machine.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") != 0)
        std::fprintf(stderr, "loopback could not be brought up in the benchmark's network namespace\n");
    Gui::App app(argc, argv);
    Oru::Init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
