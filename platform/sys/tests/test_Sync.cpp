// Tests of the recursive timed mutex and the auto- and manual-reset events.
#include "platform/sys/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono;

TEST(CEvent, AutoResetSetTwiceReleasesOneWaitOnly)
{
    CEvent ev(false);
    ev.Set();
    ev.Set(); // already set: nothing more to release
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
    EXPECT_FALSE(ev.IsSet());
}

TEST(CEvent, AutoResetWakesOneOfTwoWaiters)
{
    CEvent ev(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 2; ++i)
        ts.emplace_back([&] {
            if (ev.Wait(300))
                ++woken;
        });
    std::this_thread::sleep_for(milliseconds(50)); // let both block
    ev.Set();
    ev.Set();
    for (auto& t : ts)
        t.join();
    // The second Set may land after the first waiter consumed the event and release the other
    // one; what must never happen is more wakes than Sets or a lost Set.
    EXPECT_GE(woken.load(), 1);
    EXPECT_LE(woken.load(), 2);
    EXPECT_FALSE(ev.IsSet() && woken.load() == 2);
}

TEST(CEvent, AutoResetSetBeforeWaitIsKept)
{
    CEvent ev(false);
    std::atomic<int> woken{0};
    ev.Set();
    std::thread t([&] {
        while (ev.Wait(100))
            ++woken;
    });
    t.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(CEvent, ManualResetStaysSetUntilReset)
{
    CEvent ev(true);
    EXPECT_FALSE(ev.Wait(5));
    ev.Set();
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 3; ++i)
        ts.emplace_back([&] {
            if (ev.Wait(1000))
                ++woken;
        });
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(ev.IsSet());
    EXPECT_TRUE(ev.Wait(0));
    ev.Reset();
    EXPECT_FALSE(ev.Wait(10));
}

TEST(CEvent, ManualResetReleasesAllBlockedWaiters)
{
    CEvent ev(true);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 3; ++i)
        ts.emplace_back([&] {
            if (ev.Wait(2000))
                ++woken;
        });
    std::this_thread::sleep_for(milliseconds(50));
    ev.Set();
    for (auto& t : ts)
        t.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(CEvent, InitiallySet)
{
    CEvent ev(false, true);
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
}

TEST(CMutex, TimedLockOnMutexHeldElsewhereFailsAfterItsTimeOut)
{
    CMutex mx;
    CEvent held(true), release(true);
    std::thread owner([&] {
        CMutexLock lk(mx);
        held.Set();
        release.Wait(5000);
    });
    ASSERT_TRUE(held.Wait(5000));
    const auto t0 = steady_clock::now();
    const bool got = mx.Lock(10);
    const auto ms = duration_cast<microseconds>(steady_clock::now() - t0).count() / 1000.0;
    release.Set();
    owner.join();
    EXPECT_FALSE(got);
    EXPECT_GE(ms, 10.0);
    EXPECT_LT(ms, 50.0);

    CMutexLock timed(mx, 10);
    EXPECT_TRUE(timed.IsLocked()); // free again
}

TEST(CMutex, OwnerRelocksWithoutBlockingAndMustUnlockAsOften)
{
    CMutex mx;
    ASSERT_TRUE(mx.Lock());
    ASSERT_TRUE(mx.Lock(0));
    ASSERT_TRUE(mx.TryLock());
    auto otherCanLock = [&] {
        bool r = false;
        std::thread t([&] {
            r = mx.Lock(0);
            if (r)
                mx.Unlock();
        });
        t.join();
        return r;
    };
    mx.Unlock();
    mx.Unlock();
    EXPECT_FALSE(otherCanLock()); // still held once
    mx.Unlock();
    EXPECT_TRUE(otherCanLock());
}

TEST(CMutexLock, TimedOutScopeDoesNotUnlockWhatItNeverHeld)
{
    CMutex mx;
    CEvent held(true), release(true);
    std::thread owner([&] {
        mx.Lock();
        held.Set();
        release.Wait(5000);
        mx.Unlock(); // would be undefined if the failed scope below had unlocked it
    });
    ASSERT_TRUE(held.Wait(5000));
    {
        CMutexLock lk(mx, 5);
        EXPECT_FALSE(lk.IsLocked());
    }
    release.Set();
    owner.join();
    EXPECT_TRUE(mx.Lock(0));
    mx.Unlock();
}

// Threads that take the lock in every way (blocking, timed with retries, re-locking while
// holding it) never overlap inside it, and a blocked waiter always wakes when it is freed.
TEST(CMutex, ContendedLocksExcludeEachOtherAndNoWaiterIsLeftAsleep)
{
    CMutex mx;
    int inside = 0, overlaps = 0;
    long total = 0;
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                switch ((t + r) % 3) {
                case 0: mx.Lock(); break;
                case 1:
                    while (!mx.Lock(1)) {}
                    break;
                default:
                    while (!mx.TryLock())
                        std::this_thread::yield();
                    break;
                }
                if (++inside != 1)
                    ++overlaps;
                if (r % 5 == 0) {
                    CMutexLock again(mx, 0); // the owner re-locks even without waiting
                    ++total;
                }
                ++total;
                --inside;
                mx.Unlock();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(total, long(kThreads) * kRounds + long(kThreads) * (kRounds / 5));
    EXPECT_TRUE(mx.Lock(0));
    mx.Unlock();
}
