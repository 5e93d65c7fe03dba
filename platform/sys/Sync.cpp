// Recursive timed mutex and events.
#include "platform/sys/Sync.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include <linux/futex.h>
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

namespace {

// The moment ms milliseconds from now on clock.
timespec DeadlineAfter(clockid_t clock, uint32_t ms)
{
    timespec at{};
    clock_gettime(clock, &at);
    at.tv_sec += time_t(ms / 1000);
    at.tv_nsec += long(ms % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        ++at.tv_sec;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

// Sleeps while *word holds expected, until woken or until the monotonic deadline (none: nullptr);
// false once the deadline has passed.
bool FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* deadline)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic itself");
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected, deadline,
                     nullptr, FUTEX_BITSET_MATCH_ANY) == 0 ||
           errno != ETIMEDOUT;
}

void FutexWake(std::atomic<uint32_t>& word, int count)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace

// A waiter announces itself before it looks at the state, and a Set changes the state before it
// looks for waiters (both sequentially consistent): either the Set sees the waiter and wakes it, or
// the waiter sees the event set and does not sleep.
void CEvent::Set()
{
    if (m_state.exchange(kSet) == kClear && m_waiters.load() != 0)
        FutexWake(m_state, m_manual ? INT_MAX : 1);
}

void CEvent::Reset()
{
    m_state.store(kClear);
}

bool CEvent::Take()
{
    return m_manual ? m_state.load() == kSet : m_state.exchange(kClear) == kSet;
}

bool CEvent::Wait(uint32_t ms)
{
    if (Take())
        return true;
    if (ms == 0)
        return false;
    const timespec deadline = ms == WAIT_FOREVER ? timespec{} : DeadlineAfter(CLOCK_MONOTONIC, ms);
    for (;;) {
        // An auto-reset event another thread took first sends this one back to its wait.
        m_waiters.fetch_add(1);
        const bool inTime = FutexWait(m_state, kClear, ms == WAIT_FOREVER ? nullptr : &deadline);
        m_waiters.fetch_sub(1);
        if (Take())
            return true;
        if (!inTime)
            return false;
    }
}

bool CEvent::IsSet() const
{
    return m_state.load() == kSet;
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
    // The lock's clock is the wall clock; a step of it shortens or stretches one wait at most.
    const timespec until = DeadlineAfter(CLOCK_REALTIME, ms);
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
