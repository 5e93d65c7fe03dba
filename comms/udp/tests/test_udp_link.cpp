// The UDP controller against a loopback peer: a socket on 127.0.0.2 owns the destination port, the controller listens on its own "RxPort".
#include "comms/udp/UDPController.h"

#include "comms/decoders/CommsReportCodes.h"
#include "comms/ports/tests/ReportTap.h"
#include "comms/udp/UDPLink.h"
#include "comms/udp/tests/HoldGate.h"
#include "comms/udp/tests/UdpTap.h"
#include "platform/sys/Clock.h"
#include "platform/sys/UdpSocket.h"
#include "sonarnet/LumBytes.h"
#include "task/framework/TaskOutbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using UdpTest::Framed;
using UdpTest::PingTap;

constexpr uint32_t kLocal = Sys::MakeIPv4(127, 0, 0, 1);
constexpr uint32_t kPeerAddr = Sys::MakeIPv4(127, 0, 0, 2);
constexpr uint32_t kStranger = Sys::MakeIPv4(127, 0, 0, 3);
constexpr int kWaitMs = 5000;

// A port nobody holds now on that address (the kernel's pick, given back at once).
uint16_t FreePort(uint32_t addr)
{
    CUdpSocket s;
    uint32_t a = 0;
    uint16_t port = 0;
    EXPECT_TRUE(s.Open() && s.Bind(addr, 0) && s.GetBoundAddress(a, port));
    return port;
}

// Waits (up to kWaitMs, for a loaded machine) until done() holds.
template <class F> bool Eventually(F&& done)
{
    for (int waited = 0; waited < kWaitMs; waited += 5) {
        if (done())
            return true;
        Sys::SleepMs(5);
    }
    return done();
}

struct Datagram {
    std::vector<uint8_t> bytes;
    uint16_t fromPort = 0;
};

// A remote controller: a socket on its own address, sending framed sentences to our receive port.
struct Peer {
    explicit Peer(uint32_t addr, uint16_t port = 0)
    {
        EXPECT_TRUE(sock.Open() && sock.Bind(addr, port));
        uint32_t a = 0;
        sock.GetBoundAddress(a, this->port);
        sock.SetReceiveBuffer(1 << 22);
    }
    void Send(const std::vector<uint8_t>& bytes, uint16_t to)
    {
        EXPECT_TRUE(sock.SendTo(bytes.data(), int(bytes.size()), kLocal, to));
    }
    void SendText(const std::string& text, uint16_t to) { Send(Framed(text), to); }
    // The next datagram within kWaitMs; empty when none came.
    Datagram Next()
    {
        Datagram d;
        d.bytes.resize(70000);
        uint32_t from = 0;
        const int n = sock.Receive(d.bytes.data(), int(d.bytes.size()), kWaitMs, &from, &d.fromPort);
        d.bytes.resize(n > 0 ? size_t(n) : 0);
        return d;
    }

    CUdpSocket sock;
    uint16_t port = 0;
};

std::string TextOf(const Datagram& d)
{
    if (d.bytes.size() <= SFramedHeader::kSize)
        return {};
    return std::string(d.bytes.begin() + SFramedHeader::kSize, d.bytes.end() - 1);
}

// The comms console lines that hold a text (a busy default port may add a line of its own).
std::vector<Oru::Report> Lines(const CommsTest::ReportTap& reports, const std::string& text)
{
    std::vector<Oru::Report> out;
    for (const Oru::Report& r : reports.Of(Oru::ReportKind::Comms, 0))
        if (r.text.find(text) != std::string::npos)
            out.push_back(r);
    return out;
}

// The controller set up as the checks want it: taking the texts of an outbox, host 127.0.0.2 at the
// peer's port, listening on a port of its own, and enabled once the host is resolved.
class UdpLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        rxPort = FreePort(kLocal);
        sourcePort = FreePort(0);
        ctl = std::make_unique<CUDPController>();
        ctl->TakeFrom(&outbox);
        ctl->SetOption("RxPort", std::to_string(rxPort));
        CUDPLink& link = ctl->Link();
        {
            CMutexLock l(link.m_cfgMx);
            link.m_host = "127.0.0.2";
            link.m_sourcePort = sourcePort;
            link.m_destPort = peer.port;
        }
        ctl->OnHostChanged();
        ASSERT_TRUE(Eventually([&] { return link.IsRxOpen() && link.RxBoundPort() == rxPort; }));
    }
    void Enable()
    {
        ctl->SetEnable(1);
        ASSERT_TRUE(Eventually([&] { return ctl->Link().PeerAddress() == kPeerAddr; }));
    }
    // A trigger from the peer that must arrive: everything the peer sent before it has been handled.
    void Sentinel(size_t nth)
    {
        peer.SendText("$PQVXTRP,1*44", rxPort);
        ASSERT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, nth));
    }
    void Queue(const std::string& text) { outbox.PostUdp(text); }

    PingTap tap;
    CommsTest::ReportTap reports;
    Peer peer{kPeerAddr};
    uint16_t rxPort = 0;
    uint16_t sourcePort = 0;
    CTaskOutbox outbox;
    std::unique_ptr<CUDPController> ctl;
};

