// Ping assembly driven through its host interface: line pings with compression, RLE, resend requests and tails; digitised pings in order; link adaption; hostile sizes.
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumImageAssembly.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumRecords.h"

#include <memory>
#include <numeric>

using namespace LumTest;
namespace PB = LumPingBuild;
using TailEx = CLumPingTailEx;

namespace {

struct Retry {
    uint16_t kind, first, count;
    bool operator==(const Retry& o) const { return kind == o.kind && first == o.first && count == o.count; }
};

// A sonar as the assembly sees it: the client's handler in the software mode, the counters, and
// what the assembly asks the head for, kept for the test to look at.
struct Host : ILumImageHost {
    LUM_HandlerFn handler = &CPingRecorder::Handler;
    uint16_t mode = 1;
    uint32_t malformed = 0;
    uint32_t shortZoomHeads = 0;
    int64_t lagUs = -1;
    std::vector<int64_t> supersededAskLags;
    std::vector<LUM_SupersededPing> superseded;
    int firstBeam = 0, lastBeam = 255;
    uint32_t reconfigurations = 0;
    std::vector<Retry> retries;
    std::vector<uint32_t> pingResends;
    struct Pacing {
        uint8_t gap;
        int delayWord;
    };
    std::vector<Pacing> configsSent;
    LUM_RollSyncFn rollSync = nullptr;
    LUM_SectorAngleSyncFn sectorAngleSync = nullptr;
    bool activeRollCorrection = false;

    // The client as the records' burst would find it.
    CLumClient Client() const { return {handler, mode}; }
    void CountMalformed() override { ++malformed; }
    void CountShortZoomHead() override { ++shortZoomHeads; }
    void WakeServices() override {}
    CLumLinkCounts LinkCounts() const override { return {}; }
    int64_t ArrivalNs() const override { return lagUs < 0 ? 0 : 1000; }
    int64_t ReceiveLagUs() const override { return lagUs; }
    void CountSuperseded(int64_t, const CAsk& ask, const LUM_SupersededPing& ping) override
    {
        supersededAskLags.push_back(ask.lagUs);
        superseded.push_back(ping);
    }
    void RequestResend(uint16_t kind, uint16_t first, uint16_t count) override
    {
        retries.push_back({kind, first, count});
    }
    void RequestPingResend(uint32_t ping) override { pingResends.push_back(ping); }
    void SetPacing(uint8_t gap, int delayWord, bool send) override
    {
        if (send)
            configsSent.push_back({gap, delayWord});
    }
    void Reconfigure() override { ++reconfigurations; }
    void OnToggles(bool, bool) override {}
    void BeamWindow(int& first, int& last) const override
    {
        first = firstBeam;
        last = lastBeam;
    }
    bool Roll(uint64_t timeUs, int sonarId, float& start, float& end, float& rollDeg) override
    {
        if (!activeRollCorrection || !rollSync || !sectorAngleSync)
            return false;
        rollSync(double(timeUs) / 1e6, sonarId, &rollDeg);
        sectorAngleSync(sonarId, &start, &end);
        return true;
    }
    void Survey(uint8_t*, int) override {}
};

struct Rig {
    Host host;
    CLumImageAssembly image{host};

    Rig()
    {
        CPingRecorder::Get().Clear();
        // The tests below hand over every record themselves and tick the tail wait by hand.
        image.tailWait = false;
    }
    // The records a sonar's dispatch hands to its assembly, by their first byte.
    void Feed(const Bytes& b)
    {
        const int n = int(b.size());
        using T = LumRecordType;
        const CLumClient client = host.Client();
        switch (T(b[LumRec::kType])) {
        case T::PingHead: image.OnHead(b.data(), n, false, client); break;
        case T::ZoomPingHead: image.OnHead(b.data(), n, true, client); break;
        case T::PingLine: image.OnLine(b.data(), n, false, client); break;
        case T::ZoomPingLine: image.OnLine(b.data(), n, true, client); break;
        case T::PingTail: image.OnTail(b.data(), n, false, client); break;
        case T::ZoomPingTail: image.OnTail(b.data(), n, true, client); break;
        case T::ImageP:
        case T::ImageR: image.OnImage(b.data(), n, client); break;
        default: ADD_FAILURE() << "not an assembly record: " << int(b[LumRec::kType]);
        }
    }
    // Both halves of a digitised ping, 'P' first.
    void FeedImage(uint32_t ping, bool resend = false)
    {
        const PB::ImageShape s{.ping = ping, .resend = resend};
        Feed(PB::P(s));
        Feed(PB::R(s));
    }
    std::vector<Retry> Retries() { return std::exchange(host.retries, {}); }
    std::vector<uint32_t> PingResends() { return std::exchange(host.pingResends, {}); }
};

void WithRig(const std::function<void(Rig&)>& body, uint16_t mode = 1)
{
    Rig rig;
    rig.host.mode = mode;
    body(rig);
}

std::vector<uint16_t> Ramp(int beams, int base = 0)
{
    std::vector<uint16_t> s(static_cast<size_t>(beams));
    for (int i = 0; i < beams; ++i)
        s[size_t(i)] = uint16_t((base + i) & 0xFF);
    return s;
}

// The ping numbers of the digitised pings handed to the client so far, in the order handed.
std::vector<uint32_t> DeliveredPings()
{
    std::vector<uint32_t> v;
    for (const Got& g : CPingRecorder::Get().Of(LUM_DMG_DATA))
        v.push_back(CLumDMGData::Ping(g.bytes.data()));
    return v;
}

Bytes LineOf(const PB::HeadShape& h, uint16_t n, bool resend = false)
{
    auto s = Ramp(h.beams, n);
    return PB::Line(h.id, h.pingId, n, s.data(), h.beams, h.eight, h.rle, resend);
}

} // namespace

