// Benchmark on loopback: the highest line rate the library takes with no line lost, beside a plain blocking recvfrom loop fed the same way; and the road's CPU time per datagram for four simulated heads, beside a bare recvmmsg loop.
#include "bench/ThreadCpu.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include "platform/sys/Thread.h"
#include "platform/sys/UdpSocket.h"
#include "tools/lumsim/LumSimClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Both receivers are fed by one sender that outruns them: sendmmsg in batches from a socket of
// its own, paced to a given line rate. Each receiver's zero-loss rate is the highest rate at
// which everything sent arrives, found by halving the interval between a rate that lost nothing
// and one that lost something. The library's figure counts lines handed to the client; the
// plain loop's counts datagrams, so the ratio compares the library with the kernel alone.
// LOOPBACK_TRACE=1 prints every step of both searches.

namespace {

namespace PB = LumPingBuild;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kId = 5;
constexpr int kBeams = 256;
constexpr int kLines = 1500;
constexpr uint16_t kPort = CLumaroNetwork::kSonarRxPort;
constexpr double kSeconds = 1.0;
constexpr int kBatch = 32;
constexpr uint32_t kLoopback = Sys::MakeIPv4(127, 0, 0, 1);

// One ping as a head sends it: head, lines of 8-bit samples, final tail.
std::vector<PB::Bytes> Ping(uint16_t id, uint8_t pingId)
{
    std::vector<PB::Bytes> out;
    PB::HeadShape h;
    h.id = id;
    h.pingId = pingId;
    h.beams = kBeams;
    h.end = kLines;
    out.push_back(PB::Head(h));
    std::vector<uint16_t> s(kBeams);
    for (int n = 0; n < kLines; ++n) {
        for (int b = 0; b < kBeams; ++b)
            s[size_t(b)] = uint16_t(2 + (b + n) % 250);
        out.push_back(PB::Line(id, pingId, uint16_t(n), s.data(), kBeams, true, false));
    }
    out.push_back(PB::Tail(id, pingId, true));
    return out;
}

// Several heads, each a socket on an address of its own and a thread that sends its pings in
// order: on loopback the sender's system call carries the datagram into the receiver's queue, so
// one sending thread is no faster than one receiving thread, and a head never reorders its own
// lines.
class Sender {
public:
    // Three simulated heads, each sending from a thread of its own, unless LOOPBACK_SENDERS asks
    // for another number (1 to kMaxHeads): enough of them outrun both receivers.
    static constexpr int kMaxHeads = 8;
    static int Heads()
    {
        static const int n = [] {
            const char* e = std::getenv("LOOPBACK_SENDERS");
            const int v = e ? std::atoi(e) : 3;
            return v >= 1 && v <= kMaxHeads ? v : 3;
        }();
        return n;
    }

    Sender()
    {
        for (int k = 0; k < Heads(); ++k) {
            m_ok[k] = m_socks[k].Open() && m_socks[k].Bind(Address(k), 0);
            for (int p = 0; p < 4; ++p)
                m_pings[k].push_back(Ping(Id(k), uint8_t(p)));
        }
    }
    bool Ok() const
    {
        return std::all_of(m_ok, m_ok + Heads(), [](bool ok) { return ok; });
    }
    static uint16_t Id(int k) { return uint16_t(kId + k); }
    static uint32_t Address(int k) { return Sys::MakeIPv4(127, 0, 0, uint8_t(2 + k)); }

    // A status from each head's address, so that the library takes its data from there.
    void Status()
    {
        for (int k = 0; k < Heads(); ++k) {
            const PB::Bytes st = PB::Status(Id(k), CLumStatusPacket::kLinkUp, 0);
            const PB::Bytes* one[] = {&st};
            Send(m_socks[k], one, 1, 0.0, Clock::now(), 0);
        }
    }

