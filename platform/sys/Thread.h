// Named worker threads with a priority hint, and the hook through which the platform layer
// reports its few one-time notices.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class ThreadPriority {
    Normal,
    AboveNormal,
    // Real-time scheduling where the process may have it, else normal (reported once).
    TimeCritical,
};

// A thread that its starter stops and joins. Destroying a running CThread joins it, so the
// body must return when asked (the owner sets its own stop event or flag first).
class CThread {
public:
    CThread();
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts body on a new thread named name (cut to 15 characters). False when a thread is
    // already running here or the kernel refused to start one.
    bool Start(const std::string& name, ThreadPriority prio, std::function<void()> body);
    // Waits until the body has returned; true at once when nothing runs.
    void Join();
    bool Joinable() const;
    // True while the body has not returned.
    bool IsRunning() const;
    // True when called on this thread.
    bool IsCurrent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Joins and drops the threads whose body has returned; the running ones stay. Owners that start a
// worker per job call it on the thread that starts them, so ended workers never pile up.
void JoinEnded(std::vector<std::unique_ptr<CThread>>& threads);

// Sets the name of the calling thread (15 characters at most are kept).
void SetCurrentThreadName(const std::string& name);

namespace Sys {
// Receives the platform layer's notices (priority refused, buffer smaller than asked, ...).
// Until a receiver is set they go to standard error. The receiver may be called on any thread.
using NoticeFn = void (*)(const char* text);
void SetNoticeHook(NoticeFn fn);
void Notice(const char* text);

// Tests and benchmarks look at the threads a library started from the outside, by the names it
// gave them. A name is compared as the kernel keeps it (15 characters at most).
// The kernel's ids of this process's threads, as they stand now.
std::vector<int> ProcessThreads();
// The ids of this process's threads called name.
std::vector<int> ThreadsNamed(const std::string& name);
// CPU seconds (user and system) used so far by this process's threads called name; -1 when
// there is none. Counted by the kernel, so a loaded machine's waits do not count.
double ThreadCpuSeconds(const std::string& name);
} // namespace Sys
