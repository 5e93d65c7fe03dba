// Hubs: port configuration, serial sends with acknowledgement against a UDP peer, dispatch, line assembly and configuration resend.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumaroNetwork.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace LumTest;

namespace {

constexpr uint16_t kHubId = 7;

// A hub on 127.0.0.2:52903: catches what the library sends to hubs and answers to port 52902.
class CRawHub {
public:
    // Open and Bind are checked with EXPECT because a constructor cannot return from an ASSERT; a
    // failed bind is reported here and the test goes on.
    CRawHub() { EXPECT_TRUE(m_s.Open() && m_s.Bind(kHead, 52903)) << "cannot bind the hub's port"; }
    // The sign of the result is what counts: a negative one means nothing came within ms and
    // leaves out as it was, while an empty datagram gives 0 and empties out. A caller that reads
    // bytes must therefore check the size as well.
    int Receive(Bytes& out, int ms)
    {
        uint8_t buf[4096];
        int n = m_s.Receive(buf, sizeof buf, ms, nullptr);
        if (n >= 0)
            out.assign(buf, buf + n);
        return n;
    }
    // The time given is the longest silence, not the whole duration: each datagram starts the wait
    // again, and collecting ends once nothing has come for ms. Tests also call it just to empty
    // the socket before the part they measure.
    std::vector<Bytes> Collect(int ms = 150)
    {
        std::vector<Bytes> all;
        for (Bytes b; Receive(b, ms) >= 0;)
            all.push_back(b);
        return all;
    }
    // Goes out through the bound socket, so the library sees port 52903 as the sender's port.
    void SendToLib(const Bytes& b) { m_s.SendTo(b.data(), int(b.size()), kLib, 52902); }

private:
    CUdpSocket m_s;
};

// The link version goes in byte 1 and the link word at offset 52. The tests treat a word whose low
// 9 bits are 0x105 as a link in order.
Bytes HubStatus(uint16_t id, uint32_t linkWord, uint8_t link = 2)
{
    Bytes p = Record(CLumHub::kStatus, id, 68);
    p[1] = link;
    LumBytes::Put32(p.data(), 52, linkWord);
    return p;
}

// The sequence number must be the one the send carried at its own offset 12. In these tests result
// 0 makes the send succeed, 2 asks for the data again, and 1 or 3 makes it fail.
Bytes Ack(uint16_t id, uint16_t seq, uint16_t result)
{
    Bytes p = Record(CLumHub::kSerialAck, id, 14);
    LumBytes::Put16(p.data(), 10, seq);
    LumBytes::Put16(p.data(), 12, result);
    return p;
}

// A serial data record of the given entries (port, byte), each stamped with its index as time;
// count overrides the entry count written at offset 10.
Bytes SerialData(uint16_t id, const std::vector<std::pair<uint8_t, uint8_t>>& entries, int count = -1)
{
    // A 16-byte header and 8 bytes for each entry, so three entries make 40 bytes, whatever count
    // claims.
    Bytes p = Record(CLumHub::kSerialData, id, 16 + 8 * int(entries.size()));
    LumBytes::Put16(p.data(), 10, uint16_t(count < 0 ? int(entries.size()) : count));
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = p.data() + 16 + 8 * i;
        e[0] = entries[i].first;
        e[1] = entries[i].second;
        // The time is split: the index is its low 32 bits and the 1 at offset 6 its high part, so
        // entry 4 is stamped 2^32 + 4.
        LumBytes::Put32(e, 2, uint32_t(i));
        LumBytes::Put16(e, 6, 1);
    }
    return p;
}

// Every hub status the client was handed, as the whole record it may read.
std::mutex g_statusMx;
std::vector<Bytes> g_statuses;
// Copies kSize bytes whatever length says, so that a short status shows what lies past its end.
// The copy is stored before the recorder counts the call: a test that has waited for the count
// finds its status already in the list.
void KeepStatuses(int code, int length, void* packet)
{
    if (code == HUB_STATUS && packet) {
        const uint8_t* p = static_cast<const uint8_t*>(packet);
        std::lock_guard<std::mutex> l(g_statusMx);
        g_statuses.emplace_back(p, p + CLumHubStatusPacket::kSize);
    }
    CRecorder::Handler(code, length, packet);
}

