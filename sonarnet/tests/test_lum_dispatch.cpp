// Receive dispatch, status handling, replies and send gates of the sonar objects, against a raw head socket on loopback.
#include "sonarnet/tests/LumPingRecorder.h"
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <memory>
#include <thread>
#include <vector>

using namespace LumTest;

namespace {

// A started network object of its own with sonar 5 sending to the raw head at 127.0.0.2.
struct Rig {
    CLumaroNetwork net;
    std::unique_ptr<CRawHead> head;
    CLumSonar* sonar = nullptr;

    Rig()
    {
        CRecorder::Get().Clear();
        net.handler = &CRecorder::Handler;
        EXPECT_TRUE(net.Start());
        head = std::make_unique<CRawHead>();
        sonar = AddSonar(5);
    }
    ~Rig() { net.Stop(); }

    CLumSonar* AddSonar(uint16_t id)
    {
        CLumSonar* s = id ? net.FindOrCreateSonar(id) : net.GetCurrentSonar();
        s->altAddress = kHead;
        s->txToAlt = true;
        return s;
    }
    void Feed(const Bytes& b, uint32_t from = kHead) { net.HandleSonarDatagram(b.data(), int(b.size()), from); }
};

void WithRig(const std::function<void(Rig&)>& body)
{
    RunIsolated([&] {
        Rig rig;
        body(rig);
    });
}

Bytes Header(uint8_t type, int length)
{
    Bytes p(size_t(length), 0);
    p[LumRec::kType] = type;
    p[LumRec::kOutOne] = 1;
    return p;
}

} // namespace

TEST(LumSend, GatesByIdModeAndLinkState)
{
    struct Row {
        uint16_t id;
        uint16_t mode;
        uint8_t type;
        int state;
        bool sent;
    } rows[] = {
        {0, 1, 0x20, 4, false}, {0, 3, 0x20, 4, true},  {1, 1, 0x20, 4, false}, {1, 5, 0x20, 4, false},
        {1, 3, 0x20, 4, true},  {5, 1, 0x21, 0, false}, {5, 1, 0x21, 3, false}, {5, 1, 0x21, 4, true},
        {5, 1, 0xC9, 2, false}, {5, 1, 0xC9, 4, true},  {5, 2, 0x20, 0, true},
    };
    WithRig([&](Rig& rig) {
        for (const Row& r : rows) {
            CLumSonar s(&rig.net, r.id);
            s.altAddress = kHead;
            s.txToAlt = true;
            rig.net.mode = r.mode;
            s.operatingState = r.state;
            Bytes p = Header(r.type, r.type == 0x21 ? 68 : r.type == 0xC9 ? 28 : 8);
            s.Send(p.data(), int(p.size()), 2);
            EXPECT_EQ(rig.head->Collect(100).size(), r.sent ? 1u : 0u)
                << "id " << r.id << " mode " << r.mode << " type " << int(r.type) << " state " << r.state;
        }
    });
}

TEST(LumSend, HeaderCarriesLinkVersionIdAndFlag)
{
    WithRig([](Rig& rig) {
        rig.sonar->linkVersion = 7;
        rig.sonar->headType = 33;
        rig.sonar->SendDiagRequest(); // second-generation heads take flag 30
        rig.sonar->headType = 3;
        rig.sonar->SendStayAlive();
        auto got = rig.head->Collect();
        ASSERT_EQ(got.size(), 2u);
        const Bytes& diag = got[0];
        ASSERT_EQ(diag.size(), 12u);
        // The header's wire bytes themselves: type, link version, id, zero word, flag, 1.
        EXPECT_EQ(diag[0], 0x36);
        EXPECT_EQ(diag[1], 7);
        EXPECT_EQ(U16(diag, 2), 5);
        EXPECT_EQ(U16(diag, 4), 0);
        EXPECT_EQ(diag[6], 30);
        EXPECT_EQ(diag[7], 1);
        EXPECT_EQ(got[1], (Bytes{0x20, 7, 5, 0, 0, 0, 2, 1}));
    });
}

