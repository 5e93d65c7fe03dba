// Recursive timed mutex and events.
#include "platform/sys/Sync.h"

#include <chrono>

bool CMutex::Lock(uint32_t ms)
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lk(m_mx);
    if (m_depth && m_owner == me) {
        ++m_depth;
        return true;
    }
    auto isFree = [this] { return m_depth == 0; };
    // A free mutex is taken without reading the clock: the timed wait below would read it
    // first, and the receive path locks twice per datagram.
    if (isFree()) {
        m_owner = me;
        m_depth = 1;
        return true;
    }
    if (ms == WAIT_FOREVER)
        m_free.wait(lk, isFree);
    else if (!m_free.wait_for(lk, std::chrono::milliseconds(ms), isFree))
        return false;
    m_owner = me;
    m_depth = 1;
    return true;
}

void CMutex::Unlock()
{
    {
        std::lock_guard<std::mutex> lk(m_mx);
        if (m_depth == 0 || m_owner != std::this_thread::get_id())
            return; // not held by this thread: nothing to release
        if (--m_depth)
            return;
        m_owner = std::thread::id();
    }
    m_free.notify_one();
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
