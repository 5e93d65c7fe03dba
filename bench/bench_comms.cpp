// Sentence framing and decoding throughput on a mixed instrument log, with heap allocations counted, beside a bare split-and-checksum pass and gpsd's gpsdecode on the same bytes.
#include "bench/RatioReporter.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/ports/Port.h"
#include "platform/gui/App.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every heap allocation of the process is counted, so the figures show what a byte and a sentence cost.
static std::atomic<uint64_t> g_allocs{0};

__attribute__((noinline)) void* operator new(size_t n)
{
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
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
    uint8_t x = 0;
    for (char c : body) x ^= uint8_t(c);
    return "$" + body + Sys::FormatC("*%02X", x) + "\r\n";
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

struct Ports {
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
    void OneSecond(double t)
    {
        for (size_t i = 0; i < wires.size(); ++i) {
            CPort& port = *ports[i];
            for (char c : wires[i].bytes) port.NewByte(t, uint8_t(c));
        }
    }
};

} // namespace

static void BM_MixedLog(benchmark::State& state)
{
    Ports ports;
    ports.OneSecond(0.0);  // storage reaches its working size
    double t = 1.0;
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        ports.OneSecond(t);
        t += 1.0;
    }
    const double seconds = double(state.iterations());
    state.SetItemsProcessed(int64_t(seconds * ports.sentences));
    state.SetBytesProcessed(int64_t(seconds * double(ports.bytes)));
    state.counters["allocs/sentence"] = double(g_allocs.load() - before) / (seconds * ports.sentences);
    state.counters["allocs/byte"] = double(g_allocs.load() - before) / (seconds * double(ports.bytes));
}
BENCHMARK(BM_MixedLog)->Unit(benchmark::kMicrosecond);

// The least any reader does with the same bytes: find each line's end, XOR its bytes and note where
// its commas are. The decoders' cost beyond this is what framing, numbers and records add.
static void BM_BareSplit(benchmark::State& state)
{
    Ports ports;
    std::string all;
    for (const auto& w : ports.wires) all += w.bytes;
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
            if (c == ',' && k < 64) commas[k++] = uint16_t(i - lineStart);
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
    for (int i = 0; i < repeats; ++i) ports.OneSecond(double(i));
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
    for (const auto& w : ports.wires) once += w.bytes;
    char path[] = "/tmp/lumaro-bench-comms-XXXXXX";
    const int fd = mkstemp(path);
    char empty[] = "/tmp/lumaro-bench-comms-empty-XXXXXX";
    const int efd = mkstemp(empty);
    if (fd < 0 || efd < 0) return;
    for (int i = 0; i < repeats; ++i)
        if (write(fd, once.data(), once.size()) != ssize_t(once.size())) break;
    close(fd);
    close(efd);
    double ours[3] = {}, theirs[3] = {};
    int sentences = 0;
    bool failed = false;
    for (int round = 0; round < 3; ++round) {
        const double startup = RunGpsdecode(empty);
        const double gpsd = RunGpsdecode(path) - startup;
        if (startup < 0 || gpsd <= 0) failed = true;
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

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The program decodes on its main thread, where a sensor broadcast walks its receivers without a
    // lock; without an application object every broadcast here would take the lock a worker thread takes.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App::Ensure();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nMixed log time / bare split-and-checksum time on the same bytes (goal 8 or below):\n");
    reporter.PrintRatio("BM_MixedLog", "BM_BareSplit", "mixed log / bare split");
    benchmark::Shutdown();
    CompareWithGpsdecode();
    return 0;
}