// The network owns the hub, so the pointer is good only while net lives. The destructor stops the
// network before the peer's socket is closed, as members are destroyed after the destructor's
// body.
struct Rig {
    CLumaroNetwork net;
    std::unique_ptr<CRawHub> peer;
    CLumHub* hub = nullptr;

    Rig()
    {
        CRecorder::Get().Clear();
        net.hubHandler = &CRecorder::Handler;
        EXPECT_TRUE(net.Start());
        peer = std::make_unique<CRawHub>();
        hub = net.FindOrCreateHub(kHubId);
        // Both settings are needed: the address names the peer on loopback, and the flag makes the
        // hub send there.
        hub->altAddress = kHead;
        hub->txToAlt = true;
        hub->infoSeen = true; // no diagnostic requests among what the tests collect
    }
    ~Rig() { net.Stop(); }
};

// The rig is built inside the isolated body, so each test has its own network, hub and port. An
// ASSERT that fails in body returns only from body, and the rig is still stopped.
void WithRig(const std::function<void(Rig&)>& body)
{
    RunIsolated([&] {
        Rig rig;
        body(rig);
    });
}

} // namespace

TEST(LumHub, PortConfigurationAndByteTime)
{
    WithRig([](Rig& rig) {
        CLumHub* h = rig.hub;
        h->ConfigPort(2, 9, 4, 0, 1, 3);
        // Ten bit times for one byte at 115200 baud, about 87 microseconds.
        EXPECT_DOUBLE_EQ(h->ByteTime(2), 10.0 / 115200);
        h->ConfigPort(2, 10, 1, 0, 3, 0); // an index outside the table keeps the byte time
        EXPECT_DOUBLE_EQ(h->ByteTime(2), 10.0 / 115200);
        h->ConfigPort(3, 0, 9, 0, 2, 0); // unknown data-bits code counts 1 bit, plus 1.5 stop bits
        EXPECT_DOUBLE_EQ(h->ByteTime(3), 2.5 / 300);
        h->ConfigPort(8, 5, 4, 0, 1, 0); // no such port: nothing stored, nothing sent

        // Four calls leave three records: the index outside the table is still sent to the hub,
        // and only port 8 is held back.
        auto got = OfType(rig.peer->Collect(), CLumHub::kPortConfig);
        ASSERT_EQ(got.size(), 3u);
        // Bytes 8 to 13 are the port and the other five arguments in the order of the call, with
        // the unknown index 10 passed on unchanged.
        EXPECT_EQ(got[1], (Bytes{0xB0, 1, kHubId, 0, 0, 0, 2, 1, 2, 10, 1, 0, 3, 0}));
        EXPECT_EQ(got[2][8], 3);
    });
}

TEST(LumHub, DeviceNames)
{
    // The length counts the terminating null: "Lumaro Hub" needs 11 bytes, so 9 gives the short
    // name, and a length of 4 leaves room for three letters. A type without a name leaves the
    // buffer alone.
    struct Row {
        int type;
        int length;
        const char* name;
    } rows[] = {{128, 32, "Lumaro Hub"}, {128, 9, "Hub"}, {129, 4, "VAN"}, {129, 32, "VANT Hub"}, {5, 32, "untouched"}};
    CLumaroNetwork net;
    for (const Row& r : rows) {
        // A new hub for each row, so that no type set earlier can supply the name.
        CLumHub h(&net, 3);
        h.SetHubType(r.type);
        char buf[32];
        std::strcpy(buf, "untouched");
        h.GetDeviceName(buf, r.length);
        EXPECT_STREQ(buf, r.name) << r.type << "/" << r.length;
    }
    // The mode is kept in the network and outlives the hubs of the loop; the last row's type 5
    // does not take it back.
    EXPECT_TRUE(net.vantMode);
}

