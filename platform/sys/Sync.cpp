// Recursive priority-inheriting timed mutex and events.
#include "platform/sys/Sync.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <thread>

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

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

#ifndef FUTEX_LOCK_PI2
#define FUTEX_LOCK_PI2 13 // Linux 5.14: FUTEX_LOCK_PI on the monotonic clock
#endif

static_assert(FUTEX_TID_MASK == 0x3fffffff, "a CMutex word keeps its owner's id in the kernel's bits for it");

// Whether the kernel takes priority-inheriting locks with a monotonic deadline; before 5.14 it
// takes them with one on the wall clock alone.
std::atomic<bool> s_lockPi2{true};

// Takes the priority-inheriting futex word, waiting until the deadline on the monotonic clock, or
// on the wall clock where the kernel has no monotonic one for these locks (none: null); 0 or the
// kernel's error.
int FutexLockPi(std::atomic<uint32_t>& word, const timespec* mono, const timespec* wall)
{
    auto* const at = reinterpret_cast<uint32_t*>(&word);
    if (s_lockPi2.load(std::memory_order_relaxed)) {
        if (::syscall(SYS_futex, at, FUTEX_LOCK_PI2 | FUTEX_PRIVATE_FLAG, 0, mono, nullptr, 0) == 0)
            return 0;
        if (errno != ENOSYS)
            return errno;
        s_lockPi2.store(false, std::memory_order_relaxed);
    }
    // A step of the wall clock shortens or stretches this one wait at most.
    return ::syscall(SYS_futex, at, FUTEX_LOCK_PI_PRIVATE, 0, wall, nullptr, 0) == 0 ? 0 : errno;
}

// Whether the monotonic clock has reached the moment.
bool Passed(const timespec& at)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > at.tv_sec || (now.tv_sec == at.tv_sec && now.tv_nsec >= at.tv_nsec);
}

void ResetTidInChild()
{
    SyncDetail::t_tid = 0;
}

} // namespace

namespace SyncDetail {
uint32_t FetchTid()
{
    // A forked child's one thread has an id of its own.
    static const bool registered = pthread_atfork(nullptr, nullptr, ResetTidInChild) == 0;
    (void)registered;
    t_tid = uint32_t(::syscall(SYS_gettid));
    return t_tid;
}
} // namespace SyncDetail

// The kernel queues the waiter by priority, lends its priority to the owner the word names and
// hands it the lock when the owner lets go. A time-out leaves the waiters bit behind at most: the
// owner's unlock then enters the kernel once for nothing.
bool CMutex::LockContended(uint32_t ms)
{
    if (ms == 0)
        return false;
    const bool timed = ms != WAIT_FOREVER;
    const timespec mono = timed ? DeadlineAfter(CLOCK_MONOTONIC, ms) : timespec{};
    const timespec wall = timed ? DeadlineAfter(CLOCK_REALTIME, ms) : timespec{};
    for (;;) {
        const int rc = FutexLockPi(m_word, timed ? &mono : nullptr, timed ? &wall : nullptr);
        if (rc == 0) {
            // The kernel wrote the word: this acquire pairs with the release the unlock made on it.
            m_word.load(std::memory_order_acquire);
            return true;
        }
        if (rc == ETIMEDOUT)
            return false;
        // The owner is leaving (EAGAIN) or a signal came (EINTR): ask again. A word that names no
        // thread of ours (its owner ended holding it) is never freed; it is asked about again after a
        // pause until the deadline, as a lock held that long would be.
        if (rc == EAGAIN || rc == EINTR)
            continue;
        if (timed && Passed(mono))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CMutex::UnlockContended()
{
    // A release on the word itself, which the kernel's hand-over does not show thread checkers.
    m_word.fetch_or(0, std::memory_order_release);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_word), FUTEX_UNLOCK_PI_PRIVATE, 0, nullptr, nullptr, 0);
}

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
