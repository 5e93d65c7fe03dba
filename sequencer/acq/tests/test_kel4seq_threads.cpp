// The sequencer's callbacks on the network library's threads beside the calls of its own threads, and a sequencer, its comms windows or the sonar task's serial window destroyed while records still arrive (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "comms/windows/SComm.h"
#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/Kel4Packets.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/rx/LumRxBuffer.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"

#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sequencer/rx/tests/Kel4TestRecords.h"

using namespace Kel4Net;

namespace {} // namespace

TEST(Kel4SeqThreads, CallbacksRunBesideClientCallsAndEndWithTheSequencer)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    auto seq = std::make_unique<CKel4Seq>();
    Head lines(5, 2, {"--beams", "64", "--lines", "100", "--rate", "100", "--period", "10"});
    Head profiles(6, 3, {"--form", "dmg", "--beams", "128", "--rate", "100", "--period", "10"});
    ASSERT_TRUE(WaitUntil([] { return CLumStatusLock(5, 0) && CLumStatusLock(6, 0); }));
    seq->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    CLumRxBufLock(*seq, 5, 1).Release();
    CLumRxBufLock(*seq, 6, 1).Release();
    ASSERT_TRUE(lines.Cmd("start"));
    ASSERT_TRUE(profiles.Cmd("start"));

    // Another thread calls in as the acquisition thread and the library's other threads do.
    std::atomic<bool> stop{false};
    std::atomic<int> directCalls{0};
    std::thread direct([&] {
        const Kel4Test::Bytes status = Kel4Test::Status(7, 0);
        const Kel4Test::Bytes gpi = Kel4Test::GpiTiming(5, true, 100);
        float roll = 0, a = 0, b = 0;
        while (!stop) {
            CKel4Seq::PacketHandler(LUM_STATUS, -1, const_cast<uint8_t*>(status.data()));
            CKel4Seq::PacketHandler(GPI_TIMING, -1, const_cast<uint8_t*>(gpi.data()));
            CKel4Seq::RollSyncCallback(1.0, 5, &roll);
            CKel4Seq::SectorAngleSyncCallback(5, &a, &b);
            ++directCalls;
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
        seq->OnPoll(0.0);
        seq->OnTrigger(0.0, 0.0);
        seq->OnInfoMsg(ORUMSG_PING_RATE, COruWnd::IntPayload(50 + round % 50));
        seq->OnInfoMsg(ORUMSG_TRIGGER_PING, COruWnd::IntPayload(1));
        if (CLumRxBufLock buf{*seq, 5, 0}) {
            EXPECT_GE(buf->heads + 1, buf->extendedTails);
        }
        if (++round % 10 == 0) {
            // Acquisition stops (its buffers go) and starts again.
            seq->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
            seq->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
            CLumRxBufLock(*seq, 5, 1).Release();
            CLumRxBufLock(*seq, 6, 1).Release();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(directCalls.load(), 0);

    // The sequencer goes while heads still send and the other thread still calls: what comes after
    // reaches nothing.
    seq.reset();
    EXPECT_EQ(CKel4Seq::Current(), nullptr);
    const int before = directCalls.load();
    ASSERT_TRUE(WaitUntil([&] { return directCalls.load() > before + 100; }));
    stop = true;
    direct.join();
    LUM_SetHandlerFunction(nullptr);
    LUM_StopLumaroNetwork();
    CTask::ClearLumStatus();
}

// The image assembly reads a scope ping's head on the acquisition thread, outside the receive list's
// lock, and asks which zoom the head's zoom index names. Meanwhile the handler takes the next ping's
// head, lines and zoom head under that lock on the library's thread. ThreadSanitizer sees both
// threads reach the zoom index, which must stay safe without the lock; the scope mode is the
// handler's alone, so an assembly that touched it would show as a race. The host holds its buffer
// under a mutex as the sequencer holds its list.
namespace {

class LockingHost : public IKel4PacketHost {
public:
    explicit LockingHost(uint16_t id) : buf(id) {}
    CLumRxBuffer buf;
    std::mutex list;

    bool Acquiring() override { return true; }
    CLumRxBuffer* FindRxBuf(uint16_t) override
    {
        list.lock();
        return &buf;
    }
    void ReleaseRxBuf() override { list.unlock(); }

    void Feed(int code, const Kel4Test::Bytes& p) { CKel4PacketHandler::Handle(*this, code, -1, p.data()); }
};

} // namespace

TEST(Kel4SeqThreads, TheAssemblyReadsAHeadWhileItsHandlerTakesTheNextPing)
{
    constexpr uint16_t kId = 5;
    constexpr uint16_t kScopeData = PingDataType::kScope;
    constexpr uint8_t kNext = 2;
    constexpr uint8_t kZoomIndexByte = 0x41; // zoom index 1
    constexpr int kRounds = 100;
    CTask::ClearLumStatus();
    CKel4Seq seq;
    LockingHost host(kId);
    CLumRxBuffer& buf = host.buf;
    // The scope ping waits in slot 0 for the assembly; the handler fills slot 1 with the next one,
    // whose tail never comes, so the two never share a slot.
    Kel4Test::Bytes scope = Kel4Test::Head(kId, 1, 100);
    LumBytes::Put16(scope.data(), CLumPingHead::kDataFlags, kScopeData);
    buf.Head(0) = CLumPingHead::Read(scope.data());
    buf.headRead = 0;
    buf.headWrite.Set(1);
    const Kel4Test::Bytes next = Kel4Test::Head(kId, kNext, 100);
    const Kel4Test::Bytes line = Kel4Test::Line(kId, kNext, 7, 64);
    const Kel4Test::Bytes zoom = Kel4Test::ZoomHead(kId, kNext, kZoomIndexByte, 20, 59);
    CTgtImg img;
    img.Ping()->RX1_ID = kId;

    std::thread library([&] {
        for (int i = 0; i < kRounds; ++i) {
            host.Feed(PING_HEAD, next);
            host.Feed(PING_LINE, line);
            host.Feed(AZ_PING_HEAD, zoom);
        }
    });
    std::thread acquisition([&] {
        for (int i = 0; i < kRounds; ++i)
            EXPECT_TRUE(seq.ProcessPingHead(&img, &buf));
    });
    library.join();
    acquisition.join();
    EXPECT_EQ(buf.zoomIndex.load(), 1);

    // Assembling the older scope ping leaves the ping the handler has open alone; a head of scope
    // data keeps its own ping's lines out of the line store, until the next head.
    const auto stored = [&] {
        const bool was = buf.Line(1, 7).header.pingId == kNext;
        buf.Line(1, 7).header = {};
        return was;
    };
    stored();
    EXPECT_TRUE(seq.ProcessPingHead(&img, &buf));
    EXPECT_FALSE(buf.ScopeMode());
    host.Feed(PING_LINE, line);
    EXPECT_TRUE(stored()) << "the older ping's scope data reached the open ping";
    Kel4Test::Bytes nextScope = next;
    LumBytes::Put16(nextScope.data(), CLumPingHead::kDataFlags, kScopeData);
    host.Feed(PING_HEAD, nextScope);
    EXPECT_TRUE(buf.ScopeMode());
    host.Feed(PING_LINE, line);
    EXPECT_FALSE(stored());
    host.Feed(PING_HEAD, next);
    EXPECT_FALSE(buf.ScopeMode());
    host.Feed(PING_LINE, line);
    EXPECT_TRUE(stored());
    CTask::ClearLumStatus();
}

// The page that holds the comms windows can close before the sequencer goes while the head still
// sends status and the acquisition thread still converts stamps, as a program that fails online
// tears down: the sequencer lets go of each window as it goes, and nothing reaches it afterwards.
TEST(Kel4SeqThreads, CommsWindowsDestroyedWhileStatusArrivesAreLetGo)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    auto seq = std::make_unique<CKel4Seq>();
    Head head(5, 2, {"--period", "10"});
    // Three more statuses of the head have reached the sequencer, which hands each to the serial
    // window first.
    const auto statusFlows = [] {
        uint32_t tick = 0;
        int moves = -1;
        return WaitUntil([&] {
            CLumStatusLock st(5, 0);
            if (st && (moves < 0 || st->LastStatusTick != tick)) {
                tick = st->LastStatusTick;
                ++moves;
            }
            return moves >= 3;
        });
    };
    ASSERT_TRUE(statusFlows());
    // Converts stamps through both windows as the acquisition thread does with every ping, only
    // more often.
    std::jthread acquisition([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            double stamp = 0.0;
            seq->ConvertStamp(1000000, 5, 1.0, false, stamp);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    for (int round = 0; round < 20; ++round) {
        auto serial = std::make_unique<CSComm>();
        auto hub = std::make_unique<CSerComm>();
        serial->m_name = "Serial Setup";
        hub->m_name = "Hub Setup";
        seq->SetOption("SComm", "Serial Setup");
        seq->SetOption("SerComm", "Hub Setup");
        ASSERT_EQ(seq->m_scomm.load(), serial.get());
        ASSERT_EQ(seq->m_sercomm.load(), hub.get());
        ASSERT_TRUE(statusFlows()) << round;
        // Half the rounds close the hub window first.
        if (round % 2)
            hub.reset();
        serial.reset();
        hub.reset();
        EXPECT_EQ(seq->m_scomm.load(), nullptr) << round;
        EXPECT_EQ(seq->m_sercomm.load(), nullptr) << round;
    }
    EXPECT_TRUE(statusFlows()) << "status still comes in with no window to take it";

    acquisition.request_stop();
    acquisition.join();

    // A window that outlives its sequencer tells nobody as it goes.
    auto serial = std::make_unique<CSComm>();
    serial->m_name = "Serial Setup";
    seq->SetOption("SComm", "Serial Setup");
    ASSERT_EQ(seq->m_scomm.load(), serial.get());
    seq->OnInfoMsg(ORUMSG_CLOSING, nullptr);
    seq.reset();
    serial.reset();
    CTask::ClearLumStatus();
}

// A profiling head's 256-beam fans ask the sonar task for the roll at their time on the library's
// thread, and the task's serial comms window converts that time. The page holding the window can close
// while fans still arrive: the task lets go of the window as it goes, and the fans that come later are
// answered without it.
TEST(Kel4SeqThreads, RollTimesGoOnWhileTheSerialWindowCloses)
{
    constexpr uint16_t kId = 5;
    const OruMode mode = Oru::oruMode;
    Oru::oruMode = OruMode::kProfiling;
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    std::atomic<int> rolls{0};
    const Oru::ReportHook previous = Oru::SetReportHook([&rolls](const Oru::Report& r) {
        if (r.kind == Oru::ReportKind::Status && r.code == Kel4Status::kRollSync)
            ++rolls;
    });
    CVehicle vehicle;
    CNdMru mru;
    vehicle.crp.mruNode = &mru;
    CTskLumaro task;
    task.SelectedId(1) = kId;
    task.m_vehicle = &vehicle;

    auto seq = std::make_unique<CKel4Seq>();
    LUM_SetActiveRollCorrection(1);
    Head head(kId, 2, {"--form", "dmg", "--beams", "256", "--rate", "100", "--period", "10"});
    ASSERT_TRUE(WaitUntil([] { return bool(CLumStatusLock(kId, 0)); }));
    seq->OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    CLumRxBufLock(*seq, kId, 1).Release();
    ASSERT_TRUE(head.Cmd("start"));
    const auto moreRolls = [&rolls](int n) {
        const int from = rolls.load();
        return WaitUntil([&] { return rolls.load() >= from + n; });
    };

    for (int round = 0; round < 5; ++round) {
        auto serial = std::make_unique<CSComm>();
        serial->m_name = "Serial Setup";
        task.SetOption("SComm", "Serial Setup");
        ASSERT_EQ(task.SComm, serial.get());
        ASSERT_TRUE(moreRolls(3)) << "no fan asked for its roll with the window open, round " << round;
        serial.reset();
        EXPECT_EQ(task.SComm, nullptr) << round;
        ASSERT_TRUE(moreRolls(3)) << "no fan asked for its roll after the window closed, round " << round;
    }

    // The library's callbacks end with the sequencer, before the task they read goes.
    seq.reset();
    LUM_SetActiveRollCorrection(0);
    LUM_SetHandlerFunction(nullptr);
    LUM_StopLumaroNetwork();
    Oru::SetReportHook(previous);
    task.m_vehicle = nullptr;
    vehicle.crp.mruNode = nullptr;
    CTask::ClearLumStatus();
    Oru::oruMode = mode;
}
