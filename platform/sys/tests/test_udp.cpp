// UDP sockets on loopback: round trip with the sender's address, time-outs, bound address and the granted receive buffer.
#include "platform/sys/UdpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr uint32_t kLo = Sys::MakeIPv4(127, 0, 0, 1);
}

// Both packings of an address against the system's own reading of its dotted text: Network() is what
// the socket layer stores, Number() its value in host order.
TEST(IPv4Address, BothPackingsMatchTheSystemsReadingOfTheDottedText)
{
    const struct {
        const char* dotted;
        Sys::IPv4Address ip;
    } cases[] = {
        {"0.0.0.0", {{0, 0, 0, 0}}},         {"127.0.0.1", {{127, 0, 0, 1}}},
        {"192.168.2.1", {{192, 168, 2, 1}}}, {"255.255.255.0", {{255, 255, 255, 0}}},
        {"10.0.0.255", {{10, 0, 0, 255}}},   {"1.2.3.4", {{1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dotted);
        in_addr sys{};
        ASSERT_EQ(inet_pton(AF_INET, c.dotted, &sys), 1);
        EXPECT_EQ(c.ip.Network(), sys.s_addr);
        EXPECT_EQ(c.ip.Number(), ntohl(sys.s_addr));
        EXPECT_EQ(Sys::IPv4Address::FromNetwork(c.ip.Network()), c.ip);
        EXPECT_EQ(Sys::IPv4Address::FromNumber(c.ip.Number()), c.ip);
        EXPECT_EQ(Sys::MakeIPv4(c.ip[0], c.ip[1], c.ip[2], c.ip[3]), c.ip.Network());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Sys::IPv4Octet(c.ip.Network(), i), c.ip.octets[i]) << i;
    }
}

TEST(UdpSocket, RoundTripOnLoopbackWithSenderAddress)
{
    CUdpSocket rx, tx;
    ASSERT_TRUE(rx.Open());
    ASSERT_TRUE(rx.Bind(kLo, 0));
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_TRUE(rx.GetBoundAddress(addr, port));
    EXPECT_EQ(addr, kLo);
    ASSERT_NE(port, 0);
    EXPECT_EQ(Sys::IPv4Octet(addr, 0), 127);
    EXPECT_EQ(Sys::IPv4Octet(addr, 3), 1);

    ASSERT_TRUE(tx.Open());
    ASSERT_TRUE(tx.Bind(kLo, 0));
    uint32_t txAddr = 0;
    uint16_t txPort = 0;
    ASSERT_TRUE(tx.GetBoundAddress(txAddr, txPort));
    const uint8_t msg[5] = {'@', 1, 2, 3, 4};
    ASSERT_TRUE(tx.SendTo(msg, sizeof msg, kLo, port));

    uint8_t buf[16] = {};
    uint32_t from = 0;
    uint16_t fromPort = 0;
    ASSERT_EQ(rx.Receive(buf, sizeof buf, 1000, &from, &fromPort), 5);
    EXPECT_EQ(buf[0], '@');
    EXPECT_EQ(buf[4], 4);
    EXPECT_EQ(from, kLo);
    EXPECT_EQ(fromPort, txPort);

    // A datagram longer than the buffer is cut to it, and the next read starts with the next datagram.
    uint8_t big[64] = {9};
    ASSERT_TRUE(tx.SendTo(big, sizeof big, kLo, port));
    ASSERT_TRUE(tx.SendTo(msg, 1, kLo, port));
    EXPECT_EQ(rx.Receive(buf, 8, 1000), 8);
    EXPECT_EQ(rx.Receive(buf, 8, 1000), 1);
}

// A burst is read in one call, in order, each datagram in its own slot, cut to the slot size; what
// is left waits for the next call, and an empty socket times out.
TEST(UdpSocket, ReceiveManyTakesAQueuedBurstInOrder)
{
    CUdpSocket rx, tx;
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_TRUE(rx.Open() && rx.Bind(kLo, 0) && rx.GetBoundAddress(addr, port));
    ASSERT_TRUE(tx.Open() && tx.Bind(Sys::MakeIPv4(127, 0, 0, 3), 0));
    const uint8_t big[40] = {0xAB};
    for (uint8_t i = 1; i <= 5; ++i) {
        const uint8_t msg[5] = {i, uint8_t(i * 2), uint8_t(i * 3), 0, 0};
        ASSERT_TRUE(i == 4 ? tx.SendTo(big, sizeof big, kLo, port) : tx.SendTo(msg, i, kLo, port));
    }
    constexpr int kSlot = 8;
    uint8_t buf[3 * kSlot] = {};
    int lengths[3] = {};
    uint32_t from[3] = {};
    ASSERT_EQ(rx.ReceiveMany(buf, kSlot, 3, lengths, from, 1000), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lengths[i], i + 1);
        EXPECT_EQ(buf[i * kSlot], i + 1);
        EXPECT_EQ(from[i], Sys::MakeIPv4(127, 0, 0, 3));
    }
    ASSERT_EQ(rx.ReceiveMany(buf, kSlot, 3, lengths, from, 1000), 2);
    EXPECT_EQ(lengths[0], kSlot) << "an over-long datagram is cut to its slot";
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(lengths[1], 5);
    EXPECT_EQ(buf[kSlot + 2], 15);
    EXPECT_EQ(rx.ReceiveMany(buf, kSlot, 3, lengths, from, 20), CUdpSocket::kTimeout);
    CUdpSocket closed;
    EXPECT_EQ(closed.ReceiveMany(buf, kSlot, 3, lengths, from, 20), CUdpSocket::kError);
}

