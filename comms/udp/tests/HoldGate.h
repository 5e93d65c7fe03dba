// A gate that holds the first thread to pass it until a test releases it, so the test can act while that thread is caught inside a broadcast.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class HoldGate {
public:
    // The first caller waits here until Release; later callers pass straight through.
    void Pass()
    {
        std::unique_lock<std::mutex> l(m_mx);
        if (m_held++ == 0) {
            m_cv.notify_all();
            m_cv.wait(l, [&] { return m_released; });
        }
    }
    // Whether a thread reached the gate within wait.
    bool WaitHeld(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> l(m_mx);
        return m_cv.wait_for(l, wait, [&] { return m_held > 0; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> l(m_mx);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    int m_held = 0;
    bool m_released = false;
};