// The peer answers each serial send it receives with the next result of a script (-1: silence).
TEST(LumHub, SerialSendFollowsItsOwnAcknowledgement)
{
    WithRig([](Rig& rig) {
        rig.peer->SendToLib(HubStatus(kHubId, 0x105)); // makes the peer the hub's sender
        ASSERT_TRUE(CRecorder::Get().WaitFor(HUB_STATUS));
        // Takes away whatever the status set off, so that the responder starts with an empty
        // socket.
        rig.peer->Collect(100);

        // The script, its position and the recorded sends are shared with the responder thread and
        // are touched only under mx; stop is atomic and needs no lock.
        std::vector<int> script;
        size_t next = 0;
        std::vector<Bytes> sends;
        std::atomic<bool> stop{false};
        std::mutex mx;
        std::thread responder([&] {
            while (!stop) {
                Bytes b;
                // The short wait lets the thread notice stop within about 20 ms. Packets of other
                // types are passed over and use up no step of the script.
                if (rig.peer->Receive(b, 20) < 0 || b.empty() || b[0] != CLumHub::kSerialSend)
                    continue;
                // Stays -1 when the script has run out, so an empty script means that nobody
                // answers.
                int result = -1;
                {
                    std::lock_guard<std::mutex> l(mx);
                    sends.push_back(b);
                    if (next < script.size())
                        result = script[next++];
                }
                if (result >= 0)
                    rig.peer->SendToLib(Ack(kHubId, U16(b, 12), uint16_t(result)));
            }
        });
        // SendSerial blocks until it is answered or gives up, which is why the answers come from
        // another thread. The script is replaced under the lock before the send starts.
        auto run = [&](std::vector<int> s, const std::string& data, int attempts = 50) {
            {
                std::lock_guard<std::mutex> l(mx);
                script = std::move(s);
                next = 0;
                sends.clear();
            }
            CLumHub::SendTiming t;
            t.attempts = attempts;
            t.ackWaitMs = 100;
            int r = rig.hub->SendSerial(4, uint16_t(data.size()), data.data(), t);
            // Leaves the responder time to record the last datagram of a send that gave up, before
            // the test counts them.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return r;
        };
        auto sent = [&] {
            std::lock_guard<std::mutex> l(mx);
            return sends;
        };

        // The counter belongs to the network, one for each port, and holds the number the next
        // send will use; the packet carries only its low 16 bits.
        const uint32_t seq0 = rig.net.hubSerialSeq[4];
        EXPECT_EQ(run({0}, "$GPZDA\r\n"), 1);
        auto s = sent();
        ASSERT_EQ(s.size(), 1u);
        // A 14-byte header and the 8 characters of the sentence, which are also the count at
        // offset 10.
        EXPECT_EQ(s[0].size(), 14u + 8);
        EXPECT_EQ(s[0][8], 4);
        EXPECT_EQ(U16(s[0], 10), 8);
        EXPECT_EQ(U16(s[0], 12), uint16_t(seq0));
        EXPECT_EQ(std::string(s[0].begin() + 14, s[0].end()), "$GPZDA\r\n");
        EXPECT_EQ(rig.net.hubSerialSeq[4], seq0 + 1);

        EXPECT_EQ(run({2, 0}, "AB"), 1) << "result 2 asks for the data again";
        EXPECT_EQ(sent().size(), 2u);
        EXPECT_EQ(run({1}, "AB"), 0) << "a refusal is a failure";
        EXPECT_EQ(sent().size(), 1u);

        // Nobody answers; the acknowledgement of that send arrives after it gave up.
        EXPECT_EQ(run({}, "CD", 2), 0);
        // The counter already stands one past the send that gave up, so one less is that send's
        // number.
        rig.peer->SendToLib(Ack(kHubId, uint16_t(rig.net.hubSerialSeq[4] - 1), 0));
        // Time for the late acknowledgement to be taken in before the next send begins; otherwise
        // it would not be tested as a leftover.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(run({}, "EF", 2), 0) << "a late acknowledgement must not pass for the next send";
        // One datagram for each of the two attempts: the leftover neither ended the send nor
        // stopped its repeat.
        EXPECT_EQ(sent().size(), 2u);
        // One for the first send, two for the repeated one, one for the refusal and one late: the
        // client is told of an acknowledgement even when no send waits for it.
        EXPECT_EQ(CRecorder::Get().Count(HUB_SERIAL_ACK), 5);

        stop = true;
        responder.join();
    });
}

