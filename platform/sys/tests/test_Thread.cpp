// Tests of named threads, their priority hint and the notice hook.
#include "platform/sys/Thread.h"

#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"
#include "platform/sys/tests/SysNice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The calling thread's own CPU seconds, as its clock counts them.
static double OwnCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A name is cut to what the kernel keeps; the running thread is found by either spelling, its
// CPU time read by name, and neither once it has ended.
TEST(CThread, NameIsVisibleAndCutTo15Characters)
{
    struct Case {
        const char* given;
        const char* seen;
    };
    const Case cases[] = {
        {"Sonar Rx", "Sonar Rx"},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"A name longer than fifteen", "A name longer t"},
    };
    constexpr double kBusySeconds = 0.05;
    for (const Case& c : cases) {
        CThread t;
        std::atomic<bool> busyDone{false}, go{false};
        ASSERT_TRUE(t.Start(c.given, ThreadPriority::Normal, [&] {
            while (OwnCpuSeconds() < kBusySeconds) {}
            busyDone = true;
            while (!go)
                sched_yield();
        }));
        while (!busyDone)
            sched_yield();
        const std::vector<int> found = Sys::ThreadsNamed(c.seen);
        ASSERT_EQ(found.size(), 1u) << c.given;
        EXPECT_EQ(Sys::ThreadsNamed(c.given), found) << c.given;
        const std::vector<int> all = Sys::ProcessThreads();
        EXPECT_NE(std::find(all.begin(), all.end(), found[0]), all.end());
        // The kernel's figure is its own accounting of the same work: near, not to the tick.
        EXPECT_GT(Sys::ThreadCpuSeconds(c.seen), kBusySeconds / 2) << c.given;
        go = true;
        t.Join();
        // The kernel wakes the joiner a moment before it drops the thread's entry.
        for (int i = 0; i < 1000 && !Sys::ThreadsNamed(c.seen).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(Sys::ThreadsNamed(c.seen).empty()) << c.given;
        EXPECT_EQ(Sys::ThreadCpuSeconds(c.seen), -1.0) << c.given;
    }
}

TEST(CThread, StartRefusedWhileRunningAndAllowedAfterJoin)
{
    CThread t;
    std::atomic<bool> go{false};
    ASSERT_TRUE(t.Start("worker", ThreadPriority::Normal, [&] {
        while (!go)
            sched_yield();
    }));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(t.IsCurrent());
    EXPECT_FALSE(t.Start("second", ThreadPriority::Normal, [] {}));
    go = true;
    t.Join();
    EXPECT_FALSE(t.IsRunning());
    bool ran = false;
    ASSERT_TRUE(t.Start("again", ThreadPriority::Normal, [&] { ran = true; }));
    t.Join();
    EXPECT_TRUE(ran);
}

TEST(CThread, DestructorJoins)
{
    std::atomic<bool> done{false};
    {
        CThread t;
        ASSERT_TRUE(t.Start("short", ThreadPriority::AboveNormal, [&] {
            sched_yield();
            done = true;
        }));
    }
    EXPECT_TRUE(done);
}

TEST(CThread, BodyMayDestroyItsOwnThreadObject)
{
    // A worker that tears down its own object (a one-shot job) must not touch it afterwards.
    CEvent done(true);
    auto* t = new CThread;
    ASSERT_TRUE(t->Start("selfdelete", ThreadPriority::Normal, [t, &done] {
        delete t;
        done.Set();
    }));
    ASSERT_TRUE(done.Wait(5000));
    Sys::SleepMs(50); // the thread's epilogue runs after the body; let the sanitizer see it
}

namespace {
std::mutex g_noticeMx;
std::vector<std::string> g_notices;
void Collect(const char* text)
{
    std::lock_guard<std::mutex> lk(g_noticeMx);
    g_notices.emplace_back(text);
}
} // namespace

// Starts three time-critical threads one after another; returns how many ran under SCHED_FIFO.
static int StartTimeCritical(const std::string& prefix)
{
    std::atomic<int> fifo{0};
    for (int i = 0; i < 3; ++i) {
        CThread t;
        EXPECT_TRUE(t.Start(prefix + std::to_string(i), ThreadPriority::TimeCritical, [&] {
            int policy = 0;
            sched_param sp{};
            pthread_getschedparam(pthread_self(), &policy, &sp);
            if (policy == SCHED_FIFO)
                ++fifo;
        }));
        t.Join();
    }
    return fifo;
}

