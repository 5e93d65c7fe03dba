// Sentence framing and decoding throughput on a mixed instrument log, with heap allocations counted, beside a bare split-and-checksum pass and gpsd's gpsdecode on the same bytes; sentences between floods of overlong junk; a PC serial port's intake on a pseudo-terminal at the line's rate.
#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/Decode.h"
#include "comms/ports/Port.h"
#include "comms/ports/SPort.h"
#include "core/base/OruReport.h"
#include "core/controls/OruWnd.h"
#include "core/time/TmSync.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "platform/sys/Thread.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

// Every heap allocation of the process is counted, so the figures show what a byte and a sentence cost.
static std::atomic<uint64_t> g_allocs{0};

__attribute__((noinline)) void* operator new(size_t n)
{
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

std::string Nmea(const std::string& body)
{
    return CommsText::WithChecksum("$" + body, CommsText::EHexCase::kUpper);
}

// One port of the installation: its decoder, its framing and one second of its bytes.
struct Wire {
    const char* decoder;
    int sync;
    std::string bytes;
    int sentences;
};

// One second of a survey vessel's instruments: GPS (GGA, ZDA and a VTG the GGA port ignores), a gyro
// (HEHDT), an Octans (PHTRO, PHTRH at 10 Hz), a TSS1 motion sensor at 20 Hz, an echo sounder (DBT and
// MTW) and an EM3000 attitude stream at 50 Hz.
std::vector<Wire> Installation()
{
    std::vector<Wire> w;
    w.push_back({"GPGGA + ZDA", 1,
                 Nmea("GPGGA,120001.00,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,") +
                     Nmea("GPZDA,120001.00,15,03,2024,00,00") + Nmea("GPVTG,54.7,T,34.4,M,5.5,N,10.2,K"),
                 3});
    w.push_back({"HEHDT", 1, "", 0});
    for (int i = 0; i < 10; ++i) {
        w.back().bytes += Nmea(Sys::FormatC("HEHDT,%.1f,T", 120.0 + i * 0.1));
        ++w.back().sentences;
    }
    w.push_back({"OctansAll", 1, "", 0});
    for (int i = 0; i < 10; ++i) {
        w.back().bytes += Nmea(Sys::FormatC("PHTRO,%.2f,P,%.2f,B", 1.5 + i * 0.01, 2.0)) +
                          Nmea(Sys::FormatC("PHTRH,%.2f,P,%.2f,B,%.2f,O", 1.5 + i * 0.01, 2.0, 0.1));
        w.back().sentences += 2;
    }
    w.push_back({"TSS Std 1", 1, "", 0});
    for (int i = 0; i < 20; ++i) {
        w.back().bytes += ":00FFCE -0012 +0150F-0250\r\n";
        ++w.back().sentences;
    }
    w.push_back({"Vosk Sensors", 1, Nmea("SDDBT,40.3,f,12.3,M,6.7,F") + Nmea("YXMTW,17.9,C"), 2});
    w.push_back({"Simrad EM3000", 0, "", 0});
    for (int i = 0; i < 50; ++i) {
        const uint8_t d[10] = {0x90, 0x90, 0x2C, 0x01, 0xF4, 0xFF, uint8_t(i), 0x00, 0x28, 0x23};
        w.back().bytes.append(reinterpret_cast<const char*>(d), sizeof d);
        ++w.back().sentences;
    }
    return w;
}

// A window that hears every sensor record and keeps none: the program always has some, and a port
// with no one to hear it leaves out its broadcasts and raw records, which it pays for in the program.
struct Listener : COruWnd {
    Listener() { s_snsrRx.AddTail(this); }
    ~Listener() override { Unlink(); }
};

struct Ports {
    Listener listener;
    std::vector<Wire> wires = Installation();
    std::vector<std::unique_ptr<CPort>> ports;
    int sentences = 0;
    size_t bytes = 0;
    Ports()
    {
        for (size_t i = 0; i < wires.size(); ++i) {
            auto p = std::make_unique<CPort>();
            p->m_portNum = int(i);
            p->m_sync = wires[i].sync;
            p->m_decode = CCommsRegistry::DecodeIndexOf(wires[i].decoder);
            p->SetDecode();
            ports.push_back(std::move(p));
            sentences += wires[i].sentences;
            bytes += wires[i].bytes.size();
        }
    }
    // Byte by byte, as the head and hub ports' intakes feed their ports.
    void OneSecond(double t)
    {
        for (size_t i = 0; i < wires.size(); ++i) {
            CPort& port = *ports[i];
            for (char c : wires[i].bytes)
                port.TakeByte(t, uint8_t(c));
        }
    }
};

} // namespace

