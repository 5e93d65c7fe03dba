// Four lossy simulated heads at full size pinging for a minute, on a quiet machine and beside twice as many busy threads as cores: every ping reaches the sonar task whole or its loss is shown to be the host's, each loss printed with whose it is, and the road's latency (tail to hand-over) is reported apart from the main loop's (hand-over to broadcast).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/Task.h"
#include "tools/load/BusyThreads.h"
#include "tools/lumsim/SimHeldUp.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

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
        std::lock_guard<std::mutex> l(mx);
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
        std::lock_guard<std::mutex> l(mx);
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
        std::lock_guard<std::mutex> l(mx);
        return handed[id];
    }
    int Whole(uint16_t id)
    {
        std::lock_guard<std::mutex> l(mx);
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
    std::mutex mx;
    std::map<int, int> handed, whole;
    std::map<std::pair<int, double>, Closing> closed;
    std::vector<double> latenciesMs, handOverMs, mainLoopMs;
};

struct SchedStat {
    int64_t runningNs = -1, waitingNs = -1;
};
// The time a thread of this process has run on a CPU and waited, runnable, for one (the kernel's
// schedstat), in ns; -1 when it cannot be read. "thread-self" is the calling thread.
SchedStat SchedStatOf(const std::string& task)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/schedstat", task.c_str());
    unsigned long long running = 0, waiting = 0;
    FILE* f = std::fopen(path, "r");
    const bool read = f && std::fscanf(f, "%llu %llu", &running, &waiting) == 2;
    if (f)
        std::fclose(f);
    return read ? SchedStat{int64_t(running), int64_t(waiting)} : SchedStat{};
}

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

// A hold-up as the simulator counts its own: shorter waits are a loaded machine's ordinary jitter.
constexpr int64_t kHoldUpNs = SimHeldUp::kLimitUs * 1000;

// The library's hand-over of each head's pings as the receive thread makes it, between the library
// and the sequencer's handler. The library closes a ping without its tail when the next head comes
// while it still waits for resends; each such ping is a loss, kept with what says whose it is: how
// long the receive thread waited for a CPU from that ping's head to the next (then it was behind
// the kernel), the room between the ping's last line and the next head, and the library's own
// counts of the ping, which it takes as that head comes, just before it hands the head on.
// The receive thread's schedstat as it handled a head.
struct HeadSample {
    int64_t at = 0; // Sys::Counter()
    SchedStat sched;
};