TEST(LumSend, BroadcastNeverRebindsAndOtherSubnetsDo)
{
    const uint32_t bound = Sys::MakeIPv4(192, 168, 2, 10);
    EXPECT_FALSE(CLumaroNetwork::NeedsRebind(true, bound, 0xFFFFFFFFu));
    EXPECT_FALSE(CLumaroNetwork::NeedsRebind(false, 0, 0xFFFFFFFFu));
    EXPECT_FALSE(CLumaroNetwork::NeedsRebind(true, bound, Sys::MakeIPv4(192, 168, 2, 200)));
    EXPECT_TRUE(CLumaroNetwork::NeedsRebind(true, bound, Sys::MakeIPv4(192, 168, 3, 200)));
    EXPECT_TRUE(CLumaroNetwork::NeedsRebind(false, 0, Sys::MakeIPv4(192, 168, 2, 200)));

    const std::vector<uint32_t> own = {Sys::MakeIPv4(127, 0, 0, 1), Sys::MakeIPv4(10, 1, 2, 3),
                                       Sys::MakeIPv4(192, 168, 1, 5), Sys::MakeIPv4(192, 168, 2, 7),
                                       Sys::MakeIPv4(192, 168, 2, 9)};
    EXPECT_EQ(CLumaroNetwork::ChooseLocalAddress(own, Sys::MakeIPv4(192, 168, 2, 0)), Sys::MakeIPv4(192, 168, 2, 7));
    EXPECT_EQ(CLumaroNetwork::ChooseLocalAddress(own, Sys::MakeIPv4(192, 168, 9, 0)), Sys::MakeIPv4(192, 168, 1, 5));
    EXPECT_EQ(CLumaroNetwork::ChooseLocalAddress(own, Sys::MakeIPv4(172, 16, 0, 0)), own[0]);
    EXPECT_EQ(CLumaroNetwork::ChooseLocalAddress({}, Sys::MakeIPv4(192, 168, 2, 0)), 0u);
}

TEST(LumDispatch, StatusReachesHandlerInEveryModeAndUnknownIdsReachNoSonar)
{
    WithRig([](Rig& rig) {
        for (uint16_t mode = 1; mode <= 5; ++mode) {
            rig.net.mode = mode;
            CRecorder::Get().Clear();
            rig.Feed(Status(99)); // no sonar has id 99
            rig.Feed(Record('G', 99, 8));
            auto calls = CRecorder::Get().Calls();
            ASSERT_EQ(calls.size(), 1u) << "mode " << mode;
            EXPECT_EQ(calls[0].code, LUM_STATUS);
            EXPECT_EQ(calls[0].length, -1);
        }
        // In the modes with device notifications the same record reaches sonar 5's client.
        rig.net.mode = 1;
        CRecorder::Get().Clear();
        rig.Feed(Status(5));
        rig.Feed(Record('G', 5, 8));
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 1);
    });
}

TEST(LumDispatch, RecordTypesGiveTheirCodes)
{
    struct Row {
        uint8_t type;
        int length;
        int code; // -1: no call
    } rows[] = {
        {'G', 8, HEAD_MSG_G},   {'I', 8, HEAD_MSG_I},  {'J', 8, HEAD_MSG_J},  {'K', 8, HEAD_MSG_K},
        {'L', 9, GPI_STATUS},   {'N', 10, GPI_TIMING}, {'S', 16, SONAR_TIME}, {'O', 10, SERIAL_ACK},
        {0x7F, 8, UNKNOWN_MSG}, {'Z', 4, UNKNOWN_MSG}, {'F', 8, -1},          {'T', 10, -1},
    };
    WithRig([&](Rig& rig) {
        rig.Feed(Status(5));
        for (const Row& r : rows) {
            CRecorder::Get().Clear();
            rig.Feed(Record(r.type, 5, r.length));
            auto calls = CRecorder::Get().Calls();
            if (r.code < 0) {
                EXPECT_TRUE(calls.empty()) << "type " << int(r.type);
                continue;
            }
            ASSERT_EQ(calls.size(), 1u) << "type " << int(r.type);
            EXPECT_EQ(calls[0].code, r.code) << "type " << int(r.type);
            EXPECT_EQ(calls[0].length, -1);
            EXPECT_EQ(calls[0].type, r.type);
        }
    });
}

