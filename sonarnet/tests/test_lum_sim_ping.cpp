// Pings of the simulated head through a lossy, reordering, duplicating loopback: resends repair what is lost, and digitised pings come in order.
#include "sonarnet/tests/LumNetLosses.h"
#include "sonarnet/tests/LumNetRig.h"
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstdio>
#include <set>
#include <string>

using namespace LumTest;

namespace {
struct SimRig : CLumNetRig {
    // Records are taken only from the address of the head's latest status: waits for one.
    void AwaitStatus()
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sonar->linkVersion != 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(sonar->linkVersion, 2);
    }
};

// Waits until the library has handed over as many digitised pings.
void AwaitDigitisedPings(size_t pings)
{
    EXPECT_TRUE(CPingRecorder::Get().WaitFor(LUM_DMG_DATA, pings, 30000));
}
} // namespace

TEST(LumSimPing, LossyLinePingsAreRepairedByResends)
{
    RunIsolated([] {
        SimRig rig;
        CLumSim sim({"--id",    "5",     "--period",  "50",    "--keep", "0",     "--form", "lines", "--beams",  "64",
                     "--lines", "200",   "--bits",    "16",    "--code", "1",     "--rate", "4",     "--spread", "30",
                     "--loss",  "20000", "--reorder", "20000", "--dup",  "10000", "--seed", "7",     "--pings",  "30"});
        ASSERT_TRUE(sim.Ready());
        rig.AwaitStatus();
        WatchLosses(rig.net);
        rig.sonar->ping.SetRunMode(1, 0);
        rig.sonar->ping.Send();
        // A head can send again only the lines of its latest ping: the pings are spaced so that
        // the requests are answered before the next one starts (the lines take 75 ms of each
        // 250 ms period, the rest is left for resends). A machine that holds the simulator or the
        // receive thread off its CPU longer loses pings all the same: those losses are the host's.
        const std::vector<LossWatch::Loss> awaited = AwaitLinePings(rig.net, *rig.sonar, 30, 60);
        // Nothing comes in after this: what was handed over stays as read.
        rig.net.Stop();
        const std::vector<LossWatch::Loss> unended = StillUnended(awaited);
        const std::vector<LossWatch::Loss> closed = LossWatch::Losses(), shortened = LossWatch::Shortened();
        const std::vector<SimPingRoom> rooms = sim.Rooms();
        for (const std::vector<LossWatch::Loss>& lost : {unended, closed, shortened})
            ExpectOnlyTheHostsLosses(lost, rooms);
        auto tails = CPingRecorder::Get().Of(PING_TAIL_EX);
        uint32_t asked = 0, given = 0;
        for (const Got& t : tails) {
            given += LumBytes::U32(t.bytes.data(), 28);
            asked += U16(t.bytes, 12) + U16(t.bytes, 14);
        }
        EXPECT_EQ(tails.size() + closed.size() + unended.size(), 30u) << "every ping ends with its tail or is lost";
        EXPECT_GT(asked, 0u) << "2 % loss must have asked for lines again";
        // Each received line is delivered twice (compression code 1), duplicates included.
        EXPECT_GE(CPingRecorder::Get().Count(PING_LINE), (tails.size() * 200 - given) * 2);
    });
}

