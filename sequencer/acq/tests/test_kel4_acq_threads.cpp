// The acquisition loop pinging two simulated heads while the operator's side changes the ping rate, the trigger gate, the task's ping block and the channel inhibit, stops and starts acquisition, and finally closes the network (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/Scheduler.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {} // namespace

TEST(Kel4AcqThreads, TwoHeadsPingWhileSettingsChangeAndTheNetworkCloses)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    CTskLumaro task;
    {
        CKel4Seq seq;
        seq.m_task = &task;
        task.NPings = 2;
        task.SelectedId(1) = task.ConfiguredId(1) = 5;
        task.SelectedId(2) = task.ConfiguredId(2) = 6;
        task.m_ping.Trigger = PingTrigger::kRun;
        Head a(5, 2, {"--type", "2", "--beams", "64", "--lines", "100", "--rate", "50", "--period", "20"});
        Head b(6, 3, {"--type", "2", "--beams", "32", "--lines", "150", "--rate", "50", "--period", "20"});
        ASSERT_TRUE(WaitUntil([] { return CLumStatusLock(5, 0) && CLumStatusLock(6, 0); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
        // The ping scheduler's window, found by name, closes while the loop runs.
        auto sched = std::make_unique<CScheduler>();
        sched->m_name = "Ping Scheduler";
        seq.SetOption("Scheduler", "Ping Scheduler");

        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
        int round = 0;
        while (std::chrono::steady_clock::now() < end) {
            seq.OnPoll(0.0);
            seq.OnInfoMsg(ORUMSG_PING_RATE, COruWnd::IntPayload(round % 20));
            seq.OnInfoMsg(ORUMSG_TRIGGER_PING, COruWnd::IntPayload(0));
            {
                CMutexLock hold(task.m_mainLock);
                task.m_ping.EndRngM = float(10 + round % 20);
                task.m_ping.PingDelay = float(round % 5);
            }
            {
                // The advanced page's channel inhibit, which the loop sends with each configuration.
                CMutexLock hold(task.InhibitLock);
                task.ExtInhibit = round & 1;
            }
            // The main thread takes what the loop handed over, as its trigger would.
            ReleaseImages(task);
            if (round == 100)
                sched.reset();
            if (++round % 40 == 0) {
                seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
                seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(seq.m_pingCount.Get(), 0);
        // Closing stops the loop, waits for its buffers to go and stops the network.
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        EXPECT_EQ(seq.RxBufCount(), 0);
    }
    ReleaseImages(task);
    CTask::ClearLumStatus();
}

// The sonar task going first while the loop pings its heads (a workspace torn down in another order): the
// loop ends before the task goes and the link clears; going online again runs the loop without a task.
TEST(Kel4AcqThreads, TheSonarTaskGoingFirstEndsAcquisitionBeforeItGoes)
{
    CTask::ClearLumStatus();
    Oru::oruOnline = 1;
    Head a(5, 2, {"--type", "2", "--beams", "64", "--lines", "100", "--rate", "50", "--period", "20"});
    Head b(6, 3, {"--type", "2", "--beams", "32", "--lines", "150", "--rate", "50", "--period", "20"});
    CKel4Seq seq;
    {
        auto task = std::make_unique<CTskLumaro>();
        task->COruWnd::m_name = "Sonar Task";
        task->NPings = 2;
        task->SelectedId(1) = task->ConfiguredId(1) = 5;
        task->SelectedId(2) = task->ConfiguredId(2) = 6;
        task->m_ping.Trigger = PingTrigger::kRun;
        seq.SetOption("Task", "Sonar Task");
        ASSERT_EQ(seq.m_task.load(), task.get());
        ASSERT_TRUE(WaitUntil([] { return CLumStatusLock(5, 0) && CLumStatusLock(6, 0); }));
        seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
        ASSERT_TRUE(WaitUntil([&] { return seq.m_pingCount.Get() > 4; }, 10000, [&] { ReleaseImages(*task); }));
        task.reset();
    }
    EXPECT_EQ(seq.m_task.load(), nullptr);
    EXPECT_EQ(seq.m_active.load(), 0);
    const int pings = seq.m_pingCount.Get();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(seq.m_pingCount.Get(), pings) << "the loop went on after the task";

    seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
    EXPECT_EQ(seq.RxBufCount(), 0);
    CTask::ClearLumStatus();
}
