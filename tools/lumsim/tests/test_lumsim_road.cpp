// The simulated head's line pings against the real library: their stamps on the head's clock at every rate, nothing asked for again on a lossless link, acoustic-zoom pings of the window the client sets, a live head's range, pictures and the truth of each ping; and a head that holds requests answering them after its tail.
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "platform/sys/UdpSocket.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumRecords.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "tools/lumsim/SimPinger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace LumTest;

namespace {

constexpr uint16_t kId = 5;
constexpr int kBeams = 256;
constexpr int kLines = 200;

CPingRecorder& Rec()
{
    return CPingRecorder::Get();
}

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
template <class Done> bool AwaitStats(CLumSimClient& sim, SimStats& s, Done done, int ms = 20000)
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
// arrives (a record of code: a ping head, or a digitised ping). The configurations ask for lines
// range lines.
bool StartPinging(int lines = kLines, int code = PING_HEAD)
{
    if (!Rec().WaitFor(LUM_STATUS, 3, 10000))
        return false;
    LUMX_UseAltSonarIPAddress(kId, 127, 0, 0, 2, 255, 0, 0, 0);
    LUMX_TxToAltIPAddress(kId, 1);
    LUMX_SetEndRange(kId, uint16_t(lines));
    LUMX_SetRunMode(kId, 1, 0);
    for (int tries = 0; tries < 30; ++tries) {
        LUMX_SendLumaroPingConfig(kId);
        if (Rec().WaitFor(code, 1, 1000))
            return true;
    }
    return false;
}

// The head's clock a status carries: 48 bits of microseconds from byte 48.
uint64_t StatusClockUs(const Got& status)
{
    return LumBytes::U32(status.bytes.data(), 48) | (uint64_t(LumBytes::U16(status.bytes.data(), 52)) << 32);
}

// The clock of the newest status heard.
uint64_t NewestStatusClockUs()
{
    return StatusClockUs(Rec().Of(LUM_STATUS).back());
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

// Asks a head that pings with bursts for one more ping once every ping it began has been handed
// over, and gives that ping's head and lines. heads counts the pings handed over before the
// recorder was last cleared.
bool NextPing(CLumSimClient& sim, size_t& heads, CLumPingHead& head, std::map<int, Got>& lines)
{
    SimStats s;
    if (!AwaitStats(sim, s, [&](const SimStats& x) { return x.pings == heads + Rec().Count(PING_HEAD); }) ||
        !Rec().WaitFor(PING_TAIL_EX, Rec().Count(PING_HEAD), 10000))
        return false;
    heads += Rec().Count(PING_HEAD);
    Rec().Clear();
    LUMX_SendLumaroPingConfig(kId);
    if (!Rec().WaitFor(PING_TAIL_EX, 1, 10000))
        return false;
    head = CLumPingHead::Read(Rec().Of(PING_HEAD).at(0).bytes.data());
    lines = LinesOf(PING_LINE, head.pingId);
    return true;
}

// An 8-bit sample of a received ping.
int SampleAt(const std::map<int, Got>& lines, int line, int beam)
{
    return lines.at(line).bytes.at(size_t(CLumPingLine::kHeaderSize + beam));
}

// The middle of a ping's samples: the seabed and water that the objects stand out of.
int MedianSample(const std::map<int, Got>& lines, int beams)
{
    size_t counts[256] = {};
    size_t all = 0;
    for (const auto& [n, line] : lines)
        for (int b = 0; b < beams; ++b, ++all)
            ++counts[SampleAt(lines, n, b)];
    size_t seen = 0;
    for (int v = 0; v < 256; ++v)
        if ((seen += counts[v]) * 2 >= all)
            return v;
    return 255;
}

// Where an echo is centred along a run of cells (the lines of a beam, or the beams of a line), from
// first to last: the mean position of the samples within kTop of the brightest, weighted by how far
// each stands above that. A cone's top is flat to a rounding over a few cells, the more so on wide
// beams, so its brightest cell alone may lie lines off its centre.
double EchoCentre(const std::function<int(int)>& sampleAt, int first, int last)
{
    constexpr int kTop = 20;
    int top = 0;
    for (int i = first; i <= last; ++i)
        top = std::max(top, sampleAt(i));
    double sum = 0.0, weight = 0.0;
    for (int i = first; i <= last; ++i) {
        const int w = std::max(0, sampleAt(i) - (top - kTop));
        sum += double(w) * i;
        weight += w;
    }
    return weight > 0.0 ? sum / weight : -1.0;
}

// How far apart two objects stand, in metres.
double DistanceM(const SceneTruthLine& a, const SceneTruthLine& b)
{
    const double kDeg = std::acos(-1.0) / 180.0;
    return std::hypot(a.rangeM * std::sin(a.bearingDeg * kDeg) - b.rangeM * std::sin(b.bearingDeg * kDeg),
                      a.rangeM * std::cos(a.bearingDeg * kDeg) - b.rangeM * std::cos(b.bearingDeg * kDeg));
}

// Every object a ping's truth puts in the fan stands out of the ping's background (its median
// sample) by kStandOut at the cell the truth gives.
void ExpectEchoesWhereTold(const std::map<int, Got>& lines, const std::vector<SceneTruthLine>& truth)
{
    constexpr int kStandOut = 30;
    const int background = MedianSample(lines, kBeams);
    for (const SceneTruthLine& t : truth) {
        if (!t.inFan)
            continue;
        const int line = int(std::lround(t.line)), beam = int(std::lround(t.beam));
        EXPECT_GE(SampleAt(lines, line, beam), background + kStandOut)
            << t.kind << " " << t.index << " at line " << line << " beam " << beam << " (" << t.rangeM << " m, "
            << t.bearingDeg << " deg); background " << background;
    }
}

// The echo of an object of a ping's truth is centred within half a line and half a beam of where
// the truth says, looked for over the cells about it (well inside the large target's half metre).
// Tried only where those cells are its own: in the fan, and no other object within its own radius
// and kNearM of the centre (a pipe's ridge is dimmer than the large target's top). Whether tried.
bool ExpectCentredWhereTold(const std::map<int, Got>& lines, const std::vector<SceneTruthLine>& truth,
                            const SceneTruthLine& object)
{
    constexpr int kReachLines = 24, kReachBeams = 4;
    constexpr double kNearM = 0.25;
    const int line = int(std::lround(object.line)), beam = int(std::lround(object.beam));
    const int lastLine = lines.empty() ? -1 : lines.rbegin()->first;
    bool alone = true;
    for (const SceneTruthLine& t : truth)
        alone = alone && (&t == &object || t.kind == "pipe" || DistanceM(t, object) > t.radiusM + kNearM);
    if (!alone || line < kReachLines || line + kReachLines > lastLine || beam < kReachBeams ||
        beam + kReachBeams >= kBeams)
        return false;
    EXPECT_NEAR(EchoCentre([&](int n) { return SampleAt(lines, n, beam); }, line - kReachLines, line + kReachLines),
                object.line, 0.5)
        << object.kind << " " << object.index;
    EXPECT_NEAR(EchoCentre([&](int b) { return SampleAt(lines, line, b); }, beam - kReachBeams, beam + kReachBeams),
                object.beam, 0.5)
        << object.kind << " " << object.index;
    return true;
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
                     "--lines", std::to_string(kLines), "--bits", "8", "--rate", "10", "--pings",
                     std::to_string(kPings)});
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

// A lossy head keeps, for each line ping, when its head and final tail went out and the requests
// that came for it, each counted once, with the ping that was the latest when it came: what tells
// a receiver's lost pings from the head's own (room too short, requests answered late). Each also
// says what it lost of its lines and sent again, so that each lost line is seen sent again.
TEST(LumSimRoad, EachPingsRoomAndTheRequestsForItAreKept)
{
    constexpr int kPings = 20;
    RunIsolated([] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        CLumSim sim({"--id",     std::to_string(kId),
                     "--period", "50",
                     "--keep",   "none",
                     "--beams",  std::to_string(kBeams),
                     "--lines",  std::to_string(kLines),
                     "--bits",   "8",
                     "--rate",   "10",
                     "--loss",   "20000",
                     "--seed",   "3",
                     "--pings",  std::to_string(kPings)});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(StartPinging());
        ASSERT_TRUE(Rec().WaitFor(PING_TAIL_EX, kPings, 60000));
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();

        SimStats s;
        ASSERT_TRUE(ReadStats(sim, s));
        const std::vector<SimPingRoom> rooms = sim.Rooms();
        ASSERT_EQ(rooms.size(), size_t(kPings));
        unsigned long requests = 0, dropped = 0, resentLines = 0;
        for (size_t k = 0; k < rooms.size(); ++k) {
            SCOPED_TRACE(k);
            const SimPingRoom& r = rooms[k];
            EXPECT_EQ(r.wireId, uint8_t(rooms[0].wireId + k)) << "one room a ping, in the order they went";
            EXPECT_EQ(r.lines, unsigned(kLines));
            EXPECT_LE(r.dropped, r.resentLines) << "a line lost and never sent again, yet the ping came whole";
            dropped += r.dropped;
            resentLines += r.resentLines;
            EXPECT_LT(r.headUs, r.tailUs);
            if (k + 1 < rooms.size()) {
                EXPECT_LE(r.tailUs, rooms[k + 1].headUs);
                if (r.askedUs) {
                    EXPECT_LT(r.askedUs, rooms[k + 1].headUs) << "a request kept with a ping that had gone";
                }
            }
            if (r.askedUs) {
                EXPECT_GE(r.askedUs, r.headUs);
            }
            requests += r.requests;
        }
        EXPECT_GT(s.lineRequests, 0u) << "a lossy head was asked for lines";
        EXPECT_EQ(requests, s.requests) << "every request kept with one ping";
        EXPECT_GT(dropped, 0u);
        EXPECT_EQ(resentLines, s.resentLines) << "every line sent again kept with one ping";
    });
}

