// Four lossy simulated heads at full size pinging for a minute, on a quiet machine and beside twice as many busy threads as cores: every ping reaches the sonar task whole or its loss is shown to be the host's, each loss printed with whose it is, and the road's latency (tail to hand-over) is reported apart from the main loop's (hand-over to broadcast).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "core/time/TmSync.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/RealTime.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/Task.h"
#include "tools/load/BusyThreads.h"

#include "sequencer/acq/tests/Kel4NetRig.h"
#include "tools/load/LumLossWatch.h"

using namespace Kel4Net;
using namespace LumTest;

namespace {

constexpr int kBeams = 512, kLines = 1500, kRateHz = 10;

// A minute a run by default; LUMARO_BUSY_MACHINE_SECONDS (1 to 60) shortens it, so that the test
// command can run the quiet phase in its time.
int RunSeconds()
{
    const char* asked = std::getenv("LUMARO_BUSY_MACHINE_SECONDS");
    const int seconds = asked ? std::atoi(asked) : 0;
    return seconds >= 1 && seconds <= 60 ? seconds : 60;
}
// The program's main loop hands the task its trigger this often; the task broadcasts its images then.
constexpr auto kTriggerPeriod = std::chrono::milliseconds(50);

struct HeadForm {
    uint16_t id;
    int host;
    const char* bits;
    const char* rle;
};
// Two heads of run-length coded 8-bit lines, two of 16-bit lines.
constexpr HeadForm kHeads[] = {{5, 2, "8", "1"}, {6, 3, "16", "0"}, {7, 4, "8", "1"}, {8, 5, "16", "0"}};

// A window on the data list: for each image the task broadcasts, the time from its ping's tail
// (the moment the acquisition loop recorded its closing) to the broadcast, and the part of it
// until the loop handed the image to the task: the rest is the main loop's.
struct BroadcastTap : COruWnd {
    BroadcastTap() { s_dataRx.AddTail(this); }
    ~BroadcastTap() override { Unlink(); }
    // On the acquisition thread, as the image is handed to the task.
    void HandedOver(const CTgtImg& img, int64_t closedAt)
    {
        const int64_t now = Sys::Counter();
        const bool isWhole = IsWhole(img);
        std::lock_guard<CMutex> l(mx);
        ++handed[img.Ping()->RX1_ID];
        closed[Key(img)] = {closedAt, now};
        whole[img.Ping()->RX1_ID] += isWhole;
    }
    void OnDataMsg(int id, void* payload) override
    {
        if (id != ORUMSG_IMAGE || !payload)
            return;
        const int64_t now = Sys::Counter();
        const CTgtImg& img = *static_cast<const CTgtImg*>(payload);
        std::lock_guard<CMutex> l(mx);
        auto it = closed.find(Key(img));
        if (it == closed.end())
            return;
        latenciesMs.push_back(Ms(now - it->second.closedAt));
        handOverMs.push_back(Ms(it->second.handedAt - it->second.closedAt));
        mainLoopMs.push_back(Ms(now - it->second.handedAt));
        closed.erase(it);
    }
    int Handed(uint16_t id)
    {
        std::lock_guard<CMutex> l(mx);
        return handed[id];
    }
    int Whole(uint16_t id)
    {
        std::lock_guard<CMutex> l(mx);
        return whole[id];
    }
    // Every line there, and the first, a middle and the last in their rows with the head's samples
    // (16-bit samples keep the head's byte order, high byte first, beside the 8-bit image made of
    // them); all lines of every image would hold the acquisition thread up longer than the road does.
    // The 8-bit heads code their lines by runs, where 1 stands for a zero: a sample of 1 goes out, and
    // comes back, as 2.
    static bool IsWhole(const CTgtImg& img)
    {
        const bool wide = (img.m_nState & IMG_QI) != 0;
        const auto expected = [wide](int n, int b) {
            const uint8_t s = SimSample(n, b);
            return !wide && s == 1 ? uint8_t(2) : s;
        };
        const unsigned bytes = wide ? 2 : 1, width = kBeams * bytes;
        const uint8_t* rows = wide ? img.m_pQI : img.m_pData;
        if (!rows || img.m_nRngs != unsigned(kLines) || (wide ? img.m_nQICols : img.m_nBrgs) != width)
            return false;
        for (int n : {0, kLines / 2, kLines - 1})
            for (int b = 0; b < kBeams; ++b) {
                const uint8_t* at = rows + size_t(n) * width + size_t(b) * bytes;
                if (at[bytes - 1] != expected(n, b) || (wide && at[0] != 0))
                    return false;
            }
        return true;
    }
    static std::pair<int, double> Key(const CTgtImg& img) { return {img.Ping()->RX1_ID, img.m_tgtRec.m_tm}; }
    static double Ms(int64_t ticks) { return double(ticks) * 1000.0 / double(Sys::CounterFrequency()); }