TEST(LumDispatch, ShortOrOverlongDatagramsAreCountedAndDropped)
{
    struct Row {
        uint8_t type;
        int length;
    } rows[] = {
        {'@', 111},  {'L', 8}, {'N', 9}, {'S', 15}, {'M', 19},   {'D', 15},
        {'E', 1039}, {'H', 9}, {'O', 9}, {'G', 3},  {'@', 2049},
    };
    WithRig([&](Rig& rig) {
        rig.Feed(Status(5));
        rig.net.rxMalformed = 0;
        for (const Row& r : rows) {
            CRecorder::Get().Clear();
            rig.Feed(Record(r.type, 5, r.length));
            EXPECT_TRUE(CRecorder::Get().Calls().empty()) << "type " << int(r.type) << " length " << r.length;
        }
        EXPECT_EQ(rig.net.rxMalformed, uint32_t(std::size(rows)));
    });
}

namespace {
CLumaroNetwork* g_stopping = nullptr;
// Records every call and stops the network from the handler at the first 'J' record.
void StopAtJ(int code, int length, void* packet)
{
    CRecorder::Handler(code, length, packet);
    if (code == HEAD_MSG_J)
        g_stopping->Stop();
}
} // namespace

// The receive thread hands on what it read at once as one burst: the handler sees it in order, a
// malformed or foreign datagram inside it is counted and skipped, and a stop asked for from the
// handler ends the burst there and takes effect after it.
TEST(LumDispatch, BurstInOrderAndAStopFromAHandlerEndsIt)
{
    WithRig([](Rig& rig) {
        rig.Feed(Status(5));
        rig.net.rxMalformed = 0;
        rig.net.rxWrongSender = 0;
        const Bytes g = Record('G', 5, 8), shortL = Record('L', 5, 8), i = Record('I', 5, 8), j = Record('J', 5, 8),
                    k = Record('K', 5, 8);
        const CLumaroNetwork::CDatagram burst[] = {
            {g.data(), int(g.size()), kHead},
            {shortL.data(), int(shortL.size()), kHead},
            {i.data(), int(i.size()), Sys::MakeIPv4(127, 0, 0, 9)},
            {k.data(), int(k.size()), kHead},
            {i.data(), int(i.size()), kHead},
        };
        CRecorder::Get().Clear();
        rig.net.HandleSonarDatagrams(burst, int(std::size(burst)));
        std::vector<int> codes;
        for (const auto& c : CRecorder::Get().Calls())
            codes.push_back(c.code);
        EXPECT_EQ(codes, (std::vector<int>{HEAD_MSG_G, HEAD_MSG_K, HEAD_MSG_I}));
        EXPECT_EQ(rig.net.rxMalformed, 1u);
        EXPECT_EQ(rig.net.rxWrongSender, 1u);

        g_stopping = &rig.net;
        rig.net.handler = &StopAtJ;
        const CLumaroNetwork::CDatagram stopping[] = {
            {g.data(), int(g.size()), kHead}, {j.data(), int(j.size()), kHead}, {k.data(), int(k.size()), kHead}};
        CRecorder::Get().Clear();
        rig.net.HandleSonarDatagrams(stopping, int(std::size(stopping)));
        codes.clear();
        for (const auto& c : CRecorder::Get().Calls())
            codes.push_back(c.code);
        EXPECT_EQ(codes, (std::vector<int>{HEAD_MSG_G, HEAD_MSG_J})) << "nothing after the stop was asked for";
        // The stop itself waits for a dispatch to end: a service pass carries it out.
        for (int waited = 0; waited < 5000 && rig.net.IsStarted(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(rig.net.IsStarted());
        g_stopping = nullptr;
    });
}

TEST(LumDispatch, DataOnlyFromTheAddressOfTheHeadsStatus)
{
    WithRig([](Rig& rig) {
        rig.Feed(Record('G', 5, 8)); // no status yet: no address to accept it from
        rig.Feed(Status(5), kHead);
        rig.Feed(Record('G', 5, 8), kOther);
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 0);
        EXPECT_EQ(rig.net.rxWrongSender, 2u);
        rig.Feed(Record('G', 5, 8), kHead);
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 1);
        // A head that moves is heard at its new address once three statuses in a row came from
        // there; the two before are strays, seen by nobody.
        for (int i = 0; i < 3; ++i)
            rig.Feed(Status(5), kOther);
        rig.Feed(Record('G', 5, 8), kOther);
        rig.Feed(Record('G', 5, 8), kHead);
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 2);
        EXPECT_EQ(rig.net.rxWrongSender, 3u);
        EXPECT_EQ(rig.net.rxStrayStatus, 2u);
        EXPECT_EQ(CRecorder::Get().Count(LUM_STATUS), 2);
    });
}

