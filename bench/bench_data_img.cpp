// Benchmarks of a 512-beam, 1500-line sonar image: run-length packing beside zlib and LZ4, and pixel operations beside OpenCV.
#include "bench/BenchImage.h"
#include "bench/RatioReporter.h"
#include "data/ImgKernels.h"
#include "data/TgtImg.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef LUMARO_BENCH_ZLIB
#include <zlib.h>
#endif
#ifdef LUMARO_BENCH_LZ4
#include <lz4.h>
#endif
#ifdef LUMARO_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using BenchImage::kBeams;
using BenchImage::kLines;
using BenchImage::Pixels;
using BenchImage::Words;
constexpr uint8_t kThresh = 8; // the image record's default threshold

void BM_RlePack(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<uint8_t> dst(src.size());
    unsigned n = 0;
    for (auto _ : state) {
        n = CTgtImg::Pack(src.data(), unsigned(src.size()), dst.data(), kThresh);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["ratio_pct"] = 100.0 * n / double(src.size());
}
BENCHMARK(BM_RlePack);

void BM_RleUnpack(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<uint8_t> packed(src.size()), out(src.size());
    const unsigned n = CTgtImg::Pack(src.data(), unsigned(src.size()), packed.data(), kThresh);
    for (auto _ : state) {
        CTgtImg::Unpack(out.data(), unsigned(out.size()), packed.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_RleUnpack);

// Copying the image's bytes once: unpacking cannot write its output faster.
void BM_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<uint8_t> out(src.size());
    for (auto _ : state) {
        std::memcpy(out.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Memcpy);

// Copying the 16-bit beam data once: the pixel operations read all of it, so none can be faster.
void BM_Memcpy16(benchmark::State& state)
{
    const std::vector<uint16_t>& src = Words();
    std::vector<uint16_t> out(src.size());
    for (auto _ : state) {
        std::memcpy(out.data(), src.data(), src.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * sizeof(uint16_t)));
}
BENCHMARK(BM_Memcpy16);

// The runs in the packed image (0 and a length each): each one ends a chain of output positions in
// the unpacker, so its time is a copy of the output and a few cycles a run.
size_t RunCodes()
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<uint8_t> packed(src.size());
    const unsigned n = CTgtImg::Pack(src.data(), unsigned(src.size()), packed.data(), kThresh);
    size_t codes = 0;
    for (size_t i = 0; i + 1 < n; ++i)
        if (packed[i] == 0) {
            ++codes;
            i += 1 + size_t(packed[i + 1] == 255 && i + 2 < n && packed[i + 2] == 255);
        }
    return codes;
}

// Each build of the packing loops this processor can run (BM_RlePack_default, BM_RleUnpack_x86-64-v3, ...),
// so the baseline's figures can be read beside the one in use.
void RegisterRleBuilds()
{
    const ImgKernels::Table* builds[4];
    const int n = ImgKernels::Builds(builds, 4);
    for (int b = 0; b < n; ++b) {
        const ImgKernels::Table* k = builds[b];
        benchmark::RegisterBenchmark((std::string("BM_RlePack_") + k->name).c_str(), [k](benchmark::State& state) {
            const std::vector<uint8_t>& src = Pixels();
            std::vector<uint8_t> dst(src.size());
            for (auto _ : state)
                benchmark::DoNotOptimize(k->pack(src.data(), unsigned(src.size()), dst.data(), kThresh));
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
        });
        benchmark::RegisterBenchmark((std::string("BM_RleUnpack_") + k->name).c_str(), [k](benchmark::State& state) {
            const std::vector<uint8_t>& src = Pixels();
            std::vector<uint8_t> packed(src.size()), out(src.size());
            const unsigned n = k->pack(src.data(), unsigned(src.size()), packed.data(), kThresh);
            for (auto _ : state) {
                k->unpack(out.data(), unsigned(out.size()), packed.data(), n);
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
        });
    }
}

#ifdef LUMARO_BENCH_ZLIB
void BM_Zlib1Pack(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<uint8_t> dst(compressBound(uLong(src.size())));
    uLongf n = 0;
    for (auto _ : state) {
        n = uLongf(dst.size());
        compress2(dst.data(), &n, src.data(), uLong(src.size()), 1);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["ratio_pct"] = 100.0 * double(n) / double(src.size());
}
BENCHMARK(BM_Zlib1Pack);

void BM_Zlib1Unpack(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<uint8_t> packed(compressBound(uLong(src.size()))), out(src.size());
    uLongf n = uLongf(packed.size());
    compress2(packed.data(), &n, src.data(), uLong(src.size()), 1);
    for (auto _ : state) {
        uLongf m = uLongf(out.size());
        uncompress(out.data(), &m, packed.data(), n);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Zlib1Unpack);
#endif

#ifdef LUMARO_BENCH_LZ4
void BM_Lz4Pack(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<char> dst(size_t(LZ4_compressBound(int(src.size()))));
    int n = 0;
    for (auto _ : state) {
        n = LZ4_compress_default(reinterpret_cast<const char*>(src.data()), dst.data(), int(src.size()),
                                 int(dst.size()));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
    state.counters["ratio_pct"] = 100.0 * n / double(src.size());
}
BENCHMARK(BM_Lz4Pack);

void BM_Lz4Unpack(benchmark::State& state)
{
    const std::vector<uint8_t>& src = Pixels();
    std::vector<char> packed(size_t(LZ4_compressBound(int(src.size()))));
    std::vector<char> out(src.size());
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(src.data()), packed.data(), int(src.size()),
                                       int(packed.size()));
    for (auto _ : state) {
        int m = LZ4_decompress_safe(packed.data(), out.data(), n, int(out.size()));
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Lz4Unpack);
#endif

// An image whose 16-bit words (high byte first, as a head's image holds them) and 8-bit pixels hold the
// test data.
void Load(CTgtImg& img)
{
    img.Ping()->bfGain = 255;
    img.AllocQI(kLines, kBeams * 2);
    for (size_t i = 0; i < Words().size(); ++i) {
        img.m_pQI[2 * i] = uint8_t(Words()[i] >> 8);
        img.m_pQI[2 * i + 1] = uint8_t(Words()[i]);
    }
    img.Alloc(kLines, kBeams);
    std::memcpy(img.m_pData, Pixels().data(), img.m_nDataSize);
}

// The weight in hundredths: 0.3, then the default accumulation (0.5), the default detection average
// (0.1), and the other accumulations offered (0.8 the shortest, 0.01 the longest).
#define LUMARO_ACC_WEIGHTS Arg(30)->Arg(50)->Arg(10)->Arg(80)->Arg(60)->Arg(40)->Arg(20)->Arg(1)
const int kAccWeights[] = {30, 50, 10, 80, 60, 40, 20, 1};

void BM_Acc(benchmark::State& state)
{
    CTgtImg acc, img;
    Load(acc);
    Load(img);
    const double w = double(state.range(0)) / 100.0;
    for (auto _ : state) {
        acc.AccImg(img, w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Acc)->LUMARO_ACC_WEIGHTS;

// BM_Acc accumulates one image onto itself, which soon stands still; a head's pings change by their
// noise from one to the next, and the weighted sum's speed for some weights hangs on how they change.
constexpr unsigned kAccPings = 4;

const std::vector<uint8_t>& AccPing(unsigned ping)
{
    static const std::vector<std::vector<uint8_t>> pings = [] {
        std::vector<std::vector<uint8_t>> p;
        for (unsigned k = 0; k < kAccPings; ++k)
            p.push_back(BenchImage::PingPixels(BenchImage::PingWords(k)));
        return p;
    }();
    return pings[ping];
}

void BM_AccPings(benchmark::State& state)
{
    CTgtImg acc, img[kAccPings];
    Load(acc);
    for (unsigned k = 0; k < kAccPings; ++k) {
        img[k].Alloc(kLines, kBeams);
        std::memcpy(img[k].m_pData, AccPing(k).data(), img[k].m_nDataSize);
    }
    const double w = double(state.range(0)) / 100.0;
    unsigned k = 0;
    for (auto _ : state) {
        acc.AccImg(img[k], w);
        k = (k + 1) % kAccPings;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_AccPings)->LUMARO_ACC_WEIGHTS;

void BM_Normalise8(benchmark::State& state)
{
    CTgtImg img;
    Load(img);
    for (auto _ : state) {
        img.Normalise8(1, CTgtImg::kHeadWordOrder);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Normalise8);

void BM_Norm16to8(benchmark::State& state)
{
    CTgtImg img;
    Load(img);
    for (auto _ : state) {
        img.Norm16to8(0, CTgtImg::kHeadWordOrder);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Norm16to8);

#ifdef LUMARO_BENCH_OPENCV
void BM_Acc_OpenCV(benchmark::State& state)
{
    cv::Mat img(kLines, kBeams, CV_8U, const_cast<uint8_t*>(Pixels().data()));
    cv::Mat acc = img.clone();
    const double w = double(state.range(0)) / 100.0;
    for (auto _ : state) {
        cv::addWeighted(img, w, acc, 1.0 - w, 0.0, acc);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Acc_OpenCV)->LUMARO_ACC_WEIGHTS;

void BM_AccPings_OpenCV(benchmark::State& state)
{
    std::vector<cv::Mat> img;
    for (unsigned k = 0; k < kAccPings; ++k)
        img.emplace_back(kLines, kBeams, CV_8U, const_cast<uint8_t*>(AccPing(k).data()));
    cv::Mat acc = img[0].clone();
    const double w = double(state.range(0)) / 100.0;
    unsigned k = 0;
    for (auto _ : state) {
        cv::addWeighted(img[k], w, acc, 1.0 - w, 0.0, acc);
        k = (k + 1) % kAccPings;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_AccPings_OpenCV)->LUMARO_ACC_WEIGHTS;

// The same work as Normalise8: line maxima and beam maxima from line 50, the larger of the two for
// each pixel, and one scaled division into 8 bits.
void BM_Normalise8_OpenCV(benchmark::State& state)
{
    cv::Mat src(kLines, kBeams, CV_16U, const_cast<uint16_t*>(Words().data()));
    cv::Mat lineMax, beamMax, m, dst;
    for (auto _ : state) {
        cv::reduce(src, lineMax, 1, cv::REDUCE_MAX);
        cv::reduce(src.rowRange(50, kLines), beamMax, 0, cv::REDUCE_MAX);
        cv::max(cv::repeat(lineMax, 1, kBeams), cv::repeat(beamMax, kLines, 1), m);
        cv::divide(src, m, dst, 255.0, CV_8U);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Normalise8_OpenCV);

// The same work as Norm16to8: the largest word, then the gain floor mapped to 1 and that maximum to 255.
void BM_Norm16to8_OpenCV(benchmark::State& state)
{
    cv::Mat src(kLines, kBeams, CV_16U, const_cast<uint16_t*>(Words().data()));
    cv::Mat dst;
    const double lo = 255.0;
    for (auto _ : state) {
        double mn, mx;
        cv::minMaxLoc(src, &mn, &mx);
        const double alpha = mx > lo ? 254.0 / (mx - lo) : 0.0;
        cv::convertScaleAbs(src, dst, alpha, 1.0 - lo * alpha);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines * kBeams);
}
BENCHMARK(BM_Norm16to8_OpenCV);
#endif

// The pixel operations once more in each build this processor can run (BM_Acc_default/50,
// BM_Normalise8_x86-64-v3, ...): a build that falls back to scalar code shows in its own row.
void RegisterPixelBuilds()
{
    const ImgKernels::Table* builds[4];
    const int n = ImgKernels::Builds(builds, 4);
    for (int b = 0; b < n; ++b) {
        const ImgKernels::Table* k = builds[b];
        auto in = [k](void (*bench)(benchmark::State&)) {
            return [k, bench](benchmark::State& state) {
                ImgKernels::BuildOverride use(*k);
                bench(state);
            };
        };
        benchmark::RegisterBenchmark((std::string("BM_Acc_") + k->name).c_str(), in(BM_Acc))->LUMARO_ACC_WEIGHTS;
        benchmark::RegisterBenchmark((std::string("BM_AccPings_") + k->name).c_str(), in(BM_AccPings))
            ->LUMARO_ACC_WEIGHTS;
        benchmark::RegisterBenchmark((std::string("BM_Normalise8_") + k->name).c_str(), in(BM_Normalise8));
        benchmark::RegisterBenchmark((std::string("BM_Norm16to8_") + k->name).c_str(), in(BM_Norm16to8));
    }
}

// The goals, each the most of the reference's time ours may take, by build: "default" is the baseline's
// SSE2, which holds half AVX2's lanes against references that run AVX2 or AVX-512 here.
struct Goals {
    double pack = 0.125;      // packing, of LZ4's
    double packZlib = 0.03;   // packing, of zlib's at level 1
    double unpackLz4 = 1.0;   // unpacking, of LZ4's
    double unpackZlib = 0.1;  // unpacking, of zlib's
    double unpackCopy = 1.5;  // unpacking, of a copy of its output and 2 ns a run
    double normalise8 = 4.0;  // of a copy of the 16-bit words
    double norm16to8 = 2.5;   // of a copy of the 16-bit words
    double normaliseCv = 1.0; // either normalisation, of OpenCV doing the same work
};

Goals GoalsOf(const std::string& build)
{
    Goals g;
    if (build == "default") {
        g.normalise8 = 8.0;
        g.norm16to8 = 7.0;
    } else if (build == "x86-64-v4") {
        g.norm16to8 = 2.0;
    }
    return g;
}

// The weighted sum at weight w (hundredths), on the still image or on changing pings.
double AccGoal(const std::string& build, bool pings, int w)
{
    const bool baseline = build == "default";
    // The default accumulation (the byte mean in every build), the detection average and the fifths'
    // first step (16-bit lanes: the baseline's hold half as many pixels).
    if (w == 50)
        return 0.4;
    if (w == 10 || w == 20)
        return baseline ? 0.8 : 0.4;
    if (baseline)
        return 4.0;
    if (pings && build == "x86-64-v3") {
        // At 0.4, 0.6 and 0.8 a fifth of the changing pings' pixels have whole sums that only the double
        // rule settles, and AVX2 holds four doubles a vector where OpenCV's float sum holds eight
        // (x86-64-v4 takes the double rule in eight lanes).
        if (w == 40 || w == 60 || w == 80)
            return 2.5;
        // The other weights' 16-bit steps take longer on the changing pings, whose four images and sum
        // leave the core's caches, than on the still image, where OpenCV's take as long on both.
        return 1.2;
    }
    return 1.0;
}

// Every ratio of one build, each beside its goal; suffix names the build's rows ("BM_Acc_x86-64-v3/30"),
// or none for the rows of the build in use ("BM_Acc/30").
void PrintBuild(const RatioReporter& reporter, const std::string& build, const std::string& suffix)
{
    const Goals g = GoalsOf(build);
    const auto row = [&reporter](const std::string& ours, const std::string& ref, double goal) {
        reporter.PrintAgainstGoal(ours, ref, ours + " / " + ref, goal);
    };
    row("BM_RlePack" + suffix, "BM_Lz4Pack", g.pack);
    row("BM_RlePack" + suffix, "BM_Zlib1Pack", g.packZlib);
    row("BM_RleUnpack" + suffix, "BM_Lz4Unpack", g.unpackLz4);
    row("BM_RleUnpack" + suffix, "BM_Zlib1Unpack", g.unpackZlib);
    // Unpacking against a copy of its output plus 2 ns a run.
    const auto copy = reporter.times.find("BM_Memcpy");
    const auto unpack = reporter.times.find("BM_RleUnpack" + suffix);
    if (copy != reporter.times.end() && unpack != reporter.times.end()) {
        const size_t codes = RunCodes();
        const double r = unpack->second / (copy->second + 2.0 * double(codes));
        std::printf("  %-52s %7.2f  (goal <= %g)%s  (memcpy %.0f ns + %zu runs x 2 ns)\n",
                    ("BM_RleUnpack" + suffix + " / (memcpy + 2 ns a run)").c_str(), r, g.unpackCopy,
                    r > g.unpackCopy ? "  OVER THE GOAL" : "", copy->second, codes);
    }
    row("BM_Normalise8" + suffix, "BM_Memcpy16", g.normalise8);
    row("BM_Norm16to8" + suffix, "BM_Memcpy16", g.norm16to8);
    row("BM_Normalise8" + suffix, "BM_Normalise8_OpenCV", g.normaliseCv);
    row("BM_Norm16to8" + suffix, "BM_Norm16to8_OpenCV", g.normaliseCv);
    for (const std::string bench : {"BM_Acc", "BM_AccPings"})
        for (int w : kAccWeights) {
            const std::string weight = std::to_string(w);
            row(bench + suffix + '/' + weight, bench + "_OpenCV/" + weight, AccGoal(build, bench == "BM_AccPings", w));
        }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RegisterRleBuilds();
    RegisterPixelBuilds();
    // Every body and reference runs on the benchmark's thread alone: its CPU time is read, so that the
    // other work of a shared machine, which stretches the time that passes, leaves the ratios be.
    RatioReporter reporter(true);
#ifdef LUMARO_BENCH_OPENCV
    cv::setNumThreads(0);
#endif
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCPU time of ours / CPU time of the reference (below 1: ours is faster), each beside its goal.\n");
    std::printf("\nThe build in use (%s):\n", ImgKernels::Active().name);
    PrintBuild(reporter, ImgKernels::Active().name, "");
    const ImgKernels::Table* builds[4];
    const int n = ImgKernels::Builds(builds, 4);
    for (int b = 0; b < n; ++b) {
        std::printf("\n%s:\n", builds[b]->name);
        PrintBuild(reporter, builds[b]->name, std::string("_") + builds[b]->name);
    }
    benchmark::Shutdown();
    return 0;
}