TEST(LumLinePing, CompressionDeliversEachLineOncePerMergedRangeLine)
{
    WithRig([](Rig& rig) {
        PB::HeadShape h{.beams = 64, .end = 400, .code = 2};
        rig.Feed(PB::Head(h));
        EXPECT_EQ(rig.image.Line(false).lines, 100);
        rig.Feed(LineOf(h, 7));
        auto lines = CPingRecorder::Get().Of(PING_LINE);
        ASSERT_EQ(lines.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            const uint8_t* line = lines[size_t(k)].bytes.data();
            EXPECT_EQ(CLumPingLine::Read(line).line, 28 + k);
            EXPECT_EQ(lines[size_t(k)].length, 64);
            EXPECT_EQ(CLumPingLine::Samples(line)[3], 10); // sample 3 of line 7
        }
        // Beyond the line count, another ping id, or no open ping: dropped.
        rig.Feed(LineOf(h, 100));
        PB::HeadShape other = h;
        other.pingId = 9;
        rig.Feed(LineOf(other, 8));
        EXPECT_EQ(CPingRecorder::Get().Count(PING_LINE), 4u);
        EXPECT_EQ(rig.image.dropped, 2u);
    });
}

TEST(LumLinePing, GapsAndFinalTailsAskForResendsThenComplete)
{
    WithRig([](Rig& rig) {
        PB::HeadShape h{.beams = 32, .end = 30};
        rig.Feed(PB::Head(h));
        for (uint16_t n : {0, 1, 2})
            rig.Feed(LineOf(h, n));
        rig.Feed(LineOf(h, 5)); // 3 and 4 missing
        EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{1, 3, 2}}));
        for (uint16_t n : {3, 4})
            rig.Feed(LineOf(h, n, true)); // resends do not move the expected line
        for (uint16_t n = 6; n < 30; ++n)
            if ((n < 10 || n > 12) && n != 20)
                rig.Feed(LineOf(h, n));
        EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{1, 10, 3}, {1, 20, 1}}));

        rig.Feed(PB::Tail(5, 0, true));
        EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{1, 10, 3}, {1, 20, 1}, {2, 0, 1}}));
        EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 0u);

        for (uint16_t n : {10, 11, 12, 20})
            rig.Feed(LineOf(h, n, true));
        rig.Feed(PB::Tail(5, 0, true));
        EXPECT_TRUE(rig.Retries().empty());
        auto ext = CPingRecorder::Get().Of(PING_TAIL_EX);
        ASSERT_EQ(ext.size(), 1u);
        const Bytes& e = ext[0].bytes;
        EXPECT_EQ(e[LumRec::kType], uint8_t(LumRecordType::PingTailEx));
        EXPECT_EQ(U16(e, LumRec::kId), 5);
        EXPECT_EQ(U16(e, TailEx::kGapResends), 6);      // lines 3, 4, 10, 11, 12 and 20
        EXPECT_EQ(U16(e, TailEx::kTailLineResends), 4); // lines asked for at the final tail
        EXPECT_EQ(U16(e, TailEx::kTailResends), 1);
        EXPECT_EQ(U16(e, TailEx::kInterPacketGap), 15);
        EXPECT_EQ(LumBytes::U32(e.data(), TailEx::kLost), 0u);
        EXPECT_EQ(CPingRecorder::Get().Count(PING_LINE), 30u);
        EXPECT_FALSE(rig.image.LineWaiting());
    });
}

TEST(LumLinePing, IntermediateTailAsksForTheTailWhileLinesAreMissingAndLostLinesAreCounted)
{
    WithRig([](Rig& rig) {
        PB::HeadShape h{.beams = 16, .end = 8};
        rig.Feed(PB::Head(h));
        for (uint16_t n = 0; n < 7; ++n)
            rig.Feed(LineOf(h, n));
        rig.Feed(PB::Tail(5, 0, false));
        EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{2, 0, 1}}));
        // Line 7 never comes. The first final tail asks for it; the second answers the intermediate
        // tail's request, made before that, and takes no try; five more use up its resends, and the
        // next completes the ping.
        for (int i = 0; i < 7; ++i)
            rig.Feed(PB::Tail(5, 0, true));
        EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 0u);
        rig.Feed(PB::Tail(5, 0, true));
        auto ext = CPingRecorder::Get().Of(PING_TAIL_EX);
        ASSERT_EQ(ext.size(), 1u);
        EXPECT_EQ(LumBytes::U32(ext[0].bytes.data(), TailEx::kLost), 1u);
        EXPECT_EQ(U16(ext[0].bytes, TailEx::kTailResends), 7); // one intermediate and six final tail requests
        // A tail for a ping that is no longer open is dropped and counted.
        const uint32_t before = rig.image.dropped;
        rig.Feed(PB::Tail(5, 0, true));
        EXPECT_EQ(rig.image.dropped, before + 1);
    });
}

// A head that comes while a ping is still open ends that ping without an end of its own: no tail and
// no beam records, so no client takes the lines it got as a whole picture; its late lines and tail are
// dropped, and the new ping's tail counts only the new ping's lines.
TEST(LumLinePing, AHeadWhileAPingIsOpenEndsItWithoutAPicture)
{
    for (const uint16_t mode : {uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(mode);
        WithRig(
            [](Rig& rig) {
                PB::HeadShape old{.pingId = 3, .beams = 16, .end = 8};
                rig.Feed(PB::Head(old));
                for (uint16_t n = 0; n < 4; ++n)
                    rig.Feed(LineOf(old, n));
                PB::HeadShape next = old;
                next.pingId = 4;
                rig.Feed(PB::Head(next));
                EXPECT_EQ(CPingRecorder::Get().Count(PING_HEAD), 2u);
                const uint32_t before = rig.image.dropped;
                rig.Feed(LineOf(old, 4));
                rig.Feed(PB::Tail(old.id, old.pingId, true));
                EXPECT_EQ(rig.image.dropped, before + 2);
                EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 0u);
                EXPECT_EQ(CPingRecorder::Get().Count(BEAM_DATA), 0u);

                for (uint16_t n = 0; n < 8; ++n)
                    rig.Feed(LineOf(next, n));
                rig.Feed(PB::Tail(next.id, next.pingId, true));
                auto ext = CPingRecorder::Get().Of(PING_TAIL_EX);
                ASSERT_EQ(ext.size(), 1u);
                EXPECT_EQ(ext[0].bytes[TailEx::kPingId], next.pingId);
                EXPECT_EQ(LumBytes::U32(ext[0].bytes.data(), TailEx::kLost), 0u);
                EXPECT_EQ(U16(ext[0].bytes, TailEx::kGapResends), 0);
                EXPECT_TRUE(rig.Retries().empty());
            },
            mode);
    }
}