namespace {

// CPU seconds of the calling thread: what the work cost, whatever else the machine does meanwhile.
double ThisThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU nanoseconds per byte of each framing benchmark's fastest run (repetition) in this process, for the
// goals after the table.
std::map<std::string, double> g_cpuPerByte;

void NoteCpuPerByte(benchmark::State& state, const char* name, double cpu, double bytes)
{
    const double ns = bytes > 0 ? cpu * 1e9 / bytes : 0.0;
    state.counters["cpu ns/byte"] = ns;
    const auto kept = g_cpuPerByte.find(name);
    if (kept == g_cpuPerByte.end() || ns < kept->second)
        g_cpuPerByte[name] = ns;
}

} // namespace

static void BM_MixedLog(benchmark::State& state)
{
    Ports ports;
    ports.OneSecond(0.0); // storage reaches its working size
    double t = 1.0;
    const uint64_t before = g_allocs.load();
    const double cpu0 = ThisThreadCpu();
    for (auto _ : state) {
        ports.OneSecond(t);
        t += 1.0;
    }
    const double seconds = double(state.iterations());
    NoteCpuPerByte(state, "clean, byte by byte", ThisThreadCpu() - cpu0, seconds * double(ports.bytes));
    state.SetItemsProcessed(int64_t(seconds * ports.sentences));
    state.SetBytesProcessed(int64_t(seconds * double(ports.bytes)));
    state.counters["allocs/sentence"] = double(g_allocs.load() - before) / (seconds * ports.sentences);
    state.counters["allocs/byte"] = double(g_allocs.load() - before) / (seconds * double(ports.bytes));
}
BENCHMARK(BM_MixedLog)->Unit(benchmark::kMicrosecond);

namespace {

// Hands bytes to a port in reads of at most kReadChunk, as the PC port's intake does; read 0 feeds
// them byte by byte, as the intake did before.
int FeedReads(CPort& port, const std::string& bytes, double t, size_t read)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    int messages = 0;
    if (read == 0) {
        for (size_t i = 0; i < bytes.size(); ++i)
            messages += port.TakeByte(t, p[i]);
        return messages;
    }
    for (size_t at = 0; at < bytes.size(); at += read)
        messages += port.NewBytes(t, p + at, std::min(read, bytes.size() - at));
    return messages;
}

// The same mixed log in reads of 500 bytes: the intake's path for a clean stream.
void MixedLogInReads(benchmark::State& state)
{
    Ports ports;
    for (size_t i = 0; i < ports.wires.size(); ++i)
        FeedReads(*ports.ports[i], ports.wires[i].bytes, 0.0, 500);
    double t = 1.0;
    const double cpu0 = ThisThreadCpu();
    for (auto _ : state) {
        for (size_t i = 0; i < ports.wires.size(); ++i)
            FeedReads(*ports.ports[i], ports.wires[i].bytes, t, 500);
        t += 1.0;
    }
    const double seconds = double(state.iterations());
    state.SetItemsProcessed(int64_t(seconds * ports.sentences));
    state.SetBytesProcessed(int64_t(seconds * double(ports.bytes)));
    NoteCpuPerByte(state, "clean, in reads", ThisThreadCpu() - cpu0, seconds * double(ports.bytes));
}

// A GGA port flooded with junk lines of 1500 to 3500 bytes (longer than its buffer) of the characters
// a sentence is made of, one valid sentence after each: the sentences per second that still come
// through, and the CPU a byte costs, byte by byte (read 0) and in reads of 500 bytes.
struct JunkFlood {
    std::string bytes;
    int sentences = 0;
    JunkFlood()
    {
        const std::string alphabet = "$GPGA,.0123456789NSEWM*";
        uint32_t seed = 12345;
        for (int i = 0; i < 20; ++i) {
            const size_t length = 1500 + (seed % 2000);
            for (size_t k = 0; k < length; ++k) {
                seed = seed * 1103515245u + 12345u;
                bytes += alphabet[(seed >> 16) % alphabet.size()];
            }
            bytes += "\r\n" + Nmea("GPGGA,120001.00,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,");
            ++sentences;
        }
    }
};

