// Recursive timed mutex and events.
#include "platform/sys/Sync.h"

#include <chrono>

bool CMutex::Lock(uint32_t ms)
{
    if (ms == WAIT_FOREVER) {
        m_mx.lock();
        return true;
    }
    return m_mx.try_lock_for(std::chrono::milliseconds(ms));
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