TEST_F(UdpLoopback, TextsQueuedWhileDisabledLeaveInOrderWithOneTimeStamp)
{
    int64_t before = 0;
    int ms = 0;
    Sys::UnixTime(before, ms);
    const std::vector<std::string> texts = {"$PQVXTRC,1*4C", std::string(2000, 'q'), "x",
                                            std::string(CFramedSerialPacketManager::kMaxText, 'm')};
    for (const std::string& t : texts)
        Queue(t);
    Queue(""); // never queued
    EXPECT_EQ(outbox.UdpTexts().size(), texts.size());
    Enable();
    std::vector<Datagram> got;
    for (size_t i = 0; i < texts.size(); ++i)
        got.push_back(peer.Next());
    int64_t after = 0;
    Sys::UnixTime(after, ms);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& p = got[i].bytes;
        ASSERT_EQ(p.size(), texts[i].size() + 17);
        EXPECT_EQ(TextOf(got[i]), texts[i]);
        EXPECT_EQ(LumBytes::U16(p.data(), SFramedHeader::kLength), texts[i].size() + 13);
        EXPECT_EQ(got[i].fromPort, sourcePort);
        // One clock reading for the batch.
        EXPECT_EQ(LumBytes::U32(p.data(), SFramedHeader::kSeconds),
                  LumBytes::U32(got[0].bytes.data(), SFramedHeader::kSeconds));
        EXPECT_EQ(LumBytes::U32(p.data(), SFramedHeader::kMicros),
                  LumBytes::U32(got[0].bytes.data(), SFramedHeader::kMicros));
    }
    // Seconds count from the controller's construction; microseconds are whole milliseconds.
    const int64_t base = ctl->Link().Framer().BaseSeconds();
    const int64_t secs = LumBytes::U32(got[0].bytes.data(), SFramedHeader::kSeconds);
    const uint32_t micros = LumBytes::U32(got[0].bytes.data(), SFramedHeader::kMicros);
    EXPECT_GE(base + secs, before);
    EXPECT_LE(base + secs, after);
    EXPECT_LT(micros, 1000000u);
    EXPECT_EQ(micros % 1000, 0u);
    EXPECT_TRUE(outbox.UdpTexts().empty());
}

TEST_F(UdpLoopback, TextsBeyondThePacketOrTheQueueAreRefusedAndCounted)
{
    Queue(std::string(CFramedSerialPacketManager::kMaxText + 1, 'x'));
    for (int i = 0; i < int(CTaskOutbox::kMaxUdpTexts) + 4; ++i)
        Queue("t" + std::to_string(i));
    EXPECT_EQ(outbox.UdpTexts().size(), CTaskOutbox::kMaxUdpTexts);
    EXPECT_EQ(outbox.UdpDrops(), 5u);
    // Said once, while sending is still off.
    ASSERT_TRUE(Eventually([&] { return !Lines(reports, "queue full").empty(); }));
    Enable();
    // The oldest five went, the too long text among them.
    EXPECT_EQ(TextOf(peer.Next()), "t4");
    for (size_t i = 1; i < CTaskOutbox::kMaxUdpTexts - 1; ++i)
        peer.Next();
    EXPECT_EQ(TextOf(peer.Next()), "t1003");
    EXPECT_EQ(Lines(reports, "queue full").size(), 1u);
    EXPECT_TRUE(reports.Alarms(CommsAlarm::kUdpSend).empty());

    // A text no packet holds is refused as the batch goes; the rest of the batch is sent.
    Queue(std::string(CFramedSerialPacketManager::kMaxText + 1, 'x'));
    Queue("after");
    EXPECT_EQ(TextOf(peer.Next()), "after");
    const auto alarms = reports.Alarms(CommsAlarm::kUdpSend);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].state, 1);
    EXPECT_EQ(alarms[0].text, "UDP packet not sent (text of 65001 bytes too long)");
}

