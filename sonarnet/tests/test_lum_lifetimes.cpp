// Lifetimes and concurrency of the network library: the sender a status may move, devices deleted and the network stopped from handlers, hubs held by their senders, head restarts seen in digitised pings, VANT mode.
#include "sonarnet/tests/LumNetRig.h"
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumGainModel.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <atomic>
#include <memory>
#include <sstream>

using namespace LumTest;

namespace {

constexpr uint32_t kNewHead = Sys::MakeIPv4(127, 0, 0, 4);

template <class F> bool WaitUntil(F done, int ms = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A network object of its own with sonar 5 talking to the head at 127.0.0.2.
struct Rig : CLumNetRig {
    void Feed(const Bytes& b, uint32_t from = kHead) { net.HandleSonarDatagram(b.data(), int(b.size()), from); }
};

std::vector<uint32_t> DeliveredPings()
{
    std::vector<uint32_t> out;
    for (const Got& g : CPingRecorder::Get().Of(LUM_DMG_DATA))
        out.push_back(LumBytes::U32(g.bytes.data(), 12));
    return out;
}

std::string Hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

} // namespace

// ---- the sender a status may move ----

TEST(LumStrayStatus, SenderMovesAfterThreeStatusesInARowOrAfterTheOldOneFellSilent)
{
    const uint32_t a = kHead, b = kOther, c = kNewHead;
    const double silence = CLumaroNetwork::kSilenceTicks * CLumaroNetwork::kSilenceTickMs / 1000.0;
    struct Step {
        uint32_t from;
        double at;
        bool taken;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint32_t sender;
    };
    const Case cases[] = {
        {"the first status is taken from anywhere", {{b, 0.0, true}}, b},
        {"three in a row move it; the two before are strays",
         {{a, 0.0, true}, {b, 0.1, false}, {b, 0.2, false}, {b, 0.3, true}, {b, 0.4, true}, {a, 0.5, false}},
         b},
        {"a status from the old address in between starts the count again",
         {{a, 0.0, true}, {b, 0.1, false}, {b, 0.2, false}, {a, 0.3, true}, {b, 0.4, false}, {b, 0.5, false}},
         a},
        {"replays interleaved with the head never move it",
         {{a, 0.0, true}, {b, 0.05, false}, {a, 0.1, true}, {b, 0.15, false}, {a, 0.2, true}, {b, 0.25, false}},
         a},
        {"a third address breaks the run",
         {{a, 0.0, true}, {b, 0.1, false}, {c, 0.2, false}, {b, 0.3, false}, {b, 0.4, false}},
         a},
        {"an old address silent for the link-silence period gives way at once",
         {{a, 0.0, true}, {b, silence - 0.01, false}, {b, silence + 0.01, true}},
         b},
    };
    for (const Case& k : cases) {
        CLumSender s;
        int i = 0;
        for (const Step& st : k.steps)
            EXPECT_EQ(s.TakeStatus(st.from, 100.0 + st.at, silence), st.taken) << k.what << ", step " << i++;
        EXPECT_EQ(s.address, k.sender) << k.what;
    }
}

TEST(LumStrayStatus, ReplayedStatusesCostNoPingAndARestartedHeadMovesWithinThreeStatuses)
{
    RunIsolated([] {
        Rig rig;
        // The head's statuses are sent by the test, each followed at once by its replay from
        // another address: the replay runs at the head's own rate, whatever the machine's load.
        auto head = std::make_unique<CLumSim>(
            std::vector<std::string>{"--id", "5", "--period", "0", "--keep", "control", "--form", "lines", "--beams",
                                     "64", "--lines", "50", "--rate", "40", "--spread", "30", "--pings", "200"});
        CLumSim& sim = *head;
        ASSERT_TRUE(sim.Ready());
        CRawHead replayer(kOther);
        ASSERT_TRUE(sim.Cmd("status"));
        ASSERT_TRUE(WaitUntil([&] { return rig.sonar->linkVersion == 2; }));
        rig.sonar->ping.SetRunMode(1, 0);
        rig.sonar->ping.Send();
        int replays = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CPingRecorder::Get().Count(PING_TAIL_EX) < 200 && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(sim.Cmd("status"));
            replayer.SendToLib(Status(5));
            ++replays;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        auto tails = CPingRecorder::Get().Of(PING_TAIL_EX);
        ASSERT_EQ(tails.size(), 200u);
        for (const Got& t : tails)
            EXPECT_EQ(LumBytes::U32(t.bytes.data(), 28), 0u) << "lines lost";
        EXPECT_EQ(rig.net.rxStrayStatus.load(), uint32_t(replays));
        // Only the head's own statuses reached the client.
        EXPECT_EQ(CPingRecorder::Get().Count(LUM_STATUS), size_t(replays + 1));

        // The head restarts on another address: its third status moves the sender (sooner when the
        // old address has been silent for the link-silence period), and its data are taken again.
        head.reset();
        const uint32_t straysBefore = rig.net.rxStrayStatus;
        CPingRecorder::Get().Clear();
        CLumSim moved({"--id", "5", "--addr", "127.0.0.4", "--period", "50"});
        ASSERT_TRUE(moved.Ready());
        ASSERT_TRUE(CPingRecorder::Get().WaitFor(LUM_STATUS, 1, 5000));
        EXPECT_LE(rig.net.rxStrayStatus - straysBefore, 2u);
        ASSERT_TRUE(moved.Cmd("send " + Hex(Record('G', 5, 8))));
        EXPECT_TRUE(CPingRecorder::Get().WaitFor(HEAD_MSG_G, 1, 2000));
    });
}

// ---- head restarts in digitised pings ----

TEST(LumDmgRestart, RestartsAreToldFromReorderedAndRepeatedRecords)
{
    // Tokens: P or R, the ping number, and ' for a record of the head after its restart (another
    // time stamp, other samples).
    struct Case {
        const char* what;
        const char* records;
        std::vector<uint32_t> delivered;
        uint32_t restarts;
    };
    const Case cases[] = {
        {"restart after three pings", "P1 R1 P2 R2 P3 R3 P1' R1' P2' R2' P3' R3'", {1, 2, 3, 1, 2, 3}, 1},
        {"restart after nine pings",
         "P1 R1 P2 R2 P3 R3 P4 R4 P5 R5 P6 R6 P7 R7 P8 R8 P9 R9 P1' R1' P2' R2'",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2},
         1},
        {"a copy of the last record", "P1 R1 P2 R2 R2 P3 R3", {1, 2, 3}, 0},
        {"copies of a whole ping behind the window", "P1 R1 P2 R2 P3 R3 P2 R2 P4 R4", {1, 2, 3, 4}, 0},
        {"halves reordered within the window", "P1 R1 P3 P2 R2 R3", {1, 2, 3}, 0},
        {"a lone late record of another run", "P1 R1 P2 R2 P3 R3 P1' P4 R4", {1, 2, 3, 4}, 0},
    };
    for (const Case& k : cases) {
        RunIsolated([&] {
            Rig rig;
            rig.Feed(Status(5));
            const uint32_t reconfiguredBefore = rig.sonar->reconfigurations;
            std::istringstream in(k.records);
            for (std::string t; in >> t;) {
                LumPingBuild::ImageShape is;
                is.id = 5;
                is.beams = 16;
                is.ping = uint32_t(std::stoul(t.substr(1)));
                const bool restarted = t.back() == '\'';
                is.timeUs = (restarted ? 7000000000ull : 0) + is.ping * 50000ull;
                Bytes b = t[0] == 'P' ? LumPingBuild::P(is) : LumPingBuild::R(is);
                if (restarted && t[0] == 'R')
                    b[20] ^= 0x55; // another intensity
                rig.Feed(b);
            }
            EXPECT_EQ(DeliveredPings(), k.delivered) << k.what;
            EXPECT_EQ(rig.sonar->image.restarts.load(), k.restarts) << k.what;
            EXPECT_EQ(rig.sonar->reconfigurations - reconfiguredBefore, k.restarts) << k.what;
        });
    }
}

