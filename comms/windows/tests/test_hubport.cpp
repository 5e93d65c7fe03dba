// Hub ports: mode codes with the pulse-per-second edge, character times from the line codes, echo ports, and the order in which port configurations reach the hub.
#include "comms/windows/SerComm.h"

#include "comms/ports/tests/CommsTap.h"
#include "comms/windows/tests/HubRig.h"
#include "core/base/OruMsg.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace HubTest;

namespace {

constexpr int kPortB = 1;
constexpr int kPortC = 2;
constexpr int kPortD = 3;

// A hub window whose hub 100 is on the network, with comms on and the start-up configurations forgotten.
struct EnabledHub {
    Recorder net;
    CSerComm wnd{net};
    EnabledHub()
    {
        Deliver(CLumHubLink::kHubStatus, Status{}.Packet());
        wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, COruWnd::IntPayload(1));
        net.Clear();
    }
    void Echo(int port, int of)
    {
        wnd.m_ports[port].m_mode = CLumHubPort::kModeEcho + of;
        wnd.m_ports[port].OnModeChange();
    }
};

struct FixedEdge : CLumHubPortHost {
    int edge = 0;
    int PpsEdgeSelection() const override { return edge; }
};

TEST(HubPort, ModeCodesCarryTheEdgeSelectionOfAHubOwner)
{
    struct Case {
        int mode;
        int edge; // -1: the owner is no hub window
        uint8_t code;
        int sync; // framing afterwards, from 7
    };
    const Case cases[] = {
        {CLumHubPort::kModeAscii, 1, 0x01, 1},
        {CLumHubPort::kModeBinary, 2, 0x01, 0},
        {CLumHubPort::kModeEcho + kPortB, 1, 0x23, 1},
        {CLumHubPort::kModeEcho + kPortB, 2, 0x24, 1},
        {CLumHubPort::kModeEcho + kPortB, 0, 0x21, 1},
        {CLumHubPort::kModeEcho + kPortB, -1, 0x20, 1},
        {CLumHubPort::kModeEcho + 7, 1, 0x83, 1},
        {10, 1, 0x01, 7},
        {-1, 1, 0x01, 7},
    };
    for (const Case& c : cases) {
        FixedEdge host;
        host.edge = c.edge;
        int sync = 7;
        EXPECT_EQ(CLumHubPort::ModeCode(c.mode, c.edge < 0 ? nullptr : &host, sync), c.code) << c.mode << " " << c.edge;
        EXPECT_EQ(sync, c.sync) << c.mode;
    }
}

TEST(HubPort, CharacterTimeFromTheLineCodes)
{
    struct Case {
        uint8_t baud, dataBits, stopBits;
        double seconds;
    };
    const Case cases[] = {
        {5, 4, 1, 10.0 / 9600}, {9, 3, 3, 10.0 / 115200}, {0, 1, 2, 7.5 / 300},
        {5, 0, 0, 1.0 / 9600},  {5, 7, 9, 1.0 / 9600},
    };
    for (const Case& c : cases) {
        double t = -1.0;
        ASSERT_TRUE(CLumHubPort::CharTime(c.baud, c.dataBits, c.stopBits, t)) << int(c.baud);
        EXPECT_DOUBLE_EQ(t, c.seconds) << int(c.baud) << " " << int(c.dataBits) << " " << int(c.stopBits);
    }
    double kept = 0.5;
    EXPECT_FALSE(CLumHubPort::CharTime(10, 4, 1, kept));
    EXPECT_EQ(kept, 0.5);

    // The window sets it whenever it configures a port, whether comms run or not.
    Recorder net;
    CSerComm wnd(net);
    EXPECT_DOUBLE_EQ(wnd.m_ports[0].m_charTime, 10.0 / 9600);
    EXPECT_TRUE(net.configs.empty());
}

