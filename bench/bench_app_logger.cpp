// Recording speed of the data logger (images and sensor records as broadcast, each record handed to the kernel at
// its end word) against a plain write loop of the same bytes.
#include "app/record/ToLogger.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/report/OruInit.h"
#include "platform/gui/App.h"

#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Clock.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kHeads = 4;
constexpr unsigned kBeams = 512;
constexpr unsigned kLines = 1500;
// Heads at 10 Hz each and sensor records at 100 Hz: five sensor records every two images.
constexpr int kImagesPerRun = 40;

struct Feed {
    std::vector<std::unique_ptr<CTgtImg>> imgs;
    std::vector<std::unique_ptr<CSnsrInf>> snsr;
    Feed()
    {
        std::mt19937 rng(7);
        for (int h = 0; h < kHeads; ++h) {
            auto img = std::make_unique<CTgtImg>();
            img->Ping()->SetNumBeams(int(kBeams));
            img->Alloc(kLines, kBeams);
            // Sonar-like: mostly dark water, speckle and a few bright echoes.
            for (uint32_t i = 0; i < img->m_nDataSize; ++i) {
                const unsigned r = rng() % 16;
                img->m_pData[i] = r < 9 ? 0 : r < 14 ? uint8_t(1 + rng() % 6) : uint8_t(40 + rng() % 200);
            }
            img->m_tgtRec.m_taskId = int16_t(h);
            imgs.push_back(std::move(img));
        }
        for (int k = 0; k < 5; ++k) {
            std::unique_ptr<CSnsrInf> s(CSnsrInf::Create(k % 2 ? SNSR_GYRO : SNSR_POS));
            s->text = "sensor";
            snsr.push_back(std::move(s));
        }
    }
};

Feed& TheFeed()
{
    static Feed f;
    return f;
}

std::string Folder()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/lumaro_benchXXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir;
}

void Sync(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fdatasync(fd);
        close(fd);
    }
    unlink(path.c_str());
}

// One run as the logger sees it: a start (three polls of sensor records only, as a start with sensor
// data flowing makes), the four heads' images in turn with sensor records between them, and a stop
// (three more polls). Threshold 0 stores the images unpacked, threshold 3 packs them.
uint64_t Record(CToLogger& log, double t)
{
    Feed& f = TheFeed();
    auto snsr = [&](int k) {
        f.snsr[size_t(k)]->time = t;
        log.OnSnsrMsg(f.snsr[size_t(k)]->type, f.snsr[size_t(k)].get());
    };
    snsr(0);
    log.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
    for (int p = 0; p < CToLogger::kSnsrOnlyPolls; ++p) {
        snsr(p % 5);
        log.OnPoll(t);
    }
    for (int i = 0; i < kImagesPerRun; ++i) {
        CTgtImg* img = f.imgs[size_t(i % kHeads)].get();
        img->m_tgtRec.m_tm = t;
        log.OnDataMsg(ORUMSG_IMAGE, img);
        if (i % 2 == 1)
            for (int k = 0; k < 5; ++k)
                snsr(k);
    }
    const uint64_t bytes = log.m_imgA.GetPosition();
    log.OnInfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
    for (int p = 0; p < CToLogger::kSnsrOnlyPolls; ++p)
        log.OnPoll(t);
    return bytes;
}

void BM_Logger4Heads(benchmark::State& state)
{
    CToLogger log;
    log.m_logInf.m_folderA = Folder();
    log.m_eventLog = nullptr;
    log.m_imgA.m_rleThresh = int(state.range(0));
    const double t = double(time(nullptr)) - Sys::kUnixTo1980;
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes += Record(log, t);
        Sync(Folder() + "/" + log.m_curFile);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_Logger4Heads)->Arg(0)->Name("BM_Logger4Heads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Logger4Heads)->Arg(3)->Name("BM_Logger4HeadsRle")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same records' bytes, made once, written with one write call each.
void BM_RawWrite(benchmark::State& state)
{
    std::vector<std::vector<uint8_t>> records;
    {
        Feed& f = TheFeed();
        for (int i = 0; i < kImagesPerRun; ++i) {
            CTgtImg* img = f.imgs[size_t(i % kHeads)].get();
            img->m_nRLEThresh = 0;
            std::vector<uint8_t> b;
            CArchive ar(b, CArchive::store);
            img->Serialize(ar, IMG_QI | IMG_DATA | IMG_RLE);
            img->SerializePingEx(ar);
            img->SerializeAcousticZoom(ar);
            if (i % 2 == 1)
                for (int k = 0; k < 5; ++k)
                    f.snsr[size_t(k)]->Serialize(ar);
            records.push_back(std::move(b));
        }
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::string path = Folder() + "/raw.bin";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (const auto& r : records) {
            if (write(fd, r.data(), r.size()) != ssize_t(r.size()))
                state.SkipWithError("write failed");
            bytes += r.size();
        }
        close(fd);
        Sync(path);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    Gui::App app(argc, argv);
    Oru::Init();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Recording speed as a share of the plain write's: the write's time over the logger's (1 would be as fast).
    std::printf("\nSpeed of the logger / speed of a plain write of the same bytes:\n");
    reporter.PrintRatio("BM_RawWrite/real_time", "BM_Logger4Heads/0/real_time", "unpacked images");
    reporter.PrintRatio("BM_RawWrite/real_time", "BM_Logger4HeadsRle/3/real_time", "run-length packed images");
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    CTgtImg::CleanupStatic();
    return 0;
}
