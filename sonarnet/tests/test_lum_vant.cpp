// VANT devices against raw UDP peers on loopback: transfers, requests for missing items, refusals, abandon, and the C functions.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumVant.h"
#include "sonarnet/LumaroNetwork.h"

#include <array>
#include <cstring>
#include <functional>
#include <vector>

using namespace LumTest;

namespace {

constexpr uint16_t kVantId = 0x0203;
// A resend request as the device sees it: kind, item, count.
using Request = std::array<uint16_t, 3>;

// A VANT device behind its hub: sends from its own address to the library's sonar port and
// catches the resend requests, which the library sends to the hub port of that address.
class CVantPeer {
public:
    explicit CVantPeer(uint32_t addr)
    {
        EXPECT_TRUE(m_s.Open() && m_s.Bind(addr, 52903)) << "cannot bind the device's port";
    }
    void Send(const Bytes& b) { m_s.SendTo(b.data(), int(b.size()), kLib, 52900); }
    // A status reply: the library takes the device's transfers only from where it last replied.
    void Announce();
    // Every resend request up to and with the one asked for, which is waited for up to ms.
    std::vector<Request> RequestsUntil(const Request& last, int ms = 30000)
    {
        std::vector<Request> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Take(int(left.count()), out))
                return out;
            if (!out.empty() && out.back() == last)
                return out;
        }
    }
    // The resend requests that have come and not been read: the library sends them while it
    // takes the datagram that calls for them, so they are here once that datagram's effect shows.
    std::vector<Request> Arrived()
    {
        std::vector<Request> out;
        while (Take(0, out)) {}
        return out;
    }

private:
    // Reads one datagram within ms, keeping it when it is a resend request; false when none came.
    bool Take(int ms, std::vector<Request>& out)
    {
        uint8_t buf[256];
        const int n = m_s.Receive(buf, sizeof buf, ms, nullptr);
        if (n < 0)
            return false;
        if (n >= 14 && buf[0] == 0x30)
            out.push_back({LumBytes::U16(buf, 8), LumBytes::U16(buf, 10), LumBytes::U16(buf, 12)});
        return true;
    }
    CUdpSocket m_s;
};

Bytes Datagram(uint8_t kind, int length)
{
    Bytes p(size_t(length), 0);
    p[8] = kind;
    LumBytes::Put16(p.data(), 10, kVantId);
    return p;
}

void CVantPeer::Announce()
{
    const int seen = CRecorder::Get().Count(VANT_TYPE18);
    Send(Datagram(18, 24));
    ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_TYPE18, seen + 1));
}

Bytes Start(uint32_t rawCount, int length = 40)
{
    Bytes p = Datagram(CVANT::kTransferStart, length);
    if (length >= 37)
        LumBytes::Put32(p.data(), 33, rawCount);
    return p;
}

Bytes Item(uint32_t n, bool resent = false)
{
    Bytes p = Datagram(CVANT::kTransferItem, 24);
    p[16] = uint8_t(n >> 24);
    p[17] = uint8_t(n >> 16);
    p[18] = uint8_t(n >> 8);
    p[19] = uint8_t(n);
    p[20] = resent ? 1 : 0;
    return p;
}

struct Rig {
    CLumaroNetwork net;
    CVANT* vant = nullptr;

    Rig()
    {
        CRecorder::Get().Clear();
        net.handler = &CRecorder::Handler;
        EXPECT_TRUE(net.Start());
        net.vantMode = true;
        vant = net.FindOrCreateVANT(kVantId);
    }
    ~Rig() { net.Stop(); }
    std::vector<int16_t> Items()
    {
        CMutexLock l(net.sonarListMutex);
        return vant->retry.items;
    }
    bool Complete()
    {
        CMutexLock l(net.sonarListMutex);
        return vant->retry.complete;
    }
    bool Active()
    {
        CMutexLock l(net.sonarListMutex);
        return vant->retry.active;
    }
};

// Requests for items other than the end mark, which the silence tick also asks for.
std::vector<Request> ItemRequests(const std::vector<Request>& all, uint16_t endMark)
{
    std::vector<Request> out;
    for (const auto& r : all)
        if (r[1] != endMark)
            out.push_back(r);
    return out;
}

// A device sends a transfer's datagrams within the 100 ms of silence after which the library gives
// the transfer up. The test's steps play the device, so they run at the priority of the library's
// time-critical threads: busy threads beside the test would otherwise hold them past that time.
// (A process that may not have real-time priority runs both at normal priority.) The network is
// started before, so that its threads keep the priorities it gives them.
void PlayInTime(const std::function<void()>& steps)
{
    CThread device;
    ASSERT_TRUE(device.Start("vant-device", ThreadPriority::TimeCritical, steps));
    device.Join();
}

} // namespace