TEST_F(UdpLoopback, PingSentencesFromTheHostBecomeBroadcastsOnTheReceiveThread)
{
    Enable();
    peer.SendText("$PQVXTRP,1*44", rxPort);
    ASSERT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, 1));
    const UdpTest::Ping trigger = tap.Of(ORUMSG_TRIGGER_PING)[0];
    EXPECT_EQ(trigger.value, 1);
    EXPECT_NE(trigger.thread, std::this_thread::get_id());

    // A wrong checksum alarms and broadcasts nothing; the other shapes do nothing at all.
    peer.SendText("$PQVXTRP,1*45", rxPort);
    peer.SendText("$PQVXTRP,1*4444", rxPort);
    peer.Send(Framed("$PQVXTRP,1*44", SFramedHeader::kFirstReset), rxPort);
    const std::vector<uint8_t> trig = Framed("$PQVXTRP,1*44");
    for (int n = 4; n < SFramedHeader::kSize; ++n)
        peer.Send(std::vector<uint8_t>(trig.begin(), trig.begin() + n), rxPort);
    Sentinel(2);
    EXPECT_EQ(tap.Of(ORUMSG_TRIGGER_PING).size(), 2u);
    EXPECT_EQ(reports.Alarms(3111).size(), 1u);

    peer.SendText("$PQVXSTP,0*44", rxPort);
    peer.SendText("$PQVXSTP,5*41", rxPort);
    ASSERT_TRUE(tap.WaitFor(ORUMSG_STALL_PING, 2));
    const auto stalls = tap.Of(ORUMSG_STALL_PING);
    EXPECT_EQ(stalls[0].stallOn + stalls[0].stall, 0);
    EXPECT_EQ(stalls[1].stallOn, 1);
    EXPECT_EQ(stalls[1].stall, 1);
    EXPECT_EQ(ctl->PeerDrops(), 0u);
}

// Holds the receive thread inside the first trigger's broadcast until released, so a second trigger
// waits in the receive socket while a batch goes out.
class TriggerGate : public COruWnd {
public:
    TriggerGate() { s_infoRx.AddTail(this); }
    ~TriggerGate() override
    {
        Release();
        Unlink();
    }
    void OnInfoMsg(int id, void*) override
    {
        if (id == ORUMSG_TRIGGER_PING)
            m_gate.Pass();
    }
    bool WaitHeld() { return m_gate.WaitHeld(std::chrono::milliseconds(kWaitMs)); }
    void Release() { m_gate.Release(); }

private:
    HoldGate m_gate;
};

TEST_F(UdpLoopback, TriggerSentDuringABatchIsNotLost)
{
    Enable();
    TriggerGate gate;
    peer.SendText("$PQVXTRP,1*44", rxPort);
    ASSERT_TRUE(gate.WaitHeld());
    peer.SendText("$PQVXTRP,1*44", rxPort);
    // The receive thread is held inside a broadcast while the texts go.
    for (int i = 0; i < 100; ++i)
        Queue("$PQVXTAR," + std::to_string(i));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(TextOf(peer.Next()), "$PQVXTAR," + std::to_string(i));
    gate.Release();
    EXPECT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, 2));
}

TEST_F(UdpLoopback, OtherSendersAndDisabledCommsMoveNothingAndAreReportedOnce)
{
    // Disabled: even the host is not heard.
    peer.SendText("$PQVXTRP,1*44", rxPort);
    peer.SendText("$PQVXTRP,1*44", rxPort);
    ASSERT_TRUE(Eventually([&] { return ctl->PeerDrops() == 2; }));

    Enable();
    Peer stranger(kStranger);
    stranger.SendText("$PQVXTRP,1*44", rxPort);
    stranger.SendText("$PQVXSTP,5*41", rxPort);
    ASSERT_TRUE(Eventually([&] { return ctl->PeerDrops() == 4; }));
    Sentinel(1);
    EXPECT_EQ(tap.Of(ORUMSG_TRIGGER_PING).size(), 1u);
    EXPECT_TRUE(tap.Of(ORUMSG_STALL_PING).empty());
    const auto lines = Lines(reports, "dropped");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("127.0.0.2"), std::string::npos);
    EXPECT_NE(lines[1].text.find("127.0.0.3"), std::string::npos);

    // The host moves to the stranger's address: now it is heard and the old host is not.
    {
        CMutexLock l(ctl->Link().m_cfgMx);
        ctl->Link().m_host = "127.0.0.3";
    }
    ctl->OnHostChanged();
    ASSERT_TRUE(Eventually([&] { return ctl->Link().PeerAddress() == kStranger; }));
    stranger.SendText("$PQVXTRP,1*44", rxPort);
    ASSERT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, 2));
    peer.SendText("$PQVXTRP,1*44", rxPort);
    ASSERT_TRUE(Eventually([&] { return ctl->PeerDrops() == 5; }));
}