    // Every head sends whole pings for the given time, together at lines per second (0: as fast
    // as they can); answers the lines sent.
    uint64_t Pings(double linesPerSecond, double seconds)
    {
        std::atomic<uint64_t> lines{0};
        const auto t0 = Clock::now();
        auto work = [&](int k) {
            std::vector<const PB::Bytes*> all;
            for (uint64_t p = 0; std::chrono::duration<double>(Clock::now() - t0).count() < seconds; ++p) {
                all.clear();
                for (const PB::Bytes& d : m_pings[k][p % m_pings[k].size()])
                    all.push_back(&d);
                Send(m_socks[k], all.data(), all.size(), linesPerSecond / Heads(), t0, p * (kLines + 2));
                lines += kLines;
            }
        };
        std::vector<std::thread> threads;
        for (int k = 0; k < Heads(); ++k)
            threads.emplace_back(work, k);
        for (std::thread& t : threads)
            t.join();
        return lines;
    }

private:
    // Datagrams in batches, each batch held back until its time at the rate.
    void Send(CUdpSocket& sock, const PB::Bytes* const* ds, size_t count, double rate, Clock::time_point t0,
              uint64_t sentBefore)
    {
        for (size_t i = 0; i < count; i += kBatch) {
            const int n = int(std::min<size_t>(kBatch, count - i));
            if (rate > 0.0) {
                const auto due = t0 + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(double(sentBefore + i) / rate));
                while (Clock::now() < due) {}
            }
            sock.SendMany(ds + i, n, kLoopback, kPort);
        }
    }

    CUdpSocket m_socks[kMaxHeads];
    bool m_ok[kMaxHeads] = {};
    std::vector<std::vector<PB::Bytes>> m_pings[kMaxHeads];
};

// ---- the plain loop: blocking recvfrom on a socket with the library's options ----

// The receive thread's CPU time per datagram of the last run of each receiver, in microseconds.
double g_plainCpuUs = 0.0, g_libraryCpuUs = 0.0;