// The next head closes a ping that still waits: counted as lost whole, with how far behind the
// receive thread was when the ping's tail asked for what it lacked, and the ping's own counts of
// what it asked for again and what came. A ping that completed is no such loss; one that had
// nothing yet is.
TEST(LumLinePing, AHeadThatClosesAWaitingPingCountsItWithTheLagOfItsRequest)
{
    struct Counts {
        int received, givenUp, gapRequests, tailLineResends, tailResends;
    };
    struct Case {
        const char* what;
        int lines;     // of 8 sent before the tail (-1: no tail)
        int skipped;   // a line among them left out (-1: none)
        int tails;     // final tails sent
        int64_t lagUs; // the receive thread's lag while the tail is handled
        std::vector<int64_t> counted;
        Counts counts; // of the ping closed, when counted
    };
    const Case cases[] = {
        {"whole ping, tail completes it", 8, -1, 1, 3000, {}, {}},
        {"tail asks for the last line, next head first", 7, -1, 1, 12500, {12500}, {7, 0, 0, 1, 1}},
        {"tail asks, datagram without a stamp", 7, -1, 1, -1, {-1}, {7, 0, 0, 1, 1}},
        {"lines cut short, tail lost", 5, -1, 0, 4000, {-1}, {5, 0, 0, 0, 0}},
        {"a gap asked for at once, then at the tail", 8, 2, 1, 100, {100}, {7, 0, 1, 1, 1}},
        // Five tails ask for line 2 again after its gap asked once: it may be asked no more.
        {"a line asked for as often as it may be", 8, 2, 5, 100, {100}, {7, 1, 1, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithRig([&](Rig& rig) {
            PB::HeadShape h{.pingId = 3, .beams = 16, .end = 8};
            rig.Feed(PB::Head(h));
            for (uint16_t n = 0; n < 8; ++n)
                if ((n < c.lines || c.lines < 0) && n != c.skipped)
                    rig.Feed(LineOf(h, n));
            rig.host.lagUs = c.lagUs;
            for (int t = 0; t < c.tails; ++t)
                rig.Feed(PB::Tail(h.id, h.pingId, true));
            rig.host.lagUs = 0;
            PB::HeadShape next = h;
            next.pingId = 4;
            rig.Feed(PB::Head(next));
            EXPECT_EQ(rig.host.supersededAskLags, c.counted);
            if (!rig.host.superseded.empty()) {
                const LUM_SupersededPing& p = rig.host.superseded.front();
                EXPECT_EQ(p.pingId, h.pingId);
                EXPECT_EQ(p.lines, 8);
                EXPECT_EQ(p.received, c.counts.received);
                EXPECT_EQ(p.givenUp, c.counts.givenUp);
                EXPECT_EQ(p.gapRequests, c.counts.gapRequests);
                EXPECT_EQ(p.tailLineResends, c.counts.tailLineResends);
                EXPECT_EQ(p.tailResends, c.counts.tailResends);
            }
            // The new ping has had nothing yet, and its whole picture is lost to the head after it.
            next.pingId = 5;
            rig.Feed(PB::Head(next));
            EXPECT_EQ(rig.host.supersededAskLags.size(), c.counted.size() + 1);
        });
    }
}

TEST(LumLinePing, RunLengthLinesAreCutAtTheBeamCountAndSixteenBitSamplesAreBigEndian)
{
    WithRig([](Rig& rig) {
        PB::HeadShape h{.beams = 8, .end = 4, .rle = true};
        rig.Feed(PB::Head(h));
        Bytes line = PB::Start(LumRecordType::PingLine, 5, CLumPingLine::kHeaderSize);
        for (uint8_t b : {7, 1, 0, 3, 9, 0, 200, 5, 5, 5}) // 7, 0, 0 0 0, 9, then 200 zeros: cut at 8
            line.push_back(b);
        rig.Feed(line);
        auto lines = CPingRecorder::Get().Of(PING_LINE);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].length, 8);
        EXPECT_EQ(Bytes(CLumPingLine::Samples(lines[0].bytes.data()), lines[0].bytes.data() + lines[0].bytes.size()),
                  (Bytes{7, 0, 0, 0, 0, 9, 0, 0}));
        EXPECT_EQ(U16(lines[0].bytes, CLumPingLine::kWord14), 8 << CLumPingLineInt::kBeamShift);
        // A coded line that ends early gives what it holds.
        Bytes shortLine = PB::Start(LumRecordType::PingLine, 5, CLumPingLine::kHeaderSize);
        CLumPingLine::WriteLine(shortLine.data(), 1);
        shortLine.push_back(4);
        shortLine.push_back(0);
        rig.Feed(shortLine);
        EXPECT_EQ(CPingRecorder::Get().Of(PING_LINE).back().length, 1);
    });
    // Modes 2 and 4 gather the lines and hand out beams; 16-bit samples are read high byte first.
    WithRig(
        [](Rig& rig) {
            rig.host.firstBeam = 1;
            rig.host.lastBeam = 300; // beyond the beams: cut at the last
            PB::HeadShape h{.beams = 3, .end = 2, .eight = false};
            rig.Feed(PB::Head(h));
            const uint16_t l0[3] = {0x0102, 0x0304, 0x0506}, l1[3] = {0x0A0B, 0x0C0D, 0x0E0F};
            rig.Feed(PB::Line(5, 0, 0, l0, 3, false, false));
            rig.Feed(PB::Line(5, 0, 1, l1, 3, false, false));
            EXPECT_EQ(CPingRecorder::Get().Count(PING_LINE), 0u);
            rig.Feed(PB::Tail(5, 0, true));
            auto beams = CPingRecorder::Get().Of(BEAM_DATA);
            ASSERT_EQ(beams.size(), 2u);
            const CLumBeamRecord first = CLumBeamRecord::Read(beams[0].bytes.data());
            EXPECT_EQ(first.beam, 1);
            EXPECT_EQ(first.count, 2);
            EXPECT_EQ(beams[0].samples, (Bytes{0x04, 0x0D}));
            EXPECT_EQ(beams[1].samples, (Bytes{0x06, 0x0F}));
            EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 1u);
        },
        2);
}

