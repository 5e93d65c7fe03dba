// Serial links: the head queue's numbering, splitting and refusals, repeats, and the bridge between a raw head peer and a pty PC port.
#include "sonarnet/tests/LumTestUtil.h"

#include "platform/sys/tests/SerialFixtures.h"
#include "sonarnet/LumSerialLink.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <string>
#include <thread>
#include <vector>

using namespace LumTest;

namespace {

using SerialTest::Pty;

Bytes Packet(SerialportHandler& h)
{
    Bytes p(SerialportHandler::kPacketHeader + SerialportHandler::kMaxPacketBytes, 0);
    p.resize(size_t(std::max(0, h.BuildHeadPacket(p.data()))));
    return p;
}

// What the link wrote to the PC port so far: a mark written after it ends it, however late the
// line hands the bytes on.
std::string WrittenToPort(const Pty& pty, SerialportHandler& h)
{
    constexpr char kMark = '|';
    if (h.WriteToPort(&kMark, 1) != CSerial::kSuccess)
        return "(the mark could not be written)";
    std::string got;
    while (got.empty() || got.back() != kMark) {
        const std::string more = pty.Read(1, 30000);
        if (more.empty())
            return got + "(no mark)";
        got += more;
    }
    got.pop_back();
    return got;
}

} // namespace

TEST(SerialLink, SequenceNumbersWrapAndAFullQueueIsRefused)
{
    SerialportHandler h;
    const uint8_t b = 'x';
    // 255 entries, each acknowledged after it was sent: numbers 0 to 254, then 0 again.
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(h.QueueToHead(&b, 1));
        Bytes p = Packet(h);
        ASSERT_EQ(p.size(), 11u);
        EXPECT_EQ(p[9], i % 255) << i;
        ASSERT_TRUE(h.OnAck(p[9]));
    }
    EXPECT_EQ(h.QueuedToHead(), 0);

    // Twenty unacknowledged entries fill the queue; the next is refused and the oldest kept.
    for (int i = 0; i < SerialportHandler::kEntries; ++i) {
        const uint8_t v = uint8_t(i);
        ASSERT_TRUE(h.QueueToHead(&v, 1));
    }
    const uint8_t late = 0xEE;
    EXPECT_FALSE(h.QueueToHead(&late, 1));
    EXPECT_EQ(h.txRefused, 1u);
    Bytes oldest = Packet(h);
    ASSERT_EQ(oldest.size(), 11u);
    EXPECT_EQ(oldest[10], 0);
    EXPECT_EQ(oldest[9], 1);                       // 256th number overall
    EXPECT_FALSE(h.OnAck(uint8_t(oldest[9] + 1))); // only the oldest entry's number removes it
    EXPECT_TRUE(h.OnAck(oldest[9]));
    EXPECT_TRUE(h.QueueToHead(&late, 1));
}

TEST(SerialLink, LongDataIsSplitSoTheCountByteNeverWraps)
{
    SerialportHandler h;
    Bytes data(255);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    ASSERT_TRUE(h.QueueToHead(data.data(), 255));
    Bytes first = Packet(h);
    ASSERT_EQ(first.size(), 264u);
    EXPECT_EQ(first[8], 255); // 254 bytes + 1
    EXPECT_EQ(first[9], 0);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 254, first.begin() + 10));
    h.OnAck(0);
    Bytes second = Packet(h);
    ASSERT_EQ(second.size(), 11u);
    EXPECT_EQ(second[8], 2);
    EXPECT_EQ(second[9], 1);
    EXPECT_EQ(second[10], 254);

    // More than twenty packets' worth is refused whole, not queued in part.
    SerialportHandler g;
    Bytes big(SerialportHandler::kEntries * SerialportHandler::kMaxPacketBytes + 1, 1);
    EXPECT_FALSE(g.QueueToHead(big.data(), int(big.size())));
    EXPECT_EQ(g.QueuedToHead(), 0);
    EXPECT_TRUE(g.QueueToHead(big.data(), int(big.size()) - 1));
    EXPECT_EQ(g.QueuedToHead(), SerialportHandler::kEntries);
}