// A head held up after its lines reads the tail wait's requests only once its final tail has gone,
// and answers each with a final tail of its own, all of them ahead of the lost last line that its
// own tail made the library ask for: those answers take none of the line's tries, and every ping
// comes whole.
TEST(LumSimPing, AHeadHeldUpBeforeItsTailLosesNoLineToTheTailRequestsItAnswersLate)
{
    constexpr int kPings = 10;
    RunIsolated([] {
        SimRig rig;
        // The lines take 75 ms of each 250 ms period and the head is held up 80 ms after them: the
        // rest is room for the answers.
        CLumSim sim({"--id",           "5",
                     "--period",       "50",
                     "--keep",         "0",
                     "--form",         "lines",
                     "--beams",        "64",
                     "--lines",        "100",
                     "--rate",         "4",
                     "--spread",       "30",
                     "--skip",         "99",
                     "--holdrequests", "1",
                     "--pings",        std::to_string(kPings)});
        ASSERT_TRUE(sim.Ready());
        rig.AwaitStatus();
        WatchLosses(rig.net);
        rig.sonar->ping.SetRunMode(1, 0);
        rig.sonar->ping.Send();
        const std::vector<LossWatch::Loss> awaited = AwaitLinePings(rig.net, *rig.sonar, kPings, 60);
        rig.net.Stop();
        const std::vector<LossWatch::Loss> unended = StillUnended(awaited);
        // A ping closed by its next head may be the host's; a line given up never is.
        const std::vector<LossWatch::Loss> closed = LossWatch::Losses();
        const std::vector<SimPingRoom> rooms = sim.Rooms();
        for (const std::vector<LossWatch::Loss>& lost : {unended, closed})
            ExpectOnlyTheHostsLosses(lost, rooms, true);
        const std::vector<Got> tails = CPingRecorder::Get().Of(PING_TAIL_EX);
        for (const Got& t : tails) {
            const CLumPingTailEx e = CLumPingTailEx::Read(t.bytes.data());
            std::printf("ping %u: %u tail requests, %u lines asked for at its tails, %u lost\n",
                        unsigned(e.tail.pingId), unsigned(e.tailResends), unsigned(e.tailLineResends),
                        unsigned(e.lost));
            EXPECT_EQ(e.lost, 0u) << "ping " << unsigned(e.tail.pingId);
        }
        EXPECT_EQ(tails.size() + closed.size() + unended.size(), size_t(kPings)) << "every ping ends or is lost";
        EXPECT_FALSE(tails.empty());
    });
}

TEST(LumSimPing, DigitisedPingsArriveInOrderDespiteLossAndReordering)
{
    RunIsolated([] {
        SimRig rig;
        // The ring of eight digitised pings gives a missing one eight ping periods to come again:
        // at 20 pings a second that outlasts the hold-ups a loaded machine gives the simulator.
        CLumSim sim({"--id",    "5",     "--period", "50", "--keep",  "0",     "--form",    "dmg",
                     "--beams", "256",   "--rate",   "20", "--loss",  "30000", "--reorder", "50000",
                     "--dup",   "20000", "--seed",   "3",  "--pings", "200"});
        ASSERT_TRUE(sim.Ready());
        rig.AwaitStatus();
        rig.sonar->ping.SetRunMode(1, 0);
        rig.sonar->ping.Send();
        AwaitDigitisedPings(196);
        auto got = CPingRecorder::Get().Of(LUM_DMG_DATA);
        std::vector<uint32_t> pings;
        for (const Got& g : got)
            pings.push_back(LumBytes::U32(g.bytes.data(), 12));
        ASSERT_FALSE(pings.empty());
        for (size_t i = 1; i < pings.size(); ++i)
            EXPECT_LT(pings[i - 1], pings[i]) << "at " << i;
        // Pings lost at the very end have no later record to reveal them.
        EXPECT_GE(pings.size(), 196u);
        EXPECT_EQ(got[0].length, 256);
    });
}

TEST(LumSimPing, BeamAnglesGoToTheHeadBlockByBlockAndTheNextConfigurationAsksForTheSwitch)
{
    RunIsolated([] {
        SimRig rig;
        CLumSim sim({"--id", "5", "--period", "50", "--type", "33"});
        ASSERT_TRUE(sim.Ready());
        CLumSonar& s = *rig.sonar;
        rig.AwaitStatus();
        s.SetHeadType(33);
        ASSERT_TRUE(s.beamForming.SetLumaroBeams(400));
        s.WakeWorker();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!s.beamForming.angleLoaded && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(s.beamForming.angleLoaded);
        auto blocks = OfType(sim.Received(), 0xCC);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0][8], 0);
        EXPECT_EQ(blocks[1][8], 0x81);
        EXPECT_EQ(blocks[1][6], 2);

        s.ping.Send();
        s.ping.Send();
        std::vector<Bytes> cfg;
        end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (cfg.size() < 2 && std::chrono::steady_clock::now() < end)
            cfg = OfType(sim.Received(), 0x21);
        ASSERT_EQ(cfg.size(), 2u);
        EXPECT_EQ(cfg[0][6], 30);
        EXPECT_EQ(U16(cfg[0], 32) & 0x1000, 0x1000);
        EXPECT_EQ(U16(cfg[1], 32) & 0x1000, 0) << "the wish goes with the one configuration";
        // The head's toggle B commits what it holds: the angles are in force.
        s.beamForming.OnToggles(false, false, s.ping.switchAsked);
        s.beamForming.OnToggles(false, true, s.ping.switchAsked);
        EXPECT_EQ(s.beamForming.GetLumaroBeams(nullptr), 400);
        EXPECT_EQ(s.beamForming.applied.count, 400);
    });
}