TEST(LumLinePing, HostileSizesAreDroppedAndCounted)
{
    WithRig([](Rig& rig) {
        rig.host.malformed = 0;
        PB::HeadShape h{.beams = 60000, .eight = false};
        rig.Feed(PB::Head(h)); // more beams than a datagram holds
        h.beams = 256;
        h.first = 100;
        h.end = 50; // ends before it starts
        rig.Feed(PB::Head(h));
        h.first = 0;
        h.end = 30000; // more range lines than any end range
        rig.Feed(PB::Head(h));
        Bytes shortHead = PB::Head(h);
        shortHead.resize(47);
        rig.Feed(shortHead);
        EXPECT_EQ(CPingRecorder::Get().Count(PING_HEAD), 0u);
        EXPECT_EQ(rig.host.malformed, 4u);

        h.end = 10;
        rig.Feed(PB::Head(h));
        Bytes line17 = LineOf(h, 0);
        line17.resize(17); // 16-bit samples of 256 beams need 528 bytes
        rig.Feed(line17);
        Bytes tail11 = PB::Tail(5, 0, true);
        tail11.resize(11);
        rig.Feed(tail11);
        EXPECT_EQ(CPingRecorder::Get().Count(PING_LINE), 0u);
        EXPECT_EQ(rig.host.malformed, 6u);

        // A head refused takes nothing: the ping under way goes on and completes whole, and a zoom
        // head whose window no head's lines hold opens no zoom ping.
        h = PB::HeadShape{.pingId = 3, .beams = 16, .end = 4};
        rig.Feed(PB::Head(h));
        rig.Feed(LineOf(h, 0));
        PB::HeadShape hostile = h;
        hostile.pingId = 4;
        hostile.end = CLumPingHead::kMostLine + 1;
        rig.Feed(PB::Head(hostile));
        CLumZoomPingHead zoom;
        zoom.ping = CLumPingHead::Read(PB::Head(PB::HeadShape{.pingId = 5, .beams = 16}).data());
        zoom.ping.header.type = uint8_t(LumRecordType::ZoomPingHead);
        zoom.firstBeam = 9;
        zoom.lastBeam = 8;
        Bytes zoomHead(CLumZoomPingHead::kSize);
        zoom.Write(zoomHead.data());
        rig.Feed(zoomHead);
        EXPECT_FALSE(rig.image.Line(true).open.load());
        EXPECT_EQ(rig.host.malformed, 8u);
        for (uint16_t n = 1; n < 4; ++n)
            rig.Feed(LineOf(h, n));
        rig.Feed(PB::Tail(5, 3, true));
        auto ext = CPingRecorder::Get().Of(PING_TAIL_EX);
        ASSERT_EQ(ext.size(), 1u);
        EXPECT_EQ(CLumPingTailEx::Read(ext[0].bytes.data()).lost, 0u);
        EXPECT_EQ(CPingRecorder::Get().Count(PING_LINE), 4u);
        CPingRecorder::Get().Clear();

        // A tail of a ping whose head never came: dropped, nothing asked for, nothing completed.
        const uint32_t droppedBefore = rig.image.dropped;
        rig.Feed(PB::Tail(5, 9, true));
        EXPECT_EQ(rig.image.dropped, droppedBefore + 1);
        EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL) + CPingRecorder::Get().Count(PING_TAIL_EX), 0u);
        EXPECT_TRUE(rig.Retries().empty());
    });
}

TEST(LumLinePing, SixtyFourCleanTailsLowerThePacketDelay)
{
    WithRig([](Rig& rig) {
        rig.image.packetDelay = 1000;
        PB::HeadShape h{.beams = 4, .end = 2};
        for (int p = 0; p < 64; ++p) {
            h.pingId = uint8_t(p);
            rig.Feed(PB::Head(h));
            rig.Feed(LineOf(h, 0));
            rig.Feed(LineOf(h, 1));
            rig.Feed(PB::Tail(5, h.pingId, true));
        }
        EXPECT_EQ(rig.image.packetDelay, 875);
        // Sixty-four clean pings: the gap stays at its floor and only the delay goes out.
        ASSERT_EQ(rig.host.configsSent.size(), 1u);
        EXPECT_EQ(rig.host.configsSent[0].delayWord, 875);
        EXPECT_EQ(rig.host.configsSent[0].gap, 15);
        EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 64u);
    });
}