TEST(SerialLink, UnacknowledgedEntryIsSentAgainOnThe13thTick)
{
    SerialportHandler h;
    const uint8_t b[3] = {1, 2, 3};
    ASSERT_TRUE(h.QueueToHead(b, 3));
    uint8_t p[SerialportHandler::kPacketHeader + SerialportHandler::kMaxPacketBytes];
    EXPECT_EQ(h.ServiceTick(p), 13);
    for (uint32_t i = 1; i < SerialportHandler::kResendTicks; ++i)
        EXPECT_EQ(h.ServiceTick(p), 0) << i;
    EXPECT_EQ(h.ServiceTick(p), 13);
    EXPECT_EQ(h.txRetries, 1u);
    EXPECT_TRUE(h.OnAck(0));
    EXPECT_EQ(h.ServiceTick(p), 0);
}

TEST(SerialLink, HeadRecordsTakeTheBytesOfTheirLinkVersion)
{
    Pty pty;
    SerialportHandler h;
    // An unusual rate opens at 9600.
    ASSERT_TRUE(h.Open(pty.path, 31250, false, true));
    EXPECT_EQ(h.port.GetBaudRate(), 9600);

    CLumaroNetwork net;
    CLumSonar dev(&net, 5);
    Bytes rec(40);
    for (size_t i = 0; i < rec.size(); ++i)
        rec[i] = uint8_t(i);
    struct Case {
        int version;
        bool condition;
        uint8_t byte8, byte9;
        std::string expected;
    } cases[] = {
        {1, true, 8, 9, std::string("\x0F\x17\x1F\x27", 4)},      // 15, 23, 31, 39
        {1, false, 8, 9, std::string("\x08\x09\x0A\x0B\x0C", 5)}, // first five of 32
        {2, false, 1, 3, std::string("\x11\x19\x21", 3)},         // bit 0: 17, 25, 33
        {2, false, 0, 4, std::string("\x0A\x0C\x0E\x10\x12", 5)}, // every second from 10
        {3, false, 0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes r = rec;
        r[8] = c.byte8;
        r[9] = c.byte9;
        EXPECT_TRUE(h.OnHeadData(r.data(), int(r.size()), c.version, c.condition));
        h.Service10ms(dev);
        const std::string got = WrittenToPort(pty, h);
        EXPECT_EQ(got.substr(0, 5), c.expected);
        if (c.version == 1 && !c.condition) {
            EXPECT_EQ(got.size(), 32u);
        }
        if (c.version == 2 && c.byte8 == 0) {
            EXPECT_EQ(got.size(), 15u);
        }
    }
    // A repeat of the last version-2 number is neither queued nor delivered, and counted.
    Bytes r = rec;
    r[9] = 6;
    EXPECT_TRUE(h.OnHeadData(r.data(), 40, 2, false));
    EXPECT_FALSE(h.OnHeadData(r.data(), 40, 2, false));
    EXPECT_EQ(h.rxRetries, 1u);
    EXPECT_EQ(h.QueuedToPort(), 1);
    // Records too short for their header give nothing and read nothing beyond their length.
    EXPECT_TRUE(h.OnHeadData(r.data(), 9, 2, false));
    EXPECT_TRUE(h.OnHeadData(r.data(), 5, 1, true));
    EXPECT_EQ(h.QueuedToPort(), 3);
}

TEST(SerialLink, FullPortQueueKeepsItsUnwrittenEntries)
{
    SerialportHandler h;
    h.headToPort = true; // no port: nothing empties the queue
    Bytes rec(12, 0);
    for (int i = 0; i < SerialportHandler::kEntries; ++i) {
        rec[9] = uint8_t(i);
        h.OnHeadData(rec.data(), 12, 2, false);
    }
    rec[9] = 99;
    h.OnHeadData(rec.data(), 12, 2, false);
    EXPECT_EQ(h.QueuedToPort(), SerialportHandler::kEntries);
    EXPECT_EQ(h.rxRefused, 1u);
}

namespace {

struct Rig {
    CLumaroNetwork net;
    std::unique_ptr<CRawHead> head;
    CLumSonar* sonar = nullptr;
    Pty pty;

    explicit Rig(uint8_t linkVersion)
    {
        CRecorder::Get().Clear();
        net.handler = &CRecorder::Handler;
        net.mode = 1;
        EXPECT_TRUE(net.Start());
        head = std::make_unique<CRawHead>();
        sonar = net.FindOrCreateSonar(5);
        sonar->altAddress = kHead;
        sonar->txToAlt = true;
        sonar->infoSeen = true;
        Bytes st = Status(5);
        st[1] = linkVersion;
        Feed(st);
        EXPECT_EQ(sonar->linkVersion, linkVersion);
    }
    ~Rig() { net.Stop(); }
    void Feed(const Bytes& b) { net.HandleSonarDatagram(b.data(), int(b.size()), kHead); }
};

Bytes SerialRecord(uint8_t type, uint8_t seq, const std::string& text)
{
    Bytes r = Record(type, 5, 10);
    r[9] = seq;
    for (char c : text) {
        r.push_back(uint8_t(c));
        r.push_back(0);
    }
    return r;
}

} // namespace

TEST(SerialLinkNet, PcPortBytesReachTheHeadUntilAcknowledged)
{
    RunIsolated([] {
        Rig rig(2);
        SerialportHandler& link = rig.sonar->serialLinks[1];
        ASSERT_TRUE(link.Open(rig.pty.path, 115200, false, false));
        ASSERT_TRUE(rig.pty.Write("abc"));
        // Not acknowledged: the packet comes again, counted as a resend.
        int packets = 0;
        std::vector<Bytes> got = OfType(
            rig.head->Until([&](const Bytes& b) { return b[0] == SerialportHandler::kPacketType1 && ++packets == 2; }),
            SerialportHandler::kPacketType1);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0].size(), 13u);
        EXPECT_EQ(got[0][8], 4);
        EXPECT_EQ(got[0][9], 0);
        EXPECT_EQ(std::string(got[0].begin() + 10, got[0].end()), "abc");
        EXPECT_EQ(got[1], got[0]);
        EXPECT_GE(link.txRetries, 1u);

        Bytes ack = Record('O', 5, 10);
        ack[8] = SerialportHandler::kPacketType1;
        ack[9] = 0;
        rig.Feed(ack);
        EXPECT_EQ(CRecorder::Get().Count(SERIAL_ACK), 1);
        EXPECT_EQ(link.QueuedToHead(), 0);
        // The entry goes no more: it went once and then once for each resend counted so far. Bytes
        // queued after it go with the next number, behind any packet of it still on its way.
        const uint32_t sends = 1 + link.txRetries;
        ASSERT_TRUE(rig.pty.Write("d"));
        const std::vector<Bytes> later = OfType(rig.head->Until([](const Bytes& b) {
            return b[0] == SerialportHandler::kPacketType1 && b.size() > 9 && b[9] == 1;
        }),
                                                SerialportHandler::kPacketType1);
        ASSERT_FALSE(later.empty());
        EXPECT_EQ(std::string(later.back().begin() + 10, later.back().end()), "d");
        got.insert(got.end(), later.begin(), later.end() - 1);
        for (const Bytes& b : got)
            EXPECT_EQ(b, got[0]);
        EXPECT_LE(got.size(), sends);
    });
}

