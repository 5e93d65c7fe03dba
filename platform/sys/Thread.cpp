// Named worker threads with a priority hint.
#include "platform/sys/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace Sys {
static std::atomic<NoticeFn> s_notice{nullptr};

void SetNoticeHook(NoticeFn fn) { s_notice.store(fn); }

void Notice(const char* text)
{
    if (NoticeFn fn = s_notice.load())
        fn(text);
    else
        std::fprintf(stderr, "%s\n", text);
}
} // namespace Sys

void SetCurrentThreadName(const std::string& name)
{
    std::string n = name.substr(0, 15);
    pthread_setname_np(pthread_self(), n.c_str());
}

struct CThread::Impl {
    std::thread th;
    std::atomic<bool> running{false};
};

CThread::CThread() : d(std::make_unique<Impl>()) {}

CThread::~CThread()
{
    if (d->th.joinable() && d->th.get_id() == std::this_thread::get_id())
        d->th.detach(); // a body that destroys its own thread object cannot join itself
    else
        Join();
}

static void ApplyPriority(ThreadPriority prio, const std::string& name)
{
    if (prio != ThreadPriority::TimeCritical)
        return;
    sched_param sp{};
    sp.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    int rc = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
    if (rc != 0) {
        // Without CAP_SYS_NICE the thread runs at normal priority; say so once per process.
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) {
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "Real-time priority refused for thread %s (%s): time-critical threads run at normal priority",
                          name.c_str(), std::strerror(rc));
            Sys::Notice(buf);
        }
    }
}

bool CThread::Start(const std::string& name, ThreadPriority prio, std::function<void()> body)
{
    if (d->th.joinable())
        return false;
    d->running = true;
    try {
        d->th = std::thread([this, name, prio, body = std::move(body)] {
            SetCurrentThreadName(name);
            ApplyPriority(prio, name);
            body();
            d->running = false;
        });
    } catch (const std::system_error&) {
        d->running = false;
        return false;
    }
    return true;
}

void CThread::Join()
{
    if (d->th.joinable() && d->th.get_id() != std::this_thread::get_id())
        d->th.join();
}

bool CThread::Joinable() const { return d->th.joinable(); }
bool CThread::IsRunning() const { return d->running; }
bool CThread::IsCurrent() const { return d->th.get_id() == std::this_thread::get_id(); }