TEST(LumLinePing, TailWaitAsksForTheTailWhenTrafficStopsNearTheEnd)
{
    WithRig([](Rig& rig) {
        rig.image.tailWait = true;
        PB::HeadShape h{.beams = 4, .end = 100};
        rig.Feed(PB::Head(h));
        for (uint16_t n = 0; n < 50; ++n)
            rig.Feed(LineOf(h, n));
        for (int t = 0; t < 19; ++t)
            rig.image.TailWaitTick();
        EXPECT_TRUE(rig.image.LineWaiting());
        rig.image.TailWaitTick();
        EXPECT_TRUE(rig.Retries().empty()) << "50 lines still to come: no tail request";
        EXPECT_FALSE(rig.image.LineWaiting()) << "the wait ends after 20 quiet ticks";

        // Ten lines to come: armed on the first quiet tick, then one request per tick until the
        // twentieth ends the wait; a line meanwhile starts the count again.
        h.pingId = 1;
        rig.Feed(PB::Head(h));
        for (uint16_t n = 0; n < 90; ++n)
            rig.Feed(LineOf(h, n));
        for (int t = 0; t < 10; ++t)
            rig.image.TailWaitTick();
        rig.Feed(LineOf(h, 90));
        for (int t = 0; t < 25; ++t)
            rig.image.TailWaitTick();
        auto asked = rig.Retries();
        EXPECT_EQ(asked.size(), 9u + 19u);
        for (const Retry& r : asked)
            EXPECT_EQ(r, (Retry{2, 0, 1}));
        EXPECT_FALSE(rig.image.LineWaiting());
    });
}

// A head held up before its tail reads the tail wait's requests late and answers each with a final
// tail of its own, after its own tail and before the lines that tail asks for: those answers take
// no try and end nothing, and the lines asked for complete the ping. Requests the head read while
// its lines still came are answered by the tail that ends them, and the answer to the request after
// the line request completes the ping at once. Requests made after the last line came, while the
// receive thread was still behind it, the head read late too.
TEST(LumLinePing, TailsAnsweringRequestsFromBeforeTheLineRequestTakeNoTry)
{
    struct Case {
        const char* what;
        int pauseAt;      // lines before a pause near the end (-1: none)
        int pauseTicks;   // tail-wait ticks in that pause, while lines are still to come
        bool lineCame;    // the line after the pause came before it, handled only after it
        int heldTicks;    // tail-wait ticks while the head is held up before its tail
        bool answersLate; // the head answers the held-up requests one by one after its tail
        bool waitGivesUp; // the tail wait gives up before the tail comes
    };
    const Case cases[] = {
        {"held up before its tail while the wait asks", -1, 0, false, 9, true, false},
        {"held up past the end of the tail wait", -1, 0, false, 30, true, true},
        {"asked while lines were still coming", 10, 5, false, 0, false, false},
        {"asked while the receive thread was behind the last line", 18, 9, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithRig([&](Rig& rig) {
            rig.image.tailWait = true;
            PB::HeadShape h{.beams = 4, .end = 20};
            const uint16_t lastLine = 19; // lost at its first sending
            rig.Feed(PB::Head(h));
            for (uint16_t n = 0; n < lastLine; ++n) {
                if (n == c.pauseAt)
                    for (int t = 0; t < c.pauseTicks; ++t)
                        rig.image.TailWaitTick();
                rig.host.lagUs = n == c.pauseAt && c.lineCame ? 60000000 : -1;
                rig.Feed(LineOf(h, n));
            }
            rig.host.lagUs = -1;
            for (int t = 0; t < c.heldTicks; ++t)
                rig.image.TailWaitTick();
            const std::vector<Retry> held = rig.Retries();
            for (const Retry& r : held)
                EXPECT_EQ(r, (Retry{2, 0, 1}));
            EXPECT_EQ(rig.image.LineWaiting(), !c.waitGivesUp);

            rig.Feed(PB::Tail(5, 0, true)); // the head's own
            EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{1, lastLine, 1}, {2, 0, 1}}));
            if (c.answersLate) {
                ASSERT_GE(held.size(), 6u) << "as many late tails as tries would give the line up";
                for (size_t i = 0; i < held.size(); ++i)
                    rig.Feed(PB::Tail(5, 0, true));
            }
            EXPECT_TRUE(rig.Retries().empty());
            EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 0u);
            EXPECT_TRUE(rig.image.LineWaiting()) << "a tail sets a ping the wait gave up on waiting again";
            rig.image.TailWaitTick();
            EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{2, 0, 1}})) << "the wait asks on";

            rig.Feed(LineOf(h, lastLine, true));
            rig.Feed(PB::Tail(5, 0, true)); // answers the request made with the request for the line
            auto ext = CPingRecorder::Get().Of(PING_TAIL_EX);
            ASSERT_EQ(ext.size(), 1u);
            EXPECT_EQ(LumBytes::U32(ext[0].bytes.data(), TailEx::kLost), 0u);
            EXPECT_EQ(U16(ext[0].bytes, TailEx::kTailLineResends), 1);
            EXPECT_EQ(CPingRecorder::Get().Count(PING_LINE), 20u);
            EXPECT_FALSE(rig.image.LineWaiting());
        });
    }
}

// A head a tick behind that answers every tail request with a final tail but never sends a lost
// line: the line is asked for six times, then given up, and the ping ends.
TEST(LumLinePing, ALineThatNeverComesIsGivenUpAfterSixTriesWhileTheTailWaitAsksOn)
{
    WithRig([](Rig& rig) {
        rig.image.tailWait = true;
        PB::HeadShape h{.beams = 4, .end = 20};
        rig.Feed(PB::Head(h));
        for (uint16_t n = 0; n < 19; ++n)
            rig.Feed(LineOf(h, n));
        std::vector<Retry> lineRequests;
        int tailRequests = 0;
        for (int tick = 0; tick < 500 && CPingRecorder::Get().Count(PING_TAIL_EX) == 0; ++tick) {
            rig.image.TailWaitTick();
            for (const Retry& r : rig.Retries()) {
                if (r.kind == 2) {
                    ++tailRequests;
                    rig.Feed(PB::Tail(5, 0, true));
                } else {
                    lineRequests.push_back(r);
                }
            }
        }
        auto ext = CPingRecorder::Get().Of(PING_TAIL_EX);
        ASSERT_EQ(ext.size(), 1u) << "the ping never ended";
        EXPECT_EQ(lineRequests, std::vector<Retry>(6, Retry{1, 19, 1}));
        EXPECT_EQ(LumBytes::U32(ext[0].bytes.data(), TailEx::kLost), 1u);
        EXPECT_EQ(U16(ext[0].bytes, TailEx::kTailLineResends), 6);
        EXPECT_GT(tailRequests, 6) << "the wait's own requests between the tails' requests";
        EXPECT_FALSE(rig.image.LineWaiting());
    });
}

