// Benchmark of the road from head to task: simulated heads on loopback pinging back to back or at a set rate (512 beams, 1500 lines of 8-bit samples) through the network library and the acquisition loop, as images and lines a second reaching the sonar task, beside the heads' own send rate, the latency from a ping's last record to its hand-over, and the resident size.
#include "core/base/Oru.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "sequencer/Kel4Seq.h"
#include "sequencer/LumRxBuffer.h"
#include "sequencer/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/LumStatus.h"
#include "task/Task.h"
#include "tools/lumsim/LumSimClient.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kFirstId = 5;
constexpr int kFirstHost = 2;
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

// Lines the simulated head has sent so far, from its "stats" answer.
double HeadLines(CLumSimClient& head)
{
    unsigned long pings = 0, lines = 0;
    return std::sscanf(head.Ask("stats").c_str(), "stats pings %lu lines %lu", &pings, &lines) == 2 ? double(lines) : 0.0;
}

// The process's resident size in MB.
double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

// Milliseconds from each ping's last record to its hand-over, as the acquisition thread reports them.
class Latencies {
public:
    void Add(int64_t completedAt)
    {
        if (completedAt <= 0)
            return;
        std::lock_guard<std::mutex> l(m_mx);
        m_ms.push_back(double(Sys::Counter() - completedAt) * 1e3 / double(Sys::CounterFrequency()));
    }
    void Clear()
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_ms.clear();
    }
    // The q-quantile (0..1); 0 without samples.
    double Quantile(double q)
    {
        std::lock_guard<std::mutex> l(m_mx);
        if (m_ms.empty())
            return 0.0;
        std::vector<double> v = m_ms;
        const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
        std::nth_element(v.begin(), v.begin() + long(k), v.end());
        return v[k];
    }

private:
    std::mutex m_mx;
    std::vector<double> m_ms;
};

// heads simulated heads, one per task slot, each pinging back to back (rate 0) or rate times a
// second; the sonar task gets every image.
void HeadToTask(benchmark::State& state)
{
    const int heads = int(state.range(0));
    const int rate = int(state.range(1));
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    CKel4Seq seq;
    CTskLumaro task;
    seq.m_task = &task;
    task.NPings = heads;
    // The head runs on its own once a configuration with the run bit reaches it.
    task.m_ping.Trigger = 3;
    Latencies latency;
    // Heads that have had an image handed over, by bit: each head's first visit configures it and
    // pauses for its run mode, which the timing leaves out.
    std::atomic<unsigned> seen{0};
    seq.m_handOverProbe = [&latency, &seen](const CTgtImg& img, int64_t completedAt) {
        latency.Add(completedAt);
        const int slot = int(img.Ping()->RX1_ID) - kFirstId;
        if (slot >= 0 && slot < 32)
            seen |= 1u << slot;
    };

    std::vector<std::unique_ptr<CLumSimClient>> sims;
    for (int h = 0; h < heads; ++h) {
        const uint16_t id = uint16_t(kFirstId + h);
        const int host = kFirstHost + h;
        task.SelectedId(h + 1) = id;
        task.ConfiguredId(h + 1) = id;
        sims.push_back(std::make_unique<CLumSimClient>(
            std::vector<std::string>{"--id", std::to_string(id), "--addr", "127.0.0." + std::to_string(host), "--type", "2",
                                     "--beams", std::to_string(kBeams), "--lines", std::to_string(kLines), "--bits", "8",
                                     "--rate", std::to_string(rate), "--period", "20"},
            LUMSIM_FILE));
        LUMX_UseAltSonarIPAddress(id, 127, 0, 0, uint8_t(host), 255, 0, 0, 0);
        LUMX_TxToAltIPAddress(id, 1);
    }
    auto allUp = [&] {
        for (int h = 0; h < heads; ++h)
            if (!sims[size_t(h)]->Ready() || !CLumStatusLock(uint16_t(kFirstId + h), 0))
                return false;
        return true;
    };
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!allUp() && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!allUp()) {
        state.SkipWithError("the simulated heads did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the library counts the links up
    seq.SetActive(1);

    // An image from every head shows the road is open; what came before the timing starts is not counted.
    unsigned images = 0;
    const unsigned all = (1u << heads) - 1;
    const auto first = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.load() != all && std::chrono::steady_clock::now() < first) {
        Drain(task, images);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (seen.load() != all) {
        seq.SetActive(0);
        state.SkipWithError("not every head's image reached the task");
        return;
    }
    images = 0;
    latency.Clear();
    double lines = 0.0, sentBefore = 0.0;
    for (auto& sim : sims)
        sentBefore += HeadLines(*sim);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const unsigned before = images;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (images == before && std::chrono::steady_clock::now() < limit) {
            lines += Drain(task, images);
            if (images == before)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double sent = -sentBefore;
    for (auto& sim : sims)
        sent += HeadLines(*sim);
    const double resident = ResidentMB();
    // Pings whose tails the sequencer's packet handler took into the receive buffers, since acquisition began.
    double tails = 0.0;
    for (int h = 0; h < heads; ++h)
        if (CLumRxBufLock buf{seq, uint16_t(kFirstId + h), 0})
            tails += buf->tails;
    // Two images of one wake-up count as two, though their iteration waited once.
    const unsigned delivered = images;
    seq.SetActive(0);
    unsigned late = 0;
    Drain(task, late);
    state.counters["images_per_s"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    // What the heads put on the wire meanwhile: when the road keeps up with them, the heads set the pace.
    state.counters["head_lines_per_s"] = seconds > 0.0 ? sent / seconds : 0.0;
    state.counters["lines_per_image"] = delivered ? lines / double(delivered) : 0.0;
    state.counters["latency_p50_ms"] = latency.Quantile(0.5);
    state.counters["latency_p99_ms"] = latency.Quantile(0.99);
    // The whole process while the heads run; the simulators are processes of their own.
    state.counters["rss_MB"] = resident;
    state.counters["timeouts"] = seq.m_timeouts.Get();
    // Lines the loop booked lost (read once it has stopped) and its wake-ups that found no image.
    state.counters["lines_lost"] = seq.m_linesLostTotal;
    state.counters["no_image"] = seq.m_noImage.Get();
    state.counters["handler_tails"] = tails;
    seq.m_handOverProbe = nullptr;
    CTask::ClearLumStatus();
}

} // namespace

BENCHMARK(HeadToTask)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({4, 10})
    ->ArgNames({"heads", "rate"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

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
    std::printf("receive stores per head: %.1f MB (lines and zoom lines, %d slots of %d lines)\n",
                2.0 * double(CLumRxBuffer::kStoreBytes) / (1024.0 * 1024.0), CLumRxBuffer::kRing, CLumRxBuffer::kLines);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