TEST(LumHub, OverLongSerialDataIsRefused)
{
    WithRig([](Rig& rig) {
        // The exported function answers this length with 1022 and the hub's own method with
        // kSerialTooLong; neither lets a datagram out.
        std::string big(1023, 'x');
        EXPECT_EQ(LUMHUB_SendSerialCommand(kHubId, 0, 1023, big.data()), 1022);
        EXPECT_EQ(rig.hub->SendSerial(0, 1023, big.data()), CLumHub::kSerialTooLong);
        EXPECT_TRUE(OfType(rig.peer->Collect(100), CLumHub::kSerialSend).empty());
    });
}

TEST(LumHub, DispatchNotifiesOnlyItsOwnSerialRecords)
{
    WithRig([](Rig& rig) {
        CLumHub any(&rig.net, 1); // takes the datagrams of every hub
        Bytes data = SerialData(9, {{0, 'A'}});
        // Dispatch is called directly, on this thread, so any notification would be recorded by
        // the time it returns and no wait is needed.
        any.Dispatch(data.data(), int(data.size()));
        Bytes status = Record(CLumHub::kSerialStatus, 9, 12);
        any.Dispatch(status.data(), int(status.size()));
        Bytes ack = Ack(9, 1, 0);
        any.Dispatch(ack.data(), int(ack.size()));
        EXPECT_TRUE(CRecorder::Get().Calls().empty());

        data = SerialData(kHubId, {{0, 'A'}});
        rig.hub->Dispatch(data.data(), int(data.size()));
        status = Record(CLumHub::kSerialStatus, kHubId, 12);
        rig.hub->Dispatch(status.data(), int(status.size()));
        // A type the hub does not know is still handed to the client, as UNKNOWN_MSG.
        Bytes odd = Record(0x77, kHubId, 12);
        rig.hub->Dispatch(odd.data(), int(odd.size()));
        auto calls = CRecorder::Get().Calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].code, HUB_SERIAL_DATA);
        EXPECT_EQ(calls[0].length, int(data.size()));
        EXPECT_EQ(calls[1].code, HUB_SERIAL_STATUS);
        EXPECT_EQ(calls[2].code, UNKNOWN_MSG);
    });
}

TEST(LumHub, SurveyLinesAreWholeSentences)
{
    WithRig([](Rig& rig) {
        struct Out {
            int port;
            std::string text;
            uint64_t time;
        };
        // Needs no lock: the lines are delivered inside Dispatch, on this thread.
        std::vector<Out> out;
        rig.hub->surveyLine = [&](CLumHub*, int port, const uint8_t* line, int length, uint64_t time) {
            out.push_back({port, std::string(line, line + length), time});
        };
        rig.hub->surveyEnable = 2;
        std::vector<std::pair<uint8_t, uint8_t>> e;
        for (char c : std::string("AB\r\nCD\r\nEF\r\n"))
            e.push_back({3, uint8_t(c)});
        // Port 255 does not wait for a line end: its single byte comes out as a line of its own.
        e.push_back({255, 'Z'});
        e.push_back({9, 'Q'}); // no such port: skipped
        Bytes p = SerialData(kHubId, e);
        rig.hub->Dispatch(p.data(), int(p.size()));

        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].text, "CD\r\n") << "the tail before the first line end is dropped";
        // A line carries the time of its first byte: 'C' is entry 4, after the four bytes of
        // "AB\r\n".
        EXPECT_EQ(out[0].time, (uint64_t(1) << 32) | 4);
        EXPECT_EQ(out[1].text, "EF\r\n");
        EXPECT_EQ(out[2].port, 255);
        EXPECT_EQ(out[2].text, "Z");

        // An entry count beyond the datagram reads only the entries it holds.
        out.clear();
        // The port keeps its state between records. It has already seen a line end, so "G\r\n" is
        // delivered at once and not dropped as a tail.
        Bytes lying = SerialData(kHubId, {{3, 'G'}, {3, '\r'}, {3, '\n'}}, 5000);
        rig.hub->Dispatch(lying.data(), int(lying.size()));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].text, "G\r\n");
    });
}

