// Recursive mutex with timed waits, auto- and manual-reset events, and a scoped lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>

// Wait without limit.
constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

// A recursive mutex with timed waits: the owning thread re-locks without blocking and must
// unlock as often as it locked, on the same thread. A free mutex is taken and given back with
// one atomic exchange each (the receive path locks twice per datagram); only a contended lock
// waits, on a plain mutex and a condition variable (not on the library's timed mutex). Acquire
// on taking and release on giving back, so thread checkers see every hand-over.
class CMutex {
public:
    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Waits up to ms milliseconds (WAIT_FOREVER: no limit); true when the lock is held.
    bool Lock(uint32_t ms = WAIT_FOREVER)
    {
        const std::thread::id me = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == me) {
            ++m_depth;
            return true;
        }
        uint32_t expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed) &&
            !LockContended(ms))
            return false;
        m_owner.store(me, std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }
    bool TryLock() { return Lock(0); }
    void Unlock()
    {
        if (m_owner.load(std::memory_order_relaxed) != std::this_thread::get_id() || m_depth == 0)
            return; // not held by this thread: nothing to release
        if (--m_depth)
            return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            WakeWaiters();
    }

    // Standard Lockable names, so std::lock_guard and std::unique_lock work too.
    void lock() { Lock(); }
    bool try_lock() { return Lock(0); }
    void unlock() { Unlock(); }

private:
    enum State : uint32_t { kFree, kHeld, kHeldWithWaiters };

    bool LockContended(uint32_t ms);
    void WakeWaiters();

    std::atomic<uint32_t> m_state{kFree};
    // Written by the owner alone; another thread can never read its own id here unless it owns the lock.
    std::atomic<std::thread::id> m_owner{};
    unsigned m_depth = 0; // touched by the owner alone
    std::mutex m_waitMx;
    std::condition_variable m_free;
};

// Holds a CMutex for a scope; with a time-out the caller must ask IsLocked.
class CMutexLock {
public:
    explicit CMutexLock(CMutex& mx, uint32_t ms = WAIT_FOREVER) : m_mx(mx), m_locked(mx.Lock(ms)) {}
    ~CMutexLock()
    {
        if (m_locked)
            m_mx.Unlock();
    }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;
    bool IsLocked() const { return m_locked; }
    void Unlock()
    {
        if (m_locked) {
            m_mx.Unlock();
            m_locked = false;
        }
    }

private:
    CMutex& m_mx;
    bool m_locked;
};

// A recursive mutex that lends its holder the priority of the threads waiting for it (priority
// inheritance). A time-critical thread that shares a short-held lock with normal threads would
// otherwise wait, on a busy machine, for every thread that outranks the preempted holder: with
// the lending it waits only for the holder's own critical section. Same owner rules as CMutex;
// CInheritingLock holds it for a scope.
class CInheritingMutex {
public:
    CInheritingMutex();
    ~CInheritingMutex();
    CInheritingMutex(const CInheritingMutex&) = delete;
    CInheritingMutex& operator=(const CInheritingMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_mx); }
    // Waits up to ms milliseconds; true when the lock is held.
    bool Lock(uint32_t ms);
    void Unlock() { pthread_mutex_unlock(&m_mx); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return pthread_mutex_trylock(&m_mx) == 0; }

private:
    pthread_mutex_t m_mx;
};

// Holds a CInheritingMutex for a scope, without limit or up to ms milliseconds (ask IsLocked).
class CInheritingLock {
public:
    explicit CInheritingLock(CInheritingMutex& mx) : m_mx(mx), m_locked(true) { mx.Lock(); }
    CInheritingLock(CInheritingMutex& mx, uint32_t ms) : m_mx(mx), m_locked(mx.Lock(ms)) {}
    ~CInheritingLock()
    {
        if (m_locked)
            m_mx.Unlock();
    }
    CInheritingLock(const CInheritingLock&) = delete;
    CInheritingLock& operator=(const CInheritingLock&) = delete;
    bool IsLocked() const { return m_locked; }

private:
    CInheritingMutex& m_mx;
    bool m_locked;
};

// An event in the manner of the Windows kernel objects our threading code is written against. An auto-reset event
// releases one waiter and clears itself; a manual-reset event stays set until Reset.
// No call takes a lock a waiter may hold: the state is one word the kernel waits on (a futex). A
// real-time thread sets the events of threads at normal priority (the receive thread wakes the
// network's service threads at every ping), and on a busy machine a normal thread can be held off
// its CPU for as long as the busy work runs; with a lock inside, a Set would wait for a waiter
// stopped in the middle of its wait, and the real-time thread with it.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false)
        : m_manual(manualReset), m_state(initiallySet ? kSet : kClear)
    {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to ms milliseconds; true when the event was set (and, for auto-reset, consumed).
    bool Wait(uint32_t ms = WAIT_FOREVER);
    // True when set, without waiting or consuming.
    bool IsSet() const;

private:
    enum : uint32_t { kClear, kSet };

    // Takes the event if it is set: consumes it when auto-reset.
    bool Take();

    const bool m_manual;
    std::atomic<uint32_t> m_state;
    // Threads between announcing a wait and leaving it: a Set that finds none spares the system call.
    std::atomic<uint32_t> m_waiters{0};
};

// A barrier every running thread of the process passes (Linux membarrier): a reader that announces
// itself with a plain store and a writer that calls Run before reading the announcements still see
// each other's stores in order. Available is false where the system refuses it; callers then fence
// both sides themselves.
namespace ProcessBarrier {
bool Available();
// True when every thread has passed the barrier.
bool Run();
} // namespace ProcessBarrier
