// Replay pace: 20 s of four interleaved 5 Hz heads recorded to a real file, loaded by the replay tool and
// played at speed 100 with a trigger every 50 ms of the real clock. Counters: how late each image is
// broadcast against its recorded time, around the median lateness (p99_ms, max_ms), and whether every
// image reached the windows once and in order (images, in_order).
#include "app/record/LogStream.h"
#include "app/record/ToFileRdr.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/OruInit.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "task/framework/Task.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// Recording writes a synthetic log, and BM_ReplayPace loads it into a CToFileRdr and then calls
// OnTrigger itself at real-time deadlines. Clocked, linked into the data receivers, notes for each
// image its recorded time and the wall time of its arrival, and the lateness is worked out from
// these pairs after playback. The wall clock starts only once loading is over, so load time does
// not count as lateness.
constexpr int kHeads = 4;
constexpr double kHeadRateHz = 5.0;
constexpr double kSeconds = 20.0;
constexpr double kTriggerS = 0.05;
constexpr double kStart = 1000.0;

class PaceTask : public CTask {
public:
    PaceTask()
    {
        // BM_ReplayPace selects the task by this name, and TaskID equals the m_taskId that
        // Recording puts in the images.
        COruWnd::m_name = "Pace Task";
        TaskID = 1;
        NPings = kHeads;
    }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// Notes the wall time each image reaches the windows.
class Clocked : public COruWnd {
public:
    Clocked() { s_dataRx.AddTail(this); }
    ~Clocked() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id != ORUMSG_IMAGE)
            return;
        times.push_back(static_cast<CTgtImg*>(p)->m_tgtRec.m_tm);
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::chrono::steady_clock::time_point start;
    std::vector<double> times, walls;
};

std::string Recording(const std::filesystem::path& dir)
{
    CLogStream s;
    s.m_rleThresh = 0;
    s.Open((dir / "pace.ecd").string(), "Main Data");
    CTgtImg img;
    img.Ping()->SetNumBeams(32);
    img.Alloc(64, 32);
    img.m_nEndRng = 64;
    img.m_nEndBrg = 32;
    img.m_tgtRec.m_taskId = 1;
    const int perHead = static_cast<int>(kSeconds * kHeadRateHz);
    for (int i = 0; i < perHead; ++i) {
        for (int h = 0; h < kHeads; ++h) {
            img.m_tgtRec.m_slot = int16_t(h + 1);
            // The heads are staggered by 1 / 20 s, so the times rise strictly: i = 1, h = 2 gives
            // 1000 + 0.2 + 0.1 = 1000.3.
            img.m_tgtRec.m_tm = kStart + i / kHeadRateHz + h / (kHeadRateHz * kHeads);
            s.AddTgtImg(&img);
        }
    }
    s.Close();
    return s.Path();
}

void BM_ReplayPace(benchmark::State& state)
{
    char tmpl[] = "/tmp/lumaro_bench_replay_XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::string file = Recording(dir);
    const auto expected = static_cast<size_t>(kSeconds * kHeadRateHz * kHeads);
    for (auto _ : state) {
        PaceTask task;
        CToFileRdr rdr;
        rdr.SetOption("Task", "Pace Task");
        Clocked ear;
        rdr.LoadFiles({file});
        while (rdr.GetSize() < expected || rdr.m_ldr.m_loading.Get()) {
            rdr.FlushPreBuffer();
            Sys::SleepMs(5);
        }
        ear.start = std::chrono::steady_clock::now();
        auto next = ear.start;
        auto last = ear.start;
        while (rdr.m_playInf.m_play) {
            // The deadline advances from the last deadline, not from the wake: waking at 53 ms
            // still leaves the next at 100 ms, and if that one is met the reader is told the 47 ms
            // that really passed.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(kTriggerS));
            std::this_thread::sleep_until(next);
            const auto now = std::chrono::steady_clock::now();
            rdr.OnTrigger(0.0, std::chrono::duration<double>(now - last).count());
            last = now;
        }
        std::vector<double> lag;
        // An image recorded 0.3 s after the first and heard at 0.36 s has a lag of 60 ms.
        for (size_t i = 0; i < ear.times.size(); ++i)
            lag.push_back((ear.walls[i] - (ear.times[i] - ear.times.front())) * 1000.0);
        std::vector<double> sorted = lag;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
        std::vector<double> off;
        // Taking off the median removes a constant delay, and early images count like late ones:
        // with a median of 40 ms, lags of 60 and 20 both give 20.
        for (double l : lag)
            off.push_back(std::fabs(l - median));
        std::sort(off.begin(), off.end());
        state.counters["p99_ms"] = off.empty() ? 0.0 : off[static_cast<size_t>(0.99 * double(off.size() - 1))];
        state.counters["max_ms"] = off.empty() ? 0.0 : off.back();
        state.counters["images"] = static_cast<double>(ear.times.size());
        // is_sorted lets equal times pass, so adjacent_find rules them out; with the count of 400
        // this catches lost, repeated and swapped images.
        state.counters["in_order"] =
            (ear.times.size() == expected && std::is_sorted(ear.times.begin(), ear.times.end()) &&
             std::adjacent_find(ear.times.begin(), ear.times.end()) == ear.times.end())
                ? 1.0
                : 0.0;
    }
    // The folder goes only after the last iteration, as each one loads the same file.
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_ReplayPace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App app(argc, argv);
    Oru::Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