TEST(LumDmgRestart, SimulatedHeadRestartedAfterThreePingsIsReconfiguredAndDelivered)
{
    RunIsolated([] {
        Rig rig;
        CLumSim sim({"--id", "5", "--period", "50", "--keep", "control", "--form", "dmg", "--beams", "64", "--buffered",
                     "1", "--rate", "50", "--pings", "3"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(WaitUntil([&] { return rig.sonar->linkVersion == 2; }));
        ASSERT_TRUE(sim.Cmd("start"));
        ASSERT_TRUE(CPingRecorder::Get().WaitFor(LUM_DMG_DATA, 3, 5000));
        const uint32_t reconfiguredBefore = rig.sonar->reconfigurations;
        // The head stops and pings again from its first ping number, five pings more.
        ASSERT_TRUE(sim.Cmd("stop"));
        ASSERT_TRUE(sim.Cmd("pings 8"));
        ASSERT_TRUE(sim.Cmd("start"));
        ASSERT_TRUE(CPingRecorder::Get().WaitFor(LUM_DMG_DATA, 8, 10000)) << CPingRecorder::Get().Count(LUM_DMG_DATA);
        EXPECT_EQ(DeliveredPings(), (std::vector<uint32_t>{1, 2, 3, 1, 2, 3, 4, 5}));
        EXPECT_EQ(rig.sonar->image.restarts.load(), 1u);
        EXPECT_GE(rig.sonar->reconfigurations - reconfiguredBefore, 1u);
        // The reconfiguration reached the head: its network configuration came again.
        EXPECT_FALSE(OfType(sim.Received(), LumRec::kNetworkConfig).empty());
    });
}

// ---- the worker's transfer steps ----

TEST(LumWorkerOrder, AProfilersTwoGainTablesGoOneAfterTheOtherNeverInterleaved)
{
    RunIsolated([] {
        Rig rig;
        CLumSim sim(
            {"--id", "5", "--period", "50", "--type", "3", "--form", "lines", "--beams", "16", "--lines", "20"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(WaitUntil([&] { return rig.sonar->linkVersion == 2; }));
        CLumSonar& s = *rig.sonar;
        s.SetHeadType(3);
        auto* model = dynamic_cast<CLumGainModel*>(s.gain.get());
        ASSERT_NE(model, nullptr);
        {
            CMutexLock l(s.ping.mutex);
            s.ping.SetW(34, 60);
            s.ping.SetW(40, 15);
            s.ping.SetW(28, 16);
        }
        s.ping.Send();
        // Each block waits for its acknowledgement; a loaded machine under the sanitizers needs a while.
        ASSERT_TRUE(WaitUntil([&] { return model->GainTablesLoaded(); }, 30000));
        // The blocks of both tables in the order the head received them: every block of the first
        // before any of the second, each sent only after the one before it was acknowledged.
        std::string order;
        for (const Bytes& b : sim.Received())
            if (!b.empty() && (b[0] == 0xC0 || b[0] == 0xC1))
                order += b[0] == 0xC0 ? 'a' : 'b';
        EXPECT_EQ(order, "aaaabbbb");
    });
}

// ---- VANT mode ----

TEST(LumVantMode, DefaultHeadTypeLeavesSonarPingsFlowingAndAChangeStopsThem)
{
    RunIsolated([] {
        CPingRecorder::Get().Clear();
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(5), 1);
        LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
        LUMX_TxToAltIPAddress(5, 1);
        CLumSim sim(
            {"--id", "5", "--period", "20", "--keep", "control", "--form", "dmg", "--beams", "64", "--rate", "100"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(sim.Cmd("start"));
        ASSERT_TRUE(CPingRecorder::Get().WaitFor(LUM_DMG_DATA, 3, 5000));

        VANT_SetHeadType(7, 8); // a new VANT device has type 8 already
        CPingRecorder::Get().Clear();
        EXPECT_TRUE(CPingRecorder::Get().WaitFor(LUM_DMG_DATA, 3, 5000)) << "the default type turned VANT mode on";

        VANT_SetHeadType(7, 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        CPingRecorder::Get().Clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(CPingRecorder::Get().Count(LUM_DMG_DATA), 0u) << "a new type turns VANT mode on";
        LUM_StopLumaroNetwork();
        LUM_SetHandlerFunction(nullptr);
        CLumaroNetwork::Instance().vantMode = false; // nothing else turns it off; the next test wants sonars
    });
}

// ---- hubs held by the threads that send through them ----

TEST(LumHubLifetime, HubDeletedWhileASerialSendWaitsForItsAcknowledgement)
{
    RunIsolated([] {
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        // The hub at 127.0.0.2 never answers: each send would wait out all its attempts. It is
        // deleted once the send is under way.
        CRawHead hub(kHead, 52903);
        for (int delayMs : {0, 5, 25, 60}) {
            LUMHUB_UseAltDeviceIPAddress(9, 127, 0, 0, 2, 255, 255, 255, 0);
            LUMHUB_TxToAltIPAddress(9, 1);
            std::atomic<int> result{-1};
            std::thread sender([&] { result = LUMHUB_SendSerialCommand(9, 0, 5, "hello"); });
            ASSERT_TRUE(WaitUntil([&] { return !OfType(hub.Collect(1), CLumHub::kSerialSend).empty(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            EXPECT_EQ(LUMHUB_DeleteDeviceID(9), 1);
            EXPECT_EQ(LUMHUB_GetHubs(nullptr), 0);
            sender.join();
            EXPECT_EQ(result, 0) << "a send to a deleted hub reports no acknowledgement";
            hub.Collect(20);
        }
        LUM_StopLumaroNetwork();
    });
}

TEST(LumHubLifetime, VantResendTicksKeepTheFirstHubWhileItIsDeleted)
{
    RunIsolated([] {
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        ASSERT_EQ(VANT_GetFrequency(7), 240000); // makes device 7
        VANT_SetHeadType(7, 9);                  // VANT mode on
        CRawHead device(kHead, 52903);           // where the resend requests go
        auto datagram = [](uint8_t kind) {
            Bytes d(40, 0);
            d[8] = kind;
            d[10] = 7;
            LumBytes::Put32(d.data(), 33, 1000 + 8); // a transfer of 1000 items
            return d;
        };
        device.SendToLib(datagram(17)); // the device replies: its address is known
        std::atomic<bool> run{true};
        std::thread deleter([&] {
            while (run)
                LUMHUB_DeleteDeviceID(0); // every hub, the first included
        });
        // Each start leaves a transfer with no items: the 5 ms tick asks the first hub for the end
        // mark again and again while the other thread deletes it.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
            device.SendToLib(datagram(21));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        run = false;
        deleter.join();
        EXPECT_FALSE(device.Collect(200).empty()) << "the ticks asked for the end mark";
        LUM_StopLumaroNetwork();
        CLumaroNetwork::Instance().vantMode = false;
    });
}

// ---- deleting and stopping from handlers ----

namespace {
enum HandlerAction { kNone, kDeleteOnPing, kStopOnStatus };
std::atomic<int> g_action{kNone};
std::atomic<int> g_done{kNone};

// Deletes the sonar whose ping it is handed, or stops the network from the status callback,
// while the library is inside that sonar's dispatch.
void ActingHandler(int code, int /*length*/, void* /*packet*/)
{
    int want = kDeleteOnPing;
    if (code == LUM_DMG_DATA && g_action.compare_exchange_strong(want, kNone)) {
        EXPECT_EQ(LUMX_DeleteSonarID(5), 1);
        g_done = kDeleteOnPing;
    }
    want = kStopOnStatus;
    if (code == LUM_STATUS && g_action.compare_exchange_strong(want, kNone)) {
        LUM_StopLumaroNetwork();
        g_done = kStopOnStatus;
    }
}
} // namespace

TEST(LumFromHandler, DeletingTheServedSonarAndStoppingTheNetworkFromHandlers1000Times)
{
    RunIsolated([] {
        CLumSim sim(
            {"--id", "5", "--period", "5", "--keep", "control", "--form", "dmg", "--beams", "64", "--rate", "400"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(sim.Cmd("start"));
        LUM_SetHandlerFunction(&ActingHandler);
        // Waits only for the library to get on (a slow sanitizer run on a loaded machine), not timed.
        const int patienceMs = 30000;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(LUM_StartLumaroNetworkWithResult(5), 1) << "round " << i;
            // Whatever the sonar asks of its head goes to the simulator, never to the default address.
            LUMX_UseAltSonarIPAddress(5, 127, 0, 0, 2, 255, 255, 255, 0);
            LUMX_TxToAltIPAddress(5, 1);
            g_done = kNone;
            g_action = kDeleteOnPing;
            ASSERT_TRUE(WaitUntil([] { return g_done == kDeleteOnPing; }, patienceMs)) << "round " << i;
            EXPECT_EQ(LUMX_GetSonars(nullptr), 0);
            g_action = kStopOnStatus;
            ASSERT_TRUE(WaitUntil([] { return g_done == kStopOnStatus; }, patienceMs)) << "round " << i;
        }
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}