TEST(CHubSerialPort, OverflowStartsAgainWithoutAPartialLine)
{
    CHubSerialPort port;
    for (int i = 0; i < 1500; ++i)
        EXPECT_FALSE(port.Add('x', 0));
    // The overflow left the port waiting for a first line end again.
    EXPECT_FALSE(port.Add('\r', 0));
    // This line end closes the overflowed line, which is dropped, so Add still reports nothing.
    EXPECT_FALSE(port.Add('\n', 0));
    for (char c : std::string("OK\r"))
        EXPECT_FALSE(port.Add(uint8_t(c), 0));
    // Only the line feed completes a line; the carriage return before it did not. Line and Length
    // then give the text with both characters.
    EXPECT_TRUE(port.Add('\n', 0));
    EXPECT_EQ(std::string(port.Line(), port.Line() + port.Length()), "OK\r\n");
}

TEST(LumHub, HubsAndHeadsNumberedZeroOrOneSendOnlyInProductionModeAndStampWhatTheySend)
{
    RunIsolated([] {
        CLumaroNetwork net;
        ASSERT_TRUE(net.Start());
        CRawHub hubPeer;
        CRawHead headPeer;
        struct Case {
            uint16_t id;
            uint16_t mode;
            bool sent;
        } cases[] = {
            {0, LumRec::kModeOru, false},
            {1, LumRec::kModeOru, false},
            {1, LumRec::kModeProd, true},
            {2, LumRec::kModeOru, true},
        };
        for (const Case& c : cases) {
            net.mode = c.mode;
            // Both devices are built directly with the same id, so the pair differs only in its
            // class and in the port it sends to.
            CLumHub hub(&net, c.id);
            CLumDevice head(&net, c.id);
            // The cast gives both pointers one type, without which the braced list could not be
            // deduced.
            for (CLumDevice* d : {static_cast<CLumDevice*>(&hub), &head}) {
                d->altAddress = kHead;
                d->txToAlt = true;
                d->linkVersion = 3;
                d->SendStayAlive();
            }
            const std::pair<const char*, std::vector<Bytes>> got[] = {
                {"hub", OfType(hubPeer.Collect(100), LumRec::kStayAlive)},
                {"head", OfType(headPeer.Collect(100), LumRec::kStayAlive)},
            };
            for (const auto& [who, packets] : got) {
                SCOPED_TRACE(testing::Message() << who << " " << c.id << " in mode " << c.mode);
                // An ASSERT, because the lines below read the first packet and must not run on an
                // empty list.
                ASSERT_EQ(packets.size(), c.sent ? 1u : 0u);
                if (!c.sent)
                    continue;
                EXPECT_EQ(packets[0][LumRec::kLinkVersion], 3);
                EXPECT_EQ(LumBytes::U16(packets[0].data(), LumRec::kId), c.id);
                EXPECT_EQ(packets[0][LumRec::kOutFlag], LumRec::kFlagOrdinary);
            }
        }
        net.Stop();
    });
}