// A sonar keeps the sender of its own id: renumbered by the client, it takes its data from where
// the statuses of its new id come from, and no longer from where those of its old id came.
TEST(LumDispatch, ARenumberedSonarTakesDataFromTheSenderOfItsNewId)
{
    WithRig([](Rig& rig) {
        rig.Feed(Status(5), kHead);
        rig.Feed(Status(6), kOther);
        rig.Feed(Record('G', 5, 8), kHead);
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 1);
        rig.sonar->id = 6;
        rig.net.rxWrongSender = 0;
        rig.Feed(Record('G', 6, 8), kHead);
        EXPECT_EQ(rig.net.rxWrongSender, 1u);
        rig.Feed(Record('G', 6, 8), kOther);
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 2);
        // Statuses of the new id that move its sender move the sonar with it.
        for (int i = 0; i < CLumSender::kMoveAfter; ++i)
            rig.Feed(Status(6), kHead);
        rig.Feed(Record('G', 6, 8), kHead);
        rig.Feed(Record('G', 6, 8), kOther);
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 3);
        EXPECT_EQ(rig.net.rxWrongSender, 2u);
    });
}

// The acoustic-zoom head is read only whole: one byte short of its record it is refused and
// counted as such, never read; a whole one reaches the client as it came, length -1.
TEST(LumDispatch, AZoomHeadOneByteShortIsRefusedAndCounted)
{
    WithRig([](Rig& rig) {
        rig.Feed(Status(5));
        LumPingBuild::HeadShape h;
        h.beams = 64;
        h.end = 100;
        CLumZoomPingHead z;
        z.ping = CLumPingHead::Read(LumPingBuild::Head(h).data());
        z.firstBeam = 10;
        z.lastBeam = 73;
        z.startAngle = -640;
        z.endAngle = 1280;
        z.scale = 3276;
        Bytes whole(CLumZoomPingHead::kSize);
        z.Write(whole.data());
        whole[LumRec::kType] = uint8_t(LumRecordType::ZoomPingHead);
        rig.net.handler = &CPingRecorder::Handler;
        CPingRecorder::Get().Clear();
        rig.net.rxShortZoomHeads = 0;
        rig.net.rxMalformed = 0;

        rig.Feed(Bytes(whole.begin(), whole.end() - 1));
        EXPECT_EQ(rig.net.rxShortZoomHeads, 1u);
        EXPECT_EQ(CPingRecorder::Get().Count(AZ_PING_HEAD), 0u);

        rig.Feed(whole);
        EXPECT_EQ(rig.net.rxShortZoomHeads, 1u);
        EXPECT_EQ(rig.net.rxMalformed, 0u);
        const auto heads = CPingRecorder::Get().Of(AZ_PING_HEAD);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].length, -1);
        EXPECT_EQ(heads[0].bytes, whole);
        rig.net.handler = &CRecorder::Handler;
    });
}

// A flash job waits for the replies of one block: a 'D' or 'E' of another block, late or repeated, still
// reaches the client, but neither its copy nor its event, so it never passes for the awaited block's.
TEST(LumDispatch, FlashRepliesCountOnlyForTheAwaitedBlock)
{
    WithRig([](Rig& rig) {
        rig.Feed(Status(5));
        CLumSonar& s = *rig.sonar;
        s.AwaitFlashReplies(0x800400);
        const struct Kind {
            char type;
            int size;
            CEvent& event;
            int code;
        } kinds[] = {{'D', CLumFlashReply::kAckSize, s.dEvent, FLASH_ACK},
                     {'E', CLumFlashReply::kDataRecordSize, s.eEvent, FLASH_DATA}};
        for (const Kind& k : kinds) {
            CRecorder::Get().Clear();
            Bytes r = Record(uint8_t(k.type), 5, k.size);
            LumBytes::Put32(r.data(), CLumFlashReply::kAddress, 0x800000);
            rig.Feed(r);
            EXPECT_EQ(CRecorder::Get().Count(k.code), 1) << k.type;
            EXPECT_FALSE(k.event.IsSet()) << k.type << ": the block before";
            LumBytes::Put32(r.data(), CLumFlashReply::kAddress, 0x800400);
            rig.Feed(r);
            EXPECT_TRUE(k.event.IsSet()) << k.type << ": the awaited block";
        }
    });
}