// With arrival stamps on, each datagram of a burst carries the kernel's time of its arrival, on the
// clock ArrivalClockNs reads: after it was sent and before it was read, in the order sent. A
// socket without them gives 0, so a reader tells "not stamped" from "no lag".
TEST(UdpSocket, ArrivalStampsDateEachDatagramOfABurst)
{
    for (const bool stamped : {true, false}) {
        SCOPED_TRACE(stamped ? "stamped" : "not stamped");
        CUdpSocket rx, tx;
        uint32_t addr = 0;
        uint16_t port = 0;
        ASSERT_TRUE(rx.Open() && rx.Bind(kLo, 0) && rx.GetBoundAddress(addr, port));
        if (stamped) {
            ASSERT_TRUE(rx.EnableArrivalStamps());
        }
        ASSERT_TRUE(tx.Open());
        const int64_t sent = CUdpSocket::ArrivalClockNs();
        for (uint8_t i = 1; i <= 3; ++i)
            ASSERT_TRUE(tx.SendTo(&i, 1, kLo, port));
        uint8_t buf[3 * 8] = {};
        int lengths[3] = {};
        uint32_t from[3] = {};
        int64_t arrivals[3] = {-1, -1, -1};
        int got = 0;
        for (int tries = 0; got < 3 && tries < 100; ++tries) {
            const int n = rx.ReceiveMany(buf + got * 8, 8, 3 - got, lengths + got, from + got, 10000, arrivals + got);
            ASSERT_GT(n, 0);
            got += n;
        }
        const int64_t read = CUdpSocket::ArrivalClockNs();
        ASSERT_EQ(got, 3);
        for (int i = 0; i < 3; ++i) {
            if (!stamped) {
                EXPECT_EQ(arrivals[i], 0);
                continue;
            }
            EXPECT_GE(arrivals[i], sent);
            EXPECT_LE(arrivals[i], read);
            if (i > 0) {
                EXPECT_GE(arrivals[i], arrivals[i - 1]);
            }
        }
    }
}

