// Benchmark of the road from head to task: simulated heads on loopback pinging back to back or at a set rate (512 beams, 1500 lines of 8-bit samples) through the network library and the acquisition loop, as images and lines a second reaching the sonar task, against the library alone on the same head and the library's in-process assembly, with the latency from a ping's last record to its hand-over and the resident size; and a slow and a fast head side by side, as the fast head's images per ping it sent; and the receive thread's share of a core per head beside a bare recvmmsg loop on the same heads and beside one that also takes each datagram's sender and stamp and keeps it.
#include "app/application/AppLoop.h"
#include "bench/PingAssemblyRig.h"
#include "bench/ThreadCpu.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "core/report/OruInit.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/Wnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroNetwork.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "tools/load/BusyThreads.h"
#include "tools/lumsim/LumSimClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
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
// Datagrams per system call of a head that pings whole pings at once, one per trigger.
constexpr int kBurst = 32;
constexpr const char* kAcqThread = "CKel4SeqActive";
constexpr const char* kReceiveThread = "LumSonarRx";

// Lines a second of the runs before the road's, for its ratios; 0 until one has run.
double g_inProcessRaw8 = 0.0, g_inProcessRle8 = 0.0, g_libraryOnLoopback = 0.0, g_road = 0.0, g_roadPerLibrary = 0.0;
// The slow and fast heads side by side: each one's images per ping sent, and the road's p99.
double g_slowPerSent = 0.0, g_fastPerSent = 0.0, g_mixedRoadP99 = 0.0;

// The arguments of a simulated head at 127.0.0.<host>; burst 0 spreads each ping's lines over its
// period, burst above 0 sends one whole ping per trigger.
std::vector<std::string> HeadArgs(uint16_t id, int host, double rate, int burst)
{
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%g", rate);
    return {"--id",     std::to_string(id),
            "--addr",   "127.0.0." + std::to_string(host),
            "--type",   "2",
            "--beams",  std::to_string(kBeams),
            "--lines",  std::to_string(kLines),
            "--bits",   "8",
            "--rate",   rateText,
            "--period", "20",
            "--burst",  std::to_string(burst)};
}

// Share of one core that the named thread used over seconds since it had used before seconds.
double CorePercent(const char* thread, double before, double seconds)
{
    const double now = ThreadCpuSeconds(thread);
    return now >= 0.0 && before >= 0.0 && seconds > 0.0 ? 100.0 * (now - before) / seconds : -1.0;
}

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

// Pings the simulated head has sent so far, from its "stats" answer.
double HeadPings(CLumSimClient& head)
{
    unsigned long pings = 0;
    return std::sscanf(head.Ask("stats").c_str(), "stats pings %lu", &pings) == 1 ? double(pings) : 0.0;
}

double SecondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The middle value (the upper of the two middle ones of an even count); 0 for none.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The q-quantile (0..1) of the values; 0 for none.
double QuantileOf(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    const size_t k = std::min(v.size() - 1, size_t(q * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k];
}

// Lines the simulated head has sent so far, from its "stats" answer.
double HeadLines(CLumSimClient& head)
{
    unsigned long pings = 0, lines = 0;
    return std::sscanf(head.Ask("stats").c_str(), "stats pings %lu lines %lu", &pings, &lines) == 2 ? double(lines)
                                                                                                    : 0.0;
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

// Spans in milliseconds between two readings of the platform counter, e.g. from each ping's last
// record to its hand-over, as the acquisition thread reports them.
class Latencies {
public:
    void Add(int64_t from, int64_t to = Sys::Counter())
    {
        if (from <= 0 || to < from)
            return;
        std::lock_guard<CMutex> l(m_mx);
        m_ms.push_back(double(to - from) * 1e3 / double(Sys::CounterFrequency()));
    }
    void Clear()
    {
        std::lock_guard<CMutex> l(m_mx);
        m_ms.clear();
    }
    // The q-quantile (0..1); 0 without samples.
    double Quantile(double q)
    {
        std::lock_guard<CMutex> l(m_mx);
        return QuantileOf(m_ms, q);
    }

private:
    CMutex m_mx;
    std::vector<double> m_ms;
};

// ---- the library's in-process assembly: a recorded ping into the receive dispatch, no sockets ----

volatile uint32_t g_sink;
uint64_t g_handed = 0; // lines the in-process assembly handed over; only its one thread counts
void SinkLines(int code, int length, void* packet)
{
    if (code == PING_LINE) {
        g_sink = g_sink + uint32_t(length) + static_cast<uint8_t*>(packet)[16];
        ++g_handed;
    }
}

void InProcessAssembly(benchmark::State& state, bool rle)
{
    PingAssembly::Rig rig(&SinkLines);
    PingAssembly::Feed feed(PingAssembly::Recording(kBeams, kLines, true, rle));
    g_handed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        feed.Into(rig.net, CLumaroNetwork::kReceiveBurst);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double lines = double(state.iterations()) * kLines;
    (rle ? g_inProcessRle8 : g_inProcessRaw8) = seconds > 0.0 ? lines / seconds : 0.0;
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsRate);
    state.counters["images_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Every line of every ping handed to the client, or the rate above counts lines never assembled.
    state.counters["handed_per_image"] =
        double(g_handed) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// ---- the library alone on loopback: a bare client of its C interface ----

// Triggers the head, waits for the ping's final tail as the acquisition loop waits for its
// buffer's event, and counts the lines handed over; no sequencer, no task.
struct BareClient {
    static inline std::atomic<uint64_t> lines{0}, tails{0}, statuses{0};
    static inline CEvent done{false, false};
    static void Handler(int code, int, void*)
    {
        if (code == PING_LINE)
            lines.fetch_add(1, std::memory_order_relaxed);
        else if (code == LUM_STATUS)
            statuses.fetch_add(1, std::memory_order_relaxed);
        else if (code == PING_TAIL || code == PING_TAIL_EX) {
            tails.fetch_add(1, std::memory_order_relaxed);
            done.Set();
        }
    }
    // One ping of the head; false when its tail did not come within the acquisition loop's own
    // time-out. The span from trigger to tail goes to toTail when given.
    static bool Ping(uint16_t id, Latencies* toTail)
    {
        done.Reset();
        const int64_t trigger = Sys::Counter();
        LUMX_SendLumaroPingConfig(id);
        const bool got = done.Wait(1000);
        if (got && toTail)
            toTail->Add(trigger);
        return got;
    }
};

// ---- the kernel's share: a bare receive loop on the same heads ----

// The host port every head sends its status and pings to.
constexpr uint16_t kHostPort = 52900;
constexpr const char* kBareThread = "BareRecvmmsg";

// Times the named thread has gone to sleep of its own accord so far (the kernel's count); -1 when
// there is no such thread. A receive loop sleeps only in its wait for the next datagram, so its
// datagrams over this are its datagrams a burst: a loop held off its CPU wakes to longer bursts, and
// a burst costs one system call and one wake-up whatever its size.
long WakeUps(const char* thread)
{
    const std::vector<int> tids = Sys::ThreadsNamed(thread);
    if (tids.empty())
        return -1;
    std::ifstream status("/proc/self/task/" + std::to_string(tids.front()) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

// What a receive thread cost over a span: its share of a core a head in %, CPU microseconds a datagram,
// and datagrams a wake-up.
struct ReceiveCost {
    double corePerHead = 0.0, usPerDatagram = 0.0, perWakeUp = 0.0;
};
// Each run's on 10 Hz heads: the road's receive thread, the bare loop and the keeping loop; the road
// and the keeping loop run kCostRuns times.
std::vector<ReceiveCost> g_roadRuns, g_bareRuns, g_keeperRuns;
constexpr int kCostRuns = 5;

// The median of the runs, figure by figure.
ReceiveCost MedianCost(const std::vector<ReceiveCost>& runs)
{
    const auto median = [&runs](double ReceiveCost::*figure) {
        std::vector<double> v;
        for (const ReceiveCost& run : runs)
            v.push_back(run.*figure);
        return Median(v);
    };
    return {median(&ReceiveCost::corePerHead), median(&ReceiveCost::usPerDatagram), median(&ReceiveCost::perWakeUp)};
}

// heads simulated heads pinging rate times a second on their own, their datagrams taken by nothing but
// recvmmsg in bursts of the library's size, into a buffer and dropped: what the kernel costs any
// receiver of these heads, which the road's receive thread is weighed against. The loop reads as the
// receive thread does, at its priority and letting datagrams gather as long after a burst that
// emptied the port, so that it takes them in bursts of the same sizes: a loop at normal priority
// beside busy threads waits for its CPU and then takes full bursts, each datagram of which costs a
// fraction of a wake-up and a system call. With keep, the loop also does what no receiver that keeps
// the pings can leave out, and nothing more: it asks the kernel for each datagram's sender (to check
// it) and arrival stamp (to see how far behind it reads), as the road does, and copies each datagram
// into stores of the road's size, one per head, line after line. The road over this loop is then the
// cost of its own bookkeeping. The library, started by an earlier benchmark's sequencer, is stopped
// first: it holds the host port.
void BareReceiveLoop(benchmark::State& state)
{
    const int heads = int(state.range(0));
    const double rate = double(state.range(1));
    const bool keep = state.range(2) != 0;
    LUM_StopLumaroNetwork();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kHostPort);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    const int roomy = 8 << 20;
    const timeval poll{0, 100000};
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &poll, sizeof poll) != 0 ||
        (keep && ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        if (fd >= 0)
            ::close(fd);
        state.SkipWithError("the host port could not be bound");
        return;
    }
    std::atomic<bool> run{true};
    std::atomic<unsigned long> datagrams{0};
    CThread rx;
    rx.Start(kBareThread, ThreadPriority::TimeCritical, [&] {
        constexpr int kBurstOf = CLumaroNetwork::kReceiveBurst;
        constexpr size_t kRoom = 9000; // larger than any datagram a head sends
        std::vector<char> buf(kBurstOf * kRoom);
        mmsghdr msgs[kBurstOf];
        iovec iov[kBurstOf];
        sockaddr_in from[kBurstOf];
        struct alignas(cmsghdr) {
            char bytes[CMSG_SPACE(sizeof(timespec))];
        } stamps[kBurstOf];
        // A line record's room in the road's store, and the stores themselves, their pages given.
        constexpr size_t kLineRoom = sizeof(CLumRxBuffer::StoredLine);
        constexpr size_t kLinesStored = CLumRxBuffer::kStoreBytes / kLineRoom;
        std::vector<std::vector<char>> stores;
        for (int h = 0; keep && h < heads; ++h)
            stores.emplace_back(CLumRxBuffer::kStoreBytes, char(1));
        std::vector<size_t> nextLine(size_t(heads), 0);
        int64_t latestStamp = 0;
        while (run.load(std::memory_order_relaxed)) {
            for (int i = 0; i < kBurstOf; ++i) {
                iov[i] = {buf.data() + size_t(i) * kRoom, kRoom};
                msgs[i] = {};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
                if (keep) {
                    msgs[i].msg_hdr.msg_name = &from[i];
                    msgs[i].msg_hdr.msg_namelen = sizeof from[i];
                    msgs[i].msg_hdr.msg_control = stamps[i].bytes;
                    msgs[i].msg_hdr.msg_controllen = sizeof stamps[i].bytes;
                }
            }
            const int n = ::recvmmsg(fd, msgs, kBurstOf, MSG_WAITFORONE, nullptr);
            for (int i = 0; keep && i < n; ++i) {
                const cmsghdr* c = CMSG_FIRSTHDR(&msgs[i].msg_hdr);
                if (c && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    latestStamp = std::max(latestStamp, int64_t(t.tv_sec) * 1000000000 + t.tv_nsec);
                }
                // Heads send from consecutive addresses: each fills a store of its own.
                const size_t h = ((ntohl(from[i].sin_addr.s_addr) & 0xFFu) - kFirstHost) % size_t(heads);
                const size_t line = nextLine[h]++ % kLinesStored;
                std::memcpy(stores[h].data() + line * kLineRoom, buf.data() + size_t(i) * kRoom,
                            std::min<size_t>(msgs[i].msg_len, kLineRoom));
            }
            benchmark::DoNotOptimize(latestStamp);
            if (n > 0)
                datagrams.fetch_add(unsigned(n), std::memory_order_relaxed);
            if (n > 0 && n < kBurstOf)
                std::this_thread::sleep_for(std::chrono::microseconds(CLumaroNetwork::kGatherUs));
        }
    });
    std::vector<std::unique_ptr<CLumSimClient>> sims;
    bool up = true;
    for (int h = 0; h < heads && up; ++h) {
        sims.push_back(
            std::make_unique<CLumSimClient>(HeadArgs(uint16_t(kFirstId + h), kFirstHost + h, rate, 0), LUMSIM_FILE));
        up = sims.back()->Ready() && sims.back()->Cmd("start");
    }
    if (up) {
        // The heads' own start is left out, as the road's is.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const unsigned long before = datagrams.load();
        const long wakeUpsBefore = WakeUps(kBareThread);
        const double cpuBefore = ThreadCpuSeconds(kBareThread);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            std::this_thread::sleep_for(std::chrono::seconds(5));
        const double seconds = SecondsSince(start);
        const double core = CorePercent(kBareThread, cpuBefore, seconds);
        const double got = double(datagrams.load() - before);
        const ReceiveCost cost{core / heads, got > 0.0 ? core / 100.0 * seconds * 1e6 / got : 0.0,
                               got / double(std::max(1L, WakeUps(kBareThread) - wakeUpsBefore))};
        state.counters["datagrams_per_s"] = got / seconds;
        state.counters["rx_thread_core_pct"] = core;
        state.counters["core_pct_per_head"] = core / heads;
        state.counters["rx_us_per_datagram"] = cost.usPerDatagram;
        state.counters["datagrams_per_wakeup"] = cost.perWakeUp;
        if (rate == 10.0)
            (keep ? g_keeperRuns : g_bareRuns).push_back(cost);
    } else {
        state.SkipWithError("the simulated heads did not start");
    }
    for (auto& sim : sims)
        sim->Cmd("stop");
    run = false;
    rx.Join();
    ::close(fd);
}

// ---- the whole road ----

// heads simulated heads, one per task slot, each pinging back to back (rate 0) or rate times a
// second, or with burst above 0 sending one whole ping per trigger, so that each visit of the loop
// gets its head's next ping as fast as the head can send it; the sonar task gets every image.
void HeadToTask(benchmark::State& state)
{
    const int heads = int(state.range(0));
    const int rate = int(state.range(1));
    const int burst = int(state.range(2));
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    CKel4Seq seq;
    CTskLumaro task;
    seq.m_task = &task;
    task.NPings = heads;
    // The head runs on its own once a configuration with the run bit reaches it.
    task.m_ping.Trigger = PingTrigger::kRun;
    Latencies latency;
    // Heads that have had an image handed over, by bit: each head's first visit configures it and
    // pauses for its run mode, which the timing leaves out.
    std::atomic<unsigned> seen{0};
    seq.m_handOverProbe = [&latency, &seen](const CTgtImg& img, int64_t closedAt) {
        latency.Add(closedAt);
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
        sims.push_back(std::make_unique<CLumSimClient>(HeadArgs(id, host, rate, burst), LUMSIM_FILE));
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
    double lines = 0.0, sentBefore = 0.0, pingsBefore = 0.0;
    for (auto& sim : sims) {
        sentBefore += HeadLines(*sim);
        pingsBefore += HeadPings(*sim);
    }
    const long wakeUpsBefore = WakeUps(kReceiveThread);
    const double acqBefore = ThreadCpuSeconds(kAcqThread), rxBefore = ThreadCpuSeconds(kReceiveThread);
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
    const double acqCore = CorePercent(kAcqThread, acqBefore, seconds);
    const double rxCore = CorePercent(kReceiveThread, rxBefore, seconds);
    const long wakeUps = WakeUps(kReceiveThread) - wakeUpsBefore;
    double sent = -sentBefore, pings = -pingsBefore;
    for (auto& sim : sims) {
        sent += HeadLines(*sim);
        pings += HeadPings(*sim);
    }
    // A ping's datagrams are its lines, its head and its tail (the heads' statuses are too few to count).
    const double datagrams = sent + 2.0 * pings;
    const ReceiveCost rxCost{rxCore / heads, datagrams > 0.0 ? rxCore / 100.0 * seconds * 1e6 / datagrams : 0.0,
                             datagrams / double(std::max(1L, wakeUps))};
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
    state.counters["acq_thread_core_pct"] = acqCore;
    state.counters["rx_thread_core_pct"] = rxCore;
    state.counters["rx_us_per_datagram"] = rxCost.usPerDatagram;
    state.counters["datagrams_per_wakeup"] = rxCost.perWakeUp;
    if (rate == 10 && burst == 0)
        g_roadRuns.push_back(rxCost);
    // Against the library's in-process assembly, whose rate no loopback carries.
    const double perSecond = seconds > 0.0 ? lines / seconds : 0.0;
    if (g_inProcessRaw8 > 0.0)
        state.counters["per_in_process_raw8"] = perSecond / g_inProcessRaw8;
    seq.m_handOverProbe = nullptr;
    CTask::ClearLumStatus();
}

// ---- a slow head beside a fast one ----

// A head at 0.8 Hz beside one at 10 Hz, both pinging on their own. The loop triggers them in turn
// and waits up to a second on the one it chose; the reference is the heads themselves: every ping
// each sent is one image (1.0). Counted from both heads' first images on, for kMixedSeconds.
constexpr double kSlowHz = 0.8, kFastHz = 10.0, kMixedSeconds = 10.0;

void SlowBesideFast(benchmark::State& state)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    CKel4Seq seq;
    CTskLumaro task;
    seq.m_task = &task;
    task.NPings = 2;
    task.m_ping.Trigger = PingTrigger::kRun;
    const uint16_t slowId = kFirstId, fastId = uint16_t(kFirstId + 1);
    Latencies latency;
    std::atomic<bool> timing{false};
    std::atomic<unsigned> seen{0};
    std::atomic<int> handed[2] = {0, 0};
    seq.m_handOverProbe = [&](const CTgtImg& img, int64_t closedAt) {
        const int slot = int(img.Ping()->RX1_ID) - kFirstId;
        if (slot < 0 || slot > 1)
            return;
        seen |= 1u << slot;
        if (timing.load()) {
            latency.Add(closedAt);
            ++handed[slot];
        }
    };
    std::vector<std::unique_ptr<CLumSimClient>> sims;
    for (int h = 0; h < 2; ++h) {
        const uint16_t id = uint16_t(kFirstId + h);
        task.SelectedId(h + 1) = task.ConfiguredId(h + 1) = id;
        sims.push_back(
            std::make_unique<CLumSimClient>(HeadArgs(id, kFirstHost + h, h ? kFastHz : kSlowHz, 0), LUMSIM_FILE));
        LUMX_UseAltSonarIPAddress(id, 127, 0, 0, uint8_t(kFirstHost + h), 255, 0, 0, 0);
        LUMX_TxToAltIPAddress(id, 1);
    }
    const auto up = [&] {
        return sims[0]->Ready() && sims[1]->Ready() && CLumStatusLock(slowId, 0) && CLumStatusLock(fastId, 0);
    };
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!up() && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!up()) {
        state.SkipWithError("the simulated heads did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the library counts the links up
    seq.SetActive(1);
    unsigned images = 0;
    const auto first = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.load() != 3u && std::chrono::steady_clock::now() < first) {
        Drain(task, images);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (seen.load() != 3u) {
        seq.SetActive(0);
        state.SkipWithError("not every head's image reached the task");
        return;
    }
    double sentSlow = 0.0, sentFast = 0.0;
    for (auto _ : state) {
        // A ping on its way at the start is an image without a ping counted, one at the end the
        // reverse: the ratio is good to a ping either way.
        const double slowBefore = HeadPings(*sims[0]), fastBefore = HeadPings(*sims[1]);
        timing = true;
        const auto start = std::chrono::steady_clock::now();
        while (SecondsSince(start) < kMixedSeconds) {
            Drain(task, images);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double slowAfter = HeadPings(*sims[0]), fastAfter = HeadPings(*sims[1]);
        timing = false;
        sentSlow += slowAfter - slowBefore;
        sentFast += fastAfter - fastBefore;
    }
    seq.SetActive(0);
    seq.m_handOverProbe = nullptr;
    Drain(task, images);
    g_slowPerSent = sentSlow > 0.0 ? handed[0].load() / sentSlow : 0.0;
    g_fastPerSent = sentFast > 0.0 ? handed[1].load() / sentFast : 0.0;
    g_mixedRoadP99 = latency.Quantile(0.99);
    state.counters["slow_images"] = handed[0].load();
    state.counters["slow_sent"] = sentSlow;
    state.counters["fast_images"] = handed[1].load();
    state.counters["fast_sent"] = sentFast;
    state.counters["fast_images_per_sent"] = g_fastPerSent;
    state.counters["latency_p50_ms"] = latency.Quantile(0.5);
    state.counters["latency_p99_ms"] = g_mixedRoadP99;
    state.counters["timeouts"] = seq.m_timeouts.Get();
    state.counters["overruns"] = double(seq.m_unassembled.overrunRecords);
    CTask::ClearLumStatus();
}

// ---- from the tail to the screen: the road, the main loop's take and the paint ----

// Each image's way, on the platform counter: the tail closed (the acquisition loop's record of it),
// the hand-over, the task's broadcast on the main thread, and the first paint after it of a window
// that the broadcast invalidates, as a view does with a new image.
class ScreenTap : public CWnd {
public:
    ScreenTap()
    {
        m_rx.onImage = [this](const CTgtImg& img) { Broadcast(img); };
        Create(nullptr, "road", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 64, 64), nullptr, 1);
    }
    ~ScreenTap() override { DestroyWindow(); }
    // On the acquisition thread.
    void HandedOver(const CTgtImg& img, int64_t closedAt)
    {
        if (!timing.load())
            return;
        std::lock_guard<CMutex> l(m_mx);
        m_ways[Key(img)] = {closedAt, Sys::Counter()};
        ++handed;
    }
    // Images handed over while timing that never reached a broadcast.
    unsigned Unbroadcast()
    {
        std::lock_guard<CMutex> l(m_mx);
        return unsigned(m_ways.size());
    }
    void OnPaint() override
    {
        CWnd::OnPaint();
        const int64_t now = Sys::Counter();
        std::lock_guard<CMutex> l(m_mx);
        for (const Way& w : m_broadcast) {
            tailToHandOver.Add(w.closedAt, w.handedAt);
            handOverToBroadcast.Add(w.handedAt, w.broadcastAt);
            tailToBroadcast.Add(w.closedAt, w.broadcastAt);
            handOverToShown.Add(w.handedAt, now);
            tailToShown.Add(w.closedAt, now);
        }
        shown += unsigned(m_broadcast.size());
        m_broadcast.clear();
    }
    std::atomic<bool> timing{false};
    Latencies tailToHandOver, handOverToBroadcast, tailToBroadcast, handOverToShown, tailToShown;
    unsigned shown = 0;              // main thread
    std::atomic<unsigned> handed{0}; // while timing; the heads' pace under load sets it

private:
    struct Way {
        int64_t closedAt = 0, handedAt = 0, broadcastAt = 0;
    };
    using KeyT = std::pair<int, double>;
    static KeyT Key(const CTgtImg& img) { return {img.Ping()->RX1_ID, img.m_tgtRec.m_tm}; }
    // On the main thread, in the task's flush.
    void Broadcast(const CTgtImg& img)
    {
        std::lock_guard<CMutex> l(m_mx);
        auto it = m_ways.find(Key(img));
        if (it == m_ways.end())
            return;
        Way w = it->second;
        w.broadcastAt = Sys::Counter();
        m_ways.erase(it);
        m_broadcast.push_back(w);
        Invalidate(false);
    }
    // A receiver on the data list.
    struct Rx : COruWnd {
        Rx() { s_dataRx.AddTail(this); }
        ~Rx() override { Unlink(); }
        void OnDataMsg(int id, void* payload) override
        {
            if (id == ORUMSG_IMAGE && payload && onImage)
                onImage(*static_cast<const CTgtImg*>(payload));
        }
        std::function<void(const CTgtImg&)> onImage;
    };
    CMutex m_mx;
    std::map<KeyT, Way> m_ways;
    std::vector<Way> m_broadcast;
    Rx m_rx;
};

// Each run's tail to broadcast p99 of HandOverToScreen, by load and wake, for the summary's medians.
std::map<std::pair<bool, bool>, std::vector<double>> g_tailToBroadcastP99;

// What the machine did to a thread of ours over a span: a thread at the calling thread's scheduling that
// does nothing but sleep 1 ms and wake, and how late it woke; and the CPU the hypervisor took from the
// machine's processors meanwhile (steal). A late image beside a probe that woke on time was late for our
// own wake-up; beside one held off as long, the host held every thread off.
class WakeProbe {
public:
    WakeProbe() : m_stealBefore(StealSeconds())
    {
        sched_param param{};
        pthread_getschedparam(pthread_self(), &m_policy, &param);
        m_thread = std::thread([this, param] {
            pthread_setschedparam(pthread_self(), m_policy, &param);
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            while (m_run.load(std::memory_order_relaxed)) {
                next.tv_nsec += 1000000;
                if (next.tv_nsec >= 1000000000) {
                    next.tv_nsec -= 1000000000;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const double lateMs =
                    double(now.tv_sec - next.tv_sec) * 1e3 + double(now.tv_nsec - next.tv_nsec) * 1e-6;
                m_lateMs.push_back(lateMs);
                if (lateMs > 1.0)
                    next = now; // a held-off probe starts afresh rather than waking in a burst
            }
        });
    }
    ~WakeProbe() { Stop(); }
    void Stop()
    {
        m_run = false;
        if (m_thread.joinable()) {
            m_thread.join();
            m_stealMs = (StealSeconds() - m_stealBefore) * 1e3;
        }
    }
    // After Stop: the q-quantile of how late it woke, in ms.
    double LateMs(double q) const { return QuantileOf(m_lateMs, q); }
    // Over every processor of the machine; after Stop.
    double StealMs() const { return m_stealMs; }
    bool RealTime() const { return m_policy == SCHED_FIFO || m_policy == SCHED_RR; }

private:
    // The machine's steal time so far, all processors together (/proc/stat counts it in clock ticks).
    static double StealSeconds()
    {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal = 0;
        stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        return double(steal) / double(sysconf(_SC_CLK_TCK));
    }
    int m_policy = SCHED_OTHER;
    std::atomic<bool> m_run{true};
    std::vector<double> m_lateMs; // the probe's thread's until Stop
    double m_stealBefore = 0.0, m_stealMs = 0.0;
    std::thread m_thread;
};

// A repeat of the woken loop beside busy threads: its tail to broadcast p99 and the legs of it, with
// what the machine did meanwhile, for the worst repeat's account after the table.
struct BusyRepeat {
    double tailToBroadcastP99 = 0.0, tailToHandOverP99 = 0.0, handOverToBroadcastP99 = 0.0;
    double probeLateP99 = 0.0, probeLateWorst = 0.0, stealMs = 0.0;
    bool probeRealTime = false;
};
std::vector<BusyRepeat> g_busyWokenRepeats;

// The scheduler's account of one thread of this process (/proc/self/task/<tid>/schedstat): seconds on a
// core, seconds runnable but waiting for one, and the times it was put on one. The wait is what a
// thread woken under load pays before it runs.
struct SchedAccount {
    double runS = 0.0, queuedS = 0.0, slices = 0.0;
    static SchedAccount Of(pid_t tid)
    {
        SchedAccount a;
        unsigned long long run = 0, queued = 0, slices = 0;
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
        if (in >> run >> queued >> slices)
            a = {double(run) * 1e-9, double(queued) * 1e-9, double(slices)};
        return a;
    }
    SchedAccount operator-(const SchedAccount& o) const
    {
        return {runS - o.runS, queuedS - o.queuedS, slices - o.slices};
    }
};

// Four heads at 10 Hz, each pinging on its own, through the road to the sonar task and on through
// the program's main loop (its event wait, its 50 ms trigger, the task's broadcast) to a window's
// paint, beside busy threads (none: a quiet machine). Without the wake the loop takes images only
// at its trigger, as it did before the hand-over woke it.
void HandOverToScreen(benchmark::State& state)
{
    constexpr int kHeads = 4;
    constexpr double kSeconds = 5.0;
    const unsigned busyThreads = unsigned(state.range(0));
    const bool wake = state.range(1) != 0;
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    ScreenTap screen;
    CTskLumaro task;
    std::unique_ptr<CLoopIo> io = CLoopIo::Real(&Sys::MonotonicSeconds);
    COruLoop loop(*io);
    if (!wake)
        CTask::SetHandOverWake(nullptr);
    std::atomic<unsigned> seen{0};
    BusyRepeat machine; // what the machine did while timing; the latencies are filled in at the end
    {
        CKel4Seq seq;
        seq.m_task = &task;
        task.NPings = kHeads;
        task.m_ping.Trigger = PingTrigger::kRun;
        seq.m_handOverProbe = [&](const CTgtImg& img, int64_t closedAt) {
            screen.HandedOver(img, closedAt);
            const int slot = int(img.Ping()->RX1_ID) - kFirstId;
            if (slot >= 0 && slot < kHeads)
                seen |= 1u << slot;
        };
        std::vector<std::unique_ptr<CLumSimClient>> sims;
        for (int h = 0; h < kHeads; ++h) {
            const uint16_t id = uint16_t(kFirstId + h);
            task.SelectedId(h + 1) = task.ConfiguredId(h + 1) = id;
            sims.push_back(std::make_unique<CLumSimClient>(HeadArgs(id, kFirstHost + h, 10, 0), LUMSIM_FILE));
            LUMX_UseAltSonarIPAddress(id, 127, 0, 0, uint8_t(kFirstHost + h), 255, 0, 0, 0);
            LUMX_TxToAltIPAddress(id, 1);
        }
        const auto up = [&] {
            for (int h = 0; h < kHeads; ++h)
                if (!sims[size_t(h)]->Ready() || !CLumStatusLock(uint16_t(kFirstId + h), 0))
                    return false;
            return true;
        };
        int code = 0;
        unsigned long passes = 0;
        // The main loop runs throughout, as the program's does; each pass waits on its events.
        const auto runLoopFor = [&](double seconds, const std::function<bool()>& until) {
            const auto start = std::chrono::steady_clock::now();
            while (SecondsSince(start) < seconds && !(until && until())) {
                if (!wake)
                    CTask::TakeHandOver(); // only the trigger takes images
                loop.Pass(code);
                ++passes;
            }
        };
        runLoopFor(10.0, up);
        if (!up()) {
            state.SkipWithError("the simulated heads did not come up");
            return;
        }
        runLoopFor(0.3, nullptr); // the library counts the links up
        seq.SetActive(1);
        const unsigned all = (1u << kHeads) - 1;
        runLoopFor(20.0, [&] { return seen.load() == all; });
        if (seen.load() != all) {
            seq.SetActive(0);
            state.SkipWithError("not every head's image reached the task");
            return;
        }
        {
            BusyThreads busy(busyThreads);
            runLoopFor(0.5, nullptr); // the busy threads take their cores
            for (auto _ : state) {
                const unsigned long passesBefore = passes;
                const SchedAccount before = SchedAccount::Of(::getpid());
                WakeProbe probe;
                screen.timing = true;
                runLoopFor(kSeconds, nullptr);
                screen.timing = false;
                probe.Stop();
                machine.probeLateP99 = probe.LateMs(0.99);
                machine.probeLateWorst = probe.LateMs(1.0);
                machine.stealMs = probe.StealMs();
                machine.probeRealTime = probe.RealTime();
                state.counters["probe_late_p99_ms"] = machine.probeLateP99;
                state.counters["host_steal_ms"] = machine.stealMs;
                // The main thread's passes, its time on a core and its time queued for one: a loop
                // that wakes more often than its share of the cores allows queues behind the busy
                // threads at every wake.
                const SchedAccount main = SchedAccount::Of(::getpid()) - before;
                state.counters["passes_per_s"] = double(passes - passesBefore) / kSeconds;
                state.counters["main_core_pct"] = 100.0 * main.runS / kSeconds;
                state.counters["main_queued_ms_per_s"] = 1e3 * main.queuedS / kSeconds;
                state.counters["main_queued_ms_per_slice"] = main.slices > 0.0 ? 1e3 * main.queuedS / main.slices : 0.0;
            }
        }
        runLoopFor(0.3, nullptr); // the last images broadcast and painted
        seq.SetActive(0);
        seq.m_handOverProbe = nullptr;
    }
    task.ClearBuffer();
    state.counters["images_handed"] = screen.handed.load();
    state.counters["images_shown"] = screen.shown;
    // Every image handed over is broadcast, the last ones after the timing.
    state.counters["images_not_broadcast"] = screen.Unbroadcast();
    state.counters["tail_to_handover_p99_ms"] = screen.tailToHandOver.Quantile(0.99);
    state.counters["handover_to_broadcast_p99_ms"] = screen.handOverToBroadcast.Quantile(0.99);
    state.counters["tail_to_broadcast_p50_ms"] = screen.tailToBroadcast.Quantile(0.5);
    state.counters["tail_to_broadcast_p99_ms"] = screen.tailToBroadcast.Quantile(0.99);
    state.counters["handover_to_shown_p99_ms"] = screen.handOverToShown.Quantile(0.99);
    state.counters["tail_to_shown_p99_ms"] = screen.tailToShown.Quantile(0.99);
    g_tailToBroadcastP99[{busyThreads > 0, wake}].push_back(screen.tailToBroadcast.Quantile(0.99));
    if (busyThreads > 0 && wake) {
        machine.tailToBroadcastP99 = screen.tailToBroadcast.Quantile(0.99);
        machine.tailToHandOverP99 = screen.tailToHandOver.Quantile(0.99);
        machine.handOverToBroadcastP99 = screen.handOverToBroadcast.Quantile(0.99);
        g_busyWokenRepeats.push_back(machine);
    }
    CTask::ClearLumStatus();
}

// ---- one head: the road and the library alone in turns ----

// One head triggered ping by ping. Each round gives it first to the library alone, a bare client
// of its C interface, then to the road, for kTurnSeconds each: a machine whose load shifts during
// the run then weighs on both figures of a round alike, and the median of the rounds' ratios is
// the figure to judge. ROAD_TRACE=1 prints every round.
constexpr int kRounds = 7;
constexpr double kTurnSeconds = 1.0;

struct Turn {
    double lines = 0.0, images = 0.0, seconds = 0.0, rxCpu = 0.0, acqCpu = 0.0;
    // The longest the client went without a ping in the turn, in ms: a loop that stalls shows here
    // even when the stall costs a round only part of its images and raises no time-out.
    double longestWaitMs = 0.0;
    double PerSecond() const { return seconds > 0.0 ? lines / seconds : 0.0; }
};

Turn LibraryTurn(uint16_t id, Latencies& toTail, unsigned& timeouts)
{
    LUM_SetHandlerFunction(&BareClient::Handler);
    // Every ping configuration carries the run bit: each one is a trigger.
    LUMX_SetRunMode(id, 1, 2);
    for (int i = 0; i < 3; ++i) // the head's first answers after the road's turn are left out
        BareClient::Ping(id, nullptr);
    Turn t;
    const uint64_t lines = BareClient::lines.load(), tails = BareClient::tails.load();
    const double rx = ThreadCpuSeconds(kReceiveThread);
    const auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < kTurnSeconds) {
        const auto trigger = std::chrono::steady_clock::now();
        timeouts += BareClient::Ping(id, &toTail) ? 0 : 1;
        t.longestWaitMs = std::max(t.longestWaitMs, 1e3 * SecondsSince(trigger));
    }
    t.seconds = SecondsSince(start);
    t.rxCpu = ThreadCpuSeconds(kReceiveThread) - rx;
    t.lines = double(BareClient::lines.load() - lines);
    t.images = double(BareClient::tails.load() - tails);
    return t;
}

// timing gates the hand-over probe, which runs on the acquisition thread; ok is false when no
// image came.
Turn RoadTurn(CKel4Seq& seq, CTskLumaro& task, std::atomic<unsigned>& seen, std::atomic<bool>& timing, bool& ok)
{
    LUM_SetHandlerFunction(&CKel4Seq::PacketHandler);
    seen = 0;
    seq.SetActive(1);
    unsigned images = 0;
    // The first visit configures the head and pauses for its run mode: the turn starts after it.
    const auto first = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.load() == 0 && std::chrono::steady_clock::now() < first) {
        Drain(task, images);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Turn t;
    ok = seen.load() != 0;
    if (ok) {
        Drain(task, images);
        images = 0;
        const double rx = ThreadCpuSeconds(kReceiveThread), acq = ThreadCpuSeconds(kAcqThread);
        timing = true;
        const auto start = std::chrono::steady_clock::now();
        auto lastImage = start;
        while (SecondsSince(start) < kTurnSeconds) {
            const unsigned before = images;
            t.lines += Drain(task, images);
            if (images != before) {
                t.longestWaitMs = std::max(t.longestWaitMs, 1e3 * SecondsSince(lastImage));
                lastImage = std::chrono::steady_clock::now();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        t.longestWaitMs = std::max(t.longestWaitMs, 1e3 * SecondsSince(lastImage));
        t.seconds = SecondsSince(start);
        timing = false;
        // Read while the acquisition thread is still there.
        t.rxCpu = ThreadCpuSeconds(kReceiveThread) - rx;
        t.acqCpu = ThreadCpuSeconds(kAcqThread) - acq;
        t.images = images;
    }
    seq.SetActive(0);
    unsigned late = 0;
    Drain(task, late);
    return t;
}

void RoadInTurnWithLibrary(benchmark::State& state)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    CKel4Seq seq;
    CTskLumaro task;
    seq.m_task = &task;
    task.NPings = 1;
    // Each ping configuration carries the run bit, which the head takes as its trigger.
    task.m_ping.Trigger = PingTrigger::kRun;
    const uint16_t id = kFirstId;
    task.SelectedId(1) = id;
    task.ConfiguredId(1) = id;
    Latencies latency, cycle, toTail;
    std::atomic<bool> timing{false};
    std::atomic<unsigned> seen{0};
    int64_t lastHandOver = 0; // the acquisition thread's alone
    seq.m_handOverProbe = [&](const CTgtImg&, int64_t closedAt) {
        const int64_t now = Sys::Counter();
        if (timing.load()) {
            latency.Add(closedAt, now);
            // From one hand-over to the next ping's completion: the loop's own steps before the
            // trigger, the trigger and the ping's way through library and packet handler, to set
            // beside the library alone's trigger to tail.
            cycle.Add(lastHandOver, closedAt);
        }
        lastHandOver = now;
        seen = 1;
    };
    CLumSimClient sim(HeadArgs(id, kFirstHost, 0, kBurst), LUMSIM_FILE);
    LUMX_UseAltSonarIPAddress(id, 127, 0, 0, uint8_t(kFirstHost), 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(id, 1);
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(sim.Ready() && CLumStatusLock(id, 0)) && std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!sim.Ready() || !CLumStatusLock(id, 0)) {
        state.SkipWithError("the simulated head did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the library counts the link up

    std::vector<double> road, library, ratios;
    Turn roadSum, librarySum;
    unsigned timeouts = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            bool ok = false;
            const Turn l = LibraryTurn(id, toTail, timeouts);
            const Turn a = RoadTurn(seq, task, seen, timing, ok);
            if (!ok || l.lines <= 0.0) {
                state.SkipWithError("a turn saw no ping");
                break;
            }
            if (std::getenv("ROAD_TRACE"))
                std::fprintf(stderr,
                             "round %d: library %.0f lines/s (%.0f images, longest wait %.1f ms), road %.0f lines/s "
                             "(%.0f images, longest wait %.1f ms), lost %d, timeouts %d\n",
                             r, l.PerSecond(), l.images, l.longestWaitMs, a.PerSecond(), a.images, a.longestWaitMs,
                             seq.m_linesLostTotal, seq.m_timeouts.Get());
            library.push_back(l.PerSecond());
            road.push_back(a.PerSecond());
            ratios.push_back(a.PerSecond() / l.PerSecond());
            for (auto [sum, turn] : {std::pair{&librarySum, &l}, std::pair{&roadSum, &a}}) {
                sum->lines += turn->lines;
                sum->images += turn->images;
                sum->seconds += turn->seconds;
                sum->rxCpu += turn->rxCpu;
                sum->acqCpu += turn->acqCpu;
                sum->longestWaitMs = std::max(sum->longestWaitMs, turn->longestWaitMs);
            }
        }
    }
    // The sequencer's own handler again, for its end.
    LUM_SetHandlerFunction(&CKel4Seq::PacketHandler);
    seq.m_handOverProbe = nullptr;
    if (ratios.empty())
        return;
    g_road = Median(road);
    g_libraryOnLoopback = Median(library);
    state.counters["road_lines_per_s"] = g_road;
    state.counters["library_lines_per_s"] = g_libraryOnLoopback;
    g_roadPerLibrary = Median(ratios);
    state.counters["road_per_library"] = g_roadPerLibrary;
    state.counters["road_per_library_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["road_per_library_max"] = *std::max_element(ratios.begin(), ratios.end());
    if (g_inProcessRaw8 > 0.0)
        state.counters["road_per_in_process_raw8"] = g_road / g_inProcessRaw8;
    state.counters["road_images_per_s"] = roadSum.images / roadSum.seconds;
    state.counters["library_images_per_s"] = librarySum.images / librarySum.seconds;
    // Lines the loop booked lost; the bare client's are those of its pings that never came whole.
    state.counters["road_lines_lost"] = seq.m_linesLostTotal;
    state.counters["library_lines_lost"] = librarySum.images * kLines - librarySum.lines;
    state.counters["timeouts"] = double(timeouts + unsigned(seq.m_timeouts.Get()));
    // The longest span without a ping in any turn; a second or more on the road with no time-out
    // above is a loop that sat without a word.
    state.counters["library_longest_wait_ms"] = librarySum.longestWaitMs;
    state.counters["road_longest_wait_ms"] = roadSum.longestWaitMs;
    // Receive thread per line on either side (the packet handler's part shows as the difference)
    // and the acquisition thread per image, with its share of a core on the road.
    state.counters["library_rx_us_per_line"] = 1e6 * librarySum.rxCpu / librarySum.lines;
    state.counters["road_rx_us_per_line"] = 1e6 * roadSum.rxCpu / roadSum.lines;
    state.counters["acq_us_per_image"] = 1e6 * roadSum.acqCpu / roadSum.images;
    state.counters["acq_thread_core_pct"] = 100.0 * roadSum.acqCpu / roadSum.seconds;
    state.counters["latency_p50_ms"] = latency.Quantile(0.5);
    state.counters["latency_p99_ms"] = latency.Quantile(0.99);
    state.counters["handover_to_next_complete_p50_ms"] = cycle.Quantile(0.5);
    state.counters["trigger_to_tail_p50_ms"] = toTail.Quantile(0.5);
    CTask::ClearLumStatus();
}

// The worst repeat of the woken loop beside busy threads, and whose it was: a probe thread that only
// sleeps and wakes, whose p99 lateness is half its longer leg's p99 or more, says the machine held every
// thread off; one that woke on time leaves the wait to our own wake-ups.
void PrintWorstBusyRepeat()
{
    if (g_busyWokenRepeats.empty())
        return;
    const BusyRepeat worst = *std::max_element(
        g_busyWokenRepeats.begin(), g_busyWokenRepeats.end(),
        [](const BusyRepeat& a, const BusyRepeat& b) { return a.tailToBroadcastP99 < b.tailToBroadcastP99; });
    const double leg = std::max(worst.tailToHandOverP99, worst.handOverToBroadcastP99);
    const bool host = worst.probeLateP99 >= 0.5 * leg;
    std::printf(
        "the worst of %zu repeats beside 16 busy threads, woken: tail to broadcast p99 %.1f ms (goal 16.7 ms)%s; "
        "tail to hand-over p99 %.1f ms, hand-over to broadcast p99 %.1f ms; meanwhile a thread at the main "
        "loop's scheduling (%s) that only sleeps 1 ms woke up late by %.1f ms p99, %.1f ms at worst, and the "
        "host took %.0f ms of the processors: %s\n",
        g_busyWokenRepeats.size(), worst.tailToBroadcastP99, worst.tailToBroadcastP99 > 16.7 ? " OVER THE GOAL" : "",
        worst.tailToHandOverP99, worst.handOverToBroadcastP99, worst.probeRealTime ? "real-time" : "normal",
        worst.probeLateP99, worst.probeLateWorst, worst.stealMs,
        host ? "the host's (it held a thread that only wakes off as long)"
             : "our wake-up's (a thread that only wakes woke on time)");
}

} // namespace

BENCHMARK_CAPTURE(InProcessAssembly, raw8, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InProcessAssembly, rle8, true)->Unit(benchmark::kMillisecond);
// The kernel's cost of the heads the road takes at 10 Hz.
BENCHMARK(BareReceiveLoop)
    ->Args({4, 10, 0})
    ->ArgNames({"heads", "rate", "keep"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// One head triggered ping by ping: the road against the library alone on the same head.
BENCHMARK(RoadInTurnWithLibrary)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(HeadToTask)
    ->Args({4, 0, 0})
    ->Args({4, 0, kBurst})
    ->ArgNames({"heads", "rate", "burst"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(SlowBesideFast)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// Quiet and beside 16 busy threads, the main loop woken by each hand-over and, as before, taking
// images only at its trigger.
BENCHMARK(HandOverToScreen)
    ->ArgNames({"busy", "wake"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({16, 1})
    ->Args({16, 0})
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

namespace {

// The road's goal against the keeping loop, in pairs: a run of the loop and then one of the road on the
// same heads, kCostRuns times, each road run weighed against the loop's run just before it, so that a load
// that shifts over the minutes of the benchmark weighs on both of a pair alike. Registered after the
// benchmarks above, as each pair's loop stops the library their sequencers started.
void RegisterRoadBesideKeepingLoop()
{
    for (int pair = 1; pair <= kCostRuns; ++pair) {
        benchmark::RegisterBenchmark("BareReceiveLoop", BareReceiveLoop)
            ->Args({4, 10, 1, pair})
            ->ArgNames({"heads", "rate", "keep", "pair"})
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
        // Four seconds of images a run, set rather than found by trial runs, so that each run it counts is
        // one of those reported.
        benchmark::RegisterBenchmark("HeadToTask", HeadToTask)
            ->Args({4, 10, 0, pair})
            ->ArgNames({"heads", "rate", "burst", "pair"})
            ->Iterations(160)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

} // namespace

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
    RegisterRoadBesideKeepingLoop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_road > 0.0) {
        std::printf(
            "one head triggered ping by ping, 512 beams, 1500 lines, 8 bits, medians of %d rounds: road %.0f lines/s; "
            "library alone on loopback %.0f lines/s (road %.2f of it); in-process assembly raw %.0f, rle %.0f lines/s "
            "(road %.4f of raw)\n",
            kRounds, g_road, g_libraryOnLoopback, g_roadPerLibrary, g_inProcessRaw8, g_inProcessRle8,
            g_inProcessRaw8 > 0.0 ? g_road / g_inProcessRaw8 : 0.0);
    }
    if (g_fastPerSent > 0.0) {
        // The goal was 16.7 ms until the road held 0.5 to 1.4 ms on two processors.
        std::printf(
            "a %.1f Hz head beside a %.0f Hz head, images per ping sent against the heads' own 1.00: fast %.2f, "
            "slow %.2f; last ping record to hand-over p99 %.1f ms (goal 5 ms)\n",
            kSlowHz, kFastHz, g_fastPerSent, g_slowPerSent, g_mixedRoadP99);
    }
    const ReceiveCost road = MedianCost(g_roadRuns), bare = MedianCost(g_bareRuns), keeper = MedianCost(g_keeperRuns);
    if (road.corePerHead > 0.0 && bare.corePerHead > 0.0) {
        // Both loops read the same heads the same way and so take their datagrams in bursts of like
        // sizes; the bursts are shown, for a loop held off its CPU would take longer, cheaper ones.
        std::printf(
            "receive thread per 10 Hz head, four heads, medians of the runs: road %.1f %% of a core, a bare recvmmsg "
            "loop on the same heads read the same way %.1f %% (road %.2f of it); a datagram: road %.2f us in bursts "
            "of %.2f, bare %.2f us in bursts of %.2f (road %.2f of it)\n",
            road.corePerHead, bare.corePerHead, road.corePerHead / bare.corePerHead, road.usPerDatagram, road.perWakeUp,
            bare.usPerDatagram, bare.perWakeUp,
            bare.usPerDatagram > 0.0 ? road.usPerDatagram / bare.usPerDatagram : 0.0);
    }
    if (road.corePerHead > 0.0 && keeper.usPerDatagram > 0.0) {
        // The kernel's part of a datagram, which both loops pay, swells and shrinks with the machine's
        // load; a road run is weighed against the loop's run just before it. The median of the pairs is
        // held to 1.45 and any one pair to 1.5.
        std::string eachPair;
        std::vector<double> pairs;
        bool pairOver = false;
        for (size_t k = 0; k < std::min(g_roadRuns.size(), g_keeperRuns.size()); ++k) {
            if (g_keeperRuns[k].usPerDatagram <= 0.0)
                continue;
            pairs.push_back(g_roadRuns[k].usPerDatagram / g_keeperRuns[k].usPerDatagram);
            pairOver = pairOver || pairs.back() > 1.5;
            char ratio[48];
            std::snprintf(ratio, sizeof ratio, " %.2f (%.2f/%.2f us)", pairs.back(), g_roadRuns[k].usPerDatagram,
                          g_keeperRuns[k].usPerDatagram);
            eachPair += ratio;
        }
        const double median = Median(pairs);
        std::printf("the same heads read by a loop that asks each datagram's sender and stamp and keeps it in a "
                    "store, and does nothing else, median of %zu runs: %.1f %% of a core a head, %.2f us a datagram "
                    "in bursts of %.2f; the road over the loop's run before it, median of %zu pairs %.2f (goal "
                    "1.45)%s, each pair%s (goal 1.5)%s\n",
                    g_keeperRuns.size(), keeper.corePerHead, keeper.usPerDatagram, keeper.perWakeUp, pairs.size(),
                    median, median > 1.45 ? " OVER THE GOAL" : "", eachPair.c_str(), pairOver ? " OVER THE GOAL" : "");
    }
    if (!g_tailToBroadcastP99.empty()) {
        const auto median = [](bool busy, bool wake) { return Median(g_tailToBroadcastP99[{busy, wake}]); };
        // The woken loop's goal beside busy threads was 66.7 ms until it held 2.6 to 4.0 ms on two
        // processors. A loop that takes images only at its 50 ms trigger has no goal: it is the figure
        // the wake is set beside.
        std::printf(
            "four 10 Hz heads, tail to broadcast p99, medians of the runs: quiet %.1f ms with the main loop woken by "
            "the hand-over, %.1f ms taking images only at its trigger; beside 16 busy threads %.1f ms woken (goal "
            "16.7 ms) and %.1f ms at the trigger\n",
            median(false, true), median(false, false), median(true, true), median(true, false));
    }
    PrintWorstBusyRepeat();
    return 0;
}