// What a head sends of a line ping, as a test standing at the library's port reads it: "head",
// "line N" (with "resent" when so marked), "tail" (final) or "mid tail".
std::string Said(const Bytes& d)
{
    switch (LumRecordType(d[LumRec::kType])) {
    case LumRecordType::PingHead: return "head";
    case LumRecordType::PingLine: {
        const CLumPingLine line = CLumPingLine::Read(d.data());
        return "line " + std::to_string(line.line) + (line.resend ? " resent" : "");
    }
    case LumRecordType::PingTail: return CLumPingTail::Read(d.data()).last ? "tail" : "mid tail";
    default: return "type " + std::to_string(d[LumRec::kType]);
    }
}

// A resend request 0x30 as the library sends it.
Bytes RetryRequest(uint16_t kind, uint16_t first, uint16_t count)
{
    namespace R = LumRec::Retry;
    Bytes p(R::kSize, 0);
    p[LumRec::kType] = LumRec::kRetry;
    p[LumRec::kLinkVersion] = 2;
    LumBytes::Put16(p.data(), LumRec::kId, kId);
    p[LumRec::kOutFlag] = LumRec::kFlagOrdinary;
    p[LumRec::kOutOne] = 1;
    LumBytes::Put16(p.data(), R::kKind, kind);
    LumBytes::Put16(p.data(), R::kIndex, first);
    LumBytes::Put16(p.data(), R::kCount, count);
    return p;
}

