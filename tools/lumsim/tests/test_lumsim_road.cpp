// The simulated head's line pings against the real library: nothing asked for again on a lossless link, acoustic-zoom pings of the window the client sets, and a live head's range and pictures.
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace LumTest;

namespace {

constexpr uint16_t kId = 5;
constexpr int kBeams = 256;
constexpr int kLines = 200;

CPingRecorder& Rec() { return CPingRecorder::Get(); }

// The head's "stats" answer.
struct SimStats {
    unsigned long pings = 0, lines = 0, resent = 0, requests = 0, zooms = 0;
    unsigned long resentLines = 0, resentTails = 0, lineRequests = 0, tailRequests = 0;
};

bool ReadStats(CLumSimClient& sim, SimStats& s)
{
    return std::sscanf(sim.Ask("stats").c_str(),
                       "stats pings %lu lines %lu resent %lu requests %lu zooms %lu resentlines %lu resenttails %lu "
                       "linerequests %lu tailrequests %lu",
                       &s.pings, &s.lines, &s.resent, &s.requests, &s.zooms, &s.resentLines, &s.resentTails,
                       &s.lineRequests, &s.tailRequests) == 9;
}

// Waits up to ms for the head's stats to satisfy done.
template <class Done>
bool AwaitStats(CLumSimClient& sim, SimStats& s, Done done, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (ReadStats(sim, s) && done(s))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The library reaches the head at 127.0.0.2 once its status has come; ping configurations leave
// only when the library counts the link up, so one is sent again until the head's first ping
// arrives.
bool StartPinging()
{
    if (!Rec().WaitFor(LUM_STATUS, 3, 10000))
        return false;
    LUMX_UseAltSonarIPAddress(kId, 127, 0, 0, 2, 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(kId, 1);
    LUMX_SetEndRange(kId, kLines);
    LUMX_SetRunMode(kId, 1, 0);
    for (int tries = 0; tries < 30; ++tries) {
        LUMX_SendLumaroPingConfig(kId);
        if (Rec().WaitFor(PING_HEAD, 1, 1000))
            return true;
    }
    return false;
}

// The simulated head's beam table: beams at equal sine steps over 120 degrees, each in the middle
// of its share. Degrees.
double Bearing(int beam)
{
    const double kPi = std::acos(-1.0);
    return std::asin((2.0 * beam + 1.0 - kBeams) / kBeams * std::sin(kPi / 3.0)) * 180.0 / kPi;
}

// The lines of one ping as handed over, by their line number.
std::map<int, Got> LinesOf(int code, uint8_t pingId)
{
    std::map<int, Got> out;
    for (Got& g : Rec().Of(code)) {
        const CLumPingLine line = CLumPingLine::Read(g.bytes.data());
        if (line.pingId == pingId)
            out[line.line] = g;
    }
    return out;
}

} // namespace

// One head of 256 beams x 200 lines at 10 Hz for 10 s on a lossless link: every ping arrives
// whole, no line is asked for or sent again, and every request the head gets is one of the tail
// requests the library's tail wait makes as a ping's end nears, each answered once the ping's
// lines have gone out.
TEST(LumSimRoad, NoNeedlessResend)
{
    constexpr int kPings = 100;
    RunIsolated([] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        CLumSim sim({"--id", std::to_string(kId), "--period", "50", "--keep", "none", "--beams", std::to_string(kBeams),
                     "--lines", std::to_string(kLines), "--bits", "8", "--rate", "10", "--pings", std::to_string(kPings)});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(StartPinging());
        ASSERT_TRUE(Rec().WaitFor(PING_TAIL_EX, kPings, 60000));

        uint32_t lost = 0, gapResends = 0, tailLineResends = 0, tailResends = 0;
        for (const Got& t : Rec().Of(PING_TAIL_EX)) {
            lost += LumBytes::U32(t.bytes.data(), CLumPingTailEx::kLost);
            gapResends += LumBytes::U16(t.bytes.data(), CLumPingTailEx::kGapResends);
            tailLineResends += LumBytes::U16(t.bytes.data(), CLumPingTailEx::kTailLineResends);
            tailResends += LumBytes::U16(t.bytes.data(), CLumPingTailEx::kTailResends);
        }
        EXPECT_EQ(Rec().Count(PING_HEAD), size_t(kPings));
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(gapResends, 0u);
        EXPECT_EQ(tailLineResends, 0u);

        // The requests the tails count have all reached the head; a tail wait that was already
        // asking as the tail arrived may have sent one more, counted by no tail.
        SimStats s;
        ASSERT_TRUE(AwaitStats(sim, s, [&](const SimStats& x) { return x.tailRequests >= tailResends; }))
            << "tail requests " << s.tailRequests << " of " << tailResends;
        std::printf("lossless run: %lu pings, %lu datagrams resent (%lu lines, %lu tails), %lu requests (%lu for "
                    "lines, %lu for tails); the library's tail wait counted %u\n",
                    s.pings, s.resent, s.resentLines, s.resentTails, s.requests, s.lineRequests, s.tailRequests,
                    unsigned(tailResends));
        EXPECT_EQ(s.pings, unsigned(kPings));
        EXPECT_EQ(s.lines, unsigned(kPings * kLines));
        EXPECT_EQ(s.resentLines, 0u);
        EXPECT_EQ(s.lineRequests, 0u);
        EXPECT_EQ(s.requests, s.tailRequests);
        EXPECT_LE(s.tailRequests, tailResends + unsigned(kPings));

        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}

// A zoom window set through the C interface reaches the head, which follows each ping with a
// zoom ping of the window: its head tells the window's beams, the bearings of its first and last
// beam and the magnification asked for as its scale; its lines hold the ping's samples of the
// window, merged by the window's range compression and handed over that many times. A window
// switched off or lying past the head's beams brings no zoom ping.
TEST(LumSimZoom, AZoomPingOfTheClientsWindowComesWholeThroughTheLibrary)
{
    struct Window {
        const char* name;
        bool active;
        uint16_t startRange, endRange, startBeam, endBeam;
        int factor; // range compression
        uint16_t magnification;
        int lastBeam; // -1: no zoom ping
    };
    const Window windows[] = {
        {"inside the ping", true, 40, 120, 32, 95, 1, 3276, 95},
        {"the whole ping", true, 0, kLines, 0, kBeams - 1, 1, 1638, kBeams - 1},
        {"past the last beam, lines merged by 4", true, 10, 74, 200, 300, 4, 819, kBeams - 1},
        {"switched off", false, 40, 120, 32, 95, 1, 3276, -1},
        {"beyond the head's beams", true, 40, 120, 260, 300, 1, 1638, -1},
    };
    RunIsolated([&windows] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        // With bursts each ping configuration gets one ping (and its zoom ping) at once.
        CLumSim sim({"--id", std::to_string(kId), "--period", "20", "--keep", "none", "--beams", std::to_string(kBeams),
                     "--lines", std::to_string(kLines), "--bits", "8", "--burst", "16"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(StartPinging());
        SimStats s;
        size_t heads = 0; // ping heads handed over before the recorder was last cleared
        // Every ping the head began has gone out whole, zoom ping included.
        const auto idle = [&](size_t more) {
            return [&heads, more](const SimStats& x) { return x.pings == heads + more && Rec().Count(PING_HEAD) == more; };
        };
        for (const Window& w : windows) {
            SCOPED_TRACE(w.name);
            LUMX_SetAcousticZoomStartRange(kId, 0, w.startRange);
            LUMX_SetAcousticZoomEndRange(kId, 0, w.endRange);
            LUMX_SetAcousticZoomStartBeam(kId, 0, w.startBeam);
            LUMX_SetAcousticZoomEndBeam(kId, 0, w.endBeam);
            LUMX_SetAcousticZoomRangeCompression(kId, 0, w.factor, 0);
            LUMX_SetAcousticZoomMagnification(kId, 0, w.magnification);
            LUMX_SetAcousticZoomActive(kId, 0, w.active ? 1 : 0);
            LUMX_SendLumaroAcousticZoomConfig(kId, 0);
            ASSERT_TRUE(AwaitStats(sim, s, idle(Rec().Count(PING_HEAD))));
            const unsigned long zoomsBefore = s.zooms;
            heads += Rec().Count(PING_HEAD);
            Rec().Clear();
            LUMX_SendLumaroPingConfig(kId);
            if (w.lastBeam < 0) {
                ASSERT_TRUE(AwaitStats(sim, s, idle(1)));
                ASSERT_TRUE(Rec().WaitFor(PING_TAIL_EX, 1, 10000));
                EXPECT_EQ(s.zooms, zoomsBefore);
                EXPECT_EQ(Rec().Count(AZ_PING_HEAD), 0u);
                continue;
            }
            ASSERT_TRUE(Rec().WaitFor(AZ_PING_TAIL_EX, 1, 10000));

            const std::vector<Got> heads = Rec().Of(AZ_PING_HEAD);
            ASSERT_EQ(heads.size(), 1u);
            const CLumZoomPingHead z = CLumZoomPingHead::Read(heads[0].bytes.data());
            const int beams = w.lastBeam - w.startBeam + 1;
            EXPECT_EQ(z.firstBeam, w.startBeam);
            EXPECT_EQ(z.lastBeam, w.lastBeam);
            EXPECT_EQ(z.ping.beams, beams);
            EXPECT_EQ(z.ping.firstLine, w.startRange);
            EXPECT_EQ(z.ping.endLine, w.endRange);
            EXPECT_EQ(z.startAngle, std::lround(Bearing(w.startBeam) * CLumZoomPingHead::kAngleUnit));
            EXPECT_EQ(z.endAngle, std::lround(Bearing(w.lastBeam) * CLumZoomPingHead::kAngleUnit));
            EXPECT_EQ(z.scale, w.magnification);
            EXPECT_LT(z.startAngle, z.endAngle);

            // Each zoom line is the ping's line at its range line, cut to the window's beams.
            const std::map<int, Got> ping = LinesOf(PING_LINE, z.ping.pingId);
            const std::map<int, Got> zoom = LinesOf(AZ_PING_LINE, z.ping.pingId);
            ASSERT_EQ(ping.size(), size_t(kLines));
            ASSERT_EQ(zoom.size(), size_t(w.endRange - w.startRange));
            for (const auto& [n, line] : zoom) {
                ASSERT_EQ(line.length, beams) << "zoom line " << n;
                const Got& source = ping.at(w.startRange + n / w.factor * w.factor);
                const auto from = source.bytes.begin() + CLumPingLine::kHeaderSize + w.startBeam;
                EXPECT_TRUE(std::equal(from, from + beams, line.bytes.begin() + CLumPingLine::kHeaderSize))
                    << "zoom line " << n;
            }
            const std::vector<Got> tails = Rec().Of(AZ_PING_TAIL_EX);
            ASSERT_EQ(tails.size(), 1u);
            EXPECT_EQ(LumBytes::U32(tails[0].bytes.data(), CLumPingTailEx::kLost), 0u);
        }
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}

// A live head shows its scene: each ping has the range lines its configuration's end range asks for,
// whatever it was started with, so a range change in the program reaches the picture; and each ping's
// picture is new, where the pattern repeats.
TEST(LumSimLive, ALiveHeadPingsTheRangeItsConfigurationAsksForAndEveryPingIsNew)
{
    RunIsolated([] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        // With bursts each ping configuration gets one ping at once.
        CLumSim sim({"--id", std::to_string(kId), "--period", "20", "--keep", "none", "--beams", std::to_string(kBeams),
                     "--lines", "64", "--bits", "8", "--burst", "16", "--scene", "live", "--seed", "3"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(StartPinging());
        SimStats s;
        size_t heads = 0; // ping heads handed over before the recorder was last cleared
        for (const int lines : {kLines, 2 * kLines}) {
            SCOPED_TRACE(lines);
            LUMX_SetEndRange(kId, uint16_t(lines));
            std::vector<std::map<int, Got>> pings;
            for (int i = 0; i < 2; ++i) {
                // Every ping the head began has been handed over before the next is asked for.
                ASSERT_TRUE(AwaitStats(sim, s, [&](const SimStats& x) { return x.pings == heads + Rec().Count(PING_HEAD); }));
                ASSERT_TRUE(Rec().WaitFor(PING_TAIL_EX, Rec().Count(PING_HEAD), 10000));
                heads += Rec().Count(PING_HEAD);
                Rec().Clear();
                LUMX_SendLumaroPingConfig(kId);
                ASSERT_TRUE(Rec().WaitFor(PING_TAIL_EX, 1, 10000));
                const CLumPingHead head = CLumPingHead::Read(Rec().Of(PING_HEAD).at(0).bytes.data());
                EXPECT_EQ(head.endLine, lines);
                pings.push_back(LinesOf(PING_LINE, head.pingId));
                ASSERT_EQ(pings.back().size(), size_t(lines));
            }
            int differing = 0;
            for (const auto& [n, line] : pings[0]) {
                const Got& next = pings[1].at(n);
                differing += !std::equal(line.bytes.begin() + CLumPingLine::kHeaderSize, line.bytes.end(),
                                         next.bytes.begin() + CLumPingLine::kHeaderSize, next.bytes.end());
            }
            EXPECT_GT(differing, lines / 2) << "two pings of the live scene alike";
        }
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}
