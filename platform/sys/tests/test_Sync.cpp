// Tests of the recursive priority-inheriting timed mutex and the auto- and manual-reset events.
#include "platform/sys/Sync.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

// Runs the calling thread on cpu alone, at real-time priority when priority > 0; false when the
// system refuses either.
bool RunOn(int cpu, int priority)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0)
        return false;
    const sched_param p{priority};
    return priority == 0 || pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
}

// A CPU this process may run on.
int SomeCpu()
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0)
        return 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &mine))
            return c;
    return 0;
}

} // namespace

// The receive thread sets the service threads' events while they, at normal priority, wait on
// them. On a busy machine a normal thread can be held off its CPU for as long as the busy work
// runs: a Set that had to wait for a waiter stopped in the middle of its wait would stop the
// real-time thread with it. Here, on one CPU, a normal thread waits on the event again and again, a
// real-time hog takes the CPU from it wherever it is, and a higher real-time thread sets the event.
TEST(CEvent, SetNeverWaitsForAWaiterHeldOffItsCpu)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread checker passes every atomic operation through a lock of its own";
#endif
    const int cpu = SomeCpu();
    constexpr auto kHog = milliseconds(300);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // A manual-reset event that stays set: every wait of the waiter's is over at once, so it is
        // inside the event's every call it makes.
        CEvent ev(true, true);
        std::atomic<bool> stop{false}, refused{false};
        std::thread waiter([&] {
            if (!RunOn(cpu, 0))
                refused = true;
            while (!stop.load(std::memory_order_relaxed))
                ev.Wait(0);
        });
        const auto start = steady_clock::now() + milliseconds(30);
        std::thread hog([&] {
            if (!RunOn(cpu, 10)) {
                refused = true;
                return;
            }
            std::this_thread::sleep_until(start);
            while (steady_clock::now() < start + kHog) {}
        });
        steady_clock::duration longest{};
        std::thread setter([&] {
            if (!RunOn(cpu, 20)) {
                refused = true;
                return;
            }
            std::this_thread::sleep_until(start + milliseconds(20));
            for (int i = 0; i < 100; ++i) {
                const auto t0 = steady_clock::now();
                ev.Set();
                longest = std::max(longest, steady_clock::now() - t0);
            }
        });
        setter.join();
        hog.join();
        stop = true;
        waiter.join();
        if (refused)
            GTEST_SKIP() << "this system refuses real-time priority or a single CPU to a thread";
        EXPECT_LT(duration_cast<milliseconds>(longest).count(), duration_cast<milliseconds>(kHog).count() / 3)
            << "a Set waited for the normal thread the hog held off its CPU";
    }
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

// The lock word names its owner by kernel thread id, which a forked child's one thread does not
// share with the thread that forked: a child that kept the forking thread's id would take locks
// under a name the kernel does not know it by, and its contended unlock would be refused, leaving
// the waiter asleep for good.
TEST(CMutex, AForkedChildHandsItsContendedLockOver)
{
    CMutex warm;
    warm.Lock(); // this thread's id is known before the fork
    warm.Unlock();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CMutex mx;
        mx.Lock();
        std::atomic<bool> got{false};
        std::thread waiter([&] { got = mx.Lock(20000); });
        std::this_thread::sleep_for(milliseconds(50)); // long enough, mostly, for it to wait in the kernel
        mx.Unlock();
        waiter.join();
        _exit(got ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's waiter never got the lock its holder let go";
}