    struct Closing {
        int64_t closedAt = 0, handedAt = 0; // Sys::Counter()
    };
    // Taken on the acquisition thread too: a lock that lends its priority, so the check's own
    // thread held off its CPU inside it never holds the loop it watches.
    CMutex mx;
    std::map<int, int> handed, whole;
    std::map<std::pair<int, double>, Closing> closed;
    std::vector<double> latenciesMs, handOverMs, mainLoopMs;
};

// Datagrams the kernel dropped, in this network namespace, for a socket's full receive buffer (the
// simulator's or the library's); -1 when it cannot be read.
long UdpBufferDrops()
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    // Each protocol has a line naming its fields and one giving their values in the same order.
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp: ", 0) != 0)
            continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value)
            if (name == "RcvbufErrors")
                return std::atol(value.c_str());
    }
    return -1;
}

// The library's latest ping closed while it waited for resends (number 0: none yet).
LUM_SupersededPing LatestSuperseded()
{
    LUM_SupersededPing latest{};
    return LUM_GetSupersededPings(&latest, 1) == 1 ? latest : LUM_SupersededPing{};
}

// The watch of lost pings between the library and the sequencer's handler, from now on.
void WatchLosses()
{
    LossWatch::Start(&LatestSuperseded, &CLumRxBuffer::HeadRows);
    LUM_SetHandlerFunction(&LossWatch::Handler<&CKel4Seq::PacketHandler>);
}

// The library's messages, among them what it says at stop of the pings it lost and why: read with the test's figures.
void PrintLibraryMessage(const char* text, const char* title)
{
    std::printf("%s: %s\n", title, text);
}

// Where the lines lost went: pings the library closed before their tail, records a full ring kept
// out (the loop a ring behind), and lines the images that were handed over lacked.
void PrintLosses(const CKel4Seq& seq, long lostBefore)
{
    const CKel4Seq::UnassembledTotals& u = seq.m_unassembled;
    const long lost = seq.m_linesLostTotal - lostBefore;
    std::printf("lines lost %ld: %ld pings superseded (%ld lines), %ld records kept out of a full ring (%ld lines), "
                "%ld lines lacked by images\n",
                lost, u.supersededPings, u.supersededLines, u.overrunRecords, u.overrunLines,
                lost - u.supersededLines - u.overrunLines);
}

// Seconds a thread of this process has waited, runnable, for a CPU (the kernel's schedstat): a
// thread that falls behind while it waits long for a CPU lacks priority, one that falls behind
// without waiting lacks speed or waits on something else.
SchedStat SchedStatOfThread(const char* name)
{
    const std::vector<int> tids = Sys::ThreadsNamed(name);
    return tids.empty() ? SchedStat{} : SchedStatOf("self/task/" + std::to_string(tids.front()));
}
double RunQueueSeconds(const char* name)
{
    const int64_t ns = SchedStatOfThread(name).waitingNs;
    return ns >= 0 ? double(ns) / 1e9 : -1.0;
}

