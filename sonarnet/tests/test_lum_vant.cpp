// VANT devices against raw UDP peers on loopback: transfers, requests for missing items, refusals, abandon, and the C functions.
#include "sonarnet/tests/LumTestUtil.h"

#include "sonarnet/LumBytes.h"
#include "sonarnet/LumVant.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstring>

using namespace LumTest;

namespace {

constexpr uint16_t kVantId = 0x0203;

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
    // (kind, item, count) of every resend request within the next ms, or, untilQuiet, until ms
    // pass without one (a silent transfer keeps the library asking until it gives up).
    std::vector<std::array<uint16_t, 3>> Requests(int ms = 25, bool untilQuiet = false)
    {
        std::vector<std::array<uint16_t, 3>> out;
        uint8_t buf[256];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int wait = ms;
            if (!untilQuiet) {
                wait = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                               .count());
                if (wait <= 0)
                    return out;
            }
            const int n = m_s.Receive(buf, sizeof buf, wait, nullptr);
            if (n < 0 && untilQuiet)
                return out;
            if (n >= 14 && buf[0] == 0x30)
                out.push_back({LumBytes::U16(buf, 8), LumBytes::U16(buf, 10), LumBytes::U16(buf, 12)});
        }
    }

private:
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
        CInheritingLock l(net.sonarListMutex);
        return vant->retry.items;
    }
    bool Complete()
    {
        CInheritingLock l(net.sonarListMutex);
        return vant->retry.complete;
    }
    bool Active()
    {
        CInheritingLock l(net.sonarListMutex);
        return vant->retry.active;
    }
};

// Requests for items other than the end mark, which the silence tick also asks for.
std::vector<std::array<uint16_t, 3>> ItemRequests(const std::vector<std::array<uint16_t, 3>>& all, uint16_t endMark)
{
    std::vector<std::array<uint16_t, 3>> out;
    for (const auto& r : all)
        if (r[1] != endMark)
            out.push_back(r);
    return out;
}

} // namespace

TEST(Vant, GapIsAskedForOnceAndAResentItemIsNotifiedOnce)
{
    RunIsolated([] {
        Rig rig;
        CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 203));
        dev.Announce();
        dev.Send(Start(4 + 8));
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_HEAD));
        EXPECT_EQ(rig.Items(), std::vector<int16_t>(4, 6));
        for (uint32_t n : {0u, 1u, 3u})
            dev.Send(Item(n));
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE, 3));
        auto asked = ItemRequests(dev.Requests(), 4);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], (std::array<uint16_t, 3>{17, 2, 1})); // .203 asks with kind 17
        EXPECT_EQ(rig.Items(), (std::vector<int16_t>{-1, -1, 5, -1}));
        EXPECT_EQ(rig.vant->address.load(), Sys::MakeIPv4(127, 0, 0, 203));

        dev.Send(Item(2, true));
        dev.Send(Item(2, true));
        dev.Send(Item(4)); // the end mark: nothing missing
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE, 5));
        EXPECT_TRUE(ItemRequests(dev.Requests(), 4).empty());
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 5);
        EXPECT_TRUE(rig.Complete());
        EXPECT_TRUE(rig.Items().empty());
        // After completion further items change nothing and are not notified.
        dev.Send(Item(1));
        dev.Requests(50);
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 5);
    });
}

TEST(Vant, EndMarkWithAMissingItemAsksAgainAndNotifiesNothing)
{
    RunIsolated([] {
        Rig rig;
        CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 202));
        dev.Announce();
        dev.Send(Start(3 + 8));
        for (uint32_t n : {0u, 1u})
            dev.Send(Item(n));
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE, 2));
        dev.Send(Item(3));
        auto all = dev.Requests();
        auto asked = ItemRequests(all, 3);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], (std::array<uint16_t, 3>{16, 2, 1}));
        bool endAsked = false;
        for (const auto& r : all)
            endAsked |= r == std::array<uint16_t, 3>{16, 3, 1};
        EXPECT_TRUE(endAsked);
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 2);
        EXPECT_FALSE(rig.Complete());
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
        dev.Requests(60);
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
        CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 9));
        dev.Announce();
        dev.Send(Start(2 + 8));
        dev.Send(Item(0));
        ASSERT_TRUE(CRecorder::Get().WaitFor(VANT_PING_LINE));
        const auto t0 = std::chrono::steady_clock::now();
        auto asked = dev.Requests(80, true);
        const auto quiet = std::chrono::steady_clock::now() - t0;
        // Ticks 2 to 19 ask for the end mark; then the transfer is given up and the asking stops.
        ASSERT_GE(asked.size(), 5u);
        for (const auto& r : asked)
            EXPECT_EQ(r, (std::array<uint16_t, 3>{0, 2, 1}));
        EXPECT_LE(asked.size(), 18u);
        EXPECT_LT(quiet, std::chrono::seconds(2));
        EXPECT_FALSE(rig.Active());
        EXPECT_FALSE(rig.Complete());
        dev.Send(Item(1));
        dev.Requests(30);
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_LINE), 1);
    });
}

TEST(Vant, TransfersAreTakenOnlyFromWhereTheDeviceLastReplied)
{
    RunIsolated([] {
        Rig rig;
        CVantPeer dev(Sys::MakeIPv4(127, 0, 0, 9)), other(Sys::MakeIPv4(127, 0, 0, 10));
        // Before any reply the device has no address: a transfer start is not taken.
        dev.Send(Start(2 + 8));
        other.Requests(60);
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_HEAD), 0);
        dev.Announce();
        other.Send(Start(2 + 8)); // another host using the device's id
        dev.Requests(60);
        EXPECT_EQ(CRecorder::Get().Count(VANT_PING_HEAD), 0);
        EXPECT_GE(rig.net.rxWrongSender.load(), 2u);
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
        for (const Row& r : rows) {
            r.send();
            uint8_t buf[512];
            const int n = peer.Receive(buf, sizeof buf, 1000);
            ASSERT_GT(n, 0) << r.what;
            EXPECT_EQ(Bytes(buf, buf + n), r.want) << r.what;
            EXPECT_LT(peer.Receive(buf, sizeof buf, 50), 0) << r.what << ": sent once";
        }
    });
}