TEST(CThread, TimeCriticalGetsFifoWhereAllowedAndARefusalIsReportedOnce)
{
    Sys::SetNoticeHook(&Collect);
    const int granted = StartTimeCritical("rt");
    if (granted == 3) {
        {
            std::lock_guard<std::mutex> lk(g_noticeMx);
            EXPECT_TRUE(g_notices.empty()); // nothing refused, nothing to report
        }
        // Provoke the refusal: start the threads from a thread without the capability.
        int refusedFifo = -1;
        std::thread([&] {
            DropSysNice();
            refusedFifo = StartTimeCritical("norm");
        }).join();
        if (refusedFifo != 0) {
            Sys::SetNoticeHook(nullptr);
            GTEST_SKIP() << "real-time scheduling is permitted even without CAP_SYS_NICE here";
        }
    } else {
        EXPECT_EQ(granted, 0);
        EXPECT_EQ(StartTimeCritical("more"), 0);
    }
    Sys::SetNoticeHook(nullptr);
    std::lock_guard<std::mutex> lk(g_noticeMx);
    ASSERT_EQ(g_notices.size(), 1u) << "six refused threads, one report";
    EXPECT_NE(g_notices[0].find("0 ("), std::string::npos) << g_notices[0]; // names the first thread
}

namespace {
// The kernel's current priority of a thread of this process (field 18 of its stat line): below 0
// while it runs at a real-time priority, its own or one lent to it.
int KernelPriority(int tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The name in parentheses may hold spaces: count the fields from its closing one.
    const char* p = read ? std::strrchr(line, ')') : nullptr;
    int field = 2, prio = 0;
    for (; p && *p && field < 18; ++p)
        if (*p == ' ')
            ++field;
    if (p && std::sscanf(p, "%d", &prio) == 1)
        return prio;
    return 0;
}

bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

// A normal thread holding the mutex runs at the priority of a time-critical thread that waits for
// it, for as long as it waits, and at its own again once it has let go: what keeps a busy
// machine's normal threads from stalling the waiter through a preempted holder. The holder takes
// it twice, as the owner of a recursive mutex may, and must give it back twice.
TEST(CMutex, AHolderRunsAtItsTimeCriticalWaitersPriorityUntilItLetsGo)
{
    CMutex mx;
    std::atomic<int> holderTid{0};
    std::atomic<bool> release{false}, waiterFifo{false}, waiterGotIt{false};
    std::atomic<int> afterwards{-1};
    std::thread holder([&] {
        mx.Lock();
        mx.Lock();
        holderTid = int(syscall(SYS_gettid));
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mx.Unlock();
        // Still held once: the waiter waits on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(waiterGotIt.load());
        mx.Unlock();
        afterwards = KernelPriority(int(syscall(SYS_gettid)));
    });
    ASSERT_TRUE(WaitFor([&] { return holderTid != 0; }));
    const int own = KernelPriority(holderTid);
    EXPECT_GE(own, 0) << "the holder starts at a normal priority";
    CThread waiter;
    ASSERT_TRUE(waiter.Start("pi-waiter", ThreadPriority::TimeCritical, [&] {
        int policy = 0;
        sched_param sp{};
        pthread_getschedparam(pthread_self(), &policy, &sp);
        waiterFifo = policy == SCHED_FIFO;
        CMutexLock hold(mx);
        waiterGotIt = true;
    }));
    const bool lent = WaitFor([&] { return KernelPriority(holderTid) < 0; });
    release = true;
    holder.join();
    waiter.Join();
    EXPECT_TRUE(waiterGotIt);
    if (!waiterFifo)
        GTEST_SKIP() << "no real-time priority for the waiter here: nothing to lend";
    EXPECT_TRUE(lent) << "the holder never ran at the waiter's priority";
    EXPECT_EQ(afterwards, own) << "the lent priority outlived the hold";
}

// A timed wait gives up on a mutex another thread holds, having waited about as long as asked, and
// takes one that is free (or its own again) at once.
TEST(CMutex, ATimedWaitGivesUpOnAHeldMutexAndTakesAFreeOne)
{
    CMutex mx;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        CMutexLock hold(mx);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    const auto start = std::chrono::steady_clock::now();
    {
        CMutexLock tried(mx, 50);
        EXPECT_FALSE(tried.IsLocked());
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    release = true;
    holder.join();
    CMutexLock taken(mx, 20000);
    ASSERT_TRUE(taken.IsLocked());
    CMutexLock again(mx, 0);
    EXPECT_TRUE(again.IsLocked()) << "the owner takes it again without waiting";
}