TEST(Vant, GapIsAskedForOnceAndAResentItemIsNotifiedOnce)
{
    RunIsolated([] {
        Rig rig;
        PlayInTime([&] {
            CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 203));
            dev.Announce();
            dev.Send(Start(4 + 8));
            ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_HEAD));
            EXPECT_EQ(rig.Items(), std::vector<int16_t>(4, 6));
            for (uint32_t n : {0u, 1u, 3u})
                dev.Send(Item(n));
            const Request gap{17, 2, 1}; // .203 asks with kind 17
            auto asked = dev.RequestsUntil(gap);
            ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE, 3));
            asked = ItemRequests(asked, 4);
            const std::vector<Request> more = ItemRequests(dev.Arrived(), 4);
            asked.insert(asked.end(), more.begin(), more.end());
            EXPECT_EQ(asked, std::vector<Request>{gap});
            EXPECT_EQ(rig.Items(), (std::vector<int16_t>{-1, -1, 5, -1}));
            EXPECT_EQ(rig.vant->address.load(), Sys::MakeIPv4(127, 0, 0, 203));

            dev.Send(Item(2, true));
            dev.Send(Item(2, true));
            dev.Send(Item(4)); // the end mark: nothing missing
            ASSERT_TRUE(Await([&] { return rig.Complete(); }));
            EXPECT_TRUE(ItemRequests(dev.Arrived(), 4).empty());
            EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 5);
            EXPECT_TRUE(rig.Items().empty());
            // After completion further items change nothing and are not notified; the status reply
            // sent after one shows that it was taken.
            dev.Send(Item(1));
            dev.Announce();
            EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 5);
        });
    });
}

TEST(Vant, EndMarkWithAMissingItemAsksAgainAndNotifiesNothing)
{
    RunIsolated([] {
        Rig rig;
        PlayInTime([&] {
            CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 202));
            dev.Announce();
            dev.Send(Start(3 + 8));
            for (uint32_t n : {0u, 1u})
                dev.Send(Item(n));
            ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE, 2));
            dev.Send(Item(3));
            // Item 2 is asked for, then the end mark.
            const Request gap{16, 2, 1}, end{16, 3, 1};
            auto all = dev.RequestsUntil(gap);
            const auto rest = dev.RequestsUntil(end);
            all.insert(all.end(), rest.begin(), rest.end());
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back(), end);
            EXPECT_EQ(ItemRequests(all, 3), std::vector<Request>{gap});
            // Read under the lock the end mark was taken under: its dispatch is over.
            EXPECT_EQ(rig.Items(), (std::vector<int16_t>{-1, -1, 5}));
            EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 2);
            EXPECT_FALSE(rig.Complete());
        });
    });
}

TEST(Vant, MalformedTransfersAreRefused)
{
    RunIsolated([] {
        Rig rig;
        CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 5));
        dev.Announce();
        // An item before any start, counts below 8 or beyond what a request can number, a start
        // too short to hold its count, an item too short to hold its flag.
        dev.Send(Item(0));
        dev.Send(Start(7));
        dev.Send(Start(0xFFFF + 9));
        dev.Send(Start(0xFFFFFFFF));
        dev.Send(Start(20, 36));
        dev.Send(Datagram(CVANT::kTransferItem, 20));
        // A status reply after them: once it is seen, they were all taken.
        dev.Announce();
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_HEAD), 0);
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 0);
        EXPECT_EQ(rig.vant->refused.load(), 4u);
        EXPECT_FALSE(rig.Active());
        // The largest count that fits is taken; its end mark is asked for in 16 bits.
        dev.Send(Start(0xFFFF + 8));
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_HEAD));
        EXPECT_EQ(rig.Items().size(), 0xFFFFu);
    });
}

TEST(Vant, SilentTransferAsksForTheEndMarkThenIsAbandoned)
{
    RunIsolated([] {
        Rig rig;
        PlayInTime([&] {
            CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 9));
            dev.Announce();
            dev.Send(Start(2 + 8));
            dev.Send(Item(0));
            ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE));
            // Ticks 2 to 19 ask for the end mark; then the transfer is given up and the asking stops.
            ASSERT_TRUE(Await([&] { return !rig.Active(); }));
            const std::vector<Request> asked = dev.Arrived();
            ASSERT_GE(asked.size(), 5u);
            for (const auto& r : asked)
                EXPECT_EQ(r, (Request{0, 2, 1}));
            EXPECT_LE(asked.size(), 18u);
            EXPECT_FALSE(rig.Complete());
            // A late item is not taken, and nothing more is asked for: the status reply after it was seen.
            dev.Send(Item(1));
            dev.Announce();
            EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 1);
            EXPECT_TRUE(dev.Arrived().empty());
        });
    });
}