// A wait without end of its own ends when the socket is shut for reading from another thread: what
// a stop does to a receive thread that waits in the kernel. The wait asked for is long, so that a
// shutdown that wakes nothing shows as a wait still running, not as a hang. An empty datagram a
// peer sends is still one datagram, not the end.
TEST(UdpSocket, ShutdownReadEndsAWaitingReceiveMany)
{
    CUdpSocket rx, tx;
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_TRUE(rx.Open() && rx.Bind(kLo, 0) && rx.GetBoundAddress(addr, port));
    ASSERT_TRUE(tx.Open() && tx.SendTo("", 0, kLo, port));
    {
        uint8_t buf[16];
        int length = -1;
        uint32_t from = 0;
        ASSERT_EQ(rx.ReceiveMany(buf, 16, 1, &length, &from, 10000), 1);
        EXPECT_EQ(length, 0);
    }
    std::promise<int> result;
    std::future<int> done = result.get_future();
    std::thread waiter([&] {
        uint8_t buf[2 * 16];
        int lengths[2];
        uint32_t from[2];
        result.set_value(rx.ReceiveMany(buf, 16, 2, lengths, from, 120000));
    });
    // Shut while the waiter is in the kernel or before it gets there: both must end its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rx.ShutdownRead();
    const bool ended = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    waiter.join(); // after a failure, at the end of its own wait
    ASSERT_TRUE(ended) << "a shut socket left its reader waiting";
    EXPECT_EQ(done.get(), 0);
}

// A batch longer than one kernel call arrives whole and in order; one datagram the kernel refuses
// (longer than UDP carries) is dropped and the rest, before and after it, still go.
TEST(UdpSocket, SendManyKeepsOrderAndGoesOnPastARefusal)
{
    CUdpSocket rx, tx;
    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_TRUE(rx.Open() && rx.Bind(kLo, 0) && rx.GetBoundAddress(addr, port));
    ASSERT_GT(rx.SetReceiveBuffer(1 << 20), 0);
    ASSERT_TRUE(tx.Open() && tx.Bind(kLo, 0));

    constexpr int kCount = 150;
    constexpr int kRefused = 70; // in the second batch the kernel is handed
    std::vector<std::vector<uint8_t>> data;
    for (int i = 0; i < kCount; ++i)
        data.push_back(i == kRefused ? std::vector<uint8_t>(70000, 0xEE)
                                     : std::vector<uint8_t>{uint8_t(i), uint8_t(i >> 8), uint8_t(i ^ 0x5A)});
    std::vector<const std::vector<uint8_t>*> ptrs;
    for (const auto& d : data)
        ptrs.push_back(&d);
    EXPECT_EQ(tx.SendMany(ptrs.data(), kCount, kLo, port), kCount - 1);

    uint8_t buf[8] = {};
    for (int i = 0; i < kCount; ++i) {
        if (i == kRefused)
            continue;
        ASSERT_EQ(rx.Receive(buf, sizeof buf, 1000), 3) << "datagram " << i;
        EXPECT_EQ(buf[0] | (buf[1] << 8), i);
        EXPECT_EQ(buf[2], uint8_t(i ^ 0x5A));
    }
    EXPECT_EQ(rx.Receive(buf, sizeof buf, 20), CUdpSocket::kTimeout);

    EXPECT_EQ(tx.SendMany(ptrs.data(), 0, kLo, port), 0);
    CUdpSocket closed;
    EXPECT_EQ(closed.SendMany(ptrs.data(), 1, kLo, port), CUdpSocket::kError);
}

TEST(UdpSocket, TimeoutClosedAndBusyPort)
{
    CUdpSocket s;
    uint8_t buf[4];
    EXPECT_EQ(s.Receive(buf, sizeof buf, 10), CUdpSocket::kError); // not open
    EXPECT_FALSE(s.SendTo(buf, 1, kLo, 9));
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.Bind(kLo, 0));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Receive(buf, sizeof buf, 50), CUdpSocket::kTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(45));

    uint32_t addr = 0;
    uint16_t port = 0;
    ASSERT_TRUE(s.GetBoundAddress(addr, port));
    CUdpSocket other;
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(other.Bind(kLo, port)) << "a second socket on a bound port";
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(s.GetBoundAddress(addr, port));
}

TEST(UdpSocket, ReceiveBufferGrantIsReadBack)
{
    CUdpSocket s;
    ASSERT_TRUE(s.Open());
    const int granted = s.SetReceiveBuffer(0xFFFFFF);
    EXPECT_GT(granted, 0);
    if (::geteuid() == 0) {
        EXPECT_GE(granted, 0xFFFFFF) << "a privileged process passes the kernel's limit";
    }
    // A small request is granted at least as asked.
    EXPECT_GE(s.SetReceiveBuffer(4096), 2048);
    EXPECT_TRUE(s.EnableBroadcast());
}