void JunkFloodIn(benchmark::State& state, size_t read, const char* name)
{
    const JunkFlood flood;
    CPort port;
    port.m_decode = CCommsRegistry::DecodeIndexOf("GPGGA");
    port.SetDecode();
    FeedReads(port, flood.bytes, 0.0, read);
    double t = 1.0;
    int decoded = 0;
    const double cpu0 = ThisThreadCpu();
    for (auto _ : state) {
        decoded += FeedReads(port, flood.bytes, t, read);
        t += 1.0;
    }
    const double rounds = double(state.iterations());
    if (decoded != int(rounds) * flood.sentences)
        state.SkipWithError("a sentence between the junk was lost");
    state.SetItemsProcessed(int64_t(rounds * flood.sentences));
    state.SetBytesProcessed(int64_t(rounds * double(flood.bytes.size())));
    NoteCpuPerByte(state, name, ThisThreadCpu() - cpu0, rounds * double(flood.bytes.size()));
}

} // namespace

static void BM_MixedLogInReads(benchmark::State& state)
{
    MixedLogInReads(state);
}
BENCHMARK(BM_MixedLogInReads)->Unit(benchmark::kMicrosecond);

static void BM_JunkFloodByteByByte(benchmark::State& state)
{
    JunkFloodIn(state, 0, "junk flood, byte by byte");
}
BENCHMARK(BM_JunkFloodByteByByte)->Unit(benchmark::kMicrosecond);

static void BM_JunkFloodInReads(benchmark::State& state)
{
    JunkFloodIn(state, 500, "junk flood, in reads");
}
BENCHMARK(BM_JunkFloodInReads)->Unit(benchmark::kMicrosecond);

namespace {

// A PC serial port on a pseudo-terminal, fed at the full rate of its line for two seconds by a writer
// thread, triggered every 50 ms as the main loop does: the bytes per second delivered, the bytes lost,
// and the CPU the reader thread and the trigger's drain took per second of line.
void IntakeAt(benchmark::State& state, uint32_t baud)
{
    int master = -1, slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    ::close(slave);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    constexpr int kCom = 97;
    CSerial::SetPortPath(kCom, name);
    const double rate = 1.0 / CSPort::CharTime(baud, 8, CSerial::kNoParity, CSerial::kOneStopBit);
    // The first trigger finds no sentence yet and raises the data-age alarm: not this benchmark's news.
    const auto previousHook = Oru::SetReportHook([](const Oru::Report&) {});
    std::string stream;
    for (int i = 0; stream.size() < size_t(2.0 * rate); ++i)
        stream += Nmea("GPGGA," + std::to_string(100000 + i) + ",5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,");
    for (auto _ : state) {
        CSPort port;
        port.m_baudRate = baud;
        port.m_port.m_decode = CCommsRegistry::DecodeIndexOf("GPGGA");
        port.m_port.SetDecode();
        port.SetComm(kCom);
        std::atomic<bool> done{false};
        const double start = Sys::MonotonicSeconds();
        std::thread writer([&] {
            size_t at = 0;
            while (at < stream.size()) {
                const size_t due = std::min(stream.size(), size_t((Sys::MonotonicSeconds() - start) * rate) + 1);
                if (due <= at) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                const ssize_t n = ::write(master, stream.data() + at, due - at);
                if (n > 0) {
                    at += size_t(n);
                } else {
                    pollfd p{master, POLLOUT, 0};
                    ::poll(&p, 1, 50);
                }
            }
            done.store(true);
        });
        // -1 while the new reader has not named itself yet: it has used nothing then.
        const double readerCpu0 = std::max(0.0, Sys::ThreadCpuSeconds("SetCommDecode"));
        const std::string last = [&] {
            const size_t from = stream.rfind('$');
            return stream.substr(from, stream.size() - from - 1); // without its line feed
        }();
        double drainCpu = 0.0;
        // Until the writer is done and the last sentence came, or three times the line's time.
        while ((!done.load() || port.m_port.m_lastMsg != last) && Sys::MonotonicSeconds() - start < 6.0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const double c0 = ThisThreadCpu();
            port.OnTrigger(TmSync::GetTm(), 0.05);
            drainCpu += ThisThreadCpu() - c0;
        }
        const double elapsed = Sys::MonotonicSeconds() - start;
        const double readerCpu = std::max(0.0, Sys::ThreadCpuSeconds("SetCommDecode")) - readerCpu0;
        const double lost = double(port.Dropped()) + (port.m_port.m_lastMsg == last ? 0.0 : 1.0);
        state.counters["bytes/s"] = double(stream.size()) / elapsed;
        state.counters["reader cpu %"] = 100.0 * readerCpu / elapsed;
        state.counters["drain cpu %"] = 100.0 * drainCpu / elapsed;
        state.counters["cpu ns/byte"] = (readerCpu + drainCpu) * 1e9 / double(stream.size());
        state.counters["lost"] = lost;
        writer.join();
        port.SetComm(0);
    }
    ::close(master);
    CSerial::SetPortPath(kCom, "");
    Oru::SetReportHook(previousHook);
}

} // namespace

