// Threads that spin until told to stop, as the views, a recorder and other programs keep an operator's
// cores busy: the load beside which the road's benchmark and the busy-machine check time the road.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class BusyThreads {
public:
    explicit BusyThreads(unsigned n)
    {
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile uint64_t spins = 0;
                while (m_run.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
    }
    ~BusyThreads()
    {
        m_run.store(false);
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> m_run{true};
    std::vector<std::thread> m_threads;
};