constexpr const char* kRxThread = "LumSonarRx";

// The receive thread's time on a CPU in each of the heads' first seconds against a second of the
// rest of the run: the same lines come every second, so the first should cost no more than the others.
class RxCpuBySecond {
public:
    static constexpr int kFirstSeconds = 3;
    // Called often with whether the first head has come: the first reading after it starts the
    // first second, and the first reading past each whole second closes that second.
    void Tick(bool headsCame)
    {
        if (m_readings.empty()) {
            if (headsCame)
                m_readings.push_back(Read());
            return;
        }
        if (int(m_readings.size()) <= kFirstSeconds && Seconds(Read(), m_readings.front()) >= double(m_readings.size()))
            m_readings.push_back(Read());
    }
    void Stop() { m_end = Read(); }
    void Print() const
    {
        if (int(m_readings.size()) <= kFirstSeconds || m_readings.front().runningNs < 0 || m_end.runningNs < 0)
            return;
        const Reading& settled = m_readings.back();
        const double rest = Ms(m_end, settled) / Seconds(m_end, settled);
        std::printf("receive thread, ms of CPU a second:");
        for (int k = 0; k < kFirstSeconds; ++k)
            std::printf(" %.1f", Ms(m_readings[size_t(k) + 1], m_readings[size_t(k)]) /
                                     Seconds(m_readings[size_t(k) + 1], m_readings[size_t(k)]));
        std::printf(" in the heads' first %d seconds, %.1f in the rest (the first %.2f x the rest)\n", kFirstSeconds,
                    rest,
                    rest > 0.0 ? Ms(m_readings[1], m_readings[0]) / Seconds(m_readings[1], m_readings[0]) / rest : 0.0);
    }

private:
    struct Reading {
        int64_t at = 0;
        int64_t runningNs = -1;
    };
    static Reading Read() { return {Sys::Counter(), SchedStatOfThread(kRxThread).runningNs}; }
    static double Seconds(const Reading& to, const Reading& from)
    {
        return std::max(1e-3, double(to.at - from.at) / double(Sys::CounterFrequency()));
    }
    static double Ms(const Reading& to, const Reading& from) { return double(to.runningNs - from.runningNs) / 1e6; }
    std::vector<Reading> m_readings; // at the first head, then past each of the first seconds
    Reading m_end;
};

// The scheduling and the CPU time of the road's two busiest threads, read while they still run:
// which of them kept up with the load, and at what cost.
void PrintThreads()
{
    for (const char* name : {kRxThread, CKel4Seq::kAcqThreadName}) {
        const int policy = SchedPolicyOf(name);
        std::printf("thread %s: %s, %.1f s of CPU, %.1f s waiting for one\n", name,
                    policy == SCHED_FIFO ? "real-time" : "normal priority", Sys::ThreadCpuSeconds(name),
                    RunQueueSeconds(name));
    }
}