TEST(LumHub, LinkBackInOrderResendsThePortConfigurations)
{
    WithRig([](Rig& rig) {
        for (int p = 0; p < 8; ++p)
            rig.hub->ConfigPort(p, 5, 4, 0, 1, 0);
        // Removes the eight records the calls above sent themselves, so that only resends are
        // counted from here on.
        rig.peer->Collect(100);
        auto feed = [&](uint32_t word) {
            Bytes s = HubStatus(kHubId, word, 3);
            rig.net.HandleHubDatagram(s.data(), int(s.size()), kHead);
        };
        // Not even the first status in order sets off a resend; it takes a change from out of
        // order to in order.
        feed(0x105);
        feed(0x105);
        EXPECT_TRUE(rig.peer->Collect(100).empty()) << "a link that stays in order resends nothing";
        EXPECT_EQ(rig.hub->linkVersion, 3);
        feed(0x104);
        // The bits above the low nine do not count: 0x305 & 0x1FF is 0x105, so this is the change
        // after the 0x104 before it.
        feed(0x305); // low 9 bits 0x105
        auto got = OfType(rig.peer->Collect(), CLumHub::kPortConfig);
        // Eight ports sent twice, as two full rounds from 0 to 7 and not each port twice in a row,
        // which is what i % 8 checks.
        ASSERT_EQ(got.size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(got[size_t(i)][8], i % 8);

        rig.hub->txToAlt = false; // only a hub addressed at its own address is looked after
        // The same change as above, which brought 16 records while txToAlt was set.
        feed(0x104);
        feed(0x105);
        rig.hub->txToAlt = true;
        EXPECT_TRUE(rig.peer->Collect(100).empty());
    });
}

// Hubs with older firmware end their status before the MAC address. After a whole status, through
// the receive path: the client reads zeros where the short one carried nothing, never the whole
// one's bytes still lying in the receive slot.
TEST(LumHub, ShortStatusReadsZeroPastItsEnd)
{
    WithRig([](Rig& rig) {
        using HS = CLumHubStatusPacket;
        {
            std::lock_guard<std::mutex> l(g_statusMx);
            g_statuses.clear();
        }
        rig.net.hubHandler = &KeepStatuses;
        Bytes whole = HubStatus(kHubId, HS::kInOrder);
        whole.resize(HS::kSize);
        // Fills the part that may be cut off with values taken from the offset, so that bytes left
        // over from the whole status would show up against the expected zeros.
        for (int i = HS::kOperational + 4; i < HS::kSize; ++i)
            whole[size_t(i)] = uint8_t(0x80 + i);
        // The cuts fall at the shortest length tried, before the MAC address, inside it and one
        // byte before the end. The full length comes last and leaves no tail to be zero.
        const int lengths[] = {HS::kHandedSize, HS::kMac - 2, HS::kMac + 2, HS::kSize - 1, HS::kSize};
        int handed = 0;
        for (int length : lengths) {
            // One at a time, so that the short status lands where the whole one was read.
            rig.peer->SendToLib(whole);
            // The recorder counts from the start of the test, so handed grows by two in each
            // round: the third round waits for 5 and then 6.
            ASSERT_TRUE(CRecorder::Get().WaitFor(HUB_STATUS, ++handed)) << length;
            rig.peer->SendToLib(Bytes(whole.begin(), whole.begin() + length));
            ASSERT_TRUE(CRecorder::Get().WaitFor(HUB_STATUS, ++handed)) << length;
            std::lock_guard<std::mutex> l(g_statusMx);
            ASSERT_EQ(g_statuses.size(), size_t(handed));
            // The whole status is compared too, to show that the slot really held the bytes that
            // must not reappear.
            EXPECT_EQ(g_statuses[size_t(handed - 2)], whole) << length;
            const Bytes& got = g_statuses.back();
            EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + length, got.begin())) << length;
            EXPECT_EQ(Bytes(got.begin() + length, got.end()), Bytes(size_t(HS::kSize - length), 0)) << length;
        }
    });
}

