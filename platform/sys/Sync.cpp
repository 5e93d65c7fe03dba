// Recursive timed mutex and events.
#include "platform/sys/Sync.h"

#include <chrono>

// A waiter marks the lock as having waiters before it sleeps, and takes it in that state, so
// the unlock that frees it (or the next one) wakes the others; the mark and the sleep happen
// under m_waitMx, which the waking unlock also takes, so no wake-up falls between them.
bool CMutex::LockContended(uint32_t ms)
{
    if (ms == 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lk(m_waitMx);
    while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
        if (ms == WAIT_FOREVER)
            m_free.wait(lk);
        else if (m_free.wait_until(lk, deadline) == std::cv_status::timeout)
            return false; // the mark left behind costs the owner one needless wake-up
    }
    return true;
}

void CMutex::WakeWaiters()
{
    { std::lock_guard<std::mutex> lk(m_waitMx); }
    m_free.notify_all();
}

void CEvent::Set()
{
    {
        std::lock_guard<std::mutex> lk(m_mx);
        m_set = true;
    }
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> lk(m_mx);
    m_set = false;
}

bool CEvent::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lk(m_mx);
    if (ms == WAIT_FOREVER)
        m_cv.wait(lk, [this] { return m_set; });
    else if (!m_cv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return m_set; }))
        return false;
    if (!m_manual)
        m_set = false;
    return true;
}

bool CEvent::IsSet() const
{
    std::lock_guard<std::mutex> lk(m_mx);
    return m_set;
}
