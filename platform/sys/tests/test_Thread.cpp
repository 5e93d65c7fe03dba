// Tests of named threads, their priority hint and the notice hook.
#include "platform/sys/Thread.h"

#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

static std::string CurrentName()
{
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

TEST(CThread, NameIsVisibleAndCutTo15Characters)
{
    struct Case { const char* given; const char* seen; };
    const Case cases[] = {
        {"Sonar Rx", "Sonar Rx"},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"A name longer than fifteen", "A name longer t"},
    };
    for (const Case& c : cases) {
        CThread t;
        std::string seen;
        ASSERT_TRUE(t.Start(c.given, ThreadPriority::Normal, [&] { seen = CurrentName(); }));
        t.Join();
        EXPECT_EQ(seen, c.seen) << c.given;
    }
}

TEST(CThread, StartRefusedWhileRunningAndAllowedAfterJoin)
{
    CThread t;
    std::atomic<bool> go{false};
    ASSERT_TRUE(t.Start("worker", ThreadPriority::Normal, [&] { while (!go) sched_yield(); }));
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

// Takes CAP_SYS_NICE out of the calling thread's effective set; threads it starts inherit that.
static void DropSysNice()
{
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &hdr, data) == 0) {
        data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        syscall(SYS_capset, &hdr, data);
    }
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
