// Named worker threads with a priority hint.
#include "platform/sys/Thread.h"

#include "platform/sys/RealTime.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <future>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {
// The kernel keeps a thread's name in 16 bytes, the terminator included.
constexpr size_t kNameMost = 15;
} // namespace

namespace Sys {
static std::atomic<NoticeFn> s_notice{nullptr};

void SetNoticeHook(NoticeFn fn)
{
    s_notice.store(fn);
}

void Notice(const char* text)
{
    if (NoticeFn fn = s_notice.load())
        fn(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

namespace {
// The first line of a file of /proc/self/task/<tid>/, without its line end; empty when the
// thread has gone.
std::string TaskLine(int tid, const char* file)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", tid, file);
    char line[1024] = {};
    if (FILE* f = std::fopen(path, "r")) {
        if (!std::fgets(line, sizeof line, f))
            line[0] = 0;
        std::fclose(f);
    }
    line[std::strcspn(line, "\n")] = 0;
    return line;
}
} // namespace

std::vector<int> ProcessThreads()
{
    std::vector<int> tids;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                tids.push_back(std::atoi(e->d_name));
        ::closedir(d);
    }
    return tids;
}

std::vector<int> ThreadsNamed(const std::string& name)
{
    const std::string kept = name.substr(0, kNameMost);
    std::vector<int> tids;
    for (int tid : ProcessThreads())
        if (TaskLine(tid, "comm") == kept)
            tids.push_back(tid);
    return tids;
}

double ThreadCpuSeconds(const std::string& name)
{
    double total = -1.0;
    for (int tid : ThreadsNamed(name)) {
        // After the name in parentheses (which may hold blanks and parentheses of its own):
        // state, then fields 4 to 13, then utime and stime.
        const std::string stat = TaskLine(tid, "stat");
        const size_t close = stat.rfind(')');
        unsigned long long utime = 0, stime = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                        &stime) == 2)
            total = (total < 0.0 ? 0.0 : total) + double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }
    return total;
}
} // namespace Sys

void SetCurrentThreadName(const std::string& name)
{
    std::string n = name.substr(0, kNameMost);
    pthread_setname_np(pthread_self(), n.c_str());
}

// The first refusal of real-time priority that told stands for: the thread, the system's reason and what
// runs instead, on the console.
static void SayRealTimeRefused(std::atomic<bool>& told, const char* thread, int err, const char* effect)
{
    if (told.exchange(true))
        return;
    char buf[200];
    std::snprintf(buf, sizeof buf, "Real-time priority refused for thread %s (%s): %s", thread, std::strerror(err),
                  effect);
    Sys::Notice(buf);
}

bool Sys::SetCurrentThreadRealTime(bool on)
{
    // The kernel's own call for the calling thread, not the thread library's: that one notes the
    // policy and hands it to every thread started afterwards, whatever the reset on fork.
    sched_param sp{};
    sp.sched_priority = on ? sched_get_priority_min(SCHED_FIFO) : 0;
    if (sched_setscheduler(0, (on ? SCHED_FIFO : SCHED_OTHER) | SCHED_RESET_ON_FORK, &sp) == 0)
        return true;
    const int err = errno;
    static std::atomic<bool> told{false};
    if (on) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        SayRealTimeRefused(told, name, err, "it runs at normal priority");
    }
    return false;
}

struct CThread::Impl {
    std::thread th;
    // Shared with the running thread, which may outlive this object when its body destroys it.
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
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
        SayRealTimeRefused(told, name.c_str(), rc, "time-critical threads run at normal priority");
    }
}

bool CThread::Start(const std::string& name, ThreadPriority prio, std::function<void()> body)
{
    if (d->th.joinable())
        return false;
    // A fresh flag each start: a detached earlier thread may still be finishing with its own.
    auto running = std::make_shared<std::atomic<bool>>(true);
    d->running = running;
    // The body waits until the handle is stored: a body that destroys its CThread at once would
    // otherwise free it while this thread still writes the handle into it.
    std::promise<void> stored;
    std::shared_future<void> handleStored = stored.get_future().share();
    try {
        // The lambda must not use this: the body may destroy the CThread.
        d->th = std::thread([running, name, prio, handleStored, body = std::move(body)] {
            handleStored.wait();
            SetCurrentThreadName(name);
            ApplyPriority(prio, name);
            body();
            running->store(false);
        });
    } catch (const std::system_error&) {
        running->store(false);
        return false;
    }
    stored.set_value();
    return true;
}

void CThread::Join()
{
    if (d->th.joinable() && d->th.get_id() != std::this_thread::get_id())
        d->th.join();
}

bool CThread::Joinable() const
{
    return d->th.joinable();
}
bool CThread::IsRunning() const
{
    return d->running->load();
}
bool CThread::IsCurrent() const
{
    return d->th.get_id() == std::this_thread::get_id();
}

void JoinEnded(std::vector<std::unique_ptr<CThread>>& threads)
{
    for (auto it = threads.begin(); it != threads.end();) {
        if (!(*it)->IsRunning()) {
            (*it)->Join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}