// The CPUs' halts over the run: how often the machine stopped every thread of a CPU, whatever its priority.
void PrintHalts()
{
    if (!LossWatch::WatchingHalts()) {
        std::printf("CPU halts: not watched (real-time priority or a CPU refused)\n");
        return;
    }
    const std::vector<HaltWatch::Halt> halts = LossWatch::Halts();
    int64_t longest = 0;
    for (const HaltWatch::Halt& h : halts)
        longest = std::max(longest, h.to - h.from);
    std::printf("CPU halts of %lld ms or more, every thread on the CPU stopped: %zu, the longest %.1f ms\n",
                static_cast<long long>(SimHeldUp::kLimitUs / 1000), halts.size(), BroadcastTap::Ms(longest));
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// One run of the four heads, with busy threads beside them (none: a quiet machine).
void RunFourLossyHeads(unsigned busyThreads, int seconds)
{
    const int kPings = kRateHz * seconds;
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    LUM_SetMessageHook(&PrintLibraryMessage);
    CTskLumaro task;
    BroadcastTap tap;
    {
        CKel4Seq seq;
        seq.m_task = &task;
        task.NPings = int(std::size(kHeads));
        for (size_t k = 0; k < std::size(kHeads); ++k)
            task.SelectedId(int(k) + 1) = task.ConfiguredId(int(k) + 1) = kHeads[k].id;
        // Each head runs on its own once a configuration with the run bit reaches it.
        task.m_ping.Trigger = PingTrigger::kRun;
        std::vector<std::unique_ptr<Head>> heads;
        for (const HeadForm& h : kHeads) {
            // 1 % of first transmissions lost and 1 % held back behind the next; the library's
            // requests bring the lost ones again.
            heads.push_back(
                std::make_unique<Head>(h.id, h.host, std::vector<std::string>{"--type",     "2",
                                                                              "--beams",    std::to_string(kBeams),
                                                                              "--lines",    std::to_string(kLines),
                                                                              "--bits",     h.bits,
                                                                              "--rle",      h.rle,
                                                                              "--rate",     std::to_string(kRateHz),
                                                                              "--loss",     "10000",
                                                                              "--reorder",  "10000",
                                                                              "--seed",     std::to_string(h.id),
                                                                              "--pings",    std::to_string(kPings),
                                                                              "--realtime", "1"}));
        }
        for (const HeadForm& h : kHeads)
            ASSERT_TRUE(WaitForLinkUp(h.id)) << "head " << h.id;
        const long lostBefore = seq.m_linesLostTotal;
        const long dropsBefore = UdpBufferDrops();
        const CKel4Seq::UnassembledTotals unassembledBefore = seq.m_unassembled;
        seq.m_handOverProbe = [&](const CTgtImg& img, int64_t closedAt) { tap.HandedOver(img, closedAt); };
        WatchLosses();

        // Every ping the heads send is accounted for: an image, or a loss the receive thread saw.
        const auto allAccounted = [&] {
            for (const HeadForm& h : kHeads)
                if (tap.Handed(h.id) + LossWatch::LossesOf(h.id) < kPings)
                    return false;
            return true;
        };
        RxCpuBySecond rxCpu;
        {
            BusyThreads busy(busyThreads);
            seq.SetActive(1);
            // The main loop's part: the task's trigger, which broadcasts what the loop handed over.
            // The heads stop after their pings; the wait allows the run twice over and more. The
            // program's main loop waits at the lowest real-time priority where permitted: this one
            // does too, or it would queue behind the busy threads as the program's does not.
            Sys::SetCurrentThreadRealTime(true);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * seconds);
            while (!allAccounted() && std::chrono::steady_clock::now() < end) {
                task.OnTrigger(TmSync::GetTm(), 0.0);
                std::this_thread::sleep_for(kTriggerPeriod);
                rxCpu.Tick(LossWatch::HeadsCame());
            }
            Sys::SetCurrentThreadRealTime(false);
            rxCpu.Stop();
            PrintThreads();
            rxCpu.Print();
        }
        // The last images handed over are broadcast at the next trigger.
        task.OnTrigger(TmSync::GetTm(), 0.0);
        seq.SetActive(0);
        // The sequencer's own handler again.
        LUM_SetHandlerFunction(&CKel4Seq::PacketHandler);
        seq.m_handOverProbe = nullptr;
        std::map<uint16_t, std::vector<SimPingRoom>> rooms;
        for (size_t k = 0; k < std::size(kHeads); ++k)
            rooms[kHeads[k].id] = heads[k]->Rooms();

        const std::vector<LossWatch::Loss> losses = LossWatch::Losses();
        for (const LossWatch::Loss& x : losses) {
            const HeadsRoom room = RoomOf(x, rooms[x.id]);
            const std::string whose = WhoseLoss(x, room);
            std::printf(
                "lost: head %u ping %d at %.2f s, %d line records for its %d rows (resends too); the receive thread "
                "waited %.1f ms for a CPU from its head to the next and ran %.1f, %.1f ms from its last line to the "
                "next head; the head's tail went %.1f ms before its next head, its last of %u requests came %.1f ms "
                "before it%s, the slowest answered in %.1f ms; the next head was handled %.1f ms after it went; the "
                "receive thread's CPU was halted up to %.1f ms meanwhile, %.1f ms in the %.0f ms before, any CPU up to "
                "%.1f ms meanwhile, its CPU stopped %.1f ms more in shorter halts; it handled no record for up to %.1f "
                "ms, the handler held it up to %.1f ms; "
                "%s: %s\n",
                unsigned(x.id), x.ping, LossWatch::SecondsIn(x.headAt), x.lines, x.rows, x.rxWaitMs, x.rxRanMs,
                BroadcastTap::Ms(x.nextHeadAt - x.lastAt), room.tailToNextMs, room.requests, room.askToNextMs,
                room.unanswered ? " and went unanswered" : "", room.slowestMs, room.nextHeadLagMs, x.haltedMs,
                x.haltedBeforeMs, kAftermathMs, x.haltedAnyMs, x.shortHaltsMs, x.quietMs, x.handlerMs,
                CountsOf(x, room).c_str(), whose.empty() ? "NOT THE HOST'S" : whose.c_str());
            EXPECT_TRUE(room.known) << "head " << x.id << " kept no record of ping " << x.ping;
            EXPECT_FALSE(whose.empty()) << "head " << x.id << " ping " << x.ping
                                        << " was lost with neither the receive thread nor the simulator held up";
        }
        for (size_t k = 0; k < std::size(kHeads); ++k) {
            const HeadForm& h = kHeads[k];
            SCOPED_TRACE("head " + std::to_string(h.id) + ", " + h.bits + "-bit");
            unsigned long pings = 0, lines = 0, resent = 0, heldUp = 0;
            long heldUpWorstUs = 0;
            ASSERT_EQ(std::sscanf(heads[k]->Ask("stats").c_str(), "stats pings %lu lines %lu resent %lu", &pings,
                                  &lines, &resent),
                      3);
            // The simulator shares the machine: pings it spoiled itself, held off its CPU, are told apart.
            ASSERT_TRUE(heads[k]->HeldUp(heldUp, heldUpWorstUs));
            EXPECT_EQ(pings, unsigned(kPings));
            EXPECT_EQ(tap.Handed(h.id) + LossWatch::LossesOf(h.id), kPings)
                << "every ping the head sent becomes one image or a loss the receive thread saw";
            EXPECT_EQ(tap.Whole(h.id), tap.Handed(h.id)) << "an image lacked lines or held them out of their rows";
            ::testing::Test::RecordProperty("resent_" + std::to_string(h.id), std::to_string(resent));
            std::printf(
                "head %u, %s-bit: %d of %d pings handed over, %d whole, %d lost, %lu lines resent; the simulator "
                "itself was held up over 10 ms %lu times, at worst for %.1f ms\n",
                unsigned(h.id), h.bits, tap.Handed(h.id), kPings, tap.Whole(h.id), LossWatch::LossesOf(h.id), resent,
                heldUp, double(heldUpWorstUs) / 1000.0);
        }
        PrintLosses(seq, lostBefore);
        PrintHalts();
        if (const long dropsAfter = UdpBufferDrops(); dropsBefore >= 0 && dropsAfter >= 0)
            std::printf("datagrams the kernel dropped for a full receive buffer: %ld\n", dropsAfter - dropsBefore);
        // Lines are lost only with the pings above: a ring the loop let fill, or an image handed
        // over short, is the road's own.
        const CKel4Seq::UnassembledTotals& u = seq.m_unassembled;
        EXPECT_EQ(u.overrunRecords - unassembledBefore.overrunRecords, 0) << "pings kept out of a full ring";
        EXPECT_EQ(seq.m_linesLostTotal - lostBefore, (u.supersededLines - unassembledBefore.supersededLines) +
                                                         (u.overrunLines - unassembledBefore.overrunLines))
            << "lines lacked by images handed over";
        EXPECT_EQ(u.supersededPings - unassembledBefore.supersededPings, long(losses.size()))
            << "the sequencer's count of superseded pings against the receive thread's";
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    }
    LUM_SetMessageHook(nullptr);
    task.ClearBuffer();
    ReleaseImages(task);
    CTask::ClearLumStatus();

    std::lock_guard<CMutex> l(tap.mx);
    EXPECT_FALSE(tap.latenciesMs.empty()) << "the task broadcast none of the images";
    // Figures to read, never pass marks: a time belongs in a benchmark. The road is the library,
    // the handler and the acquisition loop up to the hand-over; the rest is the main loop's trigger.
    std::printf("over %zu images: road (tail to hand-over) p50 %.1f ms, p99 %.1f ms, max %.1f ms; main loop (hand-over "
                "to broadcast) p50 %.1f ms, p99 %.1f ms, max %.1f ms; tail to broadcast p50 %.1f ms, p99 %.1f ms, max "
                "%.1f ms\n",
                tap.latenciesMs.size(), Percentile(tap.handOverMs, 50.0), Percentile(tap.handOverMs, 99.0),
                Percentile(tap.handOverMs, 100.0), Percentile(tap.mainLoopMs, 50.0), Percentile(tap.mainLoopMs, 99.0),
                Percentile(tap.mainLoopMs, 100.0), Percentile(tap.latenciesMs, 50.0), Percentile(tap.latenciesMs, 99.0),
                Percentile(tap.latenciesMs, 100.0));
    const std::string load = busyThreads ? "busy_" : "quiet_";
    ::testing::Test::RecordProperty(load + "road_p99_ms", std::to_string(Percentile(tap.handOverMs, 99.0)));
    ::testing::Test::RecordProperty(load + "main_loop_p99_ms", std::to_string(Percentile(tap.mainLoopMs, 99.0)));
    ::testing::Test::RecordProperty(load + "tail_to_broadcast_p99_ms",
                                    std::to_string(Percentile(tap.latenciesMs, 99.0)));
}

} // namespace