TEST(SerialLinkNet, HeadBytesGoToThePortOrTheClient)
{
    RunIsolated([] {
        Rig rig(2);
        SerialportHandler& link = rig.sonar->serialLinks[0];
        ASSERT_TRUE(link.Open(rig.pty.path, 9600, false, true));
        rig.Feed(SerialRecord('H', 7, "hi"));
        rig.Feed(SerialRecord('H', 7, "hi")); // the head did not see our acknowledgement
        rig.Feed(SerialRecord('H', 8, "yo"));
        // The repeat is not written: the next record's bytes follow the first's.
        EXPECT_EQ(rig.pty.Read(4, 30000), "hiyo");
        // All are acknowledged, the repeat too, and it is counted; the client hears nothing: the port has it.
        int acks = 0;
        const std::vector<Bytes> got =
            OfType(rig.head->Until([&](const Bytes& b) { return b[0] == LumRec::kSerialAck0 && ++acks == 3; }),
                   LumRec::kSerialAck0);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ((std::vector<int>{got[0][9], got[1][9], got[2][9]}), (std::vector<int>{7, 7, 8}));
        EXPECT_EQ(link.rxRetries, 1u);
        EXPECT_EQ(CRecorder::Get().Count(SERIAL_DATA), 0);

        // Forwarding to the client: head records are delivered, PC-port bytes arrive as code 14.
        ASSERT_TRUE(link.Open(rig.pty.path, 9600, true, false));
        rig.Feed(SerialRecord('H', 9, "ok"));
        rig.Feed(SerialRecord('H', 9, "ok"));
        EXPECT_EQ(CRecorder::Get().Count(SERIAL_DATA), 1);
        ASSERT_TRUE(rig.pty.Write("pc"));
        EXPECT_TRUE(CRecorder::Get().WaitFor(LOCAL_SERIAL_DATA));
        // Nothing went to the port: the service pass that read "pc" has written whatever was queued
        // for the port once a later pass has read more.
        ASSERT_TRUE(rig.pty.Write("pq"));
        EXPECT_TRUE(CRecorder::Get().WaitFor(LOCAL_SERIAL_DATA, 2));
        EXPECT_EQ(WrittenToPort(rig.pty, link), "");
    });
}