class LossWatch {
public:
    struct Loss {
        uint16_t id = 0;
        int ping = 0;
        int lines = 0, rows = 0; // line records handed over (resends too), rows its head announced
        int64_t headAt = 0, lastAt = 0, nextHeadAt = 0; // Sys::Counter()
        double rxWaitMs = 0.0;                          // the receive thread's wait for a CPU meanwhile
        double rxRanMs = 0.0;                           // and its time on one
        // The receive thread's wait for a CPU over the backlog it handled the ping's last request and
        // the next head behind: from the last head it handled before the oldest of those two came
        // (the library's lags) to the next head, a span of backlogMs (-1: unknown).
        double backlogWaitMs = -1.0, backlogMs = -1.0;
        bool counted = false;         // the library counted it as closed while it waited for resends ...
        LUM_SupersededPing library{}; // ... with these counts
    };
    static void Start()
    {
        std::lock_guard<CInheritingMutex> l(s_mx);
        s_startAt = Sys::Counter();
        s_open.clear();
        s_losses.clear();
        s_counted = LatestSuperseded().number;
        s_headsCame = false;
        s_sampled = 0;
        LUM_SetHandlerFunction(&Handler);
    }
    // The sequencer's own handler again.
    static void Stop() { LUM_SetHandlerFunction(&CKel4Seq::PacketHandler); }
    static std::vector<Loss> Losses()
    {
        std::lock_guard<CInheritingMutex> l(s_mx);
        return s_losses;
    }
    static bool HeadsCame()
    {
        std::lock_guard<CInheritingMutex> l(s_mx);
        return s_headsCame;
    }
    static double SecondsIn(int64_t at) { return double(at - s_startAt) / double(Sys::CounterFrequency()); }
    static int LossesOf(uint16_t id)
    {
        std::lock_guard<CInheritingMutex> l(s_mx);
        return int(std::count_if(s_losses.begin(), s_losses.end(), [id](const Loss& x) { return x.id == id; }));
    }

private:
    struct Open {
        bool open = false;
        int ping = 0, lines = 0, rows = 0;
        int64_t headAt = 0, lastAt = 0;
        SchedStat atHead;
    };
    // The latest kSamples of the receive thread's readings at the heads it handled.
    static constexpr size_t kSamples = 64;
    // The receive thread fell behind the kernel when the oldest datagram it was late with came:
    // its run-queue wait since the latest head handled before then is the wait behind that backlog.
    static void MeasureBacklog(Loss& loss, const SchedStat& now)
    {
        const auto ticks = [](int32_t us) { return int64_t(us) * Sys::CounterFrequency() / 1000000; };
        const LUM_SupersededPing& c = loss.library;
        if (!loss.counted || c.headLagUs < 0)
            return;
        int64_t since = loss.nextHeadAt - ticks(c.headLagUs);
        if (c.askLagUs >= 0)
            since = std::min(since, loss.lastAt - ticks(c.askLagUs));
        const HeadSample* from = nullptr;
        for (size_t k = s_sampled - std::min(s_sampled, kSamples); k < s_sampled; ++k)
            if (const HeadSample& x = s_samples[k % kSamples]; x.at <= since && (!from || x.at > from->at))
                from = &x;
        if (!from || from->sched.waitingNs < 0 || now.waitingNs < 0)
            return;
        loss.backlogWaitMs = double(now.waitingNs - from->sched.waitingNs) / 1e6;
        loss.backlogMs = double(loss.nextHeadAt - from->at) * 1000.0 / double(Sys::CounterFrequency());
    }
    // The library's latest ping closed while it waited for resends (number 0: none yet).
    static LUM_SupersededPing LatestSuperseded()
    {
        LUM_SupersededPing latest{};
        return LUM_GetSupersededPings(&latest, 1) == 1 ? latest : LUM_SupersededPing{};
    }
    static void Handler(int code, int length, void* packet)
    {
        CKel4Seq::PacketHandler(code, length, packet);
        if (!packet)
            return;
        const auto* p = static_cast<const uint8_t*>(packet);
        const uint16_t id = CLumNetMsg::Id(p);
        const int64_t now = Sys::Counter();
        std::lock_guard<CInheritingMutex> l(s_mx);
        Open& o = s_open[id];
        if (code == PING_HEAD) {
            s_headsCame = true;
            const CLumPingHead head = CLumPingHead::Read(p);
            const SchedStat sched = SchedStatOf("thread-self");
            const auto ms = [](int64_t to, int64_t from) {
                return to >= 0 && from >= 0 ? double(to - from) / 1e6 : -1.0;
            };
            if (o.open) {
                Loss loss{id,
                          o.ping,
                          o.lines,
                          o.rows,
                          o.headAt,
                          o.lastAt,
                          now,
                          ms(sched.waitingNs, o.atHead.waitingNs),
                          ms(sched.runningNs, o.atHead.runningNs)};
                // This head closed it in the library a moment ago, if the library still waited for it.
                const LUM_SupersededPing latest = LatestSuperseded();
                if (latest.number > s_counted) {
                    s_counted = latest.number;
                    loss.counted = latest.sonarId == id && latest.pingId == o.ping;
                    loss.library = latest;
                }
                MeasureBacklog(loss, sched);
                s_losses.push_back(loss);
            }
            s_samples[s_sampled++ % kSamples] = {now, sched};
            o = {true, head.pingId, 0, CLumRxBuffer::HeadRows(head), now, now, sched};
        } else if (code == PING_LINE && o.open && CLumPingLine::Read(p).pingId == o.ping) {
            ++o.lines;
            o.lastAt = now;
        } else if ((code == PING_TAIL || code == PING_TAIL_EX) && o.open && CLumPingTail::Read(p).pingId == o.ping) {
            // An extended tail begins as a plain one.
            o.open = false;
        }
    }
    // Lends its priority: the receive thread records here while the main thread reads.
    static inline CInheritingMutex s_mx;
    static inline int64_t s_startAt = 0;
    static inline std::map<uint16_t, Open> s_open;
    static inline std::vector<Loss> s_losses;
    static inline bool s_headsCame = false;
    static inline uint32_t s_counted = 0; // the number of the library's latest superseded ping taken
    static inline std::array<HeadSample, kSamples> s_samples{};
    static inline size_t s_sampled = 0;
};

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

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// A head on the same machine answers a request well within this; a request that came with less
// time before the next head was made too late for any head.
constexpr int64_t kAnswerUs = 1000;