TEST(Vant, TransfersAreTakenOnlyFromWhereTheDeviceLastReplied)
{
    RunIsolated([] {
        Rig rig;
        CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 9)), other(Sys::MakeIPv4(127, 0, 0, 10));
        // Before any reply the device has no address: a transfer start is not taken.
        dev.Send(Start(2 + 8));
        ASSERT_TRUE(Await([&] { return rig.net.rxWrongSender.load() >= 1u; }));
        dev.Announce();
        other.Send(Start(2 + 8)); // another host using the device's id
        ASSERT_TRUE(Await([&] { return rig.net.rxWrongSender.load() >= 2u; }));
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_HEAD), 0);
        dev.Send(Start(2 + 8));
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_HEAD));
        // A reply from a new address moves the device there.
        other.Announce();
        EXPECT_EQ(rig.vant->address.load(), Sys::MakeIPv4(127, 0, 0, 10));
    });
}

TEST(VantApi, NamesConstantsAndAddresses)
{
    EXPECT_EQ(VANT_GetFrequency(0), 0);
    EXPECT_EQ(CLumaroNetwork::Instance().FindOrCreateVANT(0), nullptr);
    const uint16_t id = 77;
    EXPECT_EQ(VANT_GetFrequency(id), 240000);
    EXPECT_EQ(VANT_GetModFrequency(id), 30000);
    EXPECT_EQ(VANT_GetAperture(id), 120);
    EXPECT_EQ(VANT_GetRxNumChans(id), 192);
    EXPECT_EQ(VANT_GetIPAddress(id), 0u);

    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    VANT_GetDeviceName(id, buf, 0);
    EXPECT_EQ(buf[0], 'z');
    VANT_GetDeviceName(id, buf, 3);
    EXPECT_STREQ(buf, "VA");
    VANT_GetDeviceName(id, buf, sizeof buf);
    EXPECT_STREQ(buf, "VANT");
    VANT_SetHeadType(id, 9);
    EXPECT_TRUE(CLumaroNetwork::Instance().vantMode.load());
    VANT_GetDeviceName(id, buf, sizeof buf);
    EXPECT_STREQ(buf, "Unknown");
    // Before any datagram the device has no address: a resend request goes nowhere, and does not fail.
    VANT_RequestRetry(id, 1, 1);
}

// The three broadcasts go out through the sonar socket to every device; a peer bound to the
// broadcast address sees each as it should stand, the client's configuration byte for byte.
TEST(VantApi, BroadcastsCarryTheirBytes)
{
    RunIsolated([] {
        if (!OnlyLoopback())
            GTEST_SKIP() << "broadcasts would leave the machine outside a private network namespace";
        struct Stop {
            ~Stop() { LUM_StopLumaroNetwork(); }
        } stop;
        ASSERT_EQ(LUM_StartLumaroNetworkWithResult(0), 1);
        CUdpSocket peer;
        ASSERT_TRUE(peer.Open() && peer.Bind(Sys::MakeIPv4(255, 255, 255, 255), 52901));
        char config[CVANT::kPingConfigSize];
        for (int i = 0; i < CVANT::kPingConfigSize; ++i)
            config[i] = char(i % 5 == 1 ? 0 : i * 7 + 3); // zeros inside: not a string
        struct Row {
            const char* what;
            std::function<int()> send;
            Bytes want;
        } rows[] = {
            {"interrogate", [] { return VANT_SendInterrogateRequest(); }, {1, 0, 0, 0, 0, 0, 0, 1}},
            {"status", [] { return VANT_SendStatusRequest(); }, {2, 0, 0, 0, 0, 0, 0, 1}},
            {"ping configuration", [&] { return VANT_SendPingConfig(kVantId, config); },
             Bytes(config, config + CVANT::kPingConfigSize)},
        };
        // Each is sent once: what comes next is the next one, and after the last the interrogate
        // request sent again as a mark.
        uint8_t buf[512];
        for (const Row& r : rows) {
            r.send();
            const int n = peer.Receive(buf, sizeof buf, 30000);
            ASSERT_GT(n, 0) << r.what;
            EXPECT_EQ(Bytes(buf, buf + n), r.want) << r.what;
        }
        rows[0].send();
        const int n = peer.Receive(buf, sizeof buf, 30000);
        ASSERT_GT(n, 0);
        EXPECT_EQ(Bytes(buf, buf + n), rows[0].want) << rows[2].what << " was sent more than once";
    });
}