// A PC port whose line hangs up (an adapter pulled, the far end of a pty closed) reads nothing from
// then on: said once, and once more only after the port was opened again and hung up again.
TEST(SerialLinkNet, AHungUpLineIsSaidOnceUntilThePortIsOpenedAgain)
{
    RunIsolated([] {
        Rig rig(2);
        SerialportHandler& link = rig.sonar->serialLinks[0];
        CMessageTap tap;
        for (size_t spell = 1; spell <= 2; ++spell) {
            auto pty = std::make_unique<Pty>();
            const std::string path = pty->path;
            ASSERT_TRUE(link.Open(path, 9600, false, true));
            pty.reset();
            Await([&] { return tap.Said().size() >= spell; });
            // The service goes on reading the dead line; that says nothing more.
            for (int i = 0; i < 5; ++i)
                link.Service10ms(*rig.sonar);
            const std::vector<std::string> said = tap.Said();
            ASSERT_EQ(said.size(), spell);
            EXPECT_EQ(said.back().rfind("LumaroComms: Sonar 5: the line of its serial link on " + path + " hung up", 0),
                      0u)
                << said.back();
        }
    });
}

TEST(SerialLinkApi, ComPortFunctions)
{
    Pty pty;
    CSerial::SetPortPath(47, pty.path);
    const uint16_t id = 9;
    EXPECT_EQ(LUMX_WriteToComPort(id, "x", 1, 2), -1);
    EXPECT_EQ(LUMX_WriteToComPort(id, "x", 1, 0), 0); // port not open
    EXPECT_EQ(LUMX_InitComPort(id, 0, 9600, 0, 0, 0), 0);
    EXPECT_EQ(LUMX_InitComPort(id, 47, 9600, 0, 0, 2), 0);
    EXPECT_EQ(LUMX_InitComPort(id, 47, 56000, 0, 1, 1), 1);
    CLumSonar* s = CLumaroNetwork::Instance().FindOrCreateSonar(id);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->serialLinks[1].headToPort);
    EXPECT_EQ(s->serialLinks[1].port.GetBaudRate(), 56000);
    EXPECT_EQ(LUMX_WriteToComPort(id, "hello", 0x10003, 1), 0); // low 16 bits of the length
    EXPECT_EQ(pty.Read(3, 30000), "hel");

    LUMX_SendRS232Ex(id, 2, "ab", 2);
    EXPECT_EQ(s->serialLinks[0].QueuedToHead() + s->serialLinks[1].QueuedToHead(), 0);
    LUMX_SendRS232Ex(id, 2, "ab", 1);
    LUMX_SendRS232(id, 3, "abc");
    EXPECT_EQ(s->serialLinks[1].QueuedToHead(), 1);
    EXPECT_EQ(s->serialLinks[0].QueuedToHead(), 1);
    EXPECT_EQ(LUMX_GetRS232TXRetryCount(id), 0);
    CSerial::SetPortPath(47, "");
}