TEST(LumDispatch, SonarWithIdOneTakesEveryHeadsRepliesButNoOtherHeadsFlashReplies)
{
    WithRig([](Rig& rig) {
        CLumSonar* one = rig.AddSonar(1);
        rig.Feed(Status(6));
        rig.Feed(Record('G', 6, 8));
        EXPECT_EQ(CRecorder::Get().Count(HEAD_MSG_G), 1); // through sonar 1

        CRecorder::Get().Clear();
        rig.Feed(Record('D', 6, 16));
        EXPECT_EQ(CRecorder::Get().Count(FLASH_ACK), 0);
        EXPECT_FALSE(one->dEvent.IsSet());

        rig.Feed(Status(5));
        Bytes d = Record('D', 5, CLumFlashReply::kAckSize);
        d[CLumFlashReply::kStatus] = 0x34;
        rig.Feed(d);
        EXPECT_EQ(CRecorder::Get().Count(FLASH_ACK), 1);
        EXPECT_TRUE(rig.sonar->dEvent.IsSet());
        EXPECT_EQ(rig.sonar->lastD[CLumFlashReply::kStatus], 0x34);
        EXPECT_FALSE(one->dEvent.IsSet());

        Bytes e = Record('E', 6, CLumFlashReply::kDataRecordSize);
        rig.Feed(e);
        EXPECT_EQ(CRecorder::Get().Count(FLASH_DATA), 0);
        EXPECT_FALSE(one->eEvent.IsSet());

        // Nor another head's pings: sonar 1 would assemble them as its own. Sonar 5's own pair,
        // fed the same way, shows the records themselves are whole.
        for (uint16_t id : {6, 5}) {
            rig.Feed(Status(id));
            LumPingBuild::ImageShape im;
            im.id = id;
            im.buffered = false;
            rig.Feed(LumPingBuild::P(im));
            rig.Feed(LumPingBuild::R(im));
        }
        EXPECT_EQ(CRecorder::Get().Count(LUM_DMG_DATA), 1);
    });
}

TEST(LumDispatch, FirstInfoReplySendsOfflineConfigurationOnce)
{
    WithRig([](Rig& rig) {
        rig.sonar->operatingState = LumRec::kLinkUp;
        rig.sonar->lastLinkFlags = 0;
        rig.Feed(Status(5, 0x0200));
        rig.head->Collect();
        Bytes m = Record('M', 5, CLumDiagnosticInfo::kSize);
        LumBytes::Put16(m.data(), CLumDiagnosticInfo::kWords[2], 1632);
        LumBytes::Put16(m.data(), CLumDiagnosticInfo::kWords[3], 1000);
        rig.Feed(m);
        rig.Feed(m);
        auto offline = OfType(rig.head->Collect(), LumRec::kOfflineConfig);
        ASSERT_EQ(offline.size(), 1u);
        EXPECT_EQ(offline[0].size(), size_t(LumRec::kOfflineConfigSent));
        EXPECT_EQ(offline[0][LumRec::kOfflineBits], LumRec::kOfflineVelocimeter);
        EXPECT_EQ(offline[0][LumRec::kOutFlag], LumRec::kFlagOrdinary);
        EXPECT_EQ(CRecorder::Get().Count(DIAGNOSTIC_INFO), 2);
        EXPECT_EQ(rig.sonar->info[2], 1632);
        EXPECT_EQ(rig.sonar->info[3], 1000);

        // Another head's info reply is notified but neither stored nor acted on.
        rig.sonar->infoSeen = false;
        CLumSonar* one = rig.AddSonar(1);
        one->infoSeen = false;
        rig.Feed(m); // id 5 again: sonar 1 takes it too, without storing it
        EXPECT_FALSE(one->infoSeen);
        EXPECT_TRUE(rig.sonar->infoSeen);
    });
}

