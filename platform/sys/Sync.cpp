// Recursive timed mutex and events.
#include "platform/sys/Sync.h"

#include <chrono>
#include <ctime>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    {
        std::lock_guard<std::mutex> lk(m_waitMx);
    }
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

CInheritingMutex::CInheritingMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // Among threads of one priority it is a plain mutex: the lending shows only when one of a
    // higher priority waits.
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_mx, &attr);
    pthread_mutexattr_destroy(&attr);
}

CInheritingMutex::~CInheritingMutex()
{
    pthread_mutex_destroy(&m_mx);
}

bool CInheritingMutex::Lock(uint32_t ms)
{
    timespec until{};
    // The lock's clock is the wall clock; a step of it shortens or stretches one wait at most.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += time_t(ms / 1000);
    until.tv_nsec += long(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        ++until.tv_sec;
        until.tv_nsec -= 1000000000L;
    }
    return pthread_mutex_timedlock(&m_mx, &until) == 0;
}

namespace ProcessBarrier {

namespace {
bool Register()
{
#ifdef SYS_membarrier
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}
} // namespace

bool Available()
{
    static const bool registered = Register();
    return registered;
}

bool Run()
{
#ifdef SYS_membarrier
    return Available() && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}

} // namespace ProcessBarrier