static void BM_Intake115200(benchmark::State& state)
{
    IntakeAt(state, 115200);
}
BENCHMARK(BM_Intake115200)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_Intake921600(benchmark::State& state)
{
    IntakeAt(state, 921600);
}
BENCHMARK(BM_Intake921600)->Iterations(1)->Unit(benchmark::kMillisecond);

// The least any reader does with the same bytes: find each line's end, XOR its bytes and note where
// its commas are. The decoders' cost beyond this is what framing, numbers and records add.
static void BM_BareSplit(benchmark::State& state)
{
    Ports ports;
    std::string all;
    for (const auto& w : ports.wires)
        all += w.bytes;
    for (auto _ : state) {
        uint16_t commas[64];
        size_t k = 0, fields = 0, lineStart = 0;
        unsigned sums = 0;
        uint8_t x = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const char c = all[i];
            if (c == '\n') {
                sums += x;
                fields += k + 1;
                x = 0;
                k = 0;
                lineStart = i + 1;
                continue;
            }
            if (c == ',' && k < 64)
                commas[k++] = uint16_t(i - lineStart);
            x ^= uint8_t(c);
        }
        benchmark::DoNotOptimize(commas);
        benchmark::DoNotOptimize(fields);
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ports.sentences);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_BareSplit)->Unit(benchmark::kMicrosecond);