// What the simulated head says of a lost ping (its "rooms"): how long before its next head its
// final tail went out, and whether the last request for it came in time and went unanswered.
struct HeadsRoom {
    bool known = false;
    unsigned lines = 0, dropped = 0, resentLines = 0; // its lines, those lost at first, and those sent again
    double heldUpMs = 0.0;                            // the most its lines' pace was held up
    double tailToNextMs = 0.0;
    double askToNextMs = -1.0; // -1: no request came
    bool unanswered = false;
    unsigned requests = 0;
    double slowestMs = 0.0;     // the longest a request for it waited for its answer
    double nextHeadLagMs = 0.0; // from the next head going out to the receive thread handing it over
};

// A Sys::Counter() reading on the simulator's clock (both are CLOCK_MONOTONIC).
int64_t SimUs(int64_t counter)
{
    return counter * 1000000 / Sys::CounterFrequency();
}

HeadsRoom RoomOf(const LossWatch::Loss& x, const std::vector<SimPingRoom>& rooms)
{
    // The head's record of that ping: the one with its number that went out nearest the time it
    // came (the same number comes round again only 256 pings later), with the one after it.
    const int64_t cameUs = SimUs(x.headAt);
    const size_t none = rooms.size();
    size_t best = none;
    for (size_t k = 0; k + 1 < rooms.size(); ++k)
        if (rooms[k].wireId == x.ping &&
            (best == none || std::llabs(rooms[k].headUs - cameUs) < std::llabs(rooms[best].headUs - cameUs)))
            best = k;
    if (best == none)
        return {};
    const SimPingRoom& r = rooms[best];
    const SimPingRoom& next = rooms[best + 1];
    HeadsRoom room;
    room.known = true;
    room.tailToNextMs = r.tailUs ? double(next.headUs - r.tailUs) / 1000.0 : 0.0;
    room.requests = r.requests;
    room.lines = r.lines;
    room.dropped = r.dropped;
    room.resentLines = r.resentLines;
    room.heldUpMs = double(r.heldUpUs) / 1000.0;
    room.nextHeadLagMs = double(SimUs(x.nextHeadAt) - next.headUs) / 1000.0;
    room.slowestMs = double(r.slowestUs) / 1000.0;
    if (r.askedUs) {
        room.askToNextMs = double(next.headUs - r.askedUs) / 1000.0;
        room.unanswered = std::max(r.answeredUs, r.tailUs) < r.askedUs;
    }
    return room;
}

