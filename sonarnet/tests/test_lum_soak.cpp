// A minute of two simulated heads and a hub over a lossy, reordering, duplicating loopback, with a head reboot and the hub deleted and found again: every ping is delivered whole.
#include "sonarnet/tests/LumNetLosses.h"
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <sstream>

using namespace LumTest;

namespace {

constexpr uint16_t kDmgHead = 5, kLineHead = 6, kHub = 9;
constexpr int kBeams = 64;
constexpr int kLines = 100;

// Pings the simulator has sent, from its "stats" line.
uint64_t SimPings(CLumSim& sim)
{
    std::string line = sim.Ask("stats");
    std::istringstream in(line);
    std::string word;
    uint64_t pings = 0;
    in >> word >> word >> pings;
    return pings;
}

int SoakSeconds()
{
    const char* s = std::getenv("LUMARO_SOAK_SECONDS");
    return s ? std::max(5, std::atoi(s)) : 60;
}

CLumSonar* Head(CLumaroNetwork& net, uint16_t id, uint32_t addr)
{
    CLumSonar* s = net.FindOrCreateSonar(id);
    s->altAddress = addr;
    s->txToAlt = true;
    s->operatingState = LumRec::kLinkUp;
    return s;
}

} // namespace

TEST(LumSoak, TwoLossyHeadsAHeadRebootAndAHubFoundAgainDeliverEveryPingWhole)
{
    RunIsolated([] {
        CPingRecorder::Get().Clear();
        CLumaroNetwork net;
        WatchLosses(net);
        ASSERT_TRUE(net.Start());
        const uint32_t dmgAddr = Sys::MakeIPv4(127, 0, 0, 2), lineAddr = Sys::MakeIPv4(127, 0, 0, 3),
                       hubAddr = Sys::MakeIPv4(127, 0, 0, 4);
        const std::vector<std::string> lossy = {"--loss", "10000", "--reorder", "10000", "--dup", "10000"};
        auto with = [&](std::vector<std::string> args) {
            args.insert(args.end(), lossy.begin(), lossy.end());
            return args;
        };
        // The ring of eight digitised pings gives a missing one eight ping periods to come again:
        // at 10 pings a second that outlasts a sanitizer's stalls and the few hundred milliseconds
        // a loaded machine now and then holds this process back.
        CLumSim dmg(with({"--id", "5", "--addr", "127.0.0.2", "--period", "50", "--keep", "control", "--form", "dmg",
                          "--beams", "64", "--buffered", "1", "--rate", "10", "--seed", "11"}));
        // A head resends only the lines of its latest ping, so a ping whose requests reach the head
        // after its next ping began can never end whole. A loaded machine holds this process back for
        // a few hundred milliseconds now and then: two pings a second, their lines sent in the first
        // fifth, leave 400 ms after each ping's last line for the requests and their answers.
        CLumSim lines(with({"--id",   "6",     "--addr",   "127.0.0.3", "--period", "50",  "--keep", "control",
                            "--form", "lines", "--beams",  "64",        "--lines",  "100", "--bits", "8",
                            "--rate", "2",     "--spread", "20",        "--seed",   "12"}));
        CLumSim hubSim({"--hub", "1", "--id", "9", "--addr", "127.0.0.4", "--period", "50", "--keep", "control"});
        ASSERT_TRUE(dmg.Ready() && lines.Ready() && hubSim.Ready());
        CLumSonar* dmgSonar = Head(net, kDmgHead, dmgAddr);
        CLumSonar* lineSonar = Head(net, kLineHead, lineAddr);
        auto findHub = [&] {
            std::shared_ptr<CLumHub> h = net.HubRef(kHub);
            h->altAddress = hubAddr;
            h->txToAlt = true;
        };
        findHub();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((dmgSonar->linkVersion != 2 || lineSonar->linkVersion != 2) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dmgSonar->ping.SetRunMode(1, 0);
        dmgSonar->ping.Send();
        lineSonar->ping.SetRunMode(1, 0);
        lineSonar->ping.Send();

        // A client thread sends serial data through the hub all along, also while it is deleted.
        std::atomic<bool> run{true};
        std::atomic<int> accepted{0}, tries{0};
        std::thread serial([&] {
            while (run) {
                if (std::shared_ptr<CLumHub> h = net.HubRef(kHub))
                    accepted += h->SendSerial(0, 5, "hello") == 1;
                ++tries;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto await = [](const std::function<bool()>& done, const char* what) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!done() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(done()) << what;
        };

        const int seconds = SoakSeconds();
        const auto start = std::chrono::steady_clock::now();
        auto at = [&](double share) { return start + std::chrono::milliseconds(int(seconds * 1000 * share)); };
        std::this_thread::sleep_until(at(0.3));
        // The hub goes and is found again, as a client does when its status comes back; meanwhile
        // the client sends through the hub it finds, one made anew without the hub's address.
        EXPECT_EQ(net.DeleteHubs(kHub), 1);
        const int triesBefore = tries;
        await([&] { return tries >= triesBefore + 2; }, "the client sent while the hub was gone");
        findHub();
        std::this_thread::sleep_until(at(0.5));
        // The digitised-ping head reboots: it pings again from its first ping number.
        ASSERT_TRUE(dmg.Cmd("stop"));
        const uint64_t beforeReboot = SimPings(dmg);
        // It comes back once the library has its pings before the reboot, but the last, which
        // nothing after it may reveal lost.
        await([&] { return CPingRecorder::Get().Count(LUM_DMG_DATA) + 1 >= beforeReboot; },
              "the digitised pings before the reboot");
        ASSERT_TRUE(dmg.Cmd("start"));
        std::this_thread::sleep_until(at(1.0));
        ASSERT_TRUE(dmg.Cmd("stop"));
        ASSERT_TRUE(lines.Cmd("stop"));
        run = false;
        serial.join();
        const uint64_t dmgSent = SimPings(dmg), lineSent = SimPings(lines);
        // Every digitised ping comes but the last of each run, which nothing after it may reveal
        // lost; every line ping ends, or is lost for good.
        await([&] { return CPingRecorder::Get().Count(LUM_DMG_DATA) + 2 >= dmgSent; }, "the digitised pings");
        const std::vector<LossWatch::Loss> awaited = AwaitLinePings(net, *lineSonar, int(lineSent), 30);
        const uint32_t restarts = dmgSonar->image.restarts;
        // Nothing comes in after this: what was handed over stays as read.
        net.Stop();
        const std::vector<LossWatch::Loss> unended = StillUnended(awaited);

        // Digitised pings: whole, each once, in order within each run of the head. The last ping
        // of each run may be lost with nothing after it to tell.
        std::vector<uint32_t> numbers;
        for (const Got& g : CPingRecorder::Get().Of(LUM_DMG_DATA)) {
            ASSERT_EQ(LumBytes::U16(g.bytes.data(), 2), kDmgHead);
            ASSERT_EQ(g.length, kBeams);
            for (int b : {0, kBeams / 2, kBeams - 1}) {
                const uint8_t* e = g.bytes.data() + 44 + 8 * b;
                EXPECT_EQ(LumBytes::U32(e, 0) & 0xFFFFFF, uint32_t(b + 1)) << "range of beam " << b;
                EXPECT_EQ(LumBytes::U16(e, 4), 1000 + b) << "intensity of beam " << b;
            }
            numbers.push_back(LumBytes::U32(g.bytes.data(), 12));
        }
        int runs = 1;
        for (size_t i = 1; i < numbers.size(); ++i) {
            if (numbers[i] <= numbers[i - 1])
                ++runs;
            else if (numbers[i] != numbers[i - 1] + 1)
                ADD_FAILURE() << "pings " << numbers[i - 1] + 1 << " to " << numbers[i] - 1 << " missing in run "
                              << runs;
        }
        EXPECT_EQ(runs, 2) << "one reboot";
        EXPECT_GE(numbers.size() + 2, dmgSent);
        EXPECT_LE(numbers.size(), dmgSent);
        EXPECT_GT(beforeReboot, 0u);
        EXPECT_EQ(restarts, 1u);

        // Line pings: every one ends whole, or the host lost it (its lines or the whole ping).
        std::vector<LossWatch::Loss> lost = LossWatch::Losses();
        lost.insert(lost.end(), unended.begin(), unended.end());
        const std::vector<SimPingRoom> rooms = lines.Rooms();
        for (const std::vector<LossWatch::Loss>& losses : {lost, LossWatch::Shortened()})
            ExpectOnlyTheHostsLosses(losses, rooms);
        uint64_t lineTails = 0;
        uint8_t lastId = 0;
        size_t nextLost = 0;
        for (const Got& t : CPingRecorder::Get().Of(PING_TAIL_EX)) {
            ASSERT_EQ(LumBytes::U16(t.bytes.data(), 2), kLineHead);
            const uint8_t pingId = t.bytes[8];
            uint8_t expected = uint8_t(lastId + 1);
            while (expected != pingId && nextLost < lost.size() && lost[nextLost].ping == expected) {
                ++nextLost;
                ++expected;
            }
            EXPECT_EQ(pingId, expected) << "a line ping neither ended nor was found lost";
            lastId = pingId;
            ++lineTails;
        }
        EXPECT_EQ(lineTails + lost.size(), lineSent);
        EXPECT_GT(accepted.load(), 0);
    });
}