TEST(HubPort, AnEchoPortDecodesNothing)
{
    CommsTest::Tap tap;
    CLumHubPort port;
    port.m_decode = CommsTest::DecoderIndex("GPGGA");
    port.SetDecode();
    const std::string gga = "$GPGGA,120000,5130.5000,N,00010.2500,W,1,08,0.9,45.0,M,47.0,M,,*64\n";
    port.m_mode = CLumHubPort::kModeEcho + kPortB;
    EXPECT_EQ(CommsTest::Feed(port, gga), 0);
    EXPECT_TRUE(tap.records.empty());
    EXPECT_TRUE(port.m_lastMsg.empty());
    port.m_mode = CLumHubPort::kModeAscii;
    EXPECT_EQ(CommsTest::Feed(port, gga), 1);
    EXPECT_NE(tap.Last<CSnsrPos>(), nullptr);
}

TEST(HubPort, EchoingPortsAreConfiguredFirstWithTheLineTheyFollow)
{
    EnabledHub hub;
    hub.wnd.m_pps.m_sync = 1;
    hub.Echo(kPortC, kPortB);
    // The new mode code goes out at once, with B's line.
    ASSERT_EQ(hub.net.configs.size(), 1u);
    EXPECT_EQ(hub.net.configs[0], (Config{kPortC, 5, 4, 1, 1, 0x23}));

    hub.net.Clear();
    CLumHubPort& b = hub.wnd.m_ports[kPortB];
    b.m_baud = 9;
    b.m_dataBits = 3;
    b.m_stopBits = 2;
    b.SetBaud();
    const std::vector<Config> want = {{kPortC, 9, 3, 1, 2, 0x23}, {kPortB, 9, 3, 1, 2, 0x01}};
    EXPECT_EQ(hub.net.configs, want);
    EXPECT_DOUBLE_EQ(hub.wnd.m_ports[kPortC].m_charTime, 9.5 / 115200);
    for (uint16_t id : hub.net.configHubs)
        EXPECT_EQ(id, 100);
}

TEST(HubPort, EchoChainsAndCirclesVisitEachPortOnce)
{
    EnabledHub hub;
    // D echoes C, which echoes B: B's change reaches both, the farthest first.
    hub.Echo(kPortC, kPortB);
    hub.Echo(kPortD, kPortC);
    hub.net.Clear();
    hub.wnd.m_ports[kPortB].m_baud = 2;
    hub.wnd.SendBaud(kPortB);
    std::vector<int> order;
    for (const Config& c : hub.net.configs) {
        order.push_back(c.port);
        EXPECT_EQ(c.baud, 2) << c.port;
    }
    EXPECT_EQ(order, (std::vector<int>{kPortD, kPortC, kPortB}));

    // B and C echo each other: the configuration ends after both.
    hub.Echo(kPortB, kPortC);
    hub.net.Clear();
    hub.wnd.SendBaud(kPortB);
    order.clear();
    for (const Config& c : hub.net.configs)
        order.push_back(c.port);
    EXPECT_EQ(order, (std::vector<int>{kPortD, kPortC, kPortB}));
}

TEST(HubPort, EdgeSelectionResendsOnlyEchoingPortsWhoseCodeChanged)
{
    EnabledHub hub;
    hub.Echo(kPortC, kPortB);
    hub.net.Clear();
    hub.wnd.m_pps.m_sync = CPulsePerSecond::kEdgeNegative;
    hub.wnd.OnPPSEdge();
    ASSERT_EQ(hub.net.configs.size(), 1u);
    EXPECT_EQ(hub.net.configs[0].port, kPortC);
    EXPECT_EQ(hub.net.configs[0].mode, 0x24);
    hub.net.Clear();
    hub.wnd.OnPPSEdge();
    EXPECT_TRUE(hub.net.configs.empty());

    // Back to decoding: code 1 again, and no further configuration while comms are off.
    hub.wnd.OnInfoMsg(ORUMSG_COMMS_ENABLE, nullptr);
    hub.net.Clear();
    hub.wnd.m_ports[kPortC].m_mode = CLumHubPort::kModeAscii;
    hub.wnd.m_ports[kPortC].OnModeChange();
    EXPECT_EQ(hub.wnd.m_ports[kPortC].m_flowControl, CLumHubPort::kDecodeCode);
    EXPECT_TRUE(hub.net.configs.empty());
}

} // namespace
