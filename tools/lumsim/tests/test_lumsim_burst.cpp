// The simulated head with bursts against the real library: one whole ping per trigger, none between, and resends still mend a lossy link.
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace LumTest;

namespace {

constexpr uint16_t kId = 5;
constexpr int kLines = 300;
constexpr int kTriggers = 12;

size_t Tails()
{
    return CPingRecorder::Get().Of(PING_TAIL_EX).size();
}

// Waits up to ms for the tails to reach n.
bool AwaitTails(size_t n, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Tails() < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Tails() >= n;
}

unsigned long StatsPings(CLumSimClient& sim)
{
    unsigned long pings = 0;
    return std::sscanf(sim.Ask("stats").c_str(), "stats pings %lu", &pings) == 1 ? pings : ~0ul;
}

struct Case {
    const char* name;
    std::vector<std::string> link; // the head's loss, reordering and duplication
    bool lossy;
};

} // namespace

// Each ping configuration with the run bit is a trigger; the head answers it with exactly one
// ping, whole, and sends nothing until the next. On a lossy link the lines of the latest ping
// stay available for the library's resend requests, and every ping still arrives complete.
TEST(LumSimBurst, EveryTriggerGetsOneWholePingAndLossIsMendedByResends)
{
    const Case cases[] = {
        {"clean", {}, false},
        {"lossy", {"--loss", "20000", "--reorder", "20000", "--dup", "10000", "--seed", "5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunIsolated([&c] {
            CPingRecorder::Get().Clear();
            ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
            LUM_SetHandlerFunction(&CPingRecorder::Handler);
            std::vector<std::string> args{
                "--id",    std::to_string(kId),    "--period", "20", "--keep",  "none", "--beams", "128",
                "--lines", std::to_string(kLines), "--bits",   "8",  "--burst", "16"};
            args.insert(args.end(), c.link.begin(), c.link.end());
            CLumSim sim(args);
            ASSERT_TRUE(sim.Ready());
            ASSERT_TRUE(CPingRecorder::Get().WaitFor(LUM_STATUS, 3, 5000));
            LUMX_UseAltSonarIPAddress(kId, 127, 0, 0, 2, 255, 0, 0, 0);
            LUMX_TxToAltIPAddress(kId, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the library counts the link up
            LUMX_SetRunMode(kId, 1, 2);

            for (int t = 1; t <= kTriggers; ++t) {
                LUMX_SendLumaroPingConfig(kId);
                ASSERT_TRUE(AwaitTails(size_t(t), 2000)) << "trigger " << t;
            }
            // No ping goes out without a trigger.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(StatsPings(sim), unsigned(kTriggers));
            EXPECT_EQ(Tails(), size_t(kTriggers));

            uint32_t lost = 0, asked = 0;
            for (const Got& tail : CPingRecorder::Get().Of(PING_TAIL_EX)) {
                lost += LumBytes::U32(tail.bytes.data(), CLumPingTailEx::kLost);
                asked += LumBytes::U16(tail.bytes.data(), CLumPingTailEx::kGapResends) +
                         LumBytes::U16(tail.bytes.data(), CLumPingTailEx::kTailLineResends);
            }
            EXPECT_EQ(lost, 0u);
            if (c.lossy) {
                EXPECT_GT(asked, 0u) << "2 % loss must have asked for lines again";
            }
            // Duplicates are handed over too, so at least every line of every ping.
            EXPECT_GE(CPingRecorder::Get().Of(PING_LINE).size(), size_t(kTriggers) * kLines);

            // A configuration without the run bit stops the head: later ones with it start it again.
            LUMX_SetRunMode(kId, 0, 0);
            LUMX_SendLumaroPingConfig(kId);
            LUMX_SetRunMode(kId, 1, 2);
            LUMX_SendLumaroPingConfig(kId);
            EXPECT_TRUE(AwaitTails(size_t(kTriggers) + 1, 2000));
            // Bursts turned off during a triggered run leave it triggered: the next trigger is
            // still answered by one ping, never by a free run.
            ASSERT_TRUE(sim.Cmd("burst 0"));
            LUMX_SendLumaroPingConfig(kId);
            EXPECT_TRUE(AwaitTails(size_t(kTriggers) + 2, 2000));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(StatsPings(sim), unsigned(kTriggers) + 2);
            LUM_SetHandlerFunction(nullptr);
            LUM_StopLumaroNetwork();
        });
    }
}