TEST_F(UdpLoopback, LastTextReceivedCanBeSentBack)
{
    Enable();
    peer.SendText("Sonar is pinging", rxPort);
    ASSERT_TRUE(Eventually([&] { return ctl->Link().LastText() == "Sonar is pinging"; }));
    ctl->OnBnTestSendUDPPacket();
    const Datagram d = peer.Next();
    EXPECT_EQ(TextOf(d), "Sonar is pinging");
    EXPECT_EQ(d.bytes.at(0), SFramedHeader::kFirstSent);
}

// Host this machine and one port for both ways: our own packets come back to us and are not
// taken for a remote controller's, while a remote controller on this machine is still heard.
TEST(UdpLoopbackOwn, OwnPacketsAreIgnoredAndTheDestinationPortMovesAfterABatch)
{
    PingTap tap;
    CommsTest::ReportTap reports;
    const uint16_t first = FreePort(0);
    const uint16_t second = FreePort(0);
    CTaskOutbox outbox;
    CUDPController ctl;
    ctl.TakeFrom(&outbox);
    CUDPLink& link = ctl.Link();
    {
        CMutexLock l(link.m_cfgMx);
        link.m_host = "127.0.0.1";
        link.m_sourcePort = FreePort(0);
        link.m_destPort = first;
    }
    ctl.OnBnTestReceiveUDPPackets();
    ASSERT_TRUE(Eventually([&] { return link.RxBoundPort() == first; }));
    ctl.SetEnable(1);
    ASSERT_TRUE(Eventually([&] { return link.PeerAddress() == kLocal; }));
    Peer remote(kLocal);

    // The field changes, but the socket stays where it is until a batch has gone.
    {
        CMutexLock l(link.m_cfgMx);
        link.m_destPort = second;
    }
    remote.SendText("$PQVXTRP,1*44", first);
    ASSERT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, 1));
    EXPECT_EQ(link.RxBoundPort(), first);

    // Sent to ourselves on the new port, once the socket has moved there. The remote's trigger
    // follows ours into the socket, so ours has been looked at when the remote's is broadcast.
    outbox.PostUdp("$PQVXTRP,1*44");
    ASSERT_TRUE(Eventually([&] { return link.RxBoundPort() == second && link.SentPackets() == 1; }));
    outbox.PostUdp("$PQVXTRP,1*44");
    ASSERT_TRUE(Eventually([&] { return link.SentPackets() == 2; }));
    remote.SendText("$PQVXTRP,1*44", second);
    ASSERT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, 2));
    EXPECT_EQ(tap.Of(ORUMSG_TRIGGER_PING).size(), 2u);
    EXPECT_EQ(ctl.PeerDrops(), 0u);
    EXPECT_TRUE(Lines(reports, "dropped").empty());
}

// A receive port that another program holds: said once however often it is tried, and taken as
// soon as it is free, with no trigger from the host lost after that.
TEST(UdpLoopbackBusy, AHeldReceivePortIsReportedOnceAndTakenWhenFreed)
{
    PingTap tap;
    CommsTest::ReportTap reports;
    auto holder = std::make_unique<CUdpSocket>();
    uint32_t a = 0;
    uint16_t port = 0;
    ASSERT_TRUE(holder->Open() && holder->Bind(0, 0) && holder->GetBoundAddress(a, port));
    CUDPController ctl;
    ctl.SetOption("RxPort", std::to_string(port));
    // A few of the receive thread's tries, one poll period each.
    Sys::SleepMs(5 * CUDPController::kRxPollMs);
    EXPECT_FALSE(ctl.Link().IsRxOpen());
    const std::string said = "cannot be bound to port " + std::to_string(port);
    EXPECT_EQ(Lines(reports, said).size(), 1u);

    holder.reset();
    ASSERT_TRUE(Eventually([&] { return ctl.Link().IsRxOpen() && ctl.Link().RxBoundPort() == port; }));
    {
        CMutexLock l(ctl.Link().m_cfgMx);
        ctl.Link().m_host = "127.0.0.2";
    }
    ctl.SetEnable(1);
    ASSERT_TRUE(Eventually([&] { return ctl.Link().PeerAddress() == kPeerAddr; }));
    Peer host(kPeerAddr);
    host.SendText("$PQVXTRP,1*44", port);
    EXPECT_TRUE(tap.WaitFor(ORUMSG_TRIGGER_PING, 1));
    EXPECT_EQ(Lines(reports, said).size(), 1u);
}

} // namespace
