// A thread on each CPU at the highest real-time priority but one, waking every 5 ms: one that wakes
// late by a hold-up saw its CPU taken from every thread of this machine at once, by the hypervisor
// stopping the virtual CPU or by the kernel itself. No priority of ours prevents that, and a thread
// stopped so while it ran is charged the stop as its own running time (a guest without steal
// accounting cannot tell), so a loss behind it is the host's. Not every millisecond: on a virtual
// machine each wake-up, and each switch to it from another process, costs a trap to the hypervisor,
// and a watch that woke every CPU a thousand times a second put the road it watched behind.
#pragma once

#include "platform/sys/Clock.h"
#include "platform/sys/Sync.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

class HaltWatch {
public:
    struct Halt {
        int cpu = 0;
        int64_t from = 0, to = 0; // Sys::Counter(): when the watch was due, when it woke
    };

    // Watches every CPU the process may run on; a wake later than limitUs is a halt.
    explicit HaltWatch(int64_t limitUs) : m_limitNs(limitUs * 1000)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                ++m_starting;
                m_threads.emplace_back([this, cpu] { Watch(cpu); });
            }
        // Every watch is placed, or has been refused its CPU or priority, before the caller goes on.
        while (m_starting.load() > 0)
            std::this_thread::yield();
    }
    ~HaltWatch()
    {
        m_run.store(false);
        for (std::thread& t : m_threads)
            t.join();
    }
    HaltWatch(const HaltWatch&) = delete;
    HaltWatch& operator=(const HaltWatch&) = delete;

    // False when a CPU could not be watched (real-time priority or the CPU refused): then a halt
    // there goes unseen.
    bool Watching() const { return !m_threads.empty() && !m_refused.load(); }

    // Every halt seen so far, in the order the watches noted them.
    std::vector<Halt> Halts() const
    {
        std::lock_guard<CMutex> l(m_mx);
        return m_halts;
    }
    // The shorter stops seen so far, from kShortNs to the limit: many of them take a share of a
    // thread's time that no single halt shows. A watch sees one only when it spans a due time, and
    // then only its part after that time, so their sum is a floor.
    static constexpr int64_t kShortNs = 1000000;
    std::vector<Halt> ShortHalts() const
    {
        std::lock_guard<CMutex> l(m_mx);
        return m_shortHalts;
    }

private:
    void Watch(int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_param p{};
        p.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
        const bool placed = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
                            pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
        if (!placed)
            m_refused.store(true);
        --m_starting;
        if (!placed)
            return;
        // A halt of the limit and a step or longer is always seen; a shorter one when it spans a due time.
        constexpr int64_t kStepNs = 5000000;
        timespec due{};
        clock_gettime(CLOCK_MONOTONIC, &due);
        while (m_run.load(std::memory_order_relaxed)) {
            due.tv_nsec += kStepNs;
            if (due.tv_nsec >= 1000000000) {
                due.tv_nsec -= 1000000000;
                ++due.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
            const int64_t dueNs = int64_t(due.tv_sec) * 1000000000 + due.tv_nsec;
            const int64_t now = Sys::Counter();
            if (now - dueNs < kShortNs)
                continue;
            {
                std::lock_guard<CMutex> l(m_mx);
                (now - dueNs < m_limitNs ? m_shortHalts : m_halts).push_back({cpu, dueNs, now});
            }
            // The next step counts from the wake, not from the steps the halt swallowed.
            clock_gettime(CLOCK_MONOTONIC, &due);
        }
    }

    const int64_t m_limitNs;
    std::atomic<bool> m_run{true}, m_refused{false};
    std::atomic<int> m_starting{0};
    mutable CMutex m_mx;
    std::vector<Halt> m_halts, m_shortHalts;
    std::vector<std::thread> m_threads;
};