// A profiler's beam-table block, or its acknowledgement, lost on the way goes again once its wait is
// out, and the table loads; a head that takes no block at all is given up in words after five waits,
// and the next change of the table goes out all the same.
TEST(LumSimPing, BeamTableBlocksLostOnTheWayGoAgainAndAGiveUpLetsTheNextChangeGo)
{
    RunIsolated([] {
        SimRig rig;
        // The head pings all along: its ping heads carry the toggle that tells the library it took a
        // table (line pings, whose heads never come again).
        CLumSim sim({"--id", "5", "--period", "50", "--type", "3", "--keep", "control", "--form", "lines", "--beams",
                     "64", "--lines", "50"});
        ASSERT_TRUE(sim.Ready());
        CLumSonar& s = *rig.sonar;
        rig.AwaitStatus();
        // The beam table alone, of three blocks, each the table's spacing mode over and over.
        dynamic_cast<CLumGainModel&>(*s.gain).profilerTables = false;
        {
            CMutexLock l(s.beamForming.mutex);
            s.modifierSource = [](const CLumaroModifierVars& v, std::vector<uint8_t>& out) {
                out.assign(2500, uint8_t(v.mode));
                return true;
            };
        }
        s.SetHeadType(3);
        s.ping.SetRunMode(1, 0);
        const auto spacing = [&](int mode) {
            s.beamForming.SetBeamSpacing(mode, -50.0f, 50.0f, s.acoustics.aperture);
            s.ping.Send(); // the requested table becomes the pending one
        };
        // Whether the head took the table of a mode and runs on it.
        const auto inForce = [&](int mode) {
            return Await(
                [&] {
                    CMutexLock l(s.beamForming.mutex);
                    return s.beamForming.state == LumRec::kTransferIdle && s.beamForming.applied.mode == mode;
                },
                60000);
        };
        // The blocks of a mode that reached the head.
        const auto blocksOf = [&](int mode) {
            std::set<int> got;
            for (const Bytes& b : OfType(sim.Received(), LumRec::BeamBlock::kType))
                if (b[LumRec::BeamBlock::kData] == mode)
                    got.insert(U16(b, LumRec::BeamBlock::kBlock));
            return got;
        };

        ASSERT_TRUE(sim.Cmd("beamdrop 1"));
        ASSERT_TRUE(sim.Cmd("beamackdrop 1"));
        spacing(CLumaroModifierVars::kEqualTangent);
        ASSERT_TRUE(inForce(CLumaroModifierVars::kEqualTangent)) << "the lost block went again";
        EXPECT_EQ(blocksOf(CLumaroModifierVars::kEqualTangent), (std::set<int>{0, 1, 0x8002}));
        EXPECT_EQ(s.beamForming.gaveUp, 0u);

        auto tap = std::make_unique<CMessageTap>();
        s.beamForming.blockAckWaitMs = 50;
        ASSERT_TRUE(sim.Cmd("beamdrop -1"));
        spacing(CLumaroModifierVars::kLinear);
        ASSERT_TRUE(Await([&] { return s.beamForming.gaveUp == 1u; }, 60000));
        EXPECT_EQ(s.beamForming.state, LumRec::kTransferIdle);
        ASSERT_TRUE(Await([&] { return !tap->Said().empty(); }));
        EXPECT_EQ(tap->Said()[0].rfind("Lumaro: Sonar 5 did not take the new beam table", 0), 0u) << tap->Said()[0];
        tap.reset();

        s.beamForming.blockAckWaitMs = CLumBlockTransfer::kAckWaitMs;
        ASSERT_TRUE(sim.Cmd("beamdrop 0"));
        spacing(CLumaroModifierVars::kEqualSine);
        ASSERT_TRUE(inForce(CLumaroModifierVars::kEqualSine)) << "the change after a give-up goes out";
        EXPECT_EQ(blocksOf(CLumaroModifierVars::kEqualSine), (std::set<int>{0, 1, 0x8002}));
    });
}
