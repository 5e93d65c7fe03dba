// Recursive priority-inheriting mutex with timed waits, auto- and manual-reset events, and a scoped lock.
#pragma once

#include <atomic>
#include <cstdint>

// Wait without limit.
constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

namespace SyncDetail {
// This thread's kernel id, cached: the word of a held CMutex is its owner's id. Every lock reads it,
// from every library: at the initial-exec model the read is one load off the thread pointer, where
// the shared libraries' default asks the dynamic linker for the variable's address at each lock.
// Our libraries are loaded with the program, whose static TLS block holds it.
__attribute__((tls_model("initial-exec"))) inline thread_local uint32_t t_tid = 0;
uint32_t FetchTid();
inline uint32_t ThisThreadTid()
{
    return t_tid != 0 ? t_tid : FetchTid();
}
} // namespace SyncDetail

// A recursive mutex with timed waits that lends its holder the priority of the threads waiting for
// it (priority inheritance): the owning thread re-locks without blocking and must unlock as often
// as it locked, on the same thread. Time-critical threads (the receive path, the acquisition loop)
// share short-held locks with normal threads; on a busy machine a normal holder can be held off its
// CPU for as long as the busy work runs, and without the lending the time-critical waiter would
// wait all that time. The word is the kernel's priority-inheriting futex: the owner's thread id,
// with a bit the kernel sets when someone waits. A free mutex is taken and given back with one
// atomic compare-exchange each (the receive path locks twice per datagram); only a contended lock
// or unlock enters the kernel, which hands the lock straight to its most urgent waiter. Acquire on
// taking and release on giving back, so thread checkers see every hand-over. Constant-initialised:
// safe in static storage before any constructor runs.
class CMutex {
public:
    constexpr CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Waits up to ms milliseconds (WAIT_FOREVER: no limit); true when the lock is held.
    bool Lock(uint32_t ms = WAIT_FOREVER)
    {
        const uint32_t me = SyncDetail::ThisThreadTid();
        if ((m_word.load(std::memory_order_relaxed) & kTidMask) == me) {
            ++m_depth;
            return true;
        }
        uint32_t expected = kFree;
        if (!m_word.compare_exchange_strong(expected, me, std::memory_order_acquire, std::memory_order_relaxed) &&
            !LockContended(ms))
            return false;
        m_depth = 1;
        return true;
    }
    bool TryLock() { return Lock(0); }
    void Unlock()
    {
        const uint32_t me = SyncDetail::ThisThreadTid();
        if ((m_word.load(std::memory_order_relaxed) & kTidMask) != me || m_depth == 0)
            return; // not held by this thread: nothing to release
        if (--m_depth)
            return;
        uint32_t expected = me;
        if (!m_word.compare_exchange_strong(expected, kFree, std::memory_order_release, std::memory_order_relaxed))
            UnlockContended(); // a waiter marked the word
    }

    // Standard Lockable names, so std::lock_guard and std::unique_lock work too.
    void lock() { Lock(); }
    bool try_lock() { return Lock(0); }
    void unlock() { Unlock(); }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kTidMask = 0x3fffffffu; // the owner's id; the bits above are the kernel's

    bool LockContended(uint32_t ms);
    void UnlockContended();

    std::atomic<uint32_t> m_word{kFree};
    unsigned m_depth = 0; // touched by the owner alone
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