TEST(LumImage, HalvesInEitherOrderFormOnePingWithTheHeaderOfP)
{
    WithRig([](Rig& rig) {
        PB::ImageShape s{.ping = 40, .timeUs = 123456789};
        rig.Feed(PB::R(s));
        EXPECT_EQ(CPingRecorder::Get().Count(LUM_DMG_DATA), 0u);
        rig.Feed(PB::P(s));
        auto got = CPingRecorder::Get().Of(LUM_DMG_DATA);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].length, 256);
        const Bytes& d = got[0].bytes;
        EXPECT_EQ(d[LumRec::kType], uint8_t(LumRecordType::ImageP));
        EXPECT_EQ(CLumDMGData::Ping(d.data()), 40u);
        EXPECT_EQ(CLumDMGData::Time(d.data()), 123456789u);
        for (int b : {0, 100, 255}) {
            EXPECT_EQ(CLumDMGData::Range(d.data(), b), uint32_t(b + 1));
            EXPECT_EQ(CLumDMGData::Intensity(d.data(), b), 1000 + b);
            EXPECT_EQ(CLumDMGData::Entry(d.data(), b)[CLumDMGData::kQuality], b);
            EXPECT_EQ(CLumDMGData::Entry(d.data(), b)[CLumDMGData::kMarker], 0);
        }
        // A duplicate of a delivered ping is dropped.
        rig.Feed(PB::P(s));
        EXPECT_EQ(CPingRecorder::Get().Count(LUM_DMG_DATA), 1u);
    });
}

TEST(LumImage, BufferedPingsAreDeliveredInOrderAndMissingOnesAskedForAtMostSixTimes)
{
    WithRig([](Rig& rig) {
        rig.FeedImage(10);
        rig.FeedImage(13);
        EXPECT_EQ(rig.PingResends(), (std::vector<uint32_t>{11, 12}));
        rig.FeedImage(11, true);
        rig.FeedImage(12, true);
        EXPECT_EQ(DeliveredPings(), (std::vector<uint32_t>{10, 11, 12, 13}));

        // Ping 14 never comes: it is asked for six times, then given up and the rest flow.
        CPingRecorder::Get().Clear();
        for (uint32_t p = 15; p < 23; ++p)
            rig.FeedImage(p);
        auto again = rig.PingResends();
        EXPECT_EQ(std::count(again.begin(), again.end(), 14u), 6);
        EXPECT_EQ(DeliveredPings(), (std::vector<uint32_t>{15, 16, 17, 18, 19, 20, 21, 22}));
        rig.FeedImage(23);
        EXPECT_EQ(DeliveredPings().back(), 23u);
        // A resend for a ping held nowhere is dropped.
        const uint32_t before = rig.image.dropped;
        rig.FeedImage(14, true);
        EXPECT_EQ(rig.image.dropped, before + 2);
        // A jump of a whole ring or more waits for nothing in between.
        rig.PingResends();
        rig.FeedImage(40);
        EXPECT_EQ(DeliveredPings().back(), 40u);
        EXPECT_TRUE(rig.PingResends().empty());
    });
}

TEST(LumImage, BeamCountChangeResetsTheSlotAndShortRecordsAreCounted)
{
    WithRig([](Rig& rig) {
        rig.host.malformed = 0;
        PB::ImageShape s{.ping = 3, .buffered = false};
        rig.Feed(PB::R(s)); // 256 beams
        s.beams = 100;
        rig.Feed(PB::P(s)); // another beam count: the slot starts again
        EXPECT_EQ(CPingRecorder::Get().Count(LUM_DMG_DATA), 0u);
        rig.Feed(PB::R(s));
        auto got = CPingRecorder::Get().Of(LUM_DMG_DATA);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].length, 100);
        Bytes p = PB::P(s);
        p.resize(47); // no whole beam
        rig.Feed(p);
        Bytes r = PB::R(s);
        r.resize(21);
        rig.Feed(r);
        EXPECT_EQ(rig.host.malformed, 2u);
    });
}

namespace {
float g_roll = 0.0f, g_start = -20.0f, g_end = 20.0f;
int RollCb(double, int, float* roll)
{
    *roll = g_roll;
    return 0;
}
int SectorCb(int, float* a, float* b)
{
    *a = g_start;
    *b = g_end;
    return 0;
}
} // namespace

TEST(LumImage, RollMarksOnlyTwoHundredFiftySixBeamPings)
{
    WithRig([](Rig& rig) {
        rig.host.rollSync = &RollCb;
        rig.host.sectorAngleSync = &SectorCb;
        rig.host.activeRollCorrection = true;
        struct Row {
            float roll;
            int beams;
            uint32_t flagBits;
            int markers;
        } rows[] = {{2.0f, 256, CLumDMGData::kFlagRolled, 2},
                    {60.0f, 256, CLumDMGData::kFlagRolled | CLumDMGData::kFlagNotMarked, 2},
                    {2.0f, 501, 0, 0},
                    {2.0f, 100, 0, 0}};
        uint32_t ping = 1;
        for (const Row& r : rows) {
            CPingRecorder::Get().Clear();
            g_roll = r.roll;
            PB::ImageShape s{.ping = ping++, .buffered = false, .beams = r.beams};
            Bytes p = PB::P(s);
            p[CLumImageRecord::kPFlags] |= CLumDMGData::kFlagNotMarked; // the head's own mark is not trusted
            rig.Feed(p);
            rig.Feed(PB::R(s));
            auto got = CPingRecorder::Get().Of(LUM_DMG_DATA);
            ASSERT_EQ(got.size(), 1u) << r.beams;
            const Bytes& d = got[0].bytes;
            const uint32_t flags = CLumDMGData::Flags(d.data());
            EXPECT_EQ(flags & CLumDMGData::kFlagRolled, r.flagBits & CLumDMGData::kFlagRolled)
                << r.roll << " " << r.beams;
            if (r.beams == 256) {
                EXPECT_EQ(flags & CLumDMGData::kFlagNotMarked, r.flagBits & CLumDMGData::kFlagNotMarked) << r.roll;
            }
            int markers = 0;
            for (int b = 0; b < r.beams; ++b)
                markers += CLumDMGData::Entry(d.data(), b)[CLumDMGData::kMarker] != 0;
            EXPECT_EQ(markers, r.markers) << r.roll << " " << r.beams;
        }
        rig.host.activeRollCorrection = false;
    });
}

