// Sonar-head serial ports: baud codes, routing words, the quiet-line upkeep and output through the owning window.
#include "comms/ports/LumPort.h"

#include "comms/ports/tests/CommsTap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives ports by setting their fields and calling their methods directly, with times and trigger
// intervals passed in as plain numbers. The struct plays the owning window: it keeps what each
// port hands over, in call order, so the output test can compare port number, bytes and serial
// port. Every test builds its own ports, so no state carries from one to the next.
struct Host : CLumPortHost {
    struct Sent {
        unsigned port;
        std::string bytes;
        int serialPort;
    };
    std::vector<Sent> sent;
    void SendLumData(unsigned port, TX_MSG* msg, int serialPort) override
    {
        // Copied by count, not up to a NUL, so the record doesn't depend on the caller's buffer
        // afterwards.
        sent.push_back({port, std::string(msg->data, size_t(msg->count)), serialPort});
    }
};

} // namespace

TEST(LumPort, BaudCodesAndCharacterTime)
{
    const struct {
        uint8_t code;
        unsigned baud;
        double charTime; // 0: left as it was
    } cases[] = {
        {0, 2400, 10.0 / 2400}, {2, 9600, 1.0 / 960}, {6, 115200, 10.0 / 115200}, {7, 9600, 0}, {9, 9600, 0},
    };
    for (const auto& c : cases) {
        CLumPort port;
        // No listed rate gives 0.5, so codes 7 and 9 show that the 9600 fallback leaves the field
        // alone.
        port.m_charTime = 0.5;
        port.m_baud = c.code;
        EXPECT_EQ(port.GetBaud(), c.baud) << int(c.code);
        EXPECT_DOUBLE_EQ(port.m_charTime, c.charTime ? c.charTime : 0.5) << int(c.code);
    }
}

TEST(LumPort, RoutingToTheNetwork)
{
    CLumPort port;
    // The cases follow the low byte: 256 (0x100) acts as 0, 257 (0x101) as 1.
    for (const auto& [routing, net] : {std::pair{0, true}, {256, true}, {1, false}, {257, false}, {42, false}}) {
        port.m_routing = routing;
        EXPECT_EQ(port.GetRouting(), net) << routing;
    }
}

TEST(LumPort, QuietLineLetsTheDataAgeGrow)
{
    CLumPort port;
    port.m_decode = CommsTest::DecoderIndex("GPGGA");
    port.SetDecode();
    port.NoteByte(100.0);
    for (int i = 1; i <= CLumPort::kQuietTriggers; ++i) {
        port.OnTrigger(0, 0.05);
        EXPECT_EQ(port.m_lastDataTime, 100.0) << "trigger " << i;
    }
    // Past the limit each trigger adds its interval: 100.0 + 0.05 + 0.05 = 100.1.
    port.OnTrigger(0, 0.05);
    port.OnTrigger(0, 0.05);
    EXPECT_DOUBLE_EQ(port.m_lastDataTime, 100.1);
    port.NoteByte(200.0); // a byte starts the count again
    // Without the restarted count this trigger would give 200.05.
    port.OnTrigger(0, 0.05);
    EXPECT_EQ(port.m_lastDataTime, 200.0);
}

TEST(LumPort, OutputGoesThroughTheWindowToItsOwnSerialPort)
{
    char bytes[] = "$GPZDA*00\r\n";
    TX_MSG msg;
    msg.data = bytes;
    // Nine characters plus CR and LF, without the closing NUL.
    msg.count = 11;

    CLumPort orphan; // no window: nothing happens
    orphan.SendData(&msg);

    Host host;
    CLumPort first, second;
    for (CLumPort* p : {&first, &second}) {
        p->m_host = &host;
        // Both share port number 5, so only the serial index tells their output apart.
        p->m_portNum = 5;
    }
    second.m_serialIndex = 1;
    first.SendData(bytes); // text is not sent from the port
    EXPECT_TRUE(host.sent.empty());
    first.SendData(&msg);
    second.SendData(&msg);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0].port, 5u);
    EXPECT_EQ(host.sent[0].bytes, "$GPZDA*00\r\n");
    EXPECT_EQ(host.sent[0].serialPort, 0);
    EXPECT_EQ(host.sent[1].serialPort, 1);
}