TEST(LumStatus, LinkStatesAndDiagnosticRequests)
{
    WithRig([](Rig& rig) {
        rig.sonar->infoSeen = true; // keeps the alternative-address request out of the count
        rig.Feed(Status(5, 0x0001));
        EXPECT_EQ(rig.sonar->operatingState, LumRec::kLinkStarting);
        rig.Feed(Status(5, 0x0001));
        EXPECT_EQ(rig.sonar->operatingState, LumRec::kLinkUp);
        auto sent = rig.head->Collect();
        EXPECT_EQ(OfType(sent, LumRec::kDiagRequest).size(), 2u);

        // A status of a later format changes nothing in the sonar.
        rig.Feed(Status(5, 0x0003, 0x105, 0x1C));
        EXPECT_EQ(rig.sonar->operatingState, LumRec::kLinkUp);
        EXPECT_EQ(rig.sonar->lastLinkFlags, 1);
        EXPECT_TRUE(rig.head->Collect().empty());
        EXPECT_EQ(CRecorder::Get().Count(LUM_STATUS), 3); // the client still sees it
    });
}

TEST(LumStatus, SilenceCountsUpToThreeSecondsAndAStatusResetsIt)
{
    auto waitFor = [](CLumSonar* s, uint32_t atLeast) {
        for (int i = 0; i < 300 && s->linkSilence < atLeast; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return s->linkSilence >= atLeast;
    };
    WithRig([&](Rig& rig) {
        rig.sonar->infoSeen = true;
        ASSERT_TRUE(waitFor(rig.sonar, 3)) << "the 50 ms service does not count";
        rig.Feed(Status(5, 0x0100));
        EXPECT_LE(rig.sonar->linkSilence, 1u);
        rig.sonar->linkSilence = 58;
        ASSERT_TRUE(waitFor(rig.sonar, 60));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(rig.sonar->linkSilence, 60u);
    });
}

TEST(LumStatus, ReadyAfterNotReadyReconfiguresOnce)
{
    WithRig([](Rig& rig) {
        rig.sonar->infoSeen = true;
        const uint16_t ethernet100 = 0x0100;
        rig.Feed(Status(5, ethernet100, 0x105));
        rig.Feed(Status(5, ethernet100, 0x000)); // not ready
        rig.Feed(Status(5, ethernet100, 0x105)); // ready: reconfigure
        rig.Feed(Status(5, ethernet100, 0x105));
        auto cfg = OfType(rig.head->Collect(), LumRec::kNetworkConfig);
        ASSERT_EQ(cfg.size(), 1u);
        EXPECT_EQ(cfg[0].size(), size_t(LumRec::kNetworkConfigSize));
        EXPECT_EQ(U16(cfg[0], LumRec::NetCfg::kRouting), LumRec::NetCfg::kRoutedToNetwork);
        EXPECT_EQ(U16(cfg[0], LumRec::NetCfg::kTrailer), LumRec::NetCfg::kTrailerValue);
        EXPECT_EQ(rig.sonar->linkRates[0], 100.0);

        // Format 2 compares only the low eight bits of the operational status.
        rig.Feed(Status(5, ethernet100, 0x000, 2));
        rig.Feed(Status(5, ethernet100, 0x005, 2));
        EXPECT_EQ(OfType(rig.head->Collect(), LumRec::kNetworkConfig).size(), 1u);

        // Without the alternative address nothing of this runs.
        rig.sonar->txToAlt = false;
        rig.sonar->readyCounter = 60;
        rig.Feed(Status(5, ethernet100, 0x105));
        EXPECT_EQ(rig.sonar->readyCounter, 60);
        rig.sonar->txToAlt = true;
    });
}

TEST(LumStatus, SlowVdslLinkGetsTheProfile)
{
    struct Row {
        uint16_t link;
        uint8_t factor; // every rate byte of both directions
        size_t profiles;
    } rows[] = {
        {0x0001, 0, 1}, // rates 0: profile
        {0x0003, 5, 0}, // (5 x 5 + 5 x 5) x 0.0675 = 3.375 Mbit/s each way: fast enough
        {0x0009, 0, 0}, // bit 3 set: never
        {0x0100, 0, 0}, // Ethernet
    };
    WithRig([&](Rig& rig) {
        rig.sonar->infoSeen = true;
        for (const Row& r : rows) {
            Bytes st = Status(5, r.link);
            for (int i = 0; i < 4; ++i)
                st[CLumStatusPacket::kRateA + i] = st[CLumStatusPacket::kRateB + i] = r.factor;
            rig.sonar->lastLinkFlags = uint16_t(r.link & 0xF);
            rig.sonar->operatingState = LumRec::kLinkUp;
            rig.Feed(st);
            namespace M = LumRec::MDIO;
            auto profiles = OfType(rig.head->Collect(), LumRec::kMDIO);
            ASSERT_EQ(profiles.size(), r.profiles) << "link " << r.link;
            if (!r.profiles)
                continue;
            const Bytes& p = profiles[0];
            const uint16_t count = U16(p, M::kByteCount);
            ASSERT_EQ(p.size(), size_t(count) + M::kByteCount);
            // Register writes are the six words: write, address register, register, write, data
            // register, value.
            std::vector<std::pair<uint16_t, uint16_t>> writes;
            for (int off = M::kEntries; off + 12 <= int(p.size());) {
                if (U16(p, off) == M::kWriteOp && U16(p, off + 2) == M::kAddressReg) {
                    writes.push_back({U16(p, off + 4), U16(p, off + 10)});
                    off += 12;
                } else {
                    off += 2;
                }
            }
            ASSERT_EQ(writes.size(), 11u);
            EXPECT_EQ(writes[0], std::make_pair(uint16_t(0x5B11), uint16_t(10 * 1024 + 1)));
            // Setting 0: R1 = trunc(50 x 1024 / 67.5) = 758 = 0x2F6.
            EXPECT_EQ(writes[4], std::make_pair(uint16_t(0x5B19), uint16_t(0x0200 + 1)));
            EXPECT_EQ(writes[5], std::make_pair(uint16_t(0x5B1A), uint16_t(0xF6 * 256 + 1)));
            EXPECT_EQ(writes[10], std::make_pair(uint16_t(0x5B10), uint16_t(3 * 256 + 1)));
        }
    });
}

TEST(LumSerial, HeadSerialDataIsAcknowledgedAndDelivered)
{
    WithRig([](Rig& rig) {
        rig.Feed(Status(5)); // link version 2
        Bytes h = Record('H', 5, 14);
        h[CLumSerialData::kSequence] = 42;
        rig.Feed(h);
        auto acks = OfType(rig.head->Collect(), '9');
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].size(), 10u);
        EXPECT_EQ(acks[0][CLumSerialData::kSequence], 42);
        auto calls = CRecorder::Get().Calls();
        ASSERT_EQ(CRecorder::Get().Count(SERIAL_DATA), 1);
        EXPECT_EQ(calls.back().length, 14);
    });
}