// As its last line comes, a head told to hold requests is asked for its tail, for lines 3 and 4,
// and for its tail again. It is held up for its while before its own tail goes, reads the requests
// only then, and answers each in the order they came: the tail, the lines, the tail.
TEST(LumSimRoad, AHeadThatHoldsRequestsAnswersThemAfterItsTailInTheOrderTheyCame)
{
    RunIsolated([] {
        CUdpSocket lib;
        ASSERT_TRUE(lib.Open() && lib.Bind(kLib, 52900) && lib.EnableArrivalStamps());
        CLumSim sim({"--id", std::to_string(kId), "--period", "0", "--keep", "none", "--beams", "8", "--lines", "20",
                     "--rate", "4", "--spread", "30", "--pings", "1", "--holdrequests", "1"});
        ASSERT_TRUE(sim.Ready());
        ASSERT_TRUE(sim.Cmd("start"));
        std::vector<std::string> said;
        std::vector<int64_t> arrivedNs;
        const auto read = [&] {
            uint8_t buf[2048];
            int n = 0;
            uint32_t from = 0;
            int64_t at = 0;
            if (lib.ReceiveMany(buf, sizeof buf, 1, &n, &from, 30000, &at) != 1 || n < CLumNetMsg::kSize)
                return false;
            said.push_back(Said(Bytes(buf, buf + n)));
            arrivedNs.push_back(at);
            return true;
        };
        // Reads until done holds, or until nothing more comes.
        const auto readUntil = [&](const std::function<bool()>& done) {
            while (read())
                if (done())
                    return;
        };
        readUntil([&] { return said.back() == "line 19"; });
        ASSERT_EQ(said.size(), 21u) << "the head and its 20 lines";
        for (const Bytes& r : {RetryRequest(2, 0, 1), RetryRequest(1, 3, 2), RetryRequest(2, 0, 1)})
            lib.SendTo(r.data(), int(r.size()), kHead, 52901);
        readUntil([&] { return std::count(said.begin(), said.end(), "tail") == 3; });
        EXPECT_EQ(std::vector<std::string>(said.begin() + 21, said.end()),
                  (std::vector<std::string>{"tail", "tail", "line 3 resent", "line 4 resent", "tail"}));
        ASSERT_GE(said.size(), 22u);
        EXPECT_GE(arrivedNs[21] - arrivedNs[20], int64_t(SimPinger::kHeldUpMs) * 1000000)
            << "its own tail went only after the hold";
    });
}