TEST(BusyMachine, FourLossyHeadsLoseNoPingButForTheHostsHoldUpsQuietAndBesideBusyThreads)
{
    // Four full-size heads for a minute a run, twice: the whole check runs when asked for, so that
    // the test command stays short. "quiet" runs the quiet machine alone, for repeated runs of it;
    // the test command runs that phase for a shorter time (LUMARO_BUSY_MACHINE_SECONDS).
    const char* asked = std::getenv("LUMARO_BUSY_MACHINE");
    if (!asked)
        GTEST_SKIP()
            << "set LUMARO_BUSY_MACHINE=1 to run the four-head busy-machine check (quiet: the quiet machine alone)";
    const bool quietOnly = std::string(asked) == "quiet";
    // On a machine that holds threads off their CPU (up to some 100 ms beside busy normal threads)
    // the simulated heads, which share it, answer late and the receive thread falls behind the
    // kernel; a real head would not share it. Such losses are the host's and are said so; any other
    // fails.
    const struct {
        const char* load;
        unsigned busyThreads;
    } cases[] = {{"a quiet machine", 0},
                 {"twice as many busy threads as cores", 2 * std::max(1u, std::thread::hardware_concurrency())}};
    for (const auto& c : cases) {
        if (quietOnly && c.busyThreads > 0)
            continue;
        SCOPED_TRACE(c.load);
        std::printf("---- %s\n", c.load);
        RunFourLossyHeads(c.busyThreads, RunSeconds());
    }
}