TEST(LumHubDispatch, StatusAndRepliesGoToTheHubHandler)
{
    WithRig([](Rig& rig) {
        CRecorder::Get().Clear();
        rig.net.handler = nullptr;
        rig.net.hubHandler = &CRecorder::Handler;
        rig.net.FindOrCreateHub(7);
        auto feed = [&](const Bytes& b, uint32_t from = kHead) {
            rig.net.HandleHubDatagram(b.data(), int(b.size()), from);
        };
        feed(Record(0xA0, 7, 67)); // shorter than a hub status
        EXPECT_TRUE(CRecorder::Get().Calls().empty());
        EXPECT_EQ(rig.net.rxMalformed, 1u);
        rig.net.mode = 2;
        feed(Record(0xA0, 9, 68)); // no hub 9: still reported, in every mode
        feed(Record(0xA0, 7, 68));
        feed(Record('M', 7, 20)); // device notifications are off in mode 2
        EXPECT_EQ(CRecorder::Get().Count(HUB_STATUS), 2);
        EXPECT_EQ(CRecorder::Get().Count(DIAGNOSTIC_INFO), 0);
        rig.net.mode = 1;
        feed(Record('M', 7, 20));
        feed(Record('M', 7, 20), kOther);
        feed(Record(0x99, 7, 8));
        EXPECT_EQ(CRecorder::Get().Count(DIAGNOSTIC_INFO), 1);
        EXPECT_EQ(CRecorder::Get().Count(UNKNOWN_MSG), 1);
        EXPECT_EQ(rig.net.rxWrongSender, 1u);
    });
}