// A head stamps each ping with its own clock as the ping goes out, the clock its statuses carry,
// at whatever rate it pings. Stamps that stepped 50 ms a ping whatever the rate ran the clock of a
// head at 10 or 5 pings a second at half or a quarter speed, and stood far from its statuses' clock:
// report times and recording names drifted and replay stood still.
TEST(LumSimRoad, PingsCarryTheHeadsClockAsTheyGoOutAtEveryRate)
{
    struct Case {
        const char* what;
        int rate;
        bool digitised;
    };
    const Case cases[] = {
        {"line pings at 10 a second", 10, false},
        {"line pings at 5 a second", 5, false},
        {"digitised pings at 5 a second", 5, true},
    };
    constexpr int kPings = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunIsolated([&c] {
            Rec().Clear();
            ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
            LUM_SetHandlerFunction(&CPingRecorder::Handler);
            std::vector<std::string> args{"--id",     std::to_string(kId),
                                          "--period", "50",
                                          "--keep",   "none",
                                          "--beams",  "64",
                                          "--lines",  "100",
                                          "--rate",   std::to_string(c.rate),
                                          "--pings",  std::to_string(kPings)};
            if (c.digitised)
                args.insert(args.end(), {"--form", "dmg"});
            CLumSim sim(args);
            ASSERT_TRUE(sim.Ready());
            const int code = c.digitised ? LUM_DMG_DATA : PING_HEAD;
            ASSERT_TRUE(Rec().WaitFor(LUM_STATUS, 3, 10000));
            // Every ping goes out after this status.
            const uint64_t before = NewestStatusClockUs();
            ASSERT_TRUE(StartPinging(100, code));
            ASSERT_TRUE(Rec().WaitFor(code, kPings, 60000));
            // Two statuses more, so that one was sent after the last ping.
            const size_t statuses = Rec().Count(LUM_STATUS);
            ASSERT_TRUE(Rec().WaitFor(LUM_STATUS, statuses + 2, 10000));
            const uint64_t after = NewestStatusClockUs();

            std::vector<uint64_t> stamps;
            for (const Got& g : Rec().Of(code))
                stamps.push_back(c.digitised ? LumBytes::U64(g.bytes.data(), CLumDMGData::kTime)
                                             : LumBytes::U64(g.bytes.data(), CLumPingHead::kTime));
            ASSERT_EQ(stamps.size(), size_t(kPings));
            for (size_t i = 0; i < stamps.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_GT(stamps[i], before) << "a ping stamped before the status that went out ahead of it";
                EXPECT_LT(stamps[i], after) << "a ping stamped after the status that went out behind it";
                if (i > 0) {
                    EXPECT_GT(stamps[i], stamps[i - 1]);
                }
            }
            // Pings go out a period apart or, on a busy machine, further; never closer on average.
            const double periodUs = 1e6 / c.rate;
            const double meanUs = double(stamps.back() - stamps.front()) / (kPings - 1);
            EXPECT_GE(meanUs, 0.8 * periodUs) << "the head's clock ran slow between its pings";
            LUM_SetHandlerFunction(nullptr);
            LUM_StopLumaroNetwork();
        });
    }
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
            return
                [&heads, more](const SimStats& x) { return x.pings == heads + more && Rec().Count(PING_HEAD) == more; };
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
        size_t heads = 0; // ping heads handed over before the recorder was last cleared
        for (const int lines : {kLines, 2 * kLines}) {
            SCOPED_TRACE(lines);
            LUMX_SetEndRange(kId, uint16_t(lines));
            std::vector<std::map<int, Got>> pings(2);
            for (std::map<int, Got>& ping : pings) {
                CLumPingHead head;
                ASSERT_TRUE(NextPing(sim, heads, head, ping));
                EXPECT_EQ(head.endLine, lines);
                ASSERT_EQ(ping.size(), size_t(lines));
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

// What a live head's truth says of a ping holds for the picture that ping carried, though asked for
// only after later pings, with the scene moved on: every object it puts in the fan stands out of the
// ping's background at the cell it gives, and the large slow target's echo is centred within half a
// line and half a beam of where it says. A number no kept ping carried, or none a line ping can
// carry, is an error, and the pipe to the head stays in step.
TEST(LumSimLive, TheTruthOfAPingIsWhereThatPingShowsTheObjects)
{
    constexpr int kRoadLines = 1450; // 12 m at 1500 m/s, the range the program's road pings
    constexpr int kPings = 3;
    // Time between pings: the quick targets move by more than their size, the slow one by many lines.
    constexpr auto kBetween = std::chrono::milliseconds(400);
    RunIsolated([&] {
        Rec().Clear();
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        LUM_SetHandlerFunction(&CPingRecorder::Handler);
        // Without noise the background is the seabed alone, smooth and below every object's echo.
        CLumSim sim({"--id", std::to_string(kId), "--period", "20", "--keep", "none", "--beams", std::to_string(kBeams),
                     "--bits", "8", "--burst", "16", "--scene", "live", "--noise", "0", "--seed", "11"});
        ASSERT_TRUE(sim.Ready());
        EXPECT_EQ(sim.Ask("truth 1").rfind("error no ping 1", 0), 0u) << "a truth before any ping";
        // A live head lays its scene out over the range of its first ping.
        ASSERT_TRUE(StartPinging(kRoadLines));

        struct Ping {
            uint8_t id = 0;
            std::map<int, Got> lines;
        };
        std::vector<Ping> pings(kPings);
        size_t heads = 0;
        for (Ping& p : pings) {
            std::this_thread::sleep_for(kBetween);
            CLumPingHead head;
            ASSERT_TRUE(NextPing(sim, heads, head, p.lines));
            ASSERT_EQ(p.lines.size(), size_t(kRoadLines));
            p.id = head.pingId;
        }

        // Asked for once every ping has gone: each answer must be of its own ping, not of the scene now.
        int largeCentred = 0;
        std::vector<double> largeRanges;
        for (const Ping& p : pings) {
            SCOPED_TRACE("ping " + std::to_string(p.id));
            const std::vector<SceneTruthLine> truth = sim.Truth(p.id);
            ASSERT_FALSE(truth.empty());
            const SceneTruthLine* large = nullptr;
            for (size_t i = 0; i < truth.size(); ++i) {
                EXPECT_EQ(truth[i].index, int(i));
                if (truth[i].kind == "target" && (!large || truth[i].radiusM > large->radiusM))
                    large = &truth[i];
            }
            ASSERT_NE(large, nullptr);
            ExpectEchoesWhereTold(p.lines, truth);
            largeCentred += ExpectCentredWhereTold(p.lines, truth, *large);
            largeRanges.push_back(large->rangeM);
        }
        EXPECT_GT(largeCentred, 0) << "the large target never clear in the fan: where it peaks went untried";
        EXPECT_NE(largeRanges.front(), largeRanges.back()) << "the scene stood still from ping to ping";

        // Held, the objects stand where they are from ping to ping, and the last ping's truth says so; let
        // go, they move on.
        const auto largeRangeOfNext = [&]() -> double {
            std::this_thread::sleep_for(kBetween);
            CLumPingHead head;
            std::map<int, Got> lines;
            if (!NextPing(sim, heads, head, lines))
                return -1.0;
            for (const SceneTruthLine& t : sim.Truth(head.pingId))
                if (t.kind == "target" && t.radiusM >= 0.3)
                    return t.rangeM;
            return -1.0;
        };
        EXPECT_TRUE(sim.Cmd("hold 1"));
        const double held = largeRangeOfNext();
        ASSERT_GT(held, 0.0);
        EXPECT_EQ(largeRangeOfNext(), held) << "the held scene moved";
        bool newestHeld = false;
        for (const SceneTruthLine& t : sim.Truth())
            newestHeld = newestHeld || (t.kind == "target" && t.rangeM == held);
        EXPECT_TRUE(newestHeld) << "the last ping's truth is not the held scene's";
        EXPECT_TRUE(sim.Cmd("hold 0"));
        largeRangeOfNext();
        EXPECT_NE(largeRangeOfNext(), held) << "the scene stayed held";
        EXPECT_EQ(sim.Ask("hold 2").rfind("error", 0), 0u);

        EXPECT_EQ(sim.Ask("truth 200").rfind("error no ping 200", 0), 0u);
        EXPECT_TRUE(sim.Truth(200).empty());
        EXPECT_EQ(sim.Ask("truth 256").rfind("error", 0), 0u);
        EXPECT_EQ(sim.Ask("stats").rfind("stats", 0), 0u) << "an answer left lines behind in the pipe";
        LUM_SetHandlerFunction(nullptr);
        LUM_StopLumaroNetwork();
    });
}
