// The sequencer's callbacks on the network library's threads beside the calls of its own threads, and a sequencer destroyed while records still arrive (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "sequencer/Kel4Seq.h"
#include "sonarnet/LumaroComms.h"
#include "task/LumStatus.h"
#include "task/Task.h"

#include "Kel4NetRig.h"
#include "Kel4TestRecords.h"

using namespace Kel4Net;

namespace {
void* IntPayload(int v) { return reinterpret_cast<void*>(intptr_t(v)); }
} // namespace

TEST(Kel4SeqThreads, CallbacksRunBesideClientCallsAndEndWithTheSequencer)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    auto seq = std::make_unique<CKel4Seq>();
    Head lines(5, 2, {"--beams", "64", "--lines", "100", "--rate", "100", "--period", "10"});
    Head profiles(6, 3, {"--form", "dmg", "--beams", "128", "--rate", "100", "--period", "10"});
    ASSERT_TRUE(WaitUntil([] { return CLumStatusLock(5, 0) && CLumStatusLock(6, 0); }));
    seq->OnInfoMsg(ORUMSG_ONLINE, IntPayload(1));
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
        seq->OnInfoMsg(ORUMSG_PING_RATE, IntPayload(50 + round % 50));
        seq->OnInfoMsg(ORUMSG_TRIGGER_PING, IntPayload(1));
        if (CLumRxBufLock buf{*seq, 5, 0}) {
            EXPECT_GE(buf->heads + 1, buf->extendedTails);
        }
        if (++round % 10 == 0) {
            // Acquisition stops (its buffers go) and starts again.
            seq->OnInfoMsg(ORUMSG_ONLINE, IntPayload(0));
            seq->OnInfoMsg(ORUMSG_ONLINE, IntPayload(1));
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