// Lags fall into bands of milliseconds, the upper end of each band in the next; a lag without a
// stamp is not counted, and the text names only the bands that hold any.
TEST(LumLagBands, EachLagGoesToItsBandAndTheTextNamesTheFilledOnes)
{
    CLumLagBands bands;
    EXPECT_EQ(bands.Describe(), "none");
    for (const int64_t us : {-1, 0, 999, 1000, 19999, 20000, 49999, 50000, 250000})
        bands.Add(us);
    EXPECT_EQ(bands.Total(), 8u);
    EXPECT_EQ(bands.Describe(), "<1 ms 2, 1-2 ms 1, 10-20 ms 1, 20-50 ms 2, >=50 ms 2, worst 250.0 ms");
    bands.Reset();
    EXPECT_EQ(bands.Total(), 0u);
    EXPECT_EQ(bands.Describe(), "none");
}

// A ping whose tail asked for a missing line and whose next head came before the resend is
// counted as closed unfinished, with the receive thread's lag at that tail and at the head, and
// the time the resend had between the two, all from the datagrams' arrival stamps. A ping that
// completes is not counted.
TEST(LumDispatch, APingClosedByTheNextHeadIsCountedWithTheLagsOfItsArrivals)
{
    WithRig([](Rig& rig) {
        rig.Feed(Status(5));
        rig.sonar->image.tailWait = false;
        const auto dispatch = [&](const Bytes& b, int64_t arrivalNs) {
            const CLumaroNetwork::CDatagram one{b.data(), int(b.size()), kHead, arrivalNs};
            rig.net.HandleSonarDatagrams(&one, 1);
        };
        const auto ping = [&](uint8_t id, int lines, int64_t tailNs, int64_t headNs) {
            const LumPingBuild::HeadShape h{.pingId = id, .beams = 16, .end = 4};
            dispatch(LumPingBuild::Head(h), headNs);
            const std::vector<uint16_t> samples(16, 7);
            for (uint16_t n = 0; n < lines; ++n)
                dispatch(LumPingBuild::Line(5, id, n, samples.data(), 16, true, false, false), headNs);
            dispatch(LumPingBuild::Tail(5, id, true), tailNs);
        };
        const int64_t now = CUdpSocket::ArrivalClockNs();
        const int64_t ms = 1000000;
        ping(1, 4, now - 40 * ms, now - 45 * ms); // whole
        ping(2, 3, now - 30 * ms, now - 35 * ms); // its tail asks for line 3
        EXPECT_EQ(rig.net.rxSuperseded, 0u);
        ping(3, 4, now - 5 * ms, now - 5 * ms);
        EXPECT_EQ(rig.net.rxSuperseded, 1u);
        EXPECT_EQ(rig.net.rxSupersededAskLag.Total(), 1u);
        EXPECT_GE(rig.net.rxSupersededAskLag.worstUs, 30000) << "the tail arrived 30 ms before it was handled";
        EXPECT_GE(rig.net.rxSupersededHeadLag.worstUs, 5000);
        EXPECT_EQ(rig.net.rxSupersededRoom.Describe(), "20-50 ms 1, worst 25.0 ms")
            << "from the tail's arrival to the head's";
        // Records that came without a stamp leave the lags unknown, the ping still counted.
        ping(4, 3, 0, 0);
        ping(5, 4, 0, 0);
        EXPECT_EQ(rig.net.rxSuperseded, 2u);
        EXPECT_EQ(rig.net.rxSupersededAskLag.Total(), 1u);
        EXPECT_EQ(rig.net.rxSupersededRoom.Total(), 1u);
    });
}