namespace {

// The zoom codes carry records the shared recorder does not size; this one keeps them whole.
struct ZoomRecorder {
    static std::vector<Got>& Calls()
    {
        static std::vector<Got> v;
        return v;
    }
    static std::mutex& Mx()
    {
        static std::mutex m;
        return m;
    }
    static void Handler(int code, int length, void* packet)
    {
        if (code < AZ_PING_HEAD || code > AZ_BEAM_DATA) {
            CPingRecorder::Handler(code, length, packet);
            return;
        }
        const auto* p = static_cast<const uint8_t*>(packet);
        if (!p) {
            ADD_FAILURE() << "code " << code << " without a record";
            return;
        }
        const int n = code == AZ_PING_HEAD      ? CLumZoomPingHead::kSize
                      : code == AZ_PING_TAIL    ? CLumPingTail::kSize
                      : code == AZ_PING_TAIL_EX ? TailEx::kSize
                      : code == AZ_BEAM_DATA    ? CLumBeamRecord::kSize
                                                : CLumPingLine::kHeaderSize;
        Got g{code, length, {p, p + n}, {}};
        if (code == AZ_BEAM_DATA) {
            const uint8_t* s = CLumBeamRecord::Read(p).samples;
            g.samples.assign(s, s + length);
        }
        std::lock_guard<std::mutex> l(Mx());
        Calls().push_back(std::move(g));
    }
    static std::vector<Got> Of(int code)
    {
        std::lock_guard<std::mutex> l(Mx());
        std::vector<Got> out;
        for (const Got& g : Calls())
            if (g.code == code)
                out.push_back(g);
        return out;
    }
    static void Install(Rig& rig)
    {
        {
            std::lock_guard<std::mutex> l(Mx());
            Calls().clear();
        }
        rig.host.handler = &ZoomRecorder::Handler;
    }
};

// The zoom head carries the window's beams before the parameters (here every beam of the head), and
// its angles and scale after the ping head's fields.
Bytes ZoomHead(const PB::HeadShape& h)
{
    Bytes a = PB::Head(h);
    const uint16_t last = uint16_t(h.beams - 1);
    const uint8_t beams[CLumZoomPingHead::kShift] = {0, 0, uint8_t(last), uint8_t(last >> 8)};
    const uint8_t window[CLumZoomPingHead::kSize - CLumZoomPingHead::kStartAngle] = {0x11, 0x22, 0x33,
                                                                                     0x44, 0x55, 0x66};
    Bytes z(a.begin(), a.begin() + CLumPingHead::kParameters);
    z.insert(z.end(), std::begin(beams), std::end(beams));
    z.insert(z.end(), a.begin() + CLumPingHead::kParameters,
             a.begin() + CLumZoomPingHead::kStartAngle - CLumZoomPingHead::kShift);
    z.insert(z.end(), std::begin(window), std::end(window));
    z[LumRec::kType] = uint8_t(LumRecordType::ZoomPingHead);
    return z;
}

Bytes ZoomLine(const PB::HeadShape& h, uint16_t n)
{
    Bytes b = LineOf(h, n);
    b[LumRec::kType] = uint8_t(LumRecordType::ZoomPingLine);
    return b;
}

Bytes ZoomTail(bool last)
{
    Bytes t = PB::Tail(5, 0, last);
    t[LumRec::kType] = uint8_t(LumRecordType::ZoomPingTail);
    return t;
}

} // namespace