namespace {

double OurSentencesPerSecond(int repeats, int& sentences)
{
    Ports ports;
    sentences = ports.sentences * repeats;
    const double start = Sys::MonotonicSeconds();
    for (int i = 0; i < repeats; ++i)
        ports.OneSecond(double(i));
    return double(sentences) / (Sys::MonotonicSeconds() - start);
}

double RunGpsdecode(const std::string& path)
{
    const std::string cmd = "gpsdecode < " + path + " > /dev/null 2>&1";
    const double start = Sys::MonotonicSeconds();
    const int rc = std::system(cmd.c_str());
    const double elapsed = Sys::MonotonicSeconds() - start;
    return rc == 0 ? elapsed : -1.0;
}

double Median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// gpsd's NMEA lexer and driver on the same bytes, read from a file; start-up is measured on an
// empty file and taken off. Three rounds, each gpsdecode then ours back to back, so a spell of load
// from other work meets both; the medians make the ratio.
void CompareWithGpsdecode()
{
    if (std::system("command -v gpsdecode >/dev/null 2>&1") != 0) {
        std::printf("gpsdecode is not installed (gpsd-clients): no comparison\n");
        return;
    }
    const int repeats = 20000;
    Ports ports;
    std::string once;
    for (const auto& w : ports.wires)
        once += w.bytes;
    char path[] = "/tmp/lumaro-bench-comms-XXXXXX";
    const int fd = mkstemp(path);
    char empty[] = "/tmp/lumaro-bench-comms-empty-XXXXXX";
    const int efd = mkstemp(empty);
    if (fd < 0 || efd < 0)
        return;
    for (int i = 0; i < repeats; ++i)
        if (write(fd, once.data(), once.size()) != ssize_t(once.size()))
            break;
    close(fd);
    close(efd);
    double ours[3] = {}, theirs[3] = {};
    int sentences = 0;
    bool failed = false;
    for (int round = 0; round < 3; ++round) {
        const double startup = RunGpsdecode(empty);
        const double gpsd = RunGpsdecode(path) - startup;
        if (startup < 0 || gpsd <= 0)
            failed = true;
        ours[round] = OurSentencesPerSecond(repeats, sentences);
        theirs[round] = gpsd > 0 ? double(sentences) / gpsd : 0.0;
    }
    unlink(path);
    unlink(empty);
    if (failed) {
        std::printf("gpsdecode failed: no comparison\n");
        return;
    }
    const double a = Median3(ours[0], ours[1], ours[2]), b = Median3(theirs[0], theirs[1], theirs[2]);
    std::printf("mixed log, %d sentences, median of 3 rounds: ours %.0f sentences/s, gpsdecode %.0f sentences/s,"
                " ratio %.2f (goal 20 or above)\n",
                sentences, a, b, a / b);
    for (int round = 0; round < 3; ++round)
        std::printf("  round %d: ours %.0f, gpsdecode %.0f, ratio %.2f\n", round + 1, ours[round], theirs[round],
                    ours[round] / theirs[round]);
}

// The mixed log's CPU a byte differs from process to process of the same binary (about 6 or 9 to 11 ns a
// byte on one machine, in old and new binaries alike), so its goal is read in each of three processes, as
// the fastest of five repetitions in each. A process started so prints its figure after this marker.
constexpr const char* kMixedLogOnly = "LUMARO_BENCH_MIXED_LOG_ONLY";
constexpr const char* kFastestMarker = "mixed log, fastest cpu ns/byte:";
constexpr double kMixedLogGoalNs = 6.0;

// This program run again for the mixed log alone; its fastest CPU a byte, or -1 when it failed.
double MixedLogInAnotherProcess()
{
    const std::string cmd = std::string(kMixedLogOnly) + "=1 /proc/" + std::to_string(::getpid()) +
                            "/exe --benchmark_filter='^BM_MixedLog$' --benchmark_repetitions=5 2>/dev/null";
    FILE* child = ::popen(cmd.c_str(), "r");
    if (!child)
        return -1.0;
    double ns = -1.0;
    char line[512];
    while (std::fgets(line, sizeof line, child))
        if (std::strncmp(line, kFastestMarker, std::strlen(kFastestMarker)) == 0)
            ns = std::atof(line + std::strlen(kFastestMarker));
    return ::pclose(child) == 0 ? ns : -1.0;
}

void PrintMixedLogGoal()
{
    std::printf("\nMixed log, CPU a byte, the fastest of five repetitions in each of three processes (goal %.0f ns or "
                "below in each):\n",
                kMixedLogGoalNs);
    for (int process = 1; process <= 3; ++process) {
        const double ns = MixedLogInAnotherProcess();
        if (ns < 0.0)
            std::printf("  process %d: failed\n", process);
        else
            std::printf("  process %d: %.2f ns/byte%s\n", process, ns, ns > kMixedLogGoalNs ? "  OVER THE GOAL" : "");
    }
}

// Each framing benchmark's CPU a byte beside its goal: the clean stream's (the mixed log) in ns a byte,
// the junk flood's byte by byte against the clean stream's, and in reads in ns a byte.
void PrintCpuPerByteGoals()
{
    std::printf("\nCPU per byte, fastest repetition of this process:\n");
    const double clean = g_cpuPerByte["clean, byte by byte"];
    const auto row = [](const std::string& name, double figure, const char* unit, double goal) {
        std::printf("  %-28s %7.2f %-28s (goal %g or below)%s\n", name.c_str(), figure, unit, goal,
                    figure > goal ? "  OVER THE GOAL" : "");
    };
    for (const auto& [name, ns] : g_cpuPerByte) {
        if (name == "junk flood, byte by byte" && clean > 0)
            row(name, ns / clean, "times the clean stream's", 2.0);
        else if (name == "junk flood, in reads")
            row(name, ns, "ns/byte", 0.25);
        else
            row(name, ns, "ns/byte", kMixedLogGoalNs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bool mixedLogOnly = std::getenv(kMixedLogOnly) != nullptr;
    // The program decodes on its main thread, where a sensor broadcast walks its receivers without a
    // lock; without an application object every broadcast here would take the lock a worker thread takes.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App::Ensure();
    // The intake stamps reads with the time base, as the program does once it has started it.
    TmSync::Init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TmSync::Exit();
    if (mixedLogOnly) {
        std::printf("%s %.4f\n", kFastestMarker, g_cpuPerByte["clean, byte by byte"]);
        return 0;
    }
    // The PC ports' intake takes its reads in bulk (line ends found with memchr, one decoder call a line);
    // the head and hub ports get each byte in a record with a time of its own and stay byte by byte.
    PrintCpuPerByteGoals();
    if (g_cpuPerByte.count("clean, byte by byte"))
        PrintMixedLogGoal();
    CompareWithGpsdecode();
    return 0;
}
