// Recursive timed mutex and events.
#include "platform/sys/Sync.h"

#include <chrono>

bool CMutex::Lock(uint32_t ms)
{
    const std::thread::id me = std::this_thread::get_id();
    if (m_owner.load(std::memory_order_relaxed) == me) {
        ++m_depth;
        return true;
    }
    uint32_t expected = kFree;
    if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)
        && !LockContended(ms))
        return false;
    m_owner.store(me, std::memory_order_relaxed);
    m_depth = 1;
    return true;
}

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

void CMutex::Unlock()
{
    if (m_owner.load(std::memory_order_relaxed) != std::this_thread::get_id() || m_depth == 0)
        return; // not held by this thread: nothing to release
    if (--m_depth)
        return;
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) {
        { std::lock_guard<std::mutex> lk(m_waitMx); }
        m_free.notify_all();
    }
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
