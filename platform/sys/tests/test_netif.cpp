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
    a = 7;
    EXPECT_FALSE(Sys::ResolveIPv4("", a));
    EXPECT_FALSE(Sys::ResolveIPv4(nullptr, a));
    EXPECT_EQ(a, 7u) << "a failed look-up leaves the address alone";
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
        for (int i = 0; i < 200 && w.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(w.IsRunning()) << "the watcher ends after its one call";
        ASSERT_EQ(std::system("ip addr del 10.20.30.40/32 dev lo"), 0);
        w.Stop();
    });
    t.join();
    if (!isolated)
        GTEST_SKIP() << "could not make a private network namespace";
    EXPECT_EQ(calls, 1);
}
