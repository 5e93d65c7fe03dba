// The host's own IPv4 addresses and the watcher of their changes.
#include "platform/sys/NetIf.h"
#include "platform/sys/NetWatch.h"
#include "platform/sys/UdpSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sched.h>
#include <thread>
#include <unistd.h>

TEST(NetIf, ListsLoopback)
{
    const auto own = Sys::OwnIPv4Addresses();
    // The plain address list includes loopback, whereas OwnIPv4Adapters leaves it out.
    EXPECT_NE(std::find(own.begin(), own.end(), Sys::MakeIPv4(127, 0, 0, 1)), own.end());
}

// Only names the machine answers itself: a dotted address and the hosts file's localhost.
TEST(NetIf, ResolvesDottedAddressesAndLocalhost)
{
    uint32_t a = 0;
    ASSERT_TRUE(Sys::ResolveIPv4("127.0.0.9", a));
    EXPECT_EQ(a, Sys::MakeIPv4(127, 0, 0, 9));
    ASSERT_TRUE(Sys::ResolveIPv4("localhost", a));
    EXPECT_EQ(Sys::IPv4Octet(a, 0), 127);
    // 7 is a marker that neither failing call may overwrite.
    a = 7;
    EXPECT_FALSE(Sys::ResolveIPv4("", a));
    EXPECT_FALSE(Sys::ResolveIPv4(nullptr, a));
    EXPECT_EQ(a, 7u) << "a failed look-up leaves the address alone";
}

// Where only a typed address belongs: no shorthand, no octet past 255, no name.
TEST(NetIf, ParsesOnlyFourDecimalOctets)
{
    struct Row {
        const char* text;
        bool ok;
        uint32_t addr;
    } rows[] = {{"127.0.0.2", true, Sys::MakeIPv4(127, 0, 0, 2)},
                {"255.255.255.255", true, Sys::MakeIPv4(255, 255, 255, 255)},
                {"0.0.0.0", true, 0},
                {"300.1.2.3", false, 0},
                {"1.2.3", false, 0},
                {"127.1", false, 0},
                {"0x7f.0.0.1", false, 0},
                {"1.2.3.4 ", false, 0},
                {"localhost", false, 0},
                {"", false, 0},
                {nullptr, false, 0}};
    for (const Row& r : rows) {
        uint32_t a = 7;
        EXPECT_EQ(Sys::ParseIPv4(r.text, a), r.ok) << (r.text ? r.text : "null");
        EXPECT_EQ(a, r.ok ? r.addr : 7u) << (r.text ? r.text : "null");
    }
}

TEST(NetIf, AdaptersLeaveLoopbackOutAndTakeAnInjectedList)
{
    // The address is a number with its first octet in the top byte, so a shift by 24 leaves 127
    // for loopback.
    for (const Sys::Ipv4Adapter& a : Sys::OwnIPv4Adapters())
        EXPECT_NE(a.address >> 24, 127u) << "loopback is no adapter to reach a head through";

    const std::vector<Sys::Ipv4Adapter> mine = {{0xC0A80205u, 0xFFFFFF00u}, {0x0A000001u, 0xFF000000u}};
    Sys::SetIpv4AdaptersForTest(&mine);
    const auto seen = Sys::OwnIPv4Adapters();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, 0xC0A80205u);
    EXPECT_EQ(seen[0].netmask, 0xFFFFFF00u);
    EXPECT_EQ(seen[1].address, 0x0A000001u);
    // An empty list isn't the same as no list: it makes the host appear to have no adapters, while
    // the null pointer below ends the injection.
    const std::vector<Sys::Ipv4Adapter> none;
    Sys::SetIpv4AdaptersForTest(&none);
    EXPECT_TRUE(Sys::OwnIPv4Adapters().empty());
    // The injected list outlives the call that set it, so it has to be withdrawn before later
    // tests ask for the real adapters.
    Sys::SetIpv4AdaptersForTest(nullptr);
    // The expected count comes from the other function: the host's own addresses less those that
    // begin with 127.
    EXPECT_EQ(Sys::OwnIPv4Adapters().size(), [] {
        size_t n = 0;
        for (uint32_t a : Sys::OwnIPv4Addresses())
            n += Sys::IPv4Octet(a, 0) != 127;
        return n;
    }()) << "back to the system's list";
}

// A real adapter with a /20 mask, made in a network namespace of this thread's own.
TEST(NetIf, AdapterCarriesItsNetmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a private network namespace and add an adapter in it";
    bool isolated = false;
    std::vector<Sys::Ipv4Adapter> seen;
    // unshare moves just the calling thread to the new namespace, and the commands it starts
    // inherit that. The other threads of the test program keep the real network.
    std::thread t([&] {
        if (::unshare(CLONE_NEWNET) != 0)
            return;
        // A failure up to here leaves isolated false and ends in a skip. Once the adapter exists,
        // a failure counts against the test.
        if (std::system("ip link add lumtest0 type veth peer name lumtest1 2>/dev/null") != 0)
            return;
        isolated = true;
        ASSERT_EQ(std::system("ip addr add 10.20.30.40/20 dev lumtest0 && ip link set lumtest0 up"), 0);
        seen = Sys::OwnIPv4Adapters();
    });
    // isolated and seen are plain variables, so they may be read only after the join.
    t.join();
    if (!isolated)
        GTEST_SKIP() << "could not make a private network namespace with a virtual adapter";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, 0x0A141E28u);
    EXPECT_EQ(seen[0].netmask, 0xFFFFF000u);
}

TEST(NetWatch, StopsPromptlyWithoutAChange)
{
    CNetWatch w;
    std::atomic<int> calls{0};
    ASSERT_TRUE(w.Start([&] { ++calls; }));
    EXPECT_TRUE(w.IsRunning());
    EXPECT_FALSE(w.Start([] {})) << "a second watch while one runs";
    auto t0 = std::chrono::steady_clock::now();
    w.Stop();
    // No address changes here, so Stop has to end the watcher's wait itself; a watcher that slept
    // until the next change would miss this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_FALSE(w.IsRunning());
    // It can be started again after a stop.
    ASSERT_TRUE(w.Start([] {}));
    w.Stop();
}

TEST(NetWatch, FiresOnceOnAnAddressChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a private network namespace and add an address in it";
    bool isolated = false;
    std::atomic<int> calls{0};
    // The watcher and the address change live in a namespace of this thread's own.
    std::thread t([&] {
        if (::unshare(CLONE_NEWNET) != 0)
            return;
        isolated = true;
        ASSERT_EQ(std::system("ip link set lo up"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        CNetWatch w;
        ASSERT_TRUE(w.Start([&] { ++calls; }));
        ASSERT_EQ(std::system("ip addr add 10.20.30.40/32 dev lo"), 0);
        // Waits up to 200 * 10 ms, two seconds, and leaves early once the watcher has ended by
        // itself.
        for (int i = 0; i < 200 && w.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(w.IsRunning()) << "the watcher ends after its one call";
        // A second change, made after the watcher has ended: it must not add to calls, which is
        // still expected to be 1 below.
        ASSERT_EQ(std::system("ip addr del 10.20.30.40/32 dev lo"), 0);
        // Stop is also called on a watch that has already ended by itself.
        w.Stop();
    });
    t.join();
    if (!isolated)
        GTEST_SKIP() << "could not make a private network namespace";
    EXPECT_EQ(calls, 1);
}
