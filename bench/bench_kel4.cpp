// The sequencer's packet handler on the library's receive thread: a ping line into the line store, a 512-entry profile, an extended tail with its status record and a status packet, each against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "core/base/OruReport.h"
#include "sequencer/rx/Kel4Packets.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

namespace {

using Bytes = std::vector<uint8_t>;
using StoredLine = CLumRxBuffer::StoredLine;
// A line datagram as long as a line record keeps.
constexpr int kLineBytes = CLumPingLine::kHeaderSize + CLumRxBuffer::kLineData;

// The sequencer as the handler sees it, acquiring, with one buffer whose first ping slot has been
// written once, so no run pays for the store's first touch.
class Host : public IKel4PacketHost {
public:
    Host() { std::memset(static_cast<void*>(&buf.Line(0, 0)), 0, size_t(CLumRxBuffer::kLines) * sizeof(StoredLine)); }
    CLumRxBuffer buf{5};
    bool Acquiring() override { return true; }
    CLumRxBuffer* FindRxBuf(uint16_t) override { return &buf; }
    void ReleaseRxBuf() override {}
};

Bytes Record(int code, uint8_t type)
{
    Bytes p(size_t(CKel4PacketHandler::PacketBytes(code)), 0);
    CLumNetMsg{type, 2, 5}.Write(p.data());
    return p;
}

// Status lines go nowhere, as when no console is open.
struct QuietReports {
    QuietReports()
    {
        prev = Oru::SetReportHook([](const Oru::Report&) {});
    }
    ~QuietReports() { Oru::SetReportHook(prev); }
    Oru::ReportHook prev;
};

void BM_HandlerLine(benchmark::State& state)
{
    Host host;
    Bytes head = Record(PING_HEAD, uint8_t(LumRecordType::PingHead));
    head[CLumPingHead::kWord8] = 1;
    QuietReports quiet;
    CKel4PacketHandler::Handle(host, PING_HEAD, -1, head.data());
    Bytes line = Record(PING_LINE, uint8_t(LumRecordType::PingLine));
    line[CLumPingLine::kPingId] = 1;
    LumBytes::Put16(line.data(), CLumPingLine::kWord14, uint16_t(256 << CLumPingLine::kDataLengthShift));
    uint16_t index = 0;
    for (auto _ : state) {
        LumBytes::Put16(line.data(), CLumPingLine::kLineWord, index);
        index = uint16_t((index + 1) % CLumRxBuffer::kLines);
        CKel4PacketHandler::Handle(host, PING_LINE, 1024, line.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLineBytes);
}

// The floor: the same bytes copied into the same store, nothing else.
void BM_CopyLine(benchmark::State& state)
{
    Host host;
    Bytes line(sizeof(StoredLine), 7);
    int index = 0;
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(&host.buf.Line(0, index)), line.data(), line.size());
        index = (index + 1) % CLumRxBuffer::kLines;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLineBytes);
}

void BM_HandlerProfile(benchmark::State& state)
{
    Host host;
    QuietReports quiet;
    CLumStatusLock(5, 1).Release();
    Bytes profile = Record(LUM_DMG_DATA, uint8_t(LumRecordType::ImageP));
    for (auto _ : state) {
        CKel4PacketHandler::Handle(host, LUM_DMG_DATA, CLumRxBuffer::kProfileEntries, profile.data());
        // A reader that keeps up, so every profile is handed over rather than kept out of a full ring.
        host.buf.profileRead.store(host.buf.profileWrite.Get(), std::memory_order_release);
    }
    state.counters["overruns"] = host.buf.rejects.overruns;
    CTask::ClearLumStatus();
}

void BM_CopyProfile(benchmark::State& state)
{
    Host host;
    Bytes profile(size_t(CKel4PacketHandler::PacketBytes(LUM_DMG_DATA)), 7);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(&host.buf.Profile(0)), profile.data(),
                    std::min(sizeof(CLumDMGData::Header), size_t(CLumDMGData::kHeaderSize)));
        std::memcpy(static_cast<void*>(host.buf.ProfileEntries(0)), profile.data() + CLumDMGData::kHeaderSize,
                    profile.size() - CLumDMGData::kHeaderSize);
        benchmark::ClobberMemory();
    }
}

void BM_HandlerTailEx(benchmark::State& state)
{
    Host host;
    QuietReports quiet;
    CLumStatusLock(5, 1).Release();
    Bytes head = Record(PING_HEAD, uint8_t(LumRecordType::PingHead));
    LumBytes::Put16(head.data(), CLumPingHead::kEndLine, 1000);
    Bytes tail = Record(PING_TAIL_EX, uint8_t(LumRecordType::PingTailEx));
    LumBytes::Put16(tail.data(), CLumPingTailEx::kGapResends, 5);
    for (auto _ : state) {
        CKel4PacketHandler::Handle(host, PING_HEAD, -1, head.data());
        CKel4PacketHandler::Handle(host, PING_TAIL_EX, -1, tail.data());
    }
    CTask::ClearLumStatus();
}

void BM_HandlerStatus(benchmark::State& state)
{
    Host host;
    QuietReports quiet;
    Bytes status = Record(LUM_STATUS, uint8_t(LumRecordType::Status));
    LumBytes::Put16(status.data(), CLumStatusPacket::kInternalTemp, 650);
    LumBytes::Put16(status.data(), CLumStatusPacket::kInternalLimit, 700);
    for (auto _ : state)
        CKel4PacketHandler::Handle(host, LUM_STATUS, -1, status.data());
    CTask::ClearLumStatus();
}

} // namespace

BENCHMARK(BM_HandlerLine);
BENCHMARK(BM_CopyLine);
BENCHMARK(BM_HandlerProfile);
BENCHMARK(BM_CopyProfile);
BENCHMARK(BM_HandlerTailEx);
BENCHMARK(BM_HandlerStatus);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("Handler against a plain copy of the same bytes (1: nothing but the copy):\n");
    reporter.PrintRatio("BM_HandlerLine", "BM_CopyLine", "ping line (1040 bytes)");
    reporter.PrintRatio("BM_HandlerProfile", "BM_CopyProfile", "profile (512 entries)");
    benchmark::Shutdown();
    return 0;
}