TEST(LumLinePing, ZoomPingsUseTheirOwnBufferCodesAndRequestKinds)
{
    WithRig([](Rig& rig) {
        ZoomRecorder::Install(rig);
        PB::HeadShape h{.beams = 8, .end = 6};
        const Bytes z = ZoomHead(h);
        rig.Feed(z);
        rig.Feed(ZoomLine(h, 0));
        rig.Feed(ZoomLine(h, 3));
        EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{5, 1, 2}}));
        // A normal ping meanwhile does not disturb the zoom ping.
        rig.Feed(PB::Head(h));
        // A final tail asks for each missing run with the zoom line kind, then for the tail.
        rig.Feed(ZoomTail(true));
        EXPECT_EQ(rig.Retries(), (std::vector<Retry>{{5, 1, 2}, {5, 4, 2}, {6, 0, 1}}));
        EXPECT_TRUE(ZoomRecorder::Of(AZ_PING_TAIL_EX).empty());
        for (uint16_t n : {1, 2, 4, 5})
            rig.Feed(ZoomLine(h, n));
        rig.Feed(ZoomTail(true));
        EXPECT_TRUE(rig.Retries().empty());

        auto heads = ZoomRecorder::Of(AZ_PING_HEAD);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].length, -1);
        EXPECT_EQ(heads[0].bytes, z) << "the record goes out as received";
        EXPECT_EQ(ZoomRecorder::Of(AZ_PING_LINE).size(), 6u);
        auto ext = ZoomRecorder::Of(AZ_PING_TAIL_EX);
        ASSERT_EQ(ext.size(), 1u);
        EXPECT_EQ(ext[0].bytes[LumRec::kType], uint8_t(LumRecordType::PingTailEx));
        EXPECT_EQ(U16(ext[0].bytes, TailEx::kGapResends), 2);      // lines 1 and 2
        EXPECT_EQ(U16(ext[0].bytes, TailEx::kTailLineResends), 4); // lines 1, 2, 4 and 5
        EXPECT_EQ(U16(ext[0].bytes, TailEx::kTailResends), 1);
        EXPECT_EQ(LumBytes::U32(ext[0].bytes.data(), TailEx::kLost), 0u);
        EXPECT_TRUE(ZoomRecorder::Of(AZ_PING_TAIL).empty());
        EXPECT_EQ(CPingRecorder::Get().Count(PING_TAIL_EX), 0u);
        EXPECT_TRUE(rig.image.Line(false).open) << "the normal ping is still open";

        // A zoom window without range lines has no line states: the tail itself completes it.
        PB::HeadShape empty = h;
        empty.end = empty.first;
        rig.Feed(ZoomHead(empty));
        const Bytes tail = ZoomTail(false);
        rig.Feed(tail);
        EXPECT_TRUE(rig.Retries().empty());
        auto tails = ZoomRecorder::Of(AZ_PING_TAIL);
        ASSERT_EQ(tails.size(), 1u);
        EXPECT_EQ(tails[0].bytes, tail);
        EXPECT_EQ(ZoomRecorder::Of(AZ_PING_TAIL_EX).size(), 1u);
        EXPECT_FALSE(rig.image.Line(true).open);
    });
}

// In the gathering modes a zoom ping ends in its own beam records, one per beam of the
// ping's beam window that the head sent, each holding that beam's sample of every line.
TEST(LumLinePing, ZoomPingsInTheGatheringModesEndInZoomBeamRecords)
{
    for (uint16_t mode : {2, 4}) {
        WithRig(
            [mode](Rig& rig) {
                ZoomRecorder::Install(rig);
                rig.host.firstBeam = 2;
                PB::HeadShape h{.beams = 8, .end = 6};
                rig.Feed(ZoomHead(h));
                for (uint16_t n = 0; n < 6; ++n)
                    rig.Feed(ZoomLine(h, n));
                rig.Feed(ZoomTail(true));
                EXPECT_EQ(ZoomRecorder::Of(AZ_PING_HEAD).size(), 1u) << mode;
                EXPECT_TRUE(ZoomRecorder::Of(AZ_PING_LINE).empty()) << mode;
                auto beams = ZoomRecorder::Of(AZ_BEAM_DATA);
                ASSERT_EQ(beams.size(), 6u) << mode; // beams 2 to 7: the end beam 255 is past the head's 8
                for (size_t i = 0; i < beams.size(); ++i) {
                    const Got& g = beams[i];
                    const int beam = int(i) + 2;
                    const CLumBeamRecord rec = CLumBeamRecord::Read(g.bytes.data());
                    EXPECT_EQ(rec.beam, beam);
                    EXPECT_EQ(rec.count, 6);
                    EXPECT_EQ(g.length, 6);
                    for (int r = 0; r < 6; ++r)
                        EXPECT_EQ(g.samples[size_t(r)], r + beam) << mode << " beam " << beam << " line " << r;
                }
                EXPECT_EQ(ZoomRecorder::Of(AZ_PING_TAIL_EX).size(), 1u) << mode;
                EXPECT_EQ(CPingRecorder::Get().Count(BEAM_DATA), 0u) << mode;
            },
            mode);
    }
}

TEST(LumLinePing, ModesFourAndFiveShortenThePingWithoutRepeatingLines)
{
    WithRig(
        [](Rig& rig) {
            PB::HeadShape h{.beams = 8, .end = 400, .code = 2};
            rig.Feed(PB::Head(h));
            EXPECT_EQ(rig.image.Line(false).lines, 100);
            rig.Feed(LineOf(h, 7));
            auto lines = CPingRecorder::Get().Of(PING_LINE);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(CLumPingLine::Read(lines[0].bytes.data()).line, 7);
        },
        5);
}

// The client may switch the software mode while a ping is open: the ping finishes the way its
// head began it, in either direction, and never writes rows it did not size (the sanitizers
// catch that; lines are not notified in the gathering modes, whichever way the ping began).
TEST(LumLinePing, ModeChangedMidPingKeepsTheWayTheHeadBegan)
{
    for (const auto& [before, after] : {std::pair<uint16_t, uint16_t>{1, 2}, {2, 1}, {5, 4}, {4, 5}}) {
        WithRig(
            [&, after = after](Rig& rig) {
                PB::HeadShape h{.beams = 8, .end = 40};
                rig.Feed(PB::Head(h));
                rig.host.mode = after;
                for (uint16_t n = 0; n < 40; ++n)
                    rig.Feed(LineOf(h, n));
                rig.Feed(PB::Tail(5, 0, true));
                const bool gathered = before == 2 || before == 4;
                EXPECT_EQ(CPingRecorder::Get().Count(BEAM_DATA) > 0, gathered) << before << "->" << after;
            },
            before);
    }
}

TEST(LumImage, AHeadThatStartsCountingAgainIsReconfiguredAndReorderingIsNot)
{
    WithRig([](Rig& rig) {
        rig.FeedImage(100);
        rig.FeedImage(102);
        rig.FeedImage(101); // a few back: reordered by the network
        EXPECT_EQ(rig.host.reconfigurations, 0u);
        rig.FeedImage(1); // far back: the head has restarted
        EXPECT_EQ(rig.host.reconfigurations, 1u);
        rig.FeedImage(2);
        EXPECT_EQ(DeliveredPings(), (std::vector<uint32_t>{100, 101, 102, 1, 2}));
    });
}