// What the library counted of a lost ping, and what the head says it sent of it.
std::string CountsOf(const LossWatch::Loss& x, const HeadsRoom& room)
{
    char text[768];
    const LUM_SupersededPing& c = x.library;
    int n =
        x.counted
            ? std::snprintf(text, sizeof text,
                            "the library: %u of its %u lines came, %u given up; %u gap requests, %u lines and %u "
                            "tails asked for at its tail; behind the kernel %.1f ms at the next head, %.1f ms at its "
                            "last request; the host took up to %.1f ms to wake it for a datagram or from its pause",
                            unsigned(c.received), unsigned(c.lines), unsigned(c.givenUp), unsigned(c.gapRequests),
                            unsigned(c.tailLineResends), unsigned(c.tailResends), double(c.headLagUs) / 1000.0,
                            double(c.askLagUs) / 1000.0, double(c.wakeLagUs) / 1000.0)
            : std::snprintf(text, sizeof text, "the library no longer waited for it when the next head came");
    if (x.backlogMs >= 0.0 && n > 0 && size_t(n) < sizeof text)
        n += std::snprintf(text + n, sizeof text - size_t(n),
                           "; it waited %.1f ms for a CPU in the %.1f ms from the head before that backlog to the next",
                           x.backlogWaitMs, x.backlogMs);
    if (room.known && n > 0 && size_t(n) < sizeof text)
        std::snprintf(text + n, sizeof text - size_t(n),
                      "; the head: %u lines, %u lost at first sending, %u lines sent again, its pace held up %.1f ms",
                      room.lines, room.dropped, room.resentLines, room.heldUpMs);
    return text;
}

// Whose a loss is: the receive thread held off its CPU while the ping came (it was then behind the
// kernel at the next head), or while the datagrams came that it handled the ping's last request and
// the next head behind (a backlog the host made, perhaps before the ping's head), or woken late for a datagram that came while it waited (a halted virtual
// CPU: the kernel shows the thread neither waiting for a CPU nor running), or the simulator: its
// tail and next head too close (a simulator held off its CPU catches up on its pace with pings back
// to back, which a real head never does), its lines' pace or a request for it held up as long as
// the simulator counts a hold-up, or a request that came in time left unanswered until the next
// head. Empty when none, a loss the road itself must answer for.
std::string WhoseLoss(const LossWatch::Loss& x, const HeadsRoom& room)
{
    if (x.rxWaitMs * 1e6 >= double(kHoldUpNs))
        return "the receive thread waited for a CPU, behind the kernel";
    if (x.backlogWaitMs * 1e6 >= double(kHoldUpNs))
        return "the host's backlog: the receive thread waited for a CPU while the datagrams it was late with came";
    if (x.counted && int64_t(x.library.wakeLagUs) >= SimHeldUp::kLimitUs)
        return "the host woke the receive thread late for a datagram or from its pause";
    if (!room.known)
        return {};
    if (room.tailToNextMs * 1000.0 < double(SimHeldUp::kLimitUs))
        return "the simulator's tail and next head too close";
    if (room.heldUpMs * 1000.0 > double(SimHeldUp::kLimitUs))
        return "the simulator was held off its CPU while it sent the ping";
    if (room.slowestMs * 1000.0 > double(SimHeldUp::kLimitUs))
        return "the simulator held up a request for it";
    if (room.unanswered && room.askToNextMs * 1000.0 >= double(kAnswerUs))
        return "the simulator left a request that came in time unanswered";
    return {};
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
        LossWatch::Start();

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
            // The heads stop after their pings; the wait allows the run twice over and more.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3 * seconds);
            while (!allAccounted() && std::chrono::steady_clock::now() < end) {
                task.OnTrigger(TmSync::GetTm(), 0.0);
                std::this_thread::sleep_for(kTriggerPeriod);
                rxCpu.Tick(LossWatch::HeadsCame());
            }
            rxCpu.Stop();
            PrintThreads();
            rxCpu.Print();
        }
        // The last images handed over are broadcast at the next trigger.
        task.OnTrigger(TmSync::GetTm(), 0.0);
        seq.SetActive(0);
        LossWatch::Stop();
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
                "before it%s, the slowest answered in %.1f ms; the next head was handled %.1f ms after it went; %s: "
                "%s\n",
                unsigned(x.id), x.ping, LossWatch::SecondsIn(x.headAt), x.lines, x.rows, x.rxWaitMs, x.rxRanMs,
                BroadcastTap::Ms(x.nextHeadAt - x.lastAt), room.tailToNextMs, room.requests, room.askToNextMs,
                room.unanswered ? " and went unanswered" : "", room.slowestMs, room.nextHeadLagMs,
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

    std::lock_guard<std::mutex> l(tap.mx);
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