// The simulated hub: acknowledgements on time, refused, and late; serial data as survey lines;
// the port configurations after its link comes back.
TEST(LumHubSim, SerialSendsDataAndLinkAgainstTheSimulator)
{
    RunIsolated([] {
        CRecorder::Get().Clear();
        CLumaroNetwork net;
        net.hubHandler = &CRecorder::Handler;
        ASSERT_TRUE(net.Start());
        CLumHub* hub = net.FindOrCreateHub(kHubId);
        hub->altAddress = kHead;
        hub->txToAlt = true;
        hub->infoSeen = true;
        std::vector<std::string> lines;
        std::mutex mx;
        hub->surveyLine = [&](CLumHub*, int, const uint8_t* line, int length, uint64_t) {
            // Unlike in the tests that call Dispatch themselves, the lines arrive while the
            // network is receiving, so the list is shared with the test and needs the lock.
            std::lock_guard<std::mutex> l(mx);
            lines.emplace_back(line, line + length);
        };
        hub->surveyEnable = 2;
        {
            CLumSim sim({"--hub", "1", "--id", std::to_string(kHubId), "--period", "50"});
            ASSERT_TRUE(sim.Ready());
            ASSERT_TRUE(CRecorder::Get().WaitFor(HUB_STATUS));

            EXPECT_EQ(hub->SendSerial(1, 3, "abc"), 1);
            // Another result than 0 fails the send just as a refusal with 1 does.
            ASSERT_TRUE(sim.Cmd("hubresult 3"));
            EXPECT_EQ(hub->SendSerial(1, 3, "abc"), 0);

            // Acknowledgements 1.5 s late: the send gives up after its second, and the late
            // answers to it arrive while the next send waits for its own. Five waits of 200 ms
            // make the same second as the fifty short ones, but a loaded machine stretches them
            // far less, so the first send still ends before its first answer comes back.
            ASSERT_TRUE(sim.Cmd("hubresult 0"));
            ASSERT_TRUE(sim.Cmd("hublate 1500"));
            const CLumHub::SendTiming second{200, 5};
            EXPECT_EQ(hub->SendSerial(1, 3, "abc", second), 0);
            // Starts about 1 s after the first send, whose answers come back from 1.5 s on, inside
            // this send's own second. Its own answers are not due before 2.5 s, so success here
            // could only come from a wrong match.
            EXPECT_EQ(hub->SendSerial(1, 3, "def", second), 0);
            ASSERT_TRUE(sim.Cmd("hublate 0"));

            // The doubled backslashes send the simulator a written \r\n to turn into line ends.
            // The first sentence is dropped as the tail before the first line end, and "$GPG"
            // waits for the next record to complete it.
            ASSERT_TRUE(sim.Cmd("hubserial 2 $GPGGA,1\\r\\n$GPGGA,2\\r\\n$GPG"));
            ASSERT_TRUE(sim.Cmd("hubserial 2 GA,3\\r\\n"));
            ASSERT_TRUE(CRecorder::Get().WaitFor(HUB_SERIAL_DATA, 2));
            {
                std::lock_guard<std::mutex> l(mx);
                EXPECT_EQ(lines, (std::vector<std::string>{"$GPGGA,2\r\n", "$GPGGA,3\r\n"}));
            }

            for (int p = 0; p < 8; ++p)
                hub->ConfigPort(p, 9, 4, 0, 1, 0);
            ASSERT_TRUE(sim.Cmd("hublink 0x100"));
            // Four status periods of 50 ms, so that the hub has seen the link out of order before
            // it comes back.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Forgets the records sent by the ConfigPort calls, leaving only the two rounds of
            // eight resends to be counted.
            ASSERT_TRUE(sim.Cmd("clear"));
            ASSERT_TRUE(sim.Cmd("hublink 0x105"));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(OfType(sim.Received(), CLumHub::kPortConfig).size(), 16u);
        }
        net.Stop();
    });
}