uint64_t PlainReceive(Sender& sender, double rate)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    // The library's receive buffer request; the time-out only ends the loop once sending stops.
    int size = CLumaroNetwork::kRxBufferRequest;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    timeval tv{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::atomic<uint64_t> got{0};
    std::atomic<bool> done{false};
    // At the library receive thread's priority, so both are woken alike.
    CThread rx;
    rx.Start("PlainRx", ThreadPriority::TimeCritical, [&] {
        uint8_t buf[2049];
        sockaddr_in from{};
        while (!done) {
            socklen_t n = sizeof from;
            if (::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n) > 0)
                got.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const uint64_t sent = sender.Pings(rate, kSeconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_plainCpuUs = ThreadCpuSeconds("PlainRx") * 1e6 / double(std::max<uint64_t>(got.load(), 1));
    done = true;
    rx.Join();
    ::close(fd);
    // Every ping also carries its head and tail.
    const uint64_t datagrams = sent / kLines * (kLines + 2);
    if (std::getenv("LOOPBACK_TRACE"))
        std::fprintf(stderr, "plain %.0f/s: %llu of %llu\n", rate, (unsigned long long)got.load(),
                     (unsigned long long)datagrams);
    return got.load() >= datagrams ? sent : 0;
}

// ---- the library ----

std::atomic<uint64_t> g_lines{0};
void Handler(int code, int, void*)
{
    if (code == PING_LINE)
        g_lines.fetch_add(1, std::memory_order_relaxed);
}

uint64_t LibraryReceive(Sender& sender, double rate)
{
    CLumaroNetwork net;
    net.handler = &Handler;
    if (!net.Start())
        return 0;
    for (int k = 0; k < Sender::Heads(); ++k)
        net.FindOrCreateSonar(Sender::Id(k))->image.tailWait = false;
    sender.Status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_lines = 0;
    const uint64_t sent = sender.Pings(rate, kSeconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_libraryCpuUs =
        ThreadCpuSeconds("LumSonarRx") * 1e6 / (double(std::max<uint64_t>(g_lines.load(), 1)) * (kLines + 2) / kLines);
    net.Stop();
    if (std::getenv("LOOPBACK_TRACE"))
        std::fprintf(stderr, "library %.0f/s: %llu of %llu\n", rate, (unsigned long long)g_lines.load(),
                     (unsigned long long)sent);
    return g_lines.load() >= sent ? sent : 0;
}

// The highest rate that loses nothing, between 0 and top lines per second.
template <class F> double ZeroLossRate(F&& run, double top)
{
    double good = 0.0, bad = top;
    for (int step = 0; step < 8; ++step) {
        const double r = (good + bad) / 2.0;
        if (run(r) > 0)
            good = r;
        else
            bad = r;
    }
    return good;
}

void LoopbackZeroLoss(benchmark::State& state)
{
    Sender sender;
    if (!sender.Ok()) {
        state.SkipWithError("no sender socket");
        return;
    }
    for (auto _ : state) {
        // What the sender manages flat out bounds the search for both.
        const auto t0 = Clock::now();
        const uint64_t flat = sender.Pings(0.0, 0.5);
        const double top = double(flat) / std::chrono::duration<double>(Clock::now() - t0).count();
        const double plain = ZeroLossRate([&](double r) { return PlainReceive(sender, r); }, top);
        const double lib = ZeroLossRate([&](double r) { return LibraryReceive(sender, r); }, top);
        state.counters["sender_lines_per_s"] = top;
        state.counters["plain_zero_loss_per_s"] = plain;
        state.counters["library_zero_loss_lines_per_s"] = lib;
        state.counters["ratio"] = plain > 0 ? lib / plain : 0.0;
        std::printf("sender flat out: %.0f lines/s; plain recvfrom loop without loss: %.0f/s; library without loss: "
                    "%.0f lines/s (%.2f of the plain loop)\n",
                    top, plain, lib, plain > 0 ? lib / plain : 0.0);
        // When the sender cannot outrun either receiver both rates stop at its own: the receive
        // threads' CPU time per datagram at a rate both take whole still tells them apart.
        const double common = std::min(plain, lib);
        if (common > 0.0) {
            PlainReceive(sender, common);
            LibraryReceive(sender, common);
            state.counters["plain_rx_cpu_us_per_datagram"] = g_plainCpuUs;
            state.counters["library_rx_cpu_us_per_datagram"] = g_libraryCpuUs;
            std::printf("receive thread CPU per datagram at %.0f lines/s: plain loop %.2f us, library %.2f us "
                        "(the plain loop's cost is %.2f of the library's)\n",
                        common, g_plainCpuUs, g_libraryCpuUs, g_libraryCpuUs > 0 ? g_plainCpuUs / g_libraryCpuUs : 0.0);
        }
    }
}

// ---- four simulated heads at their own pace: the road's CPU time per datagram ----
//
// Four lumsim heads (processes of their own, so none of their work is counted here) each send
// 512 beams x 1500 8-bit lines ten times a second to the sonar port. Once the library takes them
// (with its tail waits and resend requests, as in use), once a bare loop does: one thread that
// waits in recvmmsg for every datagram queued and only counts them. Each is weighed by the CPU
// time of every thread of this process over the same window, per datagram it took.

constexpr int kSimHeads = 4;
constexpr int kSimBeams = 512;
constexpr int kSimLines = 1500;
constexpr double kSimWarmUp = 1.0;
constexpr double kSimWindow = 4.0;

double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

uint16_t SimId(int k)
{
    return uint16_t(kId + k);
}
int SimHost(int k)
{
    return 2 + k;
}

std::vector<std::unique_ptr<CLumSimClient>> StartHeads()
{
    std::vector<std::unique_ptr<CLumSimClient>> heads;
    for (int k = 0; k < kSimHeads; ++k) {
        heads.push_back(std::make_unique<CLumSimClient>(
            std::vector<std::string>{"--id", std::to_string(SimId(k)), "--addr",
                                     "127.0.0." + std::to_string(SimHost(k)), "--type", "2", "--beams",
                                     std::to_string(kSimBeams), "--lines", std::to_string(kSimLines), "--bits", "8",
                                     "--rate", "10"},
            LUMSIM_FILE));
        if (!heads.back()->Ready())
            return {};
    }
    return heads;
}

struct CpuPerDatagram {
    double us = 0.0;          // CPU time of the process per datagram taken
    double corePercent = 0.0; // share of one core, all threads
    uint64_t datagrams = 0;
};

// Starts the heads' pings, lets them settle, then weighs the window: taken() counts datagrams.
template <class Taken> CpuPerDatagram Weigh(std::vector<std::unique_ptr<CLumSimClient>>& heads, Taken&& taken)
{
    for (auto& h : heads)
        h->Cmd("start");
    std::this_thread::sleep_for(std::chrono::duration<double>(kSimWarmUp));
    const uint64_t d0 = taken();
    const double c0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSimWindow));
    const uint64_t d1 = taken();
    const double c1 = ProcessCpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& h : heads)
        h->Cmd("stop");
    CpuPerDatagram r;
    r.datagrams = d1 - d0;
    r.us = r.datagrams ? (c1 - c0) * 1e6 / double(r.datagrams) : 0.0;
    r.corePercent = 100.0 * (c1 - c0) / wall;
    return r;
}

CpuPerDatagram BareRecvmmsg()
{
    CUdpSocket sock;
    if (!sock.Open() || !sock.Bind(0, kPort))
        return {};
    sock.SetReceiveBuffer(CLumaroNetwork::kRxBufferRequest);
    auto heads = StartHeads();
    if (heads.empty())
        return {};
    std::atomic<uint64_t> got{0};
    std::atomic<bool> done{false};
    CThread rx;
    rx.Start("BareRx", ThreadPriority::TimeCritical, [&] {
        constexpr int kSlot = LumRec::kMaxDatagram + 1;
        std::vector<uint8_t> buf(size_t(kSlot) * CLumaroNetwork::kReceiveBurst);
        int lengths[CLumaroNetwork::kReceiveBurst];
        uint32_t from[CLumaroNetwork::kReceiveBurst];
        while (!done) {
            const int n = sock.ReceiveMany(buf.data(), kSlot, CLumaroNetwork::kReceiveBurst, lengths, from,
                                           CLumaroNetwork::kReceivePollMs);
            if (n > 0)
                got.fetch_add(uint64_t(n), std::memory_order_relaxed);
        }
    });
    const CpuPerDatagram r = Weigh(heads, [&] { return got.load(); });
    done = true;
    sock.ShutdownRead();
    rx.Join();
    return r;
}

CpuPerDatagram LibraryRoad()
{
    CLumaroNetwork net;
    net.handler = &Handler;
    if (!net.Start())
        return {};
    auto heads = StartHeads();
    if (heads.empty()) {
        net.Stop();
        return {};
    }
    for (int k = 0; k < kSimHeads; ++k) {
        CLumSonar* s = net.FindOrCreateSonar(SimId(k));
        s->altAddress = Sys::MakeIPv4(127, 0, 0, uint8_t(SimHost(k)));
        s->txToAlt = true;
    }
    // The heads' statuses name where their data are taken from.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const CpuPerDatagram r = Weigh(heads, [&] { return uint64_t(net.rxCount.load()); });
    net.Stop();
    return r;
}

void LoopbackFourHeadsCpu(benchmark::State& state)
{
    for (auto _ : state) {
        const CpuPerDatagram bare = BareRecvmmsg();
        const CpuPerDatagram road = LibraryRoad();
        if (!bare.datagrams || !road.datagrams) {
            state.SkipWithError("the simulated heads or the sonar port did not come up");
            return;
        }
        state.counters["bare_cpu_us_per_datagram"] = bare.us;
        state.counters["road_cpu_us_per_datagram"] = road.us;
        state.counters["ratio"] = bare.us > 0 ? road.us / bare.us : 0.0;
        state.counters["road_core_percent_per_head"] = road.corePercent / kSimHeads;
        state.counters["bare_core_percent_per_head"] = bare.corePercent / kSimHeads;
        std::printf(
            "four heads of %d x %d 8-bit lines at 10 Hz: bare recvmmsg loop %.2f us of CPU per datagram (%llu "
            "taken, %.1f %% of a core per head); library road %.2f us (%llu taken, %.1f %% of a core per head); "
            "%.2f of the bare loop\n",
            kSimBeams, kSimLines, bare.us, (unsigned long long)bare.datagrams, bare.corePercent / kSimHeads, road.us,
            (unsigned long long)road.datagrams, road.corePercent / kSimHeads, bare.us > 0 ? road.us / bare.us : 0.0);
    }
}

} // namespace

BENCHMARK(LoopbackFourHeadsCpu)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(LoopbackZeroLoss)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
